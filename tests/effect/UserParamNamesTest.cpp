/*
 * Checks the names and texts a user types for effect parameters against the numbers kept in the
 * effect block. A typed name goes through UserParamNames::Find, and ParseUserValue turns the text
 * into a mask and bits. Applied merges those into a 16-bit start value, and Signed or
 * DefaultStored restores the sign where the parameter's kind has one, so the tables can hold plain
 * numbers such as -350. The other direction, UserValueText and UserValueNumber, is checked on its
 * own and then fed back through the parser to show that both directions agree.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "effect/Conversions.h"
#include "effect/ParamTable.h"
#include "effect/UserParamNames.h"

namespace velmora {
namespace {

// Lies outside the 16-bit range, so it can't be mistaken for a start value a row really asks for,
// such as 0 or 0x41.
constexpr int kDefaultStart = -1000000;

// The stored value after assigning typed to name, starting from start (the default
// block's value when kDefaultStart).
struct AssignCase {
  std::string_view name;
  std::string_view typed;
  std::string_view storedName;
  int start;
  // Written as the signed number for signed kinds (-350, not 65186) and as the whole shared byte
  // or mask for bit fields.
  int stored;
  std::string_view storedText;  // the note on a value that is not stored as typed
};

// ParamValue gives the raw number, so a signed kind has to be narrowed to 16 bits to get its sign
// back: raw 65186 (0xFEA2) becomes -350. Unsigned kinds must skip that step, or values from 32768
// up would turn negative.
int DefaultStored(int index) {
  const int raw = kDefaultEffectBlock.ParamValue(index);
  return RangeOf(ParamTable::KindOf(index)).isSigned ? static_cast<std::int16_t>(raw) : raw;
}

// Clears the bits the parameter owns and puts the new ones in, leaving the rest of start alone.
// For CH5.mute "on", start 0x04 with bit 0 set gives 0x05, so CH1's bit 2 stays. The inner cast
// wraps a negative start into 16 bits; the outer one drops the high bits that ~ brings in through
// promotion to int.
int Applied(const UserValue& value, int start) {
  return static_cast<std::uint16_t>((static_cast<std::uint16_t>(start) & ~value.mask) | value.bits);
}

// Applies the sign rule of DefaultStored to a merged result, so 0xFEA2 compares equal to a row's
// -350.
int Signed(int index, int bits) {
  return RangeOf(ParamTable::KindOf(index)).isSigned ? static_cast<std::int16_t>(bits) : bits;
}

// Each row is parsed and merged into its start value, then compared both as a number and by its
// note. Names and words match in either case, blanks around and inside the text are accepted, and
// a unit may be left out.
TEST(UserParamNamesTest, TypedValuesGiveTheWindowsStoredValue) {
  // Values between two steps go toward zero, and the note then tells what was stored. 12.34 as Q
  // gives 1230 because steps are 0.1 from 10 up. Volume is dB plus 60, so -6.5dB gives 54, which
  // is -6dB. Delay counts 48 samples per millisecond: 1.2ms is 57.6 samples, stored as 57 and
  // reported as 1.188ms. For 42.5cm, 692cm per 20ms makes 34.6cm per millisecond, so 58.96 samples
  // become 58, or 41.81cm.
  const std::vector<AssignCase> cases = {
      // CH1 is block channel 2; band 5 is band index 4.
      {"CH1.eq5.gain", "-3.5dB", "Box2_EQ4_Gain", kDefaultStart, -350, ""},
      {"ch1.EQ5.GAIN", "-3.5", "Box2_EQ4_Gain", kDefaultStart, -350, ""},
      {"CH1.eq5.gain", "-3.555dB", "Box2_EQ4_Gain", kDefaultStart, -355, "-3.55dB"},
      {"CH1.eq5.gain", "20", "Box2_EQ4_Gain", kDefaultStart, 2000, ""},
      {"CH6.eq31.gain", " +1.25 dB ", "Box1_EQ30_Gain", kDefaultStart, 125, ""},
      {"CH1.eq5.freq", "63Hz", "Box2_EQ4_Freq", kDefaultStart, 63, ""},
      {"CH1.eq5.freq", "1.2kHz", "Box2_EQ4_Freq", kDefaultStart, 1200, ""},
      {"CH1.eq5.freq", "63.7", "Box2_EQ4_Freq", kDefaultStart, 63, "63Hz"},
      {"CH1.eq5.q", "4.3", "Box2_EQ4_Q", kDefaultStart, 430, ""},
      {"CH1.eq5.q", "12.34", "Box2_EQ4_Q", kDefaultStart, 1230, "12.3"},
      {"CH1.eq5.q", "0.4", "Box2_EQ4_Q", kDefaultStart, 40, ""},
      {"CH1.eq5.q", "128", "Box2_EQ4_Q", kDefaultStart, 12800, ""},
      {"CH3.delay", "1.25ms", "Delay_4", kDefaultStart, 60, ""},
      {"CH3.delay", "1.25", "Delay_4", kDefaultStart, 60, ""},
      {"CH3.delay", "42.5cm", "Delay_4", kDefaultStart, 58, "41.81cm (58 samples)"},
      {"CH3.delay", "16.7in", "Delay_4", kDefaultStart, 58, "16.46in (58 samples)"},
      {"CH3.delay", "1.2ms", "Delay_4", kDefaultStart, 57, "1.188ms (57 samples)"},
      {"CH3.delay", "20ms", "Delay_4", kDefaultStart, 960, ""},
      {"CH3.delay", "0", "Delay_4", 100, 0, ""},
      {"CH2.hp", "80Hz", "Box3_HFliter_Freq", kDefaultStart, 80, ""},
      {"CH2.hp.freq", "100", "Box3_HFliter_Freq", kDefaultStart, 100, ""},
      {"CH2.hp", "OFF", "Box3_HFliter_Freq", 80, 0, ""},
      {"CH2.lp", "20kHz", "Box3_LFliter_Freq", kDefaultStart, 20000, ""},
      // Slope and type share a byte: each keeps the other's bits (bit 5 is cleared).
      {"CH2.hp.slope", "24", "Box3_HFliter_Type_Xoct", 0x41, 0x43, ""},
      {"CH2.hp.slope", "48dB/oct", "Box3_HFliter_Type_Xoct", 0x41, 0x47, ""},
      {"CH2.hp.slope", "off", "Box3_HFliter_Type_Xoct", 0x81, 0x88, ""},
      {"CH2.lp.slope", "6dB", "Box3_LFliter_Type_Xoct", 0x23, 0x00, ""},
      {"CH2.hp.type", "Linkwitz", "Box3_HFliter_Type_Xoct", 0x43, 0x83, ""},
      {"CH2.lp.type", "bessel", "Box3_LFliter_Type_Xoct", 0x23, 0x43, ""},
      {"CH4.volume", "-6dB", "Volume_5", kDefaultStart, 54, ""},
      {"CH4.volume", "off", "Volume_5", kDefaultStart, 0, ""},
      {"CH4.volume", "-60", "Volume_5", kDefaultStart, 0, ""},
      {"CH4.volume", "6", "Volume_5", kDefaultStart, 66, ""},
      {"CH4.volume", "-6.5dB", "Volume_5", kDefaultStart, 54, "-6dB"},
      {"master", "-10dB", "MainVol", kDefaultStart, 50, ""},
      {"MASTER", "0", "MainVol", 20, 60, ""},
      // Mask bits: CH5 is block channel 0, CH6 is 1, CH1 is 2, CH2 is 3.
      {"CH5.mute", "on", "MuteCtrl", 0x04, 0x05, ""},
      {"CH6.mute", "off", "MuteCtrl", 0x3F, 0x3D, ""},
      {"CH1.phase", "180", "PhaseCtrl", 0x00, 0x04, ""},
      {"CH1.phase", "normal", "PhaseCtrl", 0x3F, 0x3B, ""},
      {"CH1.phase", "inverted", "PhaseCtrl", 0x01, 0x05, ""},
      {"CH2.eq.bypass", "on", "PassCtrl", 0x00, 0x08, ""},
      {"CH1.threshold", "-12.35dBu", "Box2_Param_Threshold", kDefaultStart, -1230, "-12.3dBu"},
      {"CH1.threshold", "6", "Box2_Param_Threshold", kDefaultStart, 600, ""},
      {"CH1.attack", "0.35ms", "Box2_Param_Attack", kDefaultStart, 30, "0.3ms"},
      {"CH1.attack", "1.5ms", "Box2_Param_Attack", kDefaultStart, 100, "1ms"},
      {"CH1.attack", "100", "Box2_Param_Attack", kDefaultStart, 10000, ""},
      {"CH1.release", "Atk*16", "Box2_Param_Release", kDefaultStart, 4, ""},
      {"CH1.release", "32", "Box2_Param_Release", kDefaultStart, 5, ""},
      {"noisegate", "7", "NoiseGate", kDefaultStart, 7, ""},
  };
  for (const AssignCase& c : cases) {
    // Names the row in a failure message, since the checks below share their source lines across
    // the whole table.
    SCOPED_TRACE(std::string(c.name) + "=" + std::string(c.typed));
    const UserParam* param = UserParamNames::Find(c.name);
    // Fatal because param is dereferenced next; a failure here also ends the test for the rows
    // after it.
    ASSERT_NE(param, nullptr);
    // A storedName the table doesn't know turns into -1 and fails the comparison instead of
    // reading an empty optional.
    ASSERT_EQ(param->index, ParamTable::Find(c.storedName).value_or(-1));
    std::string error;
    const std::optional<UserValue> value = ParseUserValue(*param, c.typed, GainLimits{}, error);
    ASSERT_TRUE(value) << error;
    // Rows for shared bytes and masks give their own start, because their expected result depends
    // on the bits the other fields already hold.
    const int start = c.start == kDefaultStart ? DefaultStored(param->index) : c.start;
    // Compares the merged value and not value->bits, which would miss a mask that wipes a
    // neighbour's bits.
    EXPECT_EQ(Signed(param->index, Applied(*value, start)), c.stored);
    // Empty means stored exactly as typed, so this also catches a note given without need.
    EXPECT_EQ(value->storedText, c.storedText);
  }
}

struct RefusalCase {
  std::string_view name;
  std::string_view typed;
  // A part of the message is enough, so rows can leave out the name in front or the end of a long
  // range text.
  std::string_view error;
};

// Two kinds of refusal are told apart. A number with a fitting unit but outside the limits is "out
// of range"; a wrong unit, a word or an empty text is "not a valid value". A slope of 25 counts as
// out of range although it lies between 6 and 48, because it is no multiple of 6. "off" is refused
// for the low pass but offered for the high pass.
TEST(UserParamNamesTest, ValuesOutsideTheRangeAreRefusedWithTheRange) {
  const std::vector<RefusalCase> cases = {
      {"CH1.eq5.gain", "25dB", "CH1.eq5.gain: 25dB is out of range (-20..20dB)"},
      {"CH1.eq5.gain", "-20.01", "-20.01 is out of range (-20..20dB)"},
      {"CH1.eq5.gain", "-3.5Hz", "\"-3.5Hz\" is not a valid value (-20..20dB)"},
      {"CH1.eq5.gain", "", "\"\" is not a valid value"},
      {"CH1.eq5.gain", "inf", "is not a valid value"},
      {"CH1.eq5.gain", "1e999", "is out of range"},
      {"CH1.eq5.freq", "19Hz", "19Hz is out of range (20..20000Hz)"},
      {"CH1.eq5.freq", "21kHz", "out of range (20..20000Hz)"},
      {"CH2.hp", "10Hz", "10Hz is out of range (20..20000Hz or off)"},
      {"CH2.lp", "off", "is not a valid value (20..20000Hz)"},
      {"CH1.eq5.q", "0.3", "0.3 is out of range (0.4..128)"},
      {"CH1.eq5.q", "200", "out of range (0.4..128)"},
      {"CH3.delay", "21ms", "21ms is out of range (0..20ms, 0..692cm or 0..272.44in"},
      {"CH3.delay", "700cm", "out of range"},
      {"CH3.delay", "273in", "out of range"},
      {"CH3.delay", "-1", "out of range"},
      {"CH3.delay", "5s", "\"5s\" is not a valid value"},
      {"CH4.volume", "7dB", "7dB is out of range (-60..6dB or off)"},
      {"CH4.volume", "-61", "out of range"},
      {"master", "loud", "master: \"loud\" is not a valid value (-60..6dB or off)"},
      {"CH5.mute", "maybe", "(on or off)"},
      {"CH1.phase", "90", "90 is out of range (0 or 180"},
      {"CH2.hp.slope", "25", "25 is out of range (6..48dB/oct in steps of 6, or off)"},
      {"CH2.hp.slope", "54", "out of range"},
      {"CH2.hp.slope", "-24", "out of range"},
      {"CH2.hp.type", "chebyshev", "(Butterworth, Bessel or Linkwitz)"},
      {"CH1.threshold", "-31", "out of range (-30..6dBu)"},
      {"CH1.attack", "0.2", "out of range (0.3..100ms)"},
      {"CH1.release", "Atk*3", "out of range (Atk*2, Atk*4"},
      {"noisegate", "21", "out of range (0..20)"},
      {"noisegate", "2.5", "is not a valid value (0..20)"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + std::string(c.typed));
    const UserParam* param = UserParamNames::Find(c.name);
    ASSERT_NE(param, nullptr);
    // Fresh for each row, so a message left by an earlier row can't satisfy the search below.
    std::string error;
    EXPECT_FALSE(ParseUserValue(*param, c.typed, GainLimits{}, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Shows that the limits come from the caller: 8dB would pass the default -20..20dB but has to fail
// under -12..6dB, and the message must quote the limits in force.
TEST(UserParamNamesTest, GainsFollowTheInstallationsLimits) {
  const UserParam* gain = UserParamNames::Find("CH2.eq1.gain");
  ASSERT_NE(gain, nullptr);
  const GainLimits limits{-12.0, 6.0};
  std::string error;
  EXPECT_FALSE(ParseUserValue(*gain, "8dB", limits, error));
  EXPECT_NE(error.find("8dB is out of range (-12..6dB)"), std::string::npos) << error;
  // The lower limit itself is accepted, so the range is inclusive at this end.
  const std::optional<UserValue> low = ParseUserValue(*gain, "-12", limits, error);
  ASSERT_TRUE(low);
  // bits holds the 16-bit pattern, 0xFB50 for -12dB; the cast reads it back as -1200.
  EXPECT_EQ(static_cast<std::int16_t>(low->bits), -1200);
}

// Checks the name list from both sides: each user name is unique and finds its own entry, and each
// table entry has at least one user name apart from the reset command, which must have none.
TEST(UserParamNamesTest, EveryParameterButTheResetCommandHasAUserName) {
  std::set<std::string> seen;
  for (const UserParam& p : UserParamNames::All()) {
    // insert reports false in second when the name is already in the set, which is how a duplicate
    // shows up.
    EXPECT_TRUE(seen.insert(p.name).second) << p.name;
    // Compares addresses, so Find has to return the element inside All() itself; p must stay a
    // reference, as a copy would have another address.
    EXPECT_EQ(UserParamNames::Find(p.name), &p);
  }
  for (const ParamEntry& e : ParamTable::Entries()) {
    const auto names = UserParamNames::OfIndex(e.id);
    if (e.id == param_index::kResetCtrl) {
      EXPECT_TRUE(names.empty());
    } else {
      EXPECT_FALSE(names.empty()) << e.name;
    }
  }
  // The six channels' bits of each mask, both fields of a crossover byte.
  EXPECT_EQ(UserParamNames::OfIndex(param_index::kMuteCtrl).size(), 6u);
  EXPECT_EQ(UserParamNames::OfIndex(param_index::HighPassType(0)).size(), 2u);
  // The next names probe just past the edges: channels end at 6 and bands run from 1 to 31. The
  // last one shows that a stored name is not accepted as a user name.
  EXPECT_EQ(UserParamNames::Find("CH7.volume"), nullptr);
  EXPECT_EQ(UserParamNames::Find("CH1.eq32.gain"), nullptr);
  EXPECT_EQ(UserParamNames::Find("CH1.eq0.gain"), nullptr);
  EXPECT_EQ(UserParamNames::Find("Box2_EQ4_Gain"), nullptr);
}

// The stored values the window's typed entries and lists can give for a name.
std::vector<int> EntryValues(const UserParam& p, bool full) {
  std::vector<int> values;
  // A step of 97 keeps the frequency lists short for sampled bands while still varying the last
  // digits. It need not land on the upper limit, which the full walk covers.
  const int stride = full ? 1 : 97;
  // Both ends are included, provided step divides the distance between them.
  const auto range = [&](int from, int to, int step) {
    for (int v = from; v <= to; v += step) values.push_back(v);
  };
  // A new UserField needs a case here: without one the list stays empty and the round trip passes
  // without checking anything for it.
  switch (p.field) {
    case UserField::Master:
    case UserField::Volume: range(0, kVolumeMax, 1); break;
    case UserField::NoiseGate: range(0, kNoiseGateMax, 1); break;
    case UserField::Mute:
    case UserField::Phase:
    // Walks the whole six-bit mask, not just the parameter's own bit, so the round trip also
    // proves that the other channels' bits are kept.
    case UserField::EqBypass: range(0, 0x3F, 1); break;
    case UserField::Delay: range(0, kDelayMaxSamples, 1); break;
    case UserField::HighPass:
      // 0 stands for off and lies below the lowest frequency, so it is added apart from the range;
      // the low pass has no such value.
      values.push_back(0);
      range(kFrequencyMin, kFrequencyMax, stride);
      break;
    case UserField::LowPass:
    case UserField::EqFreq: range(kFrequencyMin, kFrequencyMax, stride); break;
    case UserField::HighPassType:
    case UserField::LowPassType:
    case UserField::HighPassSlope:
    case UserField::LowPassSlope:
      // Pairs each type with each slope, off included, so reading back one field is tried against
      // every setting of the other.
      for (int type = 0; type < kCrossoverTypeCount; ++type) {
        for (int slope = 0; slope <= kSlopeOff; ++slope) values.push_back(MakeCrossoverByte(type, slope));
      }
      break;
    case UserField::Threshold: range(-3000, 600, 10); break;
    case UserField::Attack:
      // Steps are 0.1ms below 1ms and whole milliseconds from there on, the same grid that turns a
      // typed 1.5ms into 100.
      range(30, 90, 10);
      range(100, 10000, 100);
      break;
    case UserField::Release: range(0, kReleaseCount - 1, 1); break;
    case UserField::EqQ:
      // The three ranges follow the Q grid: 0.01 below 10, 0.1 below 100, then whole numbers up to
      // 128. Values off this grid would come back changed and with a note.
      range(40, 999, full ? 1 : 7);
      range(1000, 9990, 10);
      range(10000, 12800, 100);
      break;
    case UserField::EqGain: range(-2000, 2000, full ? 1 : 7); break;
  }
  return values;
}

// Turns each stored value into text and parses that text again; the value must come back unchanged
// and without a note. This ties the number of digits shown to the step of each parameter: 3
// samples are shown as 0.063ms, which is 3.024 samples and goes back to 3.
TEST(UserParamNamesTest, EveryShownValueReadsBackToTheSameStoredValue) {
  for (const UserParam& p : UserParamNames::All()) {
    // Every value for CH1 and the globals; a spread of them for the other channels.
    const bool full = p.channel < 0 || p.channel == 2 || p.band < 0;
    // Parameters without a band are walked in full for every channel; just the band parameters
    // outside CH1 are thinned out.
    for (int stored : EntryValues(p, full)) {
      const std::string text = UserValueText(p, stored);
      std::string error;
      const std::optional<UserValue> value = ParseUserValue(p, text, GainLimits{}, error);
      // Fatal, so a broken format stops at its first value instead of reporting thousands of them.
      ASSERT_TRUE(value) << p.name << " " << stored << " \"" << text << "\": " << error;
      // The stored value is also the start, so a field that reads back wrongly and a neighbour's
      // bit that gets lost both show as a difference.
      ASSERT_EQ(Signed(p.index, Applied(*value, stored)), stored) << p.name << " \"" << text << "\"";
      ASSERT_EQ(value->storedText, "") << p.name << " \"" << text << "\"";
    }
  }
}

// Texts are paired with the number a caller gets for the same value; words such as "off", "on" or
// "Atk*4" have no number. A stored Q of 1234 is shown as 12.34 although typing 12.34 stores 1230,
// so showing doesn't round to the typing grid. For CH1.phase, 0x3B has bit 2 clear and reads as 0
// whatever the other bits say.
TEST(UserParamNamesTest, ShownTextsAndNumbers) {
  struct ShownCase {
    std::string_view name;
    int stored;
    std::string_view text;
    std::optional<double> number;
  };
  const std::vector<ShownCase> cases = {
      {"CH1.eq5.gain", -350, "-3.5dB", -3.5},
      {"CH1.eq5.gain", 0, "0dB", 0.0},
      {"CH1.eq5.q", 430, "4.3", 4.3},
      {"CH1.eq5.q", 1234, "12.34", 12.34},
      {"CH3.delay", 60, "1.25ms", 1.25},
      {"CH3.delay", 3, "0.063ms", 0.063},
      {"CH2.hp", 0, "off", std::nullopt},
      {"CH2.hp", 80, "80Hz", 80.0},
      {"CH4.volume", 0, "off", std::nullopt},
      {"CH4.volume", 54, "-6dB", -6.0},
      {"CH5.mute", 0x01, "on", std::nullopt},
      {"CH1.phase", 0x04, "180", 180.0},
      {"CH1.phase", 0x3B, "0", 0.0},
      {"CH2.hp.slope", 0x43, "24dB/oct", 24.0},
      {"CH2.hp.type", 0x43, "Bessel", std::nullopt},
      {"CH2.hp.slope", 0x48, "off", std::nullopt},
      {"CH1.threshold", -1230, "-12.3dBu", -12.3},
      {"CH1.attack", 30, "0.3ms", 0.3},
      {"CH1.release", 1, "Atk*4", std::nullopt},
  };
  for (const ShownCase& c : cases) {
    const UserParam* p = UserParamNames::Find(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(UserValueText(*p, c.stored), c.text) << c.name;
    const std::optional<double> number = UserValueNumber(*p, c.stored);
    // Fatal so that the two dereferences below can't meet an empty optional.
    ASSERT_EQ(number.has_value(), c.number.has_value()) << c.name;
    if (number) {
      // Allows for rounding in the last bits, since a value such as -12.3 has no exact binary
      // form.
      EXPECT_DOUBLE_EQ(*number, *c.number) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmora
