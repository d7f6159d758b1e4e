#pragma once
// A whole measurement of several channels through the box: the safety rules first (a
// channel marked as a tweeter is swept only behind a high-pass at or above the safe
// corner), then streams that start quiet (-30 dBFS) and step up 6 dB at a time until
// every channel reaches the wanted signal-to-noise ratio or the highest level allowed,
// stopping at the first capture that clipped (the level before it is kept). Each
// stream is the one of SweepMeasurement: the box is switched to the next channel at
// each cue by solo, which the caller implements on the box (every other channel muted).

#include <functional>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "measure/AudioDevice.h"
#include "measure/SweepMeasurement.h"

namespace velmora {

struct MeasureRunOptions {
  SweepOptions sweep;
  double startLevelDbfs = -30.0;
  double maxLevelDbfs = -6.0;
  double stepDb = 6.0;
  double wantedSnrDb = 30.0;
};

/// Why block channel may not be swept as a tweeter: its high-pass is off or below
/// safeCornerHz. Empty when it may.
[[nodiscard]] std::string TweeterProblem(const EffectBlock& block, int channel, double safeCornerHz);

struct MeasureRunResult {
  bool ok = false;
  std::string error;              ///< why not, when !ok
  MeasureProblem problem;         ///< the same as facts (a failed solo: BoxRefusedMute)
  bool stopped = false;           ///< stopRequested ended it
  double levelDbfs = 0.0;         ///< the level of the capture kept
  std::vector<double> levelsTried;
  bool clippedAtHigherLevel = false;
  CaptureAnalysis analysis;       ///< of the capture kept
  StreamPlan plan;
};

/// What one stream of the level steps brought back, for a level meter.
struct CaptureLevelStep {
  double levelDbfs = 0.0;        ///< the excitation
  double peakDbfs = -300.0;      ///< of the capture
  double noiseDbfs = -300.0;     ///< before the first sound
  bool clipped = false;
  double worstSnrDb = 0.0;       ///< the lowest channel's signal-to-noise ratio
};

/// Measures the block channels in order. solo(channel) switches the box so that only
/// that channel sounds (false with the reason stops the run); names are used in
/// messages. A device failure, a stop, or a capture that is still refused at the end
/// answers !ok with the reason. progress hears the level of each stream as it starts,
/// captured what each stream brought back.
[[nodiscard]] MeasureRunResult RunMeasurement(IAudioDevice& device, const std::vector<int>& channels,
                                              const std::vector<std::string>& names,
                                              const MeasureRunOptions& options,
                                              const std::function<bool(int, std::string&)>& solo,
                                              const std::function<bool()>& stopRequested,
                                              const std::function<void(double levelDbfs)>& progress = {},
                                              const std::function<void(const CaptureLevelStep&)>& captured = {});

}  // namespace velmora
