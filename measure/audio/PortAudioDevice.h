#pragma once
// A real sound card as the measurement's audio device, through PortAudio. Input and
// output play in one full-duplex stream when they belong to one host API that allows
// it (one clock, one start). Otherwise they run as two streams started one after the
// other: the capture starts first, and the start offset and the clock difference
// between the two devices are recovered from the stream's pilot chirps, as for any
// microphone. The library's callback thread only moves samples (CDuplexTransfer); cues
// run on the calling thread.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "measure/AudioDevice.h"
#include "measure/audio/AudioDevices.h"

namespace velmora {

/// What the last stream was, for reports.
struct AudioStreamFigures {
  bool duplex = false;
  double inputLatencySeconds = 0.0;   ///< as the library reports them
  double outputLatencySeconds = 0.0;
  std::size_t missedInputs = 0;       ///< blocks the library delivered without input
  std::size_t dropouts = 0;           ///< blocks with samples lost (over- or underflow)
};

/// The reason for a stream that did not open, from the library's error code, the host
/// API's own error (ALSA's negative errno) and its text: a device that is busy, gone,
/// or does not take the rate, in words; reason (when given) gets the same as facts.
[[nodiscard]] std::string AudioOpenProblem(int libraryError, long hostError, const std::string& hostText,
                                           const std::string& device, double rate, MeasureProblem* reason = nullptr);

class CPortAudioDevice final : public IAudioDevice {
 public:
  CPortAudioDevice(AudioDeviceInfo input, AudioDeviceInfo output, double rate = 48000.0);

  [[nodiscard]] double SampleRate() const override { return m_rate; }
  /// "NAME" for one device, "in NAME, out NAME" for two; the reasons of a failed stream
  /// name the device.
  [[nodiscard]] std::string Name() const override;
  [[nodiscard]] bool PlayAndCapture(std::span<const float> output, std::size_t captureLength,
                                    const StreamHooks& hooks, std::vector<float>& capture,
                                    std::string& error) override;

  /// Records length samples from the input alone. onProgress sees what has been
  /// captured so far about every progressFrames samples (false stops the recording,
  /// which then fails with "stopped").
  [[nodiscard]] bool Capture(std::size_t length, std::size_t progressFrames,
                             const std::function<bool(std::span<const float> captured)>& onProgress,
                             std::vector<float>& capture, std::string& error);

  [[nodiscard]] const AudioStreamFigures& LastStream() const { return m_last; }
  /// How long the stream may bring no sound before the device counts as gone.
  void SetStallSeconds(double seconds) { m_stallSeconds = seconds; }

 private:
  bool Run(std::span<const float> output, std::size_t captureLength, const StreamHooks* hooks,
           std::size_t progressFrames, const std::function<bool(std::span<const float>)>* onProgress,
           std::vector<float>& capture, std::string& error);

  CAudioLibrary m_library;
  AudioDeviceInfo m_input;
  AudioDeviceInfo m_output;
  double m_rate;
  double m_stallSeconds = 2.0;
  AudioStreamFigures m_last;
};

}  // namespace velmora
