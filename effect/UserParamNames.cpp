/*
 * Builds one table of user-facing parameter names and converts values between typed text and the
 * bits the effect block stores. Lookups by name or by parameter index hand out entries of that
 * table, and an entry's field then selects the parser, the formatter, the unit and the range.
 * Parsing goes through a short-lived reader that checks the range in the typed unit first,
 * converts second, and compares the stored result with what was typed so it can report a rounded
 * value. Formatting runs the other way, from the stored integer to text or a number. The table is
 * built on first use and is constant afterwards. A new field needs a case in each switch here.
 */
#include "effect/UserParamNames.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "effect/Channels.h"
#include "effect/Conversions.h"

namespace velmora {
namespace {

namespace pi = param_index;

constexpr std::uint16_t kWhole = 0xFFFF;
// Both masks include bit 5, and a parsed value has that bit clear, so setting either the type or
// the slope also zeroes it.
constexpr std::uint16_t kTypeMask = 0xE0;   // type bits 7-6; bit 5 is cleared with them
constexpr std::uint16_t kSlopeMask = 0x3F;  // slope bits 4-0; bit 5 is cleared with them
constexpr int kSlopeStepDb = 6;

// Changes ASCII letters only and ignores the locale, so the UTF-8 bytes of a degree sign pass
// through unchanged and can still be matched as a unit.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerChar);
  return out;
}

// Returns a view into the caller's characters, so the result is valid only as long as they are.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The whole text, blanks removed, in lower case: the words "off", "on", "bessel" ...
std::string Word(std::string_view text) { return Lower(Trim(text)); }

struct Typed {
  double value = 0.0;
  std::string unit;  // what follows the number, blanks removed, lower case
};

// A decimal number at the start of text and the unit after it. Only plain numbers
// (an optional sign, digits, a point, an exponent): no "inf" or "nan".
std::optional<Typed> ReadNumber(std::string_view text) {
  // The sign is taken off by hand because from_chars accepts no leading plus.
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A digit or a point must follow the sign directly. This refuses "inf" and "nan", which
  // from_chars would read, and also "--3" and "- 3".
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
    return std::nullopt;
  }
  double value = 0.0;
  // Parsing stops at the first character that cannot belong to the number, and the rest becomes
  // the unit: "1.2kHz" gives 1.2 and "khz".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general);
  // A lone "." passes the check above and is refused here.
  if (ec == std::errc::invalid_argument) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large for a double is out of any range; too small is zero.
    const std::string_view digits(text.data(), static_cast<std::size_t>(end - text.data()));
    // from_chars leaves value untouched when the result does not fit, so it is chosen from the
    // exponent's sign. "1e999" becomes HUGE_VAL, which the range checks of the callers then
    // refuse, and "1e-999" becomes 0.
    value = Lower(digits).find("e-") != std::string::npos ? 0.0 : HUGE_VAL;
  }
  Typed typed;
  typed.value = negative ? -value : value;
  // Blanks between number and unit are dropped here, so "3 dB" and "3dB" give the same unit.
  typed.unit = Word(std::string_view(end, static_cast<std::size_t>(text.data() + text.size() - end)));
  return typed;
}

// value with at most decimals decimals, trailing zeros removed: 1.25, 63, -3.5.
std::string Trimmed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out(text);
  // Zeros are removed only after a decimal point, so "100" printed without decimals keeps its
  // zeros. The loop stops at the point at the latest, so out cannot become empty.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // A small negative value can round to "-0.00", which the trimming turns into "-0"; it is shown
  // as "0".
  return out == "-0" ? std::string("0") : out;
}

// A whole number of hundredths (EQ gain, Q, threshold, attack) exactly: -355 "-3.55".
std::string Hundredths(int value) { return Trimmed(value / 100.0, 2); }

// A delay in ms as every display shows it (see DelayShown): 3 samples "0.063".
double DelayMsShown(int samples) { return DelayShown(samples, DelayUnit::Ms); }
std::string DelayMsText(int samples) { return Trimmed(DelayMsShown(samples), 3); }

