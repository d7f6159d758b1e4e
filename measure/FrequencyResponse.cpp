/*
 * Turns an impulse response into dB and phase curves at the frequencies a caller asks for.
 * ResponseFromImpulse fades and zero-pads the samples, transforms them once and builds running
 * sums over the bins, so that averaging a smoothing band takes two lookups per sum instead of a
 * loop. A band that covers fewer than two bins is interpolated instead. LogFrequencies makes a
 * grid to evaluate on, and ParseSmoothing and SmoothingName translate the smoothing setting from
 * and to text.
 */
#include "measure/FrequencyResponse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <tuple>

#include "measure/Fft.h"

namespace velmora {

std::optional<Smoothing> ParseSmoothing(std::string_view text) {
  if (text == "none") return Smoothing{Smoothing::Kind::None, 0};
  if (text == "var") return Smoothing{Smoothing::Kind::Variable, 0};
  if (text.size() > 2 && text.substr(0, 2) == "1/") {
    int n = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), n);
    // from_chars stops at the first character it cannot use, so the pointer check is what turns
    // down "1/12x".
    if (ec == std::errc{} && ptr == text.data() + text.size() && n >= 1 && n <= 96) {
      return Smoothing{Smoothing::Kind::Octave, n};
    }
  }
  return std::nullopt;
}

std::string SmoothingName(const Smoothing& smoothing) {
  switch (smoothing.kind) {
    case Smoothing::Kind::None: return "none";
    case Smoothing::Kind::Variable: return "var";
    case Smoothing::Kind::Octave: break;
  }
  return "1/" + std::to_string(smoothing.fraction);
}

std::vector<double> LogFrequencies(double loHz, double hiHz, int pointsPerOctave) {
  std::vector<double> f;
  // The negated comparisons also catch NaN, which then gives an empty grid.
  if (!(loHz > 0.0) || !(hiHz >= loHz) || pointsPerOctave < 1) return f;
  const double octaves = std::log2(hiHz / loHz);
  // The small term keeps the upper end when rounding lands just under a whole number: 20 to 20480
  // Hz at 12 points per octave gives count 120, so 121 frequencies.
  const auto count = static_cast<int>(std::floor(octaves * pointsPerOctave + 1e-9));
  for (int i = 0; i <= count; ++i) f.push_back(loHz * std::pow(2.0, static_cast<double>(i) / pointsPerOctave));
  return f;
}

MeasuredResponse ResponseFromImpulse(std::span<const double> irIn, std::span<const double> frequencyHz,
                                     const Smoothing& smoothing, double referenceSample) {
  MeasuredResponse out;
  if (irIn.empty()) return out;
  // A half-Hann fade over the last fifth, so that the cut at the end adds no ripple.
  std::vector<double> ir(irIn.begin(), irIn.end());
  const std::size_t fade = ir.size() / 5;
  for (std::size_t i = 0; i < fade; ++i) {
    ir[ir.size() - 1 - i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(fade));
  }
  // At least 8192 points keeps the bins no wider than 48000 / 8192 = 5.86 Hz, however short the
  // response is.
  const std::size_t n = NextPowerOfTwo(std::max<std::size_t>(ir.size() * 2, 8192));
  const std::vector<Complex> spectrum = RealSpectrum(ir, n);
  const std::size_t bins = n / 2 + 1;
  const double binHz = 48000.0 / static_cast<double>(n);
  // Prefix sums of power and of the delay-compensated complex response.
  std::vector<double> power(bins + 1, 0.0);
  std::vector<Complex> complexSum(bins + 1);
  for (std::size_t k = 0; k < bins; ++k) {
    const double w = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    // Turning each bin forward by w * referenceSample cancels the phase of that delay; left in, it
    // would make neighbouring bins partly cancel in the complex average.
    const Complex h = spectrum[k] * std::polar(1.0, w * referenceSample);
    power[k + 1] = power[k] + std::norm(h);
    complexSum[k + 1] = complexSum[k] + h;
  }
  auto at = [&](double f) {
    // Linear between the two bins around f.
    const double x = std::clamp(f / binHz, 0.0, static_cast<double>(bins - 1));
    const auto k = static_cast<std::size_t>(x);
    const std::size_t k1 = std::min(k + 1, bins - 1);
    const double t = x - static_cast<double>(k);
    const double w = 2.0 * std::numbers::pi / static_cast<double>(n);
    const Complex h0 = spectrum[k] * std::polar(1.0, w * static_cast<double>(k) * referenceSample);
    const Complex h1 = spectrum[k1] * std::polar(1.0, w * static_cast<double>(k1) * referenceSample);
    return std::pair<double, Complex>{(1 - t) * std::norm(h0) + t * std::norm(h1), (1 - t) * h0 + t * h1};
  };
  for (double f : frequencyHz) {
    double fraction = 0.0;
    if (smoothing.kind == Smoothing::Kind::Octave) fraction = smoothing.fraction;
    if (smoothing.kind == Smoothing::Kind::Variable) {
      // t runs from 0 at 100 Hz to 1 at 10 kHz. At 1 kHz it is 0.5, and the fraction is 48 *
      // (1/16)^0.5 = 12.
      const double t = std::clamp(std::log10(f / 100.0) / 2.0, 0.0, 1.0);
      fraction = 48.0 * std::pow(3.0 / 48.0, t);
    }
    double p = 0.0;
    Complex c;
    bool averaged = false;
    if (fraction > 0.0) {
      const double half = std::pow(2.0, 0.5 / fraction);
      const auto lo = static_cast<std::size_t>(std::ceil(f / half / binHz));
      const auto hi = std::min(bins - 1, static_cast<std::size_t>(std::floor(f * half / binHz)));
      // With n = 8192, 1/12 octave at 100 Hz spans bins 16.58 to 17.57, so lo = hi = 17 and the
      // point falls through to at().
      if (hi >= lo + 1) {
        const double count = static_cast<double>(hi - lo + 1);
        p = (power[hi + 1] - power[lo]) / count;
        c = (complexSum[hi + 1] - complexSum[lo]) / count;
        averaged = true;
      }
    }
    if (!averaged) std::tie(p, c) = at(f);
    out.frequencyHz.push_back(f);
    // The floor turns a silent bin into -300 dB instead of minus infinity.
    out.magnitudeDb.push_back(10.0 * std::log10(std::max(p, 1e-30)));
    out.phaseDeg.push_back(std::arg(c) * 180.0 / std::numbers::pi);
  }
  return out;
}

}  // namespace velmora
