// velmora-cli with the installer's names and units (CH1.eq5.gain=-3.5dB, CH3.delay=42.5cm
// ...) against velmora-boxsim: what goes on the wire through a recording tap, what get
// and dump print by default and with --raw, and what is refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "effect/EffectBlock.h"
#include "effect/ParamTable.h"
#include "tests/cli/CliBoxRig.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Checks the translation between the names and units a user types and the values the box stores,
// in both directions. A test empties the tap, runs velmora-cli with set, and compares the batch
// items the tap then holds with offsets looked up in the parameter table. Reading back with get or
// dump shows that stored values turn into user text again. The tap has to be cleared after any
// preparing set and before the one under test, or the earlier values would be counted too.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Compares whole lines, so the column padding has to match as well; Contains would also accept the
// text inside a longer line.
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text)) {
    if (l == line) return true;
  }
  return false;
}

// Looking the offset up lets the expected maps name parameters instead of numbers. An unknown name
// makes value() throw, which fails the test.
int OffsetOf(std::string_view storedName) {
  return ParamTable::At(ParamTable::Find(storedName).value())->offset;
}

class CliNamesTest : public CliBoxRig {
 protected:
  void SetUp() override { StartBox(); }

  /// The last value sent for each block offset in the 0x9C batches since the last Clear.
  std::map<int, int> SentValues() const {
    // A later item for the same offset overwrites the earlier one. The item's size is dropped
    // here, so a test that cares about it has to compare whole TapItems.
    std::map<int, int> sent;
    for (const TapFrame& frame : m_tap->Frames(0x9C)) {
      for (const TapItem& item : BatchItems(frame)) sent[item.offset] = item.value;
    }
    return sent;
  }
};

// The numbering differs on both levels: CH1 is Box2, and band 5, counted from 1, is EQ4, counted
// from 0.
TEST_F(CliNamesTest, Ch1Band5GainIsBox2Eq4GainOnTheWire) {
  m_tap->Clear();
  const ProcessResult r = Box({"set", "CH1.eq5.gain=-3.5dB"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "CH1.eq5.gain     -3.5dB\n");
  const auto batches = m_tap->Frames(0x9C);
  ASSERT_EQ(batches.size(), 1u);
  const std::vector<TapItem> items = BatchItems(batches[0]);
  ASSERT_EQ(items.size(), 1u);
  // Box2_EQ4_Gain, a word, -350 as two's complement.
  EXPECT_EQ(items[0], (TapItem{OffsetOf("Box2_EQ4_Gain"), 2, 0xFEA2}));
}

TEST_F(CliNamesTest, TheIssuesLineSendsTheWindowsStoredValues) {
  m_tap->Clear();
  const ProcessResult r =
      Box({"set", "CH1.eq5.gain=-3.5dB", "CH1.eq5.freq=63Hz", "CH1.eq5.q=4.3", "CH3.delay=1.25ms",
           "CH2.hp=80Hz", "CH2.hp.slope=24", "CH4.volume=-6dB", "CH5.mute=on", "master=-10dB"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // every value is stored exactly as typed
  EXPECT_EQ(r.out,
            "CH1.eq5.gain     -3.5dB\n"
            "CH1.eq5.freq     63Hz\n"
            "CH1.eq5.q        4.3\n"
            "CH3.delay        1.25ms\n"
            "CH2.hp           80Hz\n"
            "CH2.hp.slope     24dB/oct\n"
            "CH4.volume       -6dB\n"
            "CH5.mute         on\n"
            "master           -10dB\n");

  // The slope keeps the high-pass type of CH2 (block channel 3); the mute sets bit 0
  // (CH5 is block channel 0) of a mask that was clear.
  const int hpType = kDefaultEffectBlock.Byte(block_offset::HighPassType(3));
  // Gain and Q are stored in hundredths (4.3 becomes 430), the delay in samples at 48 kHz (1.25 ms
  // * 48 = 60), and volumes as dB + 60 (-6 becomes 54, -10 becomes 50). The slope of 24dB/oct is 3
  // in the low six bits. Comparing the whole map also proves that no other offset was sent.
  const std::map<int, int> expected = {
      {OffsetOf("Box2_EQ4_Gain"), 0xFEA2},
      {OffsetOf("Box2_EQ4_Freq"), 63},
      {OffsetOf("Box2_EQ4_Q"), 430},
      {OffsetOf("Delay_4"), 60},
      {OffsetOf("Box3_HFliter_Freq"), 80},
      {OffsetOf("Box3_HFliter_Type_Xoct"), (hpType & 0xC0) | 3},
      {OffsetOf("Volume_5"), 54},
      {OffsetOf("MuteCtrl"), 0x01},
      {OffsetOf("MainVol"), 50},
  };
  EXPECT_EQ(SentValues(), expected);

  // get takes both kinds of names; --raw prints the stored ones.
  ProcessResult get = Box({"get", "CH1.eq5.gain", "Box2_EQ4_Gain", "ch3.DELAY", "CH5.mute"});
  // The stored name prints the same line as the user name, and ch3.DELAY shows that letter case
  // does not matter.
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out,
            "CH1.eq5.gain     -3.5dB\n"
            "CH1.eq5.gain     -3.5dB\n"
            "CH3.delay        1.25ms\n"
            "CH5.mute         on\n");
  // A mute is one bit of a shared mask, so the raw form prints the whole mask and the channels it
  // mutes.
  get = Box({"get", "--raw", "CH1.eq5.gain", "CH5.mute"});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out,
            "Box2_EQ4_Gain              -350  -3.50dB\n"
            "MuteCtrl                      1  CH5\n");

  get = Box({"get", "--json", "CH1.eq5.gain", "CH2.hp.slope"});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  const auto items = nlohmann::json::parse(get.out);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["name"], "CH1.eq5.gain");
  EXPECT_EQ(items[0]["value"], -3.5);
  EXPECT_EQ(items[0]["unit"], "dB");
  EXPECT_EQ(items[0]["stored_name"], "Box2_EQ4_Gain");
  EXPECT_EQ(items[0]["stored"], -350);
  EXPECT_EQ(items[1]["value"], 24);
  EXPECT_EQ(items[1]["unit"], "dB/oct");
}