// Absorbs floating-point noise when a stored value is converted back and compared with the typed
// one. The tolerance is 1e-9, scaled by a once a is larger than 1 in size.
bool Same(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
}

// Expects a word already trimmed and lowered by Word(); "ON" itself would not match.
bool IsOn(const std::string& word) { return word == "on" || word == "1" || word == "yes" || word == "true"; }
bool IsOff(const std::string& word) { return word == "off" || word == "0" || word == "no" || word == "false"; }

// The slope index of a slope in dB per octave (6 .. 48 in steps of 6), or -1.
int SlopeIndexOfDb(double db) {
  // The range is tested before the cast below, so a huge or infinite number is refused before it
  // could overflow an int. Fractions such as 12.5 are refused too.
  if (db < kSlopeStepDb || db > kSlopeStepDb * kSlopeOff || db != std::trunc(db)) return -1;
  const int whole = static_cast<int>(db);
  // Index 0 stands for 6 dB, so 24 gives 24 / 6 - 1 = 3, while 25 is no multiple of 6 and gives
  // -1.
  return whole % kSlopeStepDb == 0 ? whole / kSlopeStepDb - 1 : -1;
}

// The list of names with two ways into it. Both lookups hold positions in all rather than
// pointers, because all reallocates while it grows.
struct Names {
  std::vector<UserParam> all;
  std::unordered_map<std::string, std::size_t> byName;  // lower-case names and aliases
  std::array<std::vector<std::size_t>, kParamCount> byIndex;

  void Add(std::string name, UserField field, int index, int channel = -1, int band = -1,
           std::uint16_t mask = kWhole) {
    const std::size_t at = all.size();
    // The key must be made before name is moved into the entry below. emplace keeps the first
    // entry if a name is added twice.
    byName.emplace(Lower(name), at);
    byIndex[static_cast<std::size_t>(index)].push_back(at);
    all.push_back(UserParam{std::move(name), field, index, channel, band, mask});
  }
  void Alias(const std::string& alias, const std::string& name) {
    // at() throws when name has not been added yet, so Add must come before Alias. An alias gets
    // no entry in all and therefore does not show up in listings.
    byName.emplace(Lower(alias), byName.at(Lower(name)));
  }
};

Names BuildNames() {
  Names names;
  names.Add("master", UserField::Master, pi::kMainVol);
  names.Add("noisegate", UserField::NoiseGate, pi::kNoiseGate);
  // Runs over the label numbers, not the block's channel numbers, so that the listing goes CH1,
  // CH2 and so on although the block orders its channels differently.
  for (int number = 1; number <= kChannelCount; ++number) {
    const int n = ChannelFromLabelNumber(number);
    const std::string ch(ChannelLabel(n));
    // The bit follows the block channel: CH1 is block channel 2, so its bit is 1 << 2 = 0x04 in
    // the mute, phase and bypass masks.
    const auto bit = static_cast<std::uint16_t>(1u << n);
    names.Add(ch + ".volume", UserField::Volume, pi::Volume(n), n);
    names.Add(ch + ".mute", UserField::Mute, pi::kMuteCtrl, n, -1, bit);
    names.Add(ch + ".phase", UserField::Phase, pi::kPhaseCtrl, n, -1, bit);
    names.Add(ch + ".delay", UserField::Delay, pi::Delay(n), n);
    names.Add(ch + ".hp", UserField::HighPass, pi::HighPassFreq(n), n);
    // Type and slope point at the same parameter index and are told apart by their masks, so
    // OfIndex returns both for that byte.
    names.Add(ch + ".hp.type", UserField::HighPassType, pi::HighPassType(n), n, -1, kTypeMask);
    names.Add(ch + ".hp.slope", UserField::HighPassSlope, pi::HighPassType(n), n, -1, kSlopeMask);
    names.Add(ch + ".lp", UserField::LowPass, pi::LowPassFreq(n), n);
    names.Add(ch + ".lp.type", UserField::LowPassType, pi::LowPassType(n), n, -1, kTypeMask);
    names.Add(ch + ".lp.slope", UserField::LowPassSlope, pi::LowPassType(n), n, -1, kSlopeMask);
    // Placed after the Add of the name it refers to, as Alias requires.
    names.Alias(ch + ".hp.freq", ch + ".hp");
    names.Alias(ch + ".lp.freq", ch + ".lp");
    names.Add(ch + ".threshold", UserField::Threshold, pi::Threshold(n), n);
    names.Add(ch + ".attack", UserField::Attack, pi::Attack(n), n);
    names.Add(ch + ".release", UserField::Release, pi::Release(n), n);
    names.Add(ch + ".eq.bypass", UserField::EqBypass, pi::kPassCtrl, n, -1, bit);
    for (int k = 0; k < kEqBandCount; ++k) {
      // Band names count from 1 while the stored band counts from 0: "eq5" has band 4.
      const std::string band = ch + ".eq" + std::to_string(k + 1);
      names.Add(band + ".freq", UserField::EqFreq, pi::EqFreq(n, k), n, k);
      names.Add(band + ".q", UserField::EqQ, pi::EqQ(n, k), n, k);
      names.Add(band + ".gain", UserField::EqGain, pi::EqGain(n, k), n, k);
    }
  }
  return names;
}

const Names& TheNames() {
  // Initialised once, on the first call, even with several threads. Nothing changes the table
  // later, so pointers and spans into it stay valid while the program runs.
  static const Names names = BuildNames();
  return names;
}


// The parse of one typed value; error texts are finished by ParseUserValue.
class CValueReader {
 public:
  // Keeps references to param, limits and error and a view of text, so the reader must not outlive
  // any of them.
  CValueReader(const UserParam& param, std::string_view text, const GainLimits& limits,
               std::string& error)
      : m_param(param), m_text(Trim(text)), m_limits(limits), m_error(error) {}

  std::optional<UserValue> Read();

 private:
  // Cuts the value to the name's own bits and passes the mask along, so that the receiver can
  // replace just those bits and keep its neighbours' settings.
  std::optional<UserValue> Bits(int bits, std::string storedText = {}) const {
    return UserValue{static_cast<std::uint16_t>(static_cast<std::uint16_t>(bits) & m_param.mask),
                     m_param.mask, std::move(storedText)};
  }
  // For text that has no form the name accepts. Like OutOfRange it fills the error and returns
  // nullopt, so a parser can return the call directly; on success the error string is left as it
  // was.
  std::optional<UserValue> NotAValue() {
    m_error = m_param.name + ": \"" + std::string(m_text) + "\" is not a valid value (" +
              UserRangeText(m_param, m_limits) + ")";
    return std::nullopt;
  }
  // For text that was understood but lies outside the accepted values.
  std::optional<UserValue> OutOfRange() {
    m_error = m_param.name + ": " + std::string(m_text) + " is out of range (" +
              UserRangeText(m_param, m_limits) + ")";
    return std::nullopt;
  }
  // The typed number when its unit is one of units ("" for a bare number).
  std::optional<Typed> Number(std::initializer_list<std::string_view> units) const {
    // A missing number and an unlisted unit both give nullopt. The units passed in must be lower
    // case, because ReadNumber lowers what was typed.
    std::optional<Typed> typed = ReadNumber(m_text);
    if (!typed) return std::nullopt;
    for (std::string_view unit : units) {
      if (typed->unit == unit) return typed;
    }
    return std::nullopt;
  }

  std::optional<UserValue> Volume();
  std::optional<UserValue> Switch();
  std::optional<UserValue> Phase();
  std::optional<UserValue> Delay();
  std::optional<UserValue> Frequency(bool offAllowed);
  std::optional<UserValue> CrossoverType();
  std::optional<UserValue> CrossoverSlope();
  std::optional<UserValue> Q();
  std::optional<UserValue> Gain();
  std::optional<UserValue> Threshold();
  std::optional<UserValue> Attack();
  std::optional<UserValue> Release();
  std::optional<UserValue> NoiseGate();

  const UserParam& m_param;
  std::string_view m_text;
  const GainLimits& m_limits;
  std::string& m_error;
};

