#pragma once
// One measurement stream and what it yields. The stream plays, in one go:
//   silence (the microphone's noise floor), pilot chirp A, the exponential sweep of
//   every measured channel in turn (each followed by silence for the room's decay,
//   with a cue where the box switches to the next channel), pilot chirp B
// with both pilots through the first channel. The distance between the two pilots in
// the capture against their distance in the output is the clock difference between
// microphone and output; the capture is resampled onto the output's clock, and each
// sweep is deconvolved by the sweep's regularised inverse into an impulse response.
// All impulse responses share one time origin (the first pilot's arrival less 20 ms),
// so that their arrival times can be compared whatever the device's start offset.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "measure/MeasureProblem.h"

namespace velmora {

struct SweepOptions {
  double startHz = 20.0;
  double endHz = 20000.0;
  double sweepSeconds = 1.0;
  double levelDbfs = -12.0;  ///< peak of the sweeps and pilots
  double gapSeconds = 0.5;   ///< after each sweep: the room's decay, then the cue
  double leadSeconds = 0.2;  ///< silence before the first pilot
  double pilotSeconds = 0.15;
  double minSnrDb = 6.0;     ///< a capture below this is refused
};

struct StreamPlan {
  SweepOptions options;
  int channels = 0;
  std::vector<float> output;
  std::vector<double> sweep;  ///< at unit peak
  std::vector<double> pilot;  ///< at unit peak
  std::size_t pilotA = 0, pilotB = 0;
  std::vector<std::size_t> sweepStarts;  ///< one per channel
  /// Cue i (i < channels - 1) switches to channel i + 1; the last cue (when there is
  /// more than one channel) switches back to channel 0 for pilot B.
  std::vector<std::size_t> cues;
  std::size_t captureLength = 0;
  std::size_t irLength = 0;
  std::size_t irPreSamples = 0;  ///< where the first channel's sound starts in its IR
};

/// The stream for channels (>= 1) measured in order.
[[nodiscard]] StreamPlan PlanStream(int channels, const SweepOptions& options);

struct CaptureAnalysis {
  bool clipped = false;
  bool heard = false;          ///< the pilots were found
  double peakDbfs = -300.0;    ///< of the capture
  double driftPpm = 0.0;       ///< microphone clock relative to output clock
  double noiseDbfs = -300.0;   ///< RMS of the capture before the first sound
  std::vector<double> snrDb;   ///< per channel: its sweep's power over the noise
  std::vector<std::vector<double>> impulseResponses;  ///< per channel, irLength samples
  /// Empty when the capture is good; otherwise why it is refused (index of the first
  /// failing channel in failedChannel, -1 for the whole capture).
  std::string problem;
  int failedChannel = -1;
  /// The same as facts (who is left to the caller, which knows the channels' names).
  MeasureProblem reason;
};

/// Everything the capture yields; a capture that clipped, where the pilots were not
/// heard, or whose signal-to-noise ratio is below the minimum gets its reason.
[[nodiscard]] CaptureAnalysis AnalyseCapture(const StreamPlan& plan, std::span<const float> capture);

}  // namespace velmora
