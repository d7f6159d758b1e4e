#pragma once
// Band-limited resampling: windowed-sinc interpolation (Kaiser window, 64 taps at
// unity ratio) from a precomputed kernel table. It serves three purposes: WAV files at
// 44.1 and 96 kHz brought to 48 kHz, the microphone capture brought back onto the
// output's clock once the clock difference is known, and the simulated microphone's
// clock offset. The kernel is symmetric, so the interpolation adds no delay and no
// phase error; its passband reaches 0.43 of the input rate (20.6 kHz at 48 kHz).

#include <cstddef>
#include <span>
#include <vector>

namespace velmora {

/// x interpolated at positions t0 + m * step (in input samples), m = 0 .. count - 1.
/// step > 1 (fewer output samples) low-passes to the output's band first. Samples
/// outside x count as 0.
[[nodiscard]] std::vector<double> ResampleAt(std::span<const double> x, double t0, double step,
                                             std::size_t count);

/// x from rateIn to rateOut (both > 0); the output covers the same time span.
[[nodiscard]] std::vector<double> ResampleRate(std::span<const double> x, double rateIn,
                                               double rateOut);

}  // namespace velmora