// Picks the parser by field. The switch has no default, and a field value outside the enumerators
// ends in NotAValue.
std::optional<UserValue> CValueReader::Read() {
  switch (m_param.field) {
    case UserField::Master:
    case UserField::Volume: return Volume();
    case UserField::NoiseGate: return NoiseGate();
    case UserField::Mute:
    case UserField::EqBypass: return Switch();
    case UserField::Phase: return Phase();
    case UserField::Delay: return Delay();
    case UserField::HighPass: return Frequency(true);
    case UserField::LowPass:
    case UserField::EqFreq: return Frequency(false);
    case UserField::HighPassType:
    case UserField::LowPassType: return CrossoverType();
    case UserField::HighPassSlope:
    case UserField::LowPassSlope: return CrossoverSlope();
    case UserField::Threshold: return Threshold();
    case UserField::Attack: return Attack();
    case UserField::Release: return Release();
    case UserField::EqQ: return Q();
    case UserField::EqGain: return Gain();
  }
  return NotAValue();
}

// Levels: whole dB, truncated as the window's volume entries truncate; "off" is the
// lowest level, stored 0.
std::optional<UserValue> CValueReader::Volume() {
  if (Word(m_text) == "off") return Bits(0);
  const std::optional<Typed> db = Number({"", "db"});
  if (!db) return NotAValue();
  // Tested before the conversion, so a level outside the range is refused rather than squeezed
  // into the 8-bit stored value.
  if (db->value < kVolumeMinDb || db->value > kVolumeMaxDb) return OutOfRange();
  const std::uint8_t stored = VolumeFromDb(db->value);
  const int storedDb = VolumeDb(stored);
  // The stored level is converted back to whole dB and compared: -12 gets no note, while -12.5
  // cannot equal a whole number and gets one naming the stored level.
  return Bits(stored, Same(storedDb, db->value) ? std::string() : std::to_string(storedDb) + "dB");
}

std::optional<UserValue> CValueReader::Switch() {
  const std::string word = Word(m_text);
  // The mask is the channel's single bit, so "on" sets it. "off" returns 0 under the same mask,
  // which clears that bit and leaves the other channels alone.
  if (IsOn(word)) return Bits(m_param.mask);
  if (IsOff(word)) return Bits(0);
  return NotAValue();
}

// The phase bit set inverts the channel: 180 degrees.
std::optional<UserValue> CValueReader::Phase() {
  const std::string word = Word(m_text);
  // The on/off words of every switch: on inverts.
  if (word == "normal" || IsOff(word)) return Bits(0);
  if (word == "invert" || word == "inverted" || IsOn(word)) return Bits(m_param.mask);
  // The last unit is the degree sign in UTF-8. Of the numbers only 0 and 180 are taken; 90 is out
  // of range.
  const std::optional<Typed> degrees = Number({"", "deg", "\xC2\xB0"});
  if (!degrees) return NotAValue();
  if (degrees->value == 0.0) return Bits(0);
  if (degrees->value == 180.0) return Bits(m_param.mask);
  return OutOfRange();
}

