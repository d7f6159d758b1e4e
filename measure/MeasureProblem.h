#pragma once
// Why a measurement did not happen or did not end well, as facts: the window words each
// reason in the interface language, the command line prints the English text that goes
// with it (the error strings beside these). A reason names what it is about (a channel
// "CH3" or an audio device) and the figures that explain it.

#include <string>

namespace velmora {

enum class MeasureReason {
  None,
  /// Only an English text of the sound system itself is known: detail.
  Other,
  Stopped,            ///< the stop request (Cancel) ended it
  NoChannel,          ///< no channel to measure
  TweeterUnprotected, ///< who: the tweeter; value: its high-pass (Hz, 0 when off); limit: the safe corner
  // The box
  BoxUnplugged,       ///< the box went away during the measurement
  BoxRefusedBlock,    ///< the box did not take the settings to measure with
  BoxRefusedMute,     ///< the box did not take a mute change
  BoxReadFailed,      ///< the box's block could not be read
  // Putting the box back
  RestoreUnplugged,   ///< unplugged before its settings could be put back
  RestoreRefused,     ///< it did not take back its original settings
  RestoreUnchecked,   ///< its settings could not be checked afterwards
  // The capture
  FirstCaptureClipped,  ///< value: the level played (dBFS); limit: the capture's peak (dBFS)
  NothingHeard,         ///< who: the channel that was not heard
  TooNoisy,             ///< who: the channel; value: its signal-to-noise (dB); limit: the least needed
  // The audio device (who: its name)
  DeviceBusy,           ///< another program uses it
  DeviceGone,           ///< it is not there any more
  DeviceRate,           ///< value: the sample rate it does not take
  DeviceChannels,       ///< it does not take the channels asked for
  DeviceStopped,        ///< the sound stopped: value: seconds played; limit: of seconds
  DeviceRefused,        ///< the sound system refused it; detail: its own text (may be empty)
};

struct MeasureProblem {
  MeasureReason reason = MeasureReason::None;
  std::string who;
  double value = 0.0;
  double limit = 0.0;
  std::string detail;

  [[nodiscard]] bool Empty() const { return reason == MeasureReason::None; }
};

/// A problem of reason about who.
[[nodiscard]] inline MeasureProblem Problem(MeasureReason reason, std::string who = {}, double value = 0.0,
                                            double limit = 0.0) {
  MeasureProblem p;
  p.reason = reason;
  p.who = std::move(who);
  p.value = value;
  p.limit = limit;
  return p;
}

/// Only the sound system's own English text is known.
[[nodiscard]] inline MeasureProblem OtherProblem(std::string detail) {
  MeasureProblem p;
  p.reason = MeasureReason::Other;
  p.detail = std::move(detail);
  return p;
}

}  // namespace velmora
