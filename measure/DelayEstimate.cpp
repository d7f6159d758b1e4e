/*
 * Estimates the delay and remaining phase between two signals from their cross-spectrum, in steps
 * that each refine tau. A correlation peak gives the whole-sample lag, neighbouring bins give a
 * coarse fraction, and a line fit polishes it. The order matters: each step reads phases with the
 * previous estimate removed, which keeps them small enough not to wrap.
 */
#include "measure/DelayEstimate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "measure/Fft.h"

namespace velmora {

DelayEstimate EstimateDelay(std::span<const double> a, std::span<const double> b, double loHz,
                            double hiHz, double maxLagSamples) {
  DelayEstimate result;
  const std::size_t length = std::max(a.size(), b.size());
  if (length == 0 || !(hiHz > loHz)) return result;
  const auto maxLag = static_cast<std::size_t>(std::max(1.0, std::ceil(maxLagSamples)));
  // Zero padding keeps the circular correlation from wrapping within the searched lags. Signals of
  // 96 samples and a lag of 48 need 145 and get 256.
  const std::size_t n = NextPowerOfTwo(length + maxLag + 1);
  const std::vector<Complex> fa = RealSpectrum(a, n);
  const std::vector<Complex> fb = RealSpectrum(b, n);
  const double binHz = 48000.0 / static_cast<double>(n);
  const auto first = static_cast<std::size_t>(std::max(1.0, std::ceil(loHz / binHz)));
  const auto last = static_cast<std::size_t>(std::min(static_cast<double>(n / 2 - 1), std::floor(hiHz / binHz)));
  // At least four bins are required, so that the slope rests on several phase steps.
  if (last <= first + 2) return result;

  std::vector<Complex> cross(last + 1);
  double total = 0.0;
  for (std::size_t k = first; k <= last; ++k) {
    cross[k] = fa[k] * std::conj(fb[k]);
    total += std::abs(cross[k]);
  }
  if (!(total > 0.0)) return result;

  // Whole-sample lag: the peak of the phase-transformed correlation.
  std::vector<Complex> phat(n);
  for (std::size_t k = first; k <= last; ++k) {
    const double m = std::abs(cross[k]);
    if (m > 0.0) {
      phat[k] = cross[k] / m;
      // The mirrored conjugate makes the transform real. Dividing by the magnitude beforehand
      // gives each bin equal say.
      phat[n - k] = std::conj(phat[k]);
    }
  }
  Fft(phat, true);
  double best = -1.0;
  long long lag = 0;
  const auto reach = static_cast<long long>(std::min<std::size_t>(maxLag, n / 2 - 1));
  for (long long l = -reach; l <= reach; ++l) {
    // Negative lags sit at the end of the transform: -3 of 256 is index 253.
    const std::size_t at = l >= 0 ? static_cast<std::size_t>(l) : n - static_cast<std::size_t>(-l);
    // The magnitude, because an inverted pair has its peak below zero.
    const double v = std::fabs(phat[at].real());
    if (v > best) {
      best = v;
      lag = l;
    }
  }

  const double dw = 2.0 * std::numbers::pi / static_cast<double>(n);
  auto aligned = [&](std::size_t k, double tau) { return cross[k] * std::polar(1.0, dw * static_cast<double>(k) * tau); };

  // Coarse slope from the phase differences of neighbouring bins (no unwrapping).
  double tau = static_cast<double>(lag);
  {
    double num = 0.0, den = 0.0;
    Complex previous = aligned(first, tau);
    for (std::size_t k = first + 1; k <= last; ++k) {
      const Complex current = aligned(k, tau);
      const double w = std::min(std::abs(current), std::abs(previous));
      num += w * std::arg(current * std::conj(previous));
      den += w;
      previous = current;
    }
    // A remaining delay turns the phase by -dw per sample and bin, hence the minus: a mean step of
    // -0.4 dw raises tau by 0.4.
    if (den > 0.0) tau -= (num / den) / dw;
  }
  // Then a weighted least-squares fit of phase = phi0 - w * d to the phase left around
  // its mean, twice.
  double phase = 0.0;
  for (int pass = 0; pass < 3; ++pass) {
    Complex mean(0.0, 0.0);
    for (std::size_t k = first; k <= last; ++k) mean += aligned(k, tau);
    const double centre = std::arg(mean);
    double sw = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t k = first; k <= last; ++k) {
      // Turning the mean phase to zero keeps arg away from its jump at pi, where an inverted pair
      // would otherwise lie.
      const Complex v = aligned(k, tau) * std::polar(1.0, -centre);
      const double w = std::abs(v);
      const double x = dw * static_cast<double>(k);
      const double y = std::arg(v);
      sw += w;
      sx += w * x;
      sy += w * y;
      sxx += w * x * x;
      sxy += w * x * y;
    }
    const double det = sw * sxx - sx * sx;
    if (!(std::fabs(det) > 0.0)) break;
    const double slope = (sw * sxy - sx * sy) / det;
    tau -= slope;
    phase = centre;
  }
  // Taken again because tau moved after the last centre was computed.
  Complex mean(0.0, 0.0);
  double sum = 0.0;
  for (std::size_t k = first; k <= last; ++k) {
    const Complex v = aligned(k, tau);
    mean += v;
    sum += std::abs(v);
  }
  phase = std::arg(mean);
  result.found = true;
  result.delaySamples = tau;
  result.phaseRad = phase;
  // 1 when all aligned bins agree in phase; two equal bins at +60 and -60 degrees give 0.5.
  result.coherence = sum > 0.0 ? std::abs(mean) / sum : 0.0;
  return result;
}

}  // namespace velmora