// The delay entry's units, with the factor its edit converts by (a value times ms per
// unit, as the window computes it).
std::optional<UserValue> CValueReader::Delay() {
  const std::optional<Typed> typed =
      Number({"", "ms", "cm", "in", "inch", "inches", "\""});
  if (!typed) return NotAValue();
  DelayUnit unit = DelayUnit::Ms;
  if (typed->unit == "cm") {
    unit = DelayUnit::Cm;
  } else if (!typed->unit.empty() && typed->unit != "ms") {
    // The units left over at this point are the spellings of inches.
    unit = DelayUnit::Inch;
  }
  // Both arrays are indexed by the value of DelayUnit, so their order must stay Ms, Cm, Inch.
  constexpr std::array<double, 3> kMax = {kDelayMaxMs, kDelayMaxCm, kDelayMaxInch};
  constexpr std::array<double, 3> kMsPerUnit = {1.0, 1.0 / kCmPerMs, 1.0 / kInchPerMs};
  const auto u = static_cast<std::size_t>(unit);
  // The limit is checked in the unit that was typed, before anything is converted to ms.
  if (typed->value < 0.0 || typed->value > kMax[u]) return OutOfRange();
  const std::uint16_t samples = DelaySamplesFromMs(typed->value * kMsPerUnit[u]);
  // No note when what was typed is the stored delay as shown (three decimals of ms,
  // two of cm or inches).
  const double back = DelayIn(samples, unit);
  const double shown = DelayShown(samples, unit);
  // Either match will do. Three samples are shown as 0.063 ms, a rounded figure, so typing 0.063
  // differs from the exact delay but equals the shown one and gets no note.
  if (Same(back, typed->value) || Same(shown, typed->value)) return Bits(samples);
  std::string text;
  switch (unit) {
    case DelayUnit::Ms: text = DelayMsText(samples) + "ms"; break;
    case DelayUnit::Cm: text = Trimmed(shown, 2) + "cm"; break;
    case DelayUnit::Inch: text = Trimmed(shown, 2) + "in"; break;
  }
  return Bits(samples, text + " (" + std::to_string(samples) + (samples == 1 ? " sample)" : " samples)"));
}

// Corners and EQ frequencies: whole Hz (truncated); "kHz" multiplies by 1000.
std::optional<UserValue> CValueReader::Frequency(bool offAllowed) {
  // Only the high-pass passes offAllowed. It is stored as 0, which is below kFrequencyMin and so
  // reads back as "off"; for the other frequencies the word is not a value.
  if (offAllowed && Word(m_text) == "off") return Bits(0);
  const std::optional<Typed> typed = Number({"", "hz", "khz"});
  if (!typed) return NotAValue();
  const double hz = typed->unit == "khz" ? typed->value * 1000.0 : typed->value;
  if (hz < kFrequencyMin || hz > kFrequencyMax) return OutOfRange();
  std::uint16_t stored = 0;
  // Each kind of frequency has its own conversion, and EqFreq takes the default.
  switch (m_param.field) {
    case UserField::HighPass: stored = HighPassFromHz(hz); break;
    case UserField::LowPass: stored = LowPassFromHz(hz); break;
    default: stored = EqFreqFromHz(hz); break;
  }
  return Bits(stored, Same(stored, hz) ? std::string() : FrequencyText(stored));
}

std::optional<UserValue> CValueReader::CrossoverType() {
  const std::string word = Word(m_text);
  for (int type = 0; type < kCrossoverTypeCount; ++type) {
    // The type index goes into bits 7-6, so index 1 is stored as 0x40. The mask leaves slope bits
    // 4-0 out of the change.
    if (word == Lower(CrossoverTypeText(type))) return Bits(type << 6);
  }
  return NotAValue();
}

std::optional<UserValue> CValueReader::CrossoverSlope() {
  if (Word(m_text) == "off") return Bits(kSlopeOff);
  const std::optional<Typed> db = Number({"", "db", "db/oct", "db/octave"});
  if (!db) return NotAValue();
  // 24 dB/oct gives index 3. A slope between the steps, such as 25, is reported as out of range,
  // not as an invalid value.
  const int slope = SlopeIndexOfDb(db->value);
  if (slope < 0) return OutOfRange();
  return Bits(slope);
}

std::optional<UserValue> CValueReader::Q() {
  const std::optional<Typed> q = Number({""});
  if (!q) return NotAValue();
  // kQMin and kQMax are in hundredths like the stored value, hence the division.
  if (q->value < kQMin / 100.0 || q->value > kQMax / 100.0) return OutOfRange();
  const std::uint16_t stored = QFromValue(q->value);
  return Bits(stored, Same(stored / 100.0, q->value) ? std::string() : Hundredths(stored));
}

