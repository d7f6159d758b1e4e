#pragma once
// The names and units an installer uses for the parameters of the effect block.
//
// Channels go by their labels (CH1..CH6; see Channels.h: CH1 is block channel 2, so
// "CH1.eq5.gain" is Box2_EQ4_Gain), the parts by what they are: "CH1.volume",
// "CH1.mute", "CH1.phase", "CH1.delay", "CH1.hp" / ".hp.type" / ".hp.slope", the same
// for ".lp", "CH1.eq.bypass", "CH1.eq1.freq" / ".q" / ".gain" up to eq31,
// "CH1.threshold", "CH1.attack", "CH1.release", and the global "master" and "noisegate".
// Name parts are matched ignoring letter case.
//
// Values are typed with their unit ("-3.5dB", "1.2kHz", "42.5cm", "off") or as a bare
// number in the unit the main window's entry uses (dB, Hz, ms, dBu). A typed value is
// converted exactly as the window's typed entry converts it (the same truncation to
// whole dB, whole Hz, 0.01 dB, samples ...). A value outside the parameter's range is
// refused with the range in the user's unit; the window's edits clamp such a value,
// which on a command line would store something nobody asked for.
//
// Mute, phase and EQ bypass are one bit of a channel mask and the crossover type and
// slope share one byte: those names change only their bits of the stored value.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "effect/ParamTable.h"

namespace velmora {

/// What a user-facing name stands for.
enum class UserField {
  Master,
  NoiseGate,
  Volume,
  Mute,
  Phase,
  Delay,
  HighPass,
  HighPassType,
  HighPassSlope,
  LowPass,
  LowPassType,
  LowPassSlope,
  Threshold,
  Attack,
  Release,
  EqBypass,
  EqFreq,
  EqQ,
  EqGain,
};

struct UserParam {
  std::string name;  ///< as listed: "master", "CH1.eq5.gain"
  UserField field = UserField::Master;
  int index = 0;     ///< parameter index in the table
  int channel = -1;  ///< block channel 0..5; -1 for master and noisegate
  int band = -1;     ///< EQ band 0..30 of the eqN names; -1 otherwise
  /// Bits of the stored value the name sets: 0xFFFF for a whole parameter, one bit
  /// for mute, phase and EQ bypass, bits 7-5 (type) or 5-0 (slope) of a crossover byte.
  std::uint16_t mask = 0xFFFF;
};

/// A typed value converted to what the block stores.
struct UserValue {
  std::uint16_t bits = 0;       ///< the new stored bits, inside the name's mask
  std::uint16_t mask = 0xFFFF;  ///< the name's mask
  /// Empty when the stored value is what was typed; otherwise the stored value in the
  /// typed unit, e.g. "41.81cm (58 samples)" for 42.5cm.
  std::string storedText;
};

class UserParamNames {
 public:
  /// Every user-facing name in listing order: master, noisegate, then CH1..CH6 each
  /// with volume, mute, phase, delay, crossovers, dynamics, EQ bypass and bands.
  [[nodiscard]] static std::span<const UserParam> All();

  /// The name matching text ignoring letter case ("ch1.EQ5.Gain"); also takes
  /// "CHn.hp.freq" and "CHn.lp.freq" for "CHn.hp" and "CHn.lp". nullptr when none does.
  [[nodiscard]] static const UserParam* Find(std::string_view text);

  /// The names that show parameter index (one for most, six for a channel mask, two
  /// for a crossover byte, none for ResetCtrl), in listing order.
  [[nodiscard]] static std::vector<const UserParam*> OfIndex(int index);
};

/// The unit a name's number is shown in: "dB", "Hz", "ms", "dBu", "dB/oct", "deg", or
/// empty (Q, on/off, filter types, release, noise gate).
[[nodiscard]] std::string_view UserUnit(UserField field);

/// The values a name takes, in the user's unit: "-60..6dB or off", "20..20000Hz",
/// "0..20ms, 0..692cm or 0..272.44in". EQ gains use limits.
[[nodiscard]] std::string UserRangeText(const UserParam& param, const GainLimits& limits = {});

/// The lowest and highest number a name takes in its unit (ms for delays), for
/// listings; nullopt for names that take words only (on/off, filter types, release).
struct UserNumberRange {
  double min = 0.0;
  double max = 0.0;
};
[[nodiscard]] std::optional<UserNumberRange> UserRangeOf(const UserParam& param,
                                                         const GainLimits& limits = {});

/// Converts a typed value for param. nullopt with error set ("CH1.eq5.gain: 25dB is
/// out of range (-20..20dB)") when the text is not a value of the name or is outside
/// its range.
[[nodiscard]] std::optional<UserValue> ParseUserValue(const UserParam& param, std::string_view text,
                                                      const GainLimits& limits, std::string& error);

/// The value of param as shown to the user, from the stored value of its parameter
/// (StoredValue()): "-3.5dB", "63Hz", "4.3", "1.25ms", "off", "on", "180",
/// "Butterworth", "24dB/oct", "Atk*4". Every text of a value the window's typed
/// entries can store reads back through ParseUserValue to the same stored value.
[[nodiscard]] std::string UserValueText(const UserParam& param, int stored);

/// The number behind UserValueText in UserUnit (-3.5 for "-3.5dB", 180 for a
/// phase), or nullopt when the value is a word ("off", "on", "Butterworth", "Atk*4").
[[nodiscard]] std::optional<double> UserValueNumber(const UserParam& param, int stored);

}  // namespace velmora
