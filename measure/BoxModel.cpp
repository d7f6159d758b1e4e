/*
 * Computes what one channel of an effect block does to a signal at 48 kHz, as a product of complex
 * factors: signed gain, pure delay, band filters and two crossovers. ChannelResponseAt reads the
 * block once, prepares the sections and multiplies them out per frequency; the decibel and impulse
 * functions work from its result. The convention sends a crossover one of two ways: a second-order
 * section raised to a real power, or prototype poles evaluated through a prewarped bilinear
 * mapping. The pole tables are built once and then only read.
 */
#include "measure/BoxModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "effect/Conversions.h"
#include "effect/FilterResponse.h"
#include "measure/Fft.h"

namespace velmora {
namespace {

using C = std::complex<double>;
constexpr double kRate = 48000.0;

// arg(1 - p e^{-jw}) for |p| < 1: continuous in w and inside (-pi/2, pi/2).
double FactorPhase(C p, double w) { return std::arg(C(1.0, 0.0) - p * std::polar(1.0, -w)); }

// One second-order crossover section of the drawn model, raised to the power k
// (slope / -12) with its phase taken continuously, so that -6 dB/oct is the square
// root of the section and -48 its fourth power, in phase as in magnitude.
struct DrawnCrossover {
  double b0 = 1.0;
  // One pole of the conjugate pair; At forms the other with std::conj. It must lie inside the unit
  // circle for FactorPhase to hold.
  C pole;
  bool highPass = true;
  double k = 1.0;