std::optional<UserValue> CValueReader::Gain() {
  const std::optional<Typed> db = Number({"", "db"});
  if (!db) return NotAValue();
  // The limits may arrive in either order. UserRangeText and UserRangeOf sort them the same way,
  // so the check and the range in the message agree.
  const double lo = std::min(m_limits.minDb, m_limits.maxDb);
  const double hi = std::max(m_limits.minDb, m_limits.maxDb);
  if (db->value < lo || db->value > hi) return OutOfRange();
  const std::int16_t stored = GainFromDb(db->value, lo, hi);
  // A negative gain is kept as its 16-bit two's complement pattern: -3.55 dB is -355, which
  // becomes 65181.
  return Bits(static_cast<std::uint16_t>(stored),
              Same(stored / 100.0, db->value) ? std::string() : Hundredths(stored) + "dB");
}

std::optional<UserValue> CValueReader::Threshold() {
  const std::optional<Typed> dbu = Number({"", "dbu"});
  if (!dbu) return NotAValue();
  if (dbu->value < kThresholdMinDbu || dbu->value > kThresholdMaxDbu) return OutOfRange();
  const std::int16_t stored = ThresholdFromDbu(dbu->value);
  // The threshold is signed too and is stored in the same way as a gain.
  return Bits(static_cast<std::uint16_t>(stored),
              Same(stored / 100.0, dbu->value) ? std::string() : Hundredths(stored) + "dBu");
}

std::optional<UserValue> CValueReader::Attack() {
  const std::optional<Typed> ms = Number({"", "ms"});
  if (!ms) return NotAValue();
  if (ms->value < kAttackMinMs || ms->value > kAttackMaxMs) return OutOfRange();
  const std::uint16_t stored = AttackFromMs(ms->value);
  return Bits(stored, Same(stored / 100.0, ms->value) ? std::string() : Hundredths(stored) + "ms");
}

// "Atk*4" as the window lists it, or the factor alone ("4", "x4").
std::optional<UserValue> CValueReader::Release() {
  std::string word = Word(m_text);
  for (std::string_view prefix : {"atk*", "x", "*"}) {
    if (word.rfind(prefix, 0) == 0) {
      word.erase(0, prefix.size());
      // At most one prefix is removed: "atk*4" leaves "4", but "x*4" leaves "*4", which is then
      // refused.
      break;
    }
  }
  int factor = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), factor);
  // The whole rest must be one integer, so "4.5" and "4ms" are refused, as is a number too large
  // for an int.
  if (word.empty() || ec != std::errc{} || end != word.data() + word.size()) return NotAValue();
  for (int index = 0; index < kReleaseCount; ++index) {
    // The position in the release list is stored, not the factor.
    if (ReleaseFactor(index) == factor) return Bits(index);
  }
  return OutOfRange();
}

std::optional<UserValue> CValueReader::NoiseGate() {
  const std::optional<Typed> typed = Number({""});
  if (!typed) return NotAValue();
  // A fraction such as 3.5 is not a value at all. An infinite number passes this test and is
  // stopped by the range check, before the cast to int.
  if (typed->value != std::trunc(typed->value)) return NotAValue();
  if (typed->value < 0 || typed->value > kNoiseGateMax) return OutOfRange();
  return Bits(static_cast<int>(typed->value));
}

}  // namespace

// The span covers the listed names only; aliases are found through Find.
std::span<const UserParam> UserParamNames::All() { return TheNames().all; }

const UserParam* UserParamNames::Find(std::string_view text) {
  const Names& names = TheNames();
  // Case is ignored but blanks are not, so a name with a space before or after it is not found.
  const auto found = names.byName.find(Lower(text));
  return found == names.byName.end() ? nullptr : &names.all[found->second];
}

std::vector<const UserParam*> UserParamNames::OfIndex(int index) {
  std::vector<const UserParam*> out;
  // An index outside the table gives an empty list. The pointers returned otherwise belong to the
  // shared table and must not be deleted.
  if (index < 0 || index >= kParamCount) return out;
  const Names& names = TheNames();
  for (std::size_t at : names.byIndex[static_cast<std::size_t>(index)]) out.push_back(&names.all[at]);
  return out;
}

