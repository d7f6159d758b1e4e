/*
 * Reduces a block of samples to its peak and RMS level in one pass.
 */
#include "measure/audio/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace velmora {

CaptureLevel MeasureLevel(std::span<const float> samples) {
  CaptureLevel level;
  level.samples = samples.size();
  if (samples.empty()) return level;
  double peak = 0.0, sum = 0.0;
  for (float v : samples) {
    const double a = std::fabs(static_cast<double>(v));
    peak = std::max(peak, a);
    sum += a * a;
  }
  const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
  // Zero is kept from the logarithm, and lower results are held at -300; a peak of 0.5 reads about
  // -6.02.
  level.peakDbfs = peak > 0.0 ? std::max(-300.0, 20.0 * std::log10(peak)) : -300.0;
  level.rmsDbfs = rms > 0.0 ? std::max(-300.0, 20.0 * std::log10(rms)) : -300.0;
  level.clipped = peak >= 0.999;
  return level;
}

}  // namespace velmora