TEST_F(CliNamesTest, ADelayInCentimetresIsStoredInSamplesAndSaysSo) {
  m_tap->Clear();
  // The limits 692cm and 20ms give 34.6 cm per ms, so 42.5 / 34.6 * 48 = 58.96, cut to 58 samples
  // and not rounded. Back again, 58 / 48 * 34.6 = 41.81 cm. The printed 1.209ms gives 58.03
  // samples and so is cut to 58 again, where 1.208ms would give 57.98 and end at 57.
  const ProcessResult r = Box({"set", "CH3.delay=42.5cm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 42.5 cm is 1.228 ms: 58 whole samples at 48 kHz, as the window's entry stores it.
  EXPECT_EQ(SentValues(), (std::map<int, int>{{OffsetOf("Delay_4"), 58}}));
  EXPECT_EQ(r.err, "velmora-cli: CH3.delay: 42.5cm is stored as 41.81cm (58 samples)\n");
  EXPECT_EQ(r.out, "CH3.delay        1.209ms\n");
}

TEST_F(CliNamesTest, MaskBitsAndCrossoverFieldsKeepTheBoxsOtherBits) {
  // Leaves the mute mask at 0x03 and the type bits at 0x40. The second set must then send 0x03
  // without bit 0, which is 0x02, and 0x40 | 0x08, where 8 in the low bits is the slope "off".
  ASSERT_EQ(Box({"set", "CH5.mute=on", "CH6.mute=on", "CH2.hp.type=Bessel"}).exitCode, 0);
  m_tap->Clear();
  const ProcessResult r = Box({"set", "CH5.mute=off", "CH2.hp.slope=off"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // CH6 (bit 1) stays muted; the Bessel type (bits 7-6 = 1) stays with the new slope.
  EXPECT_EQ(SentValues(), (std::map<int, int>{{OffsetOf("MuteCtrl"), 0x02},
                                              {OffsetOf("Box3_HFliter_Type_Xoct"), 0x48}}));
}

TEST_F(CliNamesTest, DumpPrintsUserNamesByDefaultAndStoredOnesWithRaw) {
  ASSERT_EQ(Box({"set", "CH1.eq5.gain=-3.5dB", "CH4.volume=off"}).exitCode, 0);

  ProcessResult r = Box({"dump"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u + 644u);  // the slot line, 2 global and 6 x 107 channel names
  EXPECT_EQ(lines[0], "slot: USER-1");
  EXPECT_EQ(lines[1], "master           0dB");
  EXPECT_EQ(lines[3], "CH1.volume       0dB");
  EXPECT_TRUE(HasLine(r.out, "CH1.eq5.gain     -3.5dB")) << r.out;
  EXPECT_TRUE(HasLine(r.out, "CH4.volume       off")) << r.out;

  r = Box({"dump", "--raw"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u + 618u);
  // The 1 skips the slot line; 241 and 10 are positions in the raw listing. Volume_5 belongs to
  // CH4, and "off" is stored as 0.
  EXPECT_EQ(lines[1 + 241], "Box2_EQ4_Gain              -350  -3.50dB");
  EXPECT_EQ(lines[1 + 10], "Volume_5                      0  OFF");

  r = Box({"dump", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["params"].size(), 644u);
  // Without this flag a listing that lacks the name would pass, because the checks in the loop
  // would not run.
  bool found = false;
  for (const auto& item : doc["params"]) {
    if (item["name"] != "CH1.eq5.gain") continue;
    found = true;
    EXPECT_EQ(item["value"], -3.5);
    EXPECT_EQ(item["stored"], -350);
    EXPECT_EQ(item["stored_name"], "Box2_EQ4_Gain");
  }
  EXPECT_TRUE(found);
}

TEST_F(CliNamesTest, ARefusedValueNamesTheRangeAndNothingIsSent) {
  // An unchanged connection count shows that the values are checked before the box is opened. All
  // three mistakes must be reported by the one run, not just the first.
  const int before = m_tap->Connections();
  const ProcessResult r = Box({"set", "CH1.eq5.gain=25dB", "CH2.hp=10Hz", "CH3.delay=5s"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "CH1.eq5.gain: 25dB is out of range (-20..20dB)")) << r.err;
  EXPECT_TRUE(Contains(r.err, "CH2.hp: 10Hz is out of range (20..20000Hz or off)")) << r.err;
  EXPECT_TRUE(Contains(r.err, "CH3.delay: \"5s\" is not a valid value (0..20ms, 0..692cm or 0..272.44in)"))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "Nothing was sent to the box")) << r.err;
  EXPECT_EQ(m_tap->Connections(), before);

  const ProcessResult unknown = Box({"get", "CH7.volume"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_TRUE(Contains(unknown.err, "Unknown parameter \"CH7.volume\"")) << unknown.err;
}

TEST_F(CliNamesTest, ParamsListsEachNameWithItsValuesAndTheMapping) {
  ProcessResult r = Cli({"params"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The same 644 names as in the dump, so a name added to one listing has to appear in the other.
  EXPECT_EQ(Lines(r.out).size(), 644u);
  EXPECT_TRUE(HasLine(r.out, "CH1.eq5.gain     Box2_EQ4_Gain                   -20..20dB")) << r.out;
  EXPECT_TRUE(HasLine(r.out, "CH5.mute         MuteCtrl bit 0                  on or off")) << r.out;

  r = Cli({"params", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto list = nlohmann::json::parse(r.out);
  ASSERT_EQ(list.size(), 644u);
  EXPECT_EQ(list[0]["name"], "master");
  EXPECT_EQ(list[0]["min"], -60);
  EXPECT_EQ(list[0]["max"], 6);
  EXPECT_EQ(list[0]["unit"], "dB");
  EXPECT_EQ(list[0]["stored_name"], "MainVol");

  r = Cli({"params", "--help"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "CH1 = Box2, CH2 = Box3, CH3 = Box4, CH4 = Box5, CH5 = Box0, CH6 = Box1"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "CH1.eq5.gain is Box2_EQ4_Gain")) << r.out;
}

}  // namespace
}  // namespace velmora::testing