std::string_view UserUnit(UserField field) {
  switch (field) {
    case UserField::Master:
    case UserField::Volume:
    case UserField::EqGain: return "dB";
    case UserField::HighPass:
    case UserField::LowPass:
    case UserField::EqFreq: return "Hz";
    // Delays are reported in ms even though ParseUserValue also takes cm and inches.
    case UserField::Delay:
    case UserField::Attack: return "ms";
    case UserField::Threshold: return "dBu";
    case UserField::HighPassSlope:
    case UserField::LowPassSlope: return "dB/oct";
    case UserField::Phase: return "deg";
    case UserField::NoiseGate:
    case UserField::Mute:
    case UserField::EqBypass:
    case UserField::HighPassType:
    case UserField::LowPassType:
    case UserField::Release:
    case UserField::EqQ: return "";
  }
  return "";
}

// Apart from the EQ gain these are fixed texts, while the parsers and UserRangeOf use the
// constants. When a limit changes, its text here has to change with it.
std::string UserRangeText(const UserParam& param, const GainLimits& limits) {
  switch (param.field) {
    case UserField::Master:
    case UserField::Volume: return "-60..6dB or off";
    case UserField::NoiseGate: return "0..20";
    case UserField::Mute:
    case UserField::EqBypass: return "on or off";
    case UserField::Phase: return "0 or 180 (normal or inverted, off or on)";
    case UserField::Delay: return "0..20ms, 0..692cm or 0..272.44in";
    case UserField::HighPass: return "20..20000Hz or off";
    case UserField::LowPass:
    case UserField::EqFreq: return "20..20000Hz";
    case UserField::HighPassType:
    case UserField::LowPassType: return "Butterworth, Bessel or Linkwitz";
    case UserField::HighPassSlope:
    case UserField::LowPassSlope: return "6..48dB/oct in steps of 6, or off";
    case UserField::Threshold: return "-30..6dBu";
    case UserField::Attack: return "0.3..100ms";
    case UserField::Release: return "Atk*2, Atk*4, Atk*6, Atk*8, Atk*16 or Atk*32";
    case UserField::EqQ: return "0.4..128";
    case UserField::EqGain: {
      const double lo = std::min(limits.minDb, limits.maxDb);
      const double hi = std::max(limits.minDb, limits.maxDb);
      return Trimmed(lo, 2) + ".." + Trimmed(hi, 2) + "dB";
    }
  }
  return {};
}

