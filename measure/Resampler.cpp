/*
 * Computes a signal at evenly spaced positions between its samples, each output being a sum of
 * nearby inputs weighted by a windowed sinc. ResampleRate turns two rates into a step and hands
 * over to ResampleAt, which looks the weights up in a table built on first use and only read after
 * that.
 */
#include "measure/Resampler.h"

#include <array>
#include <cmath>
#include <numbers>

namespace velmora {
namespace {

constexpr int kHalfTaps = 32;     // kernel half-width in output-band samples
constexpr int kPhases = 1024;     // table points per sample
constexpr double kCutoff = 0.47;  // cycles per sample of the slower side
constexpr double kBeta = 8.0;     // Kaiser window: about 80 dB stop band

// Sums the power series, each term made from the one before. For x = 8 the terms grow up to k = 4
// and then shrink, until one no longer changes the sum.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < 1e-17 * sum) break;
  }
  return sum;
}

struct KernelTable {
  std::array<double, kHalfTaps * kPhases + 2> values{};
  KernelTable() {
    const double norm = BesselI0(kBeta);
    for (int i = 0; i < kHalfTaps * kPhases + 2; ++i) {
      const double u = static_cast<double>(i) / kPhases;
      // Points at the edge and beyond are zero, which also keeps the square root below from a
      // negative argument. At reads one point past its index, so the edge point must exist.
      if (u >= kHalfTaps) {
        values[static_cast<std::size_t>(i)] = 0.0;
        continue;
      }
      const double x = 2.0 * kCutoff * u;
      const double sinc = u == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double r = u / kHalfTaps;
      const double window = BesselI0(kBeta * std::sqrt(1.0 - r * r)) / norm;
      values[static_cast<std::size_t>(i)] = 2.0 * kCutoff * sinc * window;
    }
  }
  // Kernel at distance u (in output-band samples), linear between table points.
  double At(double u) const {
    // Only one half of the symmetric kernel is stored: u = -0.5 becomes table position 512.
    u = std::fabs(u) * kPhases;
    const auto i = static_cast<std::size_t>(u);
    if (i >= static_cast<std::size_t>(kHalfTaps * kPhases)) return 0.0;
    const double f = u - static_cast<double>(i);
    return values[i] + f * (values[i + 1] - values[i]);
  }
};

const KernelTable& Kernel() {
  static const KernelTable table;
  return table;
}

}  // namespace

std::vector<double> ResampleAt(std::span<const double> x, double t0, double step,
                               std::size_t count) {
  std::vector<double> out(count, 0.0);
  // Written as a negated comparison so that a NaN step is caught too; the answer is then count
  // zeros.
  if (x.empty() || !(step > 0.0)) return out;
  const KernelTable& kernel = Kernel();
  // Downsampling widens the kernel by the ratio so that it low-passes to the new band.
  const double g = step > 1.0 ? 1.0 / step : 1.0;
  // With step 2, g is 0.5 and the sum reaches 64 input samples to each side instead of 32.
  const double reach = kHalfTaps / g;
  const auto n = static_cast<long long>(x.size());
  for (std::size_t m = 0; m < count; ++m) {
    const double t = t0 + static_cast<double>(m) * step;
    long long first = static_cast<long long>(std::ceil(t - reach));
    long long last = static_cast<long long>(std::floor(t + reach));
    if (last < 0 || first >= n) continue;
    if (first < 0) first = 0;
    if (last >= n) last = n - 1;
    double sum = 0.0;
    for (long long j = first; j <= last; ++j) {
      sum += x[static_cast<std::size_t>(j)] * kernel.At((t - static_cast<double>(j)) * g);
    }
    // A kernel widened by 1/g takes in 1/g times as many samples; the factor g brings the gain
    // back to one.
    out[m] = sum * g;
  }
  return out;
}

std::vector<double> ResampleRate(std::span<const double> x, double rateIn, double rateOut) {
  if (!(rateIn > 0.0) || !(rateOut > 0.0) || x.empty()) return {};
  if (rateIn == rateOut) return std::vector<double>(x.begin(), x.end());
  const double step = rateIn / rateOut;
  // Rounded down: 961 samples from 96 to 48 kHz give step 2 and 480 outputs.
  const auto count = static_cast<std::size_t>(std::floor(static_cast<double>(x.size()) / step));
  return ResampleAt(x, 0.0, step, count);
}

}  // namespace velmora
