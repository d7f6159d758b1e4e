#pragma once
// The delay between two signals with sub-sample accuracy: the generalised cross-
// correlation with phase transform (GCC-PHAT) over a frequency band finds the whole-
// sample lag, then the phase slope of the cross-spectrum over the band refines it (the
// slope of the phase is the delay; a fit over many bins is unbiased, where
// interpolating a correlation peak is not). The phase left at the band's centre after
// the delay is removed tells the polarity.

#include <span>

namespace velmora {

struct DelayEstimate {
  bool found = false;
  double delaySamples = 0.0;  ///< a(t) ~ g * b(t - delay)
  double phaseRad = 0.0;      ///< phase of a relative to b once aligned, -pi..pi
  double coherence = 0.0;     ///< |sum of aligned cross-spectrum| / sum of |..|, 0..1
};

/// Delay of a relative to b over loHz..hiHz (at 48 kHz), searched within +-maxLag
/// samples. Not found when the band holds no bins or the signals are silent.
[[nodiscard]] DelayEstimate EstimateDelay(std::span<const double> a, std::span<const double> b,
                                          double loHz, double hiHz, double maxLagSamples);

}  // namespace velmora