std::optional<UserNumberRange> UserRangeOf(const UserParam& param, const GainLimits& limits) {
  switch (param.field) {
    case UserField::Master:
    case UserField::Volume: return UserNumberRange{kVolumeMinDb, kVolumeMaxDb};
    case UserField::NoiseGate: return UserNumberRange{0, kNoiseGateMax};
    // Only the two ends are real values; nothing between 0 and 180 is accepted when typed.
    case UserField::Phase: return UserNumberRange{0, 180};
    case UserField::Delay: return UserNumberRange{0, kDelayMaxMs};
    case UserField::HighPass:
    case UserField::LowPass:
    case UserField::EqFreq: return UserNumberRange{kFrequencyMin, kFrequencyMax};
    case UserField::HighPassSlope:
    // Gives the numeric slopes only. "off" has no number and lies outside the range, as it does
    // for levels and the high-pass.
    case UserField::LowPassSlope: return UserNumberRange{kSlopeStepDb, kSlopeStepDb * kSlopeOff};
    case UserField::Threshold: return UserNumberRange{kThresholdMinDbu, kThresholdMaxDbu};
    case UserField::Attack: return UserNumberRange{kAttackMinMs, kAttackMaxMs};
    case UserField::EqQ: return UserNumberRange{kQMin / 100.0, kQMax / 100.0};
    case UserField::EqGain:
      return UserNumberRange{std::min(limits.minDb, limits.maxDb), std::max(limits.minDb, limits.maxDb)};
    case UserField::Mute:
    case UserField::EqBypass:
    case UserField::HighPassType:
    case UserField::LowPassType:
    case UserField::Release: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<UserValue> ParseUserValue(const UserParam& param, std::string_view text,
                                        const GainLimits& limits, std::string& error) {
  // The reader lives only for this expression, so the references it holds stay valid, and the
  // returned UserValue owns its text.
  return CValueReader(param, text, limits, error).Read();
}

// Takes the parameter's whole stored value, not just the name's bits. Gain and threshold must come
// in signed: -355 gives "-3.55dB", while its unsigned pattern 65181 would give "651.81dB".
std::string UserValueText(const UserParam& param, int stored) {
  const bool bitSet = (stored & param.mask) != 0;
  switch (param.field) {
    case UserField::Master:
    case UserField::Volume: return stored == 0 ? "off" : std::to_string(VolumeDb(stored)) + "dB";
    case UserField::NoiseGate: return std::to_string(stored);
    case UserField::Mute:
    case UserField::EqBypass: return bitSet ? "on" : "off";
    case UserField::Phase: return bitSet ? "180" : "0";
    case UserField::Delay: return DelayMsText(stored) + "ms";
    // Anything below the lowest frequency reads as "off", not just the 0 that typing "off" stores.
    case UserField::HighPass: return stored < kFrequencyMin ? "off" : FrequencyText(stored);
    case UserField::LowPass:
    case UserField::EqFreq: return FrequencyText(stored);
    case UserField::HighPassType:
    case UserField::LowPassType: {
      const int type = CrossoverTypeIndex(static_cast<std::uint8_t>(stored));
      const std::string_view text = CrossoverTypeText(type);
      // A type without a name is shown by its number, so an unusual byte can still be told from
      // the known types.
      return text.empty() ? "type " + std::to_string(type) : std::string(text);
    }
    case UserField::HighPassSlope:
    case UserField::LowPassSlope: {
      const int slope = CrossoverSlopeIndex(static_cast<std::uint8_t>(stored));
      // The reverse of SlopeIndexOfDb: index 3 gives 6 * (3 + 1) = 24.
      if (slope < kSlopeOff) return std::to_string(kSlopeStepDb * (slope + 1)) + "dB/oct";
      // Indexes above kSlopeOff also read as off but keep their number, so two different bytes do
      // not look alike. Such a text is not accepted by ParseUserValue.
      return slope == kSlopeOff ? "off" : "off (slope " + std::to_string(slope) + ")";
    }
    case UserField::Threshold: return Hundredths(stored) + "dBu";
    case UserField::Attack: return Hundredths(stored) + "ms";
    case UserField::Release: {
      const std::string_view text = ReleaseText(stored);
      // An index outside the release list falls back to its number.
      return text.empty() ? "release " + std::to_string(stored) : std::string(text);
    }
    case UserField::EqQ: return Hundredths(stored);
    case UserField::EqGain: return Hundredths(stored) + "dB";
  }
  return std::to_string(stored);
}

// Follows the cases of UserValueText and must be kept in step with it: where that gives a word,
// this gives nullopt.
std::optional<double> UserValueNumber(const UserParam& param, int stored) {
  switch (param.field) {
    case UserField::Master:
    case UserField::Volume:
      if (stored == 0) return std::nullopt;
      return VolumeDb(stored);
    case UserField::NoiseGate:
    case UserField::LowPass:
    case UserField::EqFreq: return stored;
    case UserField::HighPass:
      if (stored < kFrequencyMin) return std::nullopt;
      return stored;
    case UserField::Phase: return (stored & param.mask) != 0 ? 180.0 : 0.0;
    // Uses the rounded figure of the text, so 3 samples give 0.063 in both.
    case UserField::Delay: return DelayMsShown(stored);
    case UserField::HighPassSlope:
    case UserField::LowPassSlope: {
      const int slope = CrossoverSlopeIndex(static_cast<std::uint8_t>(stored));
      // Every index from kSlopeOff up counts as off and has no number.
      if (slope >= kSlopeOff) return std::nullopt;
      return kSlopeStepDb * (slope + 1);
    }
    case UserField::Threshold:
    case UserField::Attack:
    case UserField::EqQ:
    case UserField::EqGain: return stored / 100.0;
    case UserField::Mute:
    case UserField::EqBypass:
    case UserField::HighPassType:
    case UserField::LowPassType:
    case UserField::Release: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velmora