  // Magnitude and phase are worked out apart, because std::pow on the complex value would start
  // from a phase wrapped to (-pi, pi] and could jump once multiplied by k.
  C At(double w) const {
    const C z1 = std::polar(1.0, -w);
    const C num = b0 * (highPass ? (1.0 - z1) * (1.0 - z1) : (1.0 + z1) * (1.0 + z1));
    const C den = (1.0 - pole * z1) * (1.0 - std::conj(pole) * z1);
    const double mag = std::abs(num) / std::abs(den);
    // A high-pass has a zero numerator at w = 0. Returning here keeps pow from giving infinity
    // there when k is negative, and the negated test also catches NaN.
    if (!(mag > 0.0)) return C(0.0, 0.0);
    // (1 - e^{-jw}) has phase (pi - w) / 2, (1 + e^{-jw}) has -w / 2.
    const double numPhase = highPass ? (std::numbers::pi - w) : -w;
    // The numerator factors are squared, so their half angles double to pi - w and -w. Each pole
    // factor stays within a quarter turn, so plain subtraction needs no unwrapping.
    const double phase = numPhase - FactorPhase(pole, w) - FactorPhase(std::conj(pole), w);
    return std::polar(std::pow(mag, k), phase * k);
  }
};

std::optional<DrawnCrossover> MakeDrawnCrossover(const CrossoverArgs& args, bool highPass) {
  // Written as a negated range so that a NaN frequency is refused too.
  if (!(args.frequency >= 20.0 && args.frequency <= 19999.0) || std::fabs(args.slopeDbPerOct) < 0.01) {
    return std::nullopt;
  }
  FilterSection section;
  section.kind = highPass ? SectionKind::HighPass : SectionKind::LowPass;
  section.shape = args.shape;
  section.frequency = args.frequency;
  section.gain = args.slopeDbPerOct;
  section.q = 1.0;
  ComputeCoefficients(section);
  // Poles of z^2 + a1 z + a2 (a complex pair for these sections).
  const C disc = std::sqrt(C(section.a1 * section.a1 - 4.0 * section.a2, 0.0));
  DrawnCrossover x;
  x.b0 = section.b0;
  // With a negative discriminant the root is imaginary, so the other pole is this one's conjugate
  // and either sign would serve.
  x.pole = (-section.a1 + disc) / 2.0;
  x.highPass = highPass;
  // A slope of -6 gives 0.5, -12 gives 1 and -48 gives 4.
  x.k = args.slopeDbPerOct / -12.0;
  return x;
}

// Normalised low-pass prototype poles (-3 dB at 1 rad/s) of the cascade convention.
std::vector<C> ButterworthPoles(int order) {
  std::vector<C> poles;
  for (int k = 0; k < order; ++k) {
    // Spreads the poles evenly over the left half of the unit circle: order 2 gives 135 and 225
    // degrees, order 1 gives -1.
    const double angle = std::numbers::pi * (2.0 * k + order + 1.0) / (2.0 * order);
    poles.push_back(std::polar(1.0, angle));
  }
  return poles;
}

C PrototypeAt(const std::vector<C>& poles, C s) {
  C h(1.0, 0.0);
  // Each factor is 1 at s = 0, so the gain there is 1 whatever the poles are.
  for (const C& p : poles) h *= -p / (s - p);
  return h;
}

// Finds the roots of the reverse Bessel polynomial numerically, then rescales them so that the
// corner matches the Butterworth set's.
std::vector<C> BesselPoles(int order) {
  // Reverse Bessel polynomial coefficients, lowest power first.
  std::vector<double> coef(static_cast<std::size_t>(order) + 1);
  // For order 2 this gives 12 / 4 = 3, 6 / 2 = 3 and 2 / 2 = 1, that is s^2 + 3s + 3.
  for (int k = 0; k <= order; ++k) {
    double v = 1.0;
    for (int i = order - k + 1; i <= 2 * order - k; ++i) v *= i;        // (2n-k)!/(n-k)!
    for (int i = 1; i <= k; ++i) v /= i;                                  // / k!
    v /= std::pow(2.0, order - k);
    coef[static_cast<std::size_t>(k)] = v;
  }
  // Durand-Kerner on the monic polynomial.
  const double lead = coef.back();
  std::vector<C> roots(static_cast<std::size_t>(order));
  // The starting points must differ from one another, or denom below would be zero; powers of one
  // non-real number do.
  for (int i = 0; i < order; ++i) roots[static_cast<std::size_t>(i)] = std::pow(C(0.4, 0.9), i) * 2.0;
  for (int iter = 0; iter < 500; ++iter) {
    for (int i = 0; i < order; ++i) {
      C& r = roots[static_cast<std::size_t>(i)];
      C value(1.0, 0.0);
      // Horner's scheme; starting from 1 stands for the leading term of the monic polynomial.
      for (int k = order - 1; k >= 0; --k) value = value * r + coef[static_cast<std::size_t>(k)] / lead;
      C denom(1.0, 0.0);
      for (int j = 0; j < order; ++j) {
        if (j != i) denom *= r - roots[static_cast<std::size_t>(j)];
      }
      // Updated in place, so the later roots of the same sweep already use the new value.
      r -= value / denom;
    }
  }
  // Scale to -3 dB at 1 rad/s.
  double lo = 0.1, hi = 10.0;
  // Bisects on a logarithmic scale, the first midpoint being 1. lo moves up only to frequencies
  // where the gain is still above -3 dB.
  for (int iter = 0; iter < 100; ++iter) {
    const double mid = std::sqrt(lo * hi);
    if (std::abs(PrototypeAt(roots, C(0.0, mid))) > std::sqrt(0.5)) lo = mid; else hi = mid;
  }
  // Dividing each pole by the corner frequency moves that corner to 1 rad/s and keeps the shape of
  // the response.
  for (C& r : roots) r /= lo;
  return roots;
}

// The returned reference stays valid for the life of the program, since the tables are a static
// local. Slot 0 of each row stays empty and is not reached, because the order is clamped to 1..8.
const std::vector<C>& CascadePoles(ResponseShape shape, int order) {
  static const auto tables = [] {
    std::array<std::array<std::vector<C>, 9>, 3> t;
    for (int n = 1; n <= 8; ++n) {
      const auto i = static_cast<std::size_t>(n);
      t[0][i] = ButterworthPoles(n);
      t[1][i] = BesselPoles(n);
      // Linkwitz-Riley: two Butterworth filters of half the order; odd orders, which
      // have no Linkwitz-Riley form, stay Butterworth.
      if (n % 2 == 0) {
        t[2][i] = ButterworthPoles(n / 2);
        // Copied first, because inserting a vector's own range into itself is not allowed: growth
        // may invalidate the source iterators.
        const std::vector<C> half = t[2][i];
        t[2][i].insert(t[2][i].end(), half.begin(), half.end());
      } else {
        t[2][i] = ButterworthPoles(n);
      }
    }
    return t;
  }();
  const std::size_t kind = shape == ResponseShape::Bessel ? 1 : (shape == ResponseShape::Linkwitz ? 2 : 0);
  return tables[kind][static_cast<std::size_t>(std::clamp(order, 1, 8))];
}

// The cascade convention's crossover at f (Hz), by the bilinear transform prewarped at
// the corner: exactly what a digital filter of that design answers.
C CascadeCrossoverAt(const CrossoverArgs& args, bool highPass, double f) {
  // The sign of the slope is ignored: -24 gives order 4. A slope of -2 rounds to 0, which
  // CascadePoles raises to 1.
  const int order = static_cast<int>(std::lround(std::fabs(args.slopeDbPerOct) / 6.0));
  const std::vector<C>& poles = CascadePoles(args.shape, order);
  // Answered directly, since omega would be 0 and the high-pass mapping divides by it.
  if (f <= 0.0) return highPass ? C(0.0, 0.0) : C(1.0, 0.0);
  // Equals 1 at the crossover frequency, where the prototype has its corner. f must stay below
  // 24000, where the tangent has its pole.
  const double omega = std::tan(std::numbers::pi * f / kRate) /
                       std::tan(std::numbers::pi * args.frequency / kRate);
  // A high-pass is the low-pass prototype at 1 / s, and 1 / (j omega) is -j / omega.
  const C s = highPass ? C(0.0, -1.0 / omega) : C(0.0, omega);
  return PrototypeAt(poles, s);
}

C PeakingAt(const FilterSection& band, double w) {
  const C z1 = std::polar(1.0, -w);
  const C z2 = z1 * z1;
  // Dividing by the full denominator, a0 included, means the coefficients need not be normalised.
  return (band.b0 + band.b1 * z1 + band.b2 * z2) / (band.a0 + band.a1 * z1 + band.a2 * z2);
}

}  // namespace

std::string ConventionName(BoxConvention convention) {
  const bool word = convention.q == QConvention::Word;
  const bool cascade = convention.slopes == SlopeConvention::Cascade;
  if (word && cascade) return "q-word+cascade";
  if (word) return "q-word";
  if (cascade) return "cascade";
  return "drawn";
}

// Compares against the generated names, so the match is exact and a convention can be parsed only
// if AllConventions lists it.
std::optional<BoxConvention> ParseConvention(std::string_view name) {
  for (const BoxConvention& c : AllConventions()) {
    if (ConventionName(c) == name) return c;
  }
  return std::nullopt;
}

std::vector<BoxConvention> AllConventions() {
  return {{QConvention::Drawn, SlopeConvention::Drawn},
          {QConvention::Word, SlopeConvention::Drawn},
          {QConvention::Drawn, SlopeConvention::Cascade},
          {QConvention::Word, SlopeConvention::Cascade}};
}

std::vector<std::complex<double>> ChannelResponseAt(const EffectBlock& block, int channel,
                                                    std::span<const double> frequencyHz,
                                                    BoxConvention convention, BoxModelParts parts) {
  std::vector<C> out(frequencyHz.size(), C(1.0, 0.0));
  // A channel out of range answers zeros, one per frequency, so callers still get the length they
  // expect.
  if (channel < 0 || channel >= kChannelCount) return std::vector<C>(frequencyHz.size());
  namespace off = block_offset;
  double gain = 1.0;
  if (parts.gain) {
    const bool muted = (block.Byte(off::kMuteCtrl) >> channel & 1) != 0;
    const int volume = block.Byte(off::Volume(channel));
    const int master = block.Byte(off::kMainVol);
    // A volume of 0 means off rather than -60 dB, hence the early silent answer.
    if (muted || volume == 0 || master == 0) return std::vector<C>(frequencyHz.size());
    // 60 stands for 0 dB on both controls: volume 54 with master 60 gives 10^(-6/20), about 0.501.
    gain = std::pow(10.0, (volume - 60 + master - 60) / 20.0);
    if ((block.Byte(off::kPhaseCtrl) >> channel & 1) != 0) gain = -gain;
  }
  const int delay = parts.delay ? block.Word(off::Delay(channel)) : 0;
  // Bypass drops the bands only; gain, delay and crossovers still apply.
  const bool bypassed = (block.Byte(off::kPassCtrl) >> channel & 1) != 0;

  std::vector<FilterSection> bands;
  if (parts.bands && !bypassed) {
    for (int k = 0; k < kEqBandCount; ++k) {
      FilterSection band = BandSection(block, channel, k);
      if (std::fabs(band.gain) < 0.01) continue;
      // Turns a Q of word / 300 into word / 100, so a word of 300 goes from 1 to 3. It must come
      // before the coefficients are computed from q.
      if (convention.q == QConvention::Word) band.q *= 3.0;
      ComputeCoefficients(band);
      bands.push_back(band);
    }
  }
  // Index 0 is the high-pass and 1 the low-pass; the tests on i == 0 and x == 0 below rely on this
  // order.
  std::array<CrossoverArgs, 2> crossovers{HighPassArgs(block, channel), LowPassArgs(block, channel)};
  std::array<bool, 2> active{};
  std::array<std::optional<DrawnCrossover>, 2> drawn;
  for (int i = 0; i < 2; ++i) {
    const CrossoverArgs& a = crossovers[static_cast<std::size_t>(i)];
    // Keep these limits equal to those in MakeDrawnCrossover. The cascade path has no check of its
    // own and depends on this one.
    active[static_cast<std::size_t>(i)] = parts.crossovers && a.frequency >= 20.0 &&
                                          a.frequency <= 19999.0 && std::fabs(a.slopeDbPerOct) >= 0.01;
    if (active[static_cast<std::size_t>(i)] && convention.slopes == SlopeConvention::Drawn) {
      drawn[static_cast<std::size_t>(i)] = MakeDrawnCrossover(a, i == 0);
    }
  }

  for (std::size_t i = 0; i < frequencyHz.size(); ++i) {
    const double f = frequencyHz[i];
    const double w = 2.0 * std::numbers::pi * f / kRate;
    C h(gain, 0.0);
    // The delay counts samples: 24 of them at 1000 Hz turn the phase by pi, which is half a
    // period.
    if (delay != 0) h *= std::polar(1.0, -w * delay);
    for (const FilterSection& band : bands) h *= PeakingAt(band, w);
    for (int x = 0; x < 2; ++x) {
      const auto xi = static_cast<std::size_t>(x);
      if (!active[xi]) continue;
      if (convention.slopes == SlopeConvention::Drawn) {
        h *= drawn[xi] ? drawn[xi]->At(w) : C(1.0, 0.0);
      } else {
        h *= CascadeCrossoverAt(crossovers[xi], x == 0, f);
      }
    }
    out[i] = h;
  }
  return out;
}

std::vector<double> ChannelMagnitudeDb(const EffectBlock& block, int channel,
                                       std::span<const double> frequencyHz,
                                       BoxConvention convention, BoxModelParts parts) {
  const std::vector<C> h = ChannelResponseAt(block, channel, frequencyHz, convention, parts);
  std::vector<double> db(h.size());
  // The tiny addend keeps log10 away from zero; silence comes to about -6000 dB and is then raised
  // to -300.
  for (std::size_t i = 0; i < h.size(); ++i) db[i] = std::max(-300.0, 20.0 * std::log10(std::abs(h[i]) + 1e-300));
  return db;
}

std::vector<double> ChannelImpulseResponse(const EffectBlock& block, int channel, std::size_t n,
                                           BoxConvention convention, BoxModelParts parts) {
  // The result can be longer than asked for: 1000 becomes 1024.
  n = NextPowerOfTwo(n);
  std::vector<double> freqs(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) freqs[k] = kRate * static_cast<double>(k) / static_cast<double>(n);
  // Nyquist itself is outside the model's range; its bin is taken just below.
  freqs[n / 2] = kRate * (0.5 - 1e-6);
  const std::vector<C> h = ChannelResponseAt(block, channel, freqs, convention, parts);
  std::vector<C> spectrum(n);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    spectrum[k] = h[k];
    // Negative frequencies mirror the positive ones as conjugates, which makes the impulse
    // response real. Bins 0 and n / 2 are their own mirrors and are skipped.
    if (k > 0 && k < n / 2) spectrum[n - k] = std::conj(h[k]);
  }
  // Being their own mirrors, these two bins must be real for a real result, so any imaginary part
  // is dropped.
  spectrum[0] = C(spectrum[0].real(), 0.0);
  spectrum[n / 2] = C(spectrum[n / 2].real(), 0.0);
  return InverseToReal(std::move(spectrum));
}

}  // namespace velmora
