#pragma once
// A simulated car with a box held in memory: the measurement's cues switch the box to
// the channel whose sweep comes next, exactly as the CLI does through a real box.

#include <cstdint>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "measure/SimulatedCar.h"
#include "measure/SweepMeasurement.h"

namespace velmora::testing {

/// Short sweeps: a 6-channel stream stays well under a second of simulation.
inline SweepOptions ShortSweep() {
  SweepOptions o;
  o.sweepSeconds = 0.25;
  o.gapSeconds = 0.3;
  o.leadSeconds = 0.15;
  o.pilotSeconds = 0.1;
  return o;
}

struct SimRun {
  StreamPlan plan;
  CaptureAnalysis analysis;
  double startOffset = 0.0;
  bool played = false;
  std::string error;
};

/// Measures block channels in order through car, with box as the block the car reads
/// (every channel but the one being measured muted).
inline SimRun MeasureInSim(SimulatedCarOptions options, EffectBlock box, const std::vector<int>& channels,
                           const SweepOptions& sweep = ShortSweep()) {
  SimRun run;
  run.plan = PlanStream(static_cast<int>(channels.size()), sweep);
  auto only = [&box](int channel) {
    box.SetByte(block_offset::kMuteCtrl, static_cast<std::uint8_t>(0x3F & ~(1 << channel)));
  };
  only(channels.front());
  CSimulatedCar car(options, [&box](EffectBlock& block, std::string&) {
    block = box;
    return true;
  });
  StreamHooks hooks;
  hooks.cues = run.plan.cues;
  hooks.onCue = [&](std::size_t i, std::string&) {
    only(i + 1 < channels.size() ? channels[i + 1] : channels.front());
    return true;
  };
  std::vector<float> capture;
  run.played = car.PlayAndCapture(run.plan.output, run.plan.captureLength, hooks, capture, run.error);
  run.startOffset = car.LastStartOffset();
  if (run.played) run.analysis = AnalyseCapture(run.plan, capture);
  return run;
}

}  // namespace velmora::testing
