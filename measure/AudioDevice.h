#pragma once
// The audio device a measurement plays through and records with: one call plays an
// output stream and captures the microphone for the whole of it, the two sample-
// synchronous within the device (one clock per side; the microphone's may differ from
// the output's by a few hundred ppm, which the measurement estimates). Where the
// capture starts relative to the output is not known in advance.
//
// Cues are points of the output stream where the caller changes something outside the
// stream (the box's mutes between two channels' sweeps). The stream leaves silence
// around each cue, so a cue may run a little late: a device with a callback thread of
// its own posts the cue from its callback and the calling thread runs it while the
// stream goes on, never on the audio thread. The simulated car runs it exactly there.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "measure/MeasureProblem.h"

namespace velmora {

struct StreamHooks {
  /// Rising output sample positions.
  std::vector<std::size_t> cues;
  /// Runs on the calling thread for cue index i once the stream reaches it; false
  /// stops the stream (the call then fails with the reason the hook left in error).
  std::function<bool(std::size_t index, std::string& error)> onCue;
  /// Asked between blocks; true stops the stream (Ctrl-C).
  std::function<bool()> stopRequested;
};

class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;
  /// The rate of both sides as the device is opened (48000 for the measurement).
  [[nodiscard]] virtual double SampleRate() const = 0;
  /// A name for reports ("sim:seed=3").
  [[nodiscard]] virtual std::string Name() const = 0;
  /// Plays output (full scale = 1) and records captureLength microphone samples from
  /// the moment the stream starts. False with the reason in error when the device
  /// failed or the stream was stopped.
  [[nodiscard]] virtual bool PlayAndCapture(std::span<const float> output, std::size_t captureLength,
                                            const StreamHooks& hooks, std::vector<float>& capture,
                                            std::string& error) = 0;
  /// Why the last PlayAndCapture failed, as facts (empty: the device keeps none; its
  /// error text is then the sound system's own).
  [[nodiscard]] const MeasureProblem& LastProblem() const { return m_problem; }

 protected:
  MeasureProblem m_problem;
};

}  // namespace velmora
