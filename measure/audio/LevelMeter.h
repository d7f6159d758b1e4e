#pragma once
// The level meter of a capture: peak and RMS in dBFS (full scale = 1) over a stretch
// of samples, and whether it clipped, as an installer reads it before a measurement.

#include <cstddef>
#include <span>

namespace velmora {

struct CaptureLevel {
  double peakDbfs = -300.0;  ///< -300 for digital silence
  double rmsDbfs = -300.0;
  bool clipped = false;      ///< a sample at full scale
  std::size_t samples = 0;
};

[[nodiscard]] CaptureLevel MeasureLevel(std::span<const float> samples);

}  // namespace velmora
