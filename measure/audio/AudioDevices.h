#pragma once
// The computer's sound cards as the audio library (PortAudio) sees them: through ALSA
// (which also reaches PipeWire and PulseAudio through their "pipewire", "pulse" and
// "default" devices) and JACK on Linux, and the Windows and macOS host APIs elsewhere.
// A device is named as a user recognises it, "HOST: device" ("ALSA: USB Audio Device:
// - (hw:2,0)", "JACK: system"), and chosen by that name, a unique part of it, or its
// number in the list.

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct AudioDeviceInfo {
  int index = -1;            ///< the library's device number (valid while it stays open)
  std::string name;          ///< "HOST: device"
  std::string host;          ///< "ALSA", "JACK", "WASAPI", ...
  std::string device;        ///< the device's own name
  int inputChannels = 0;
  int outputChannels = 0;
  double defaultRate = 0.0;
  std::vector<int> inputRates;   ///< of 44100, 48000, 96000: those the input takes
  std::vector<int> outputRates;
  bool defaultInput = false;     ///< the system's default input
  bool defaultOutput = false;
  double inputLatencySeconds = 0.0;   ///< the device's low latency as it reports it
  double outputLatencySeconds = 0.0;
};

/// Holds the audio library open (initialised once per process while any guard lives),
/// with the messages ALSA and JACK print on their own kept off the terminal.
class CAudioLibrary {
 public:
  CAudioLibrary();
  ~CAudioLibrary();
  CAudioLibrary(const CAudioLibrary&) = delete;
  CAudioLibrary& operator=(const CAudioLibrary&) = delete;
  /// False with the reason in Error() when the library could not start.
  [[nodiscard]] bool Ok() const { return m_ok; }
  [[nodiscard]] const std::string& Error() const { return m_error; }

 private:
  bool m_ok = false;
  std::string m_error;
};

/// A stream whose device went away mid-stream cannot always be stopped: the library
/// waits for a callback that never comes (PortAudio's JACK host after the server died).
/// Such a stream is left open, and the library is then never shut down in this process.
void AbandonAudioStream();

/// Every device (the library must be open); empty when there are none.
[[nodiscard]] std::vector<AudioDeviceInfo> ListAudioDevices();

enum class AudioDirection { Input, Output };

/// The device that deviceName names for direction: its number in the list, "default", its
/// full name or its own name (case does not matter), or a part of its name that only
/// one such device has. Nothing, with the reason (naming the candidates where the part
/// fits several), when no device or more than one fits, or the one named has no
/// channels in that direction.
[[nodiscard]] std::optional<AudioDeviceInfo> FindAudioDevice(const std::vector<AudioDeviceInfo>& devices,
                                                             const std::string& deviceName,
                                                             AudioDirection direction, std::string& error);

/// "" when the audio library is built in; otherwise why real devices are missing.
[[nodiscard]] std::string AudioLibraryMissing();

}  // namespace velmora
