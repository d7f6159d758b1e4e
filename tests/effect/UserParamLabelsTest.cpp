// Block differences told in the names and units a person reads, in both interface
// languages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/BlockDiff.h"
#include "effect/Conversions.h"
#include "effect/ParamTable.h"
#include "effect/UserParamLabels.h"

namespace velmora {
namespace {

namespace pi = param_index;

// Block channels run two ahead of a zero-based CH number, so CH1 is 2 and CH3 is 4.
constexpr int kCh1 = 2;  // block channel of CH1
constexpr int kCh3 = 4;

// The defaulted comparison lets whole vectors of rows be compared in one EXPECT_EQ.
struct Row {
  std::string label;
  std::string a;
  std::string b;
  bool operator==(const Row&) const = default;
};

// One parameter difference can unfold into several rows, as a mute mask does, so the inner loop
// flattens them and keeps the order in which they were listed.
std::vector<Row> Describe(const EffectBlock& a, const EffectBlock& b, LabelLanguage language) {
  std::vector<Row> rows;
  for (const ParamDifference& d : DiffBlocks(a, b)) {
    for (const UserDifference& u : DescribeDifference(d, language)) rows.push_back(Row{u.label, u.textA, u.textB});
  }
  return rows;
}

struct LabelCase {
  const char* what;
  int index;
  std::uint16_t value;
  std::vector<Row> english;
  std::vector<Row> chinese;
};

TEST(UserParamLabelsTest, DifferencesReadInTheWindowsNamesAndUnits) {
  // Band arguments count from 0, so 24 is shown as band 25. A gain of -350 is in hundredths of a
  // dB and reads -3.5dB. The mute value sets bits 2 and 4, which is 20. The words on and off stay
  // English in the Chinese rows too.
  const LabelCase cases[] = {
      {"band 25 gain", pi::EqGain(kCh1, 24), static_cast<std::uint16_t>(-350),
       {{"CH1 band 25 gain", "-3.5dB", "0dB"}}, {{"CH1 第25段增益", "-3.5dB", "0dB"}}},
      {"band 1 frequency", pi::EqFreq(kCh3, 0), 25, {{"CH3 band 1 frequency", "25Hz", "20Hz"}},
       {{"CH3 第1段频率", "25Hz", "20Hz"}}},
      {"high-pass corner", pi::HighPassFreq(kCh1), 80, {{"CH1 high-pass frequency", "80Hz", "off"}},
       {{"CH1 高通频率", "80Hz", "off"}}},
      {"master", pi::kMainVol, 40, {{"Master volume", "-20dB", "0dB"}}, {{"总音量", "-20dB", "0dB"}}},
      // One mask, two channels: one row each, in listing order (CH1 before CH3).
      {"mute of two channels", pi::kMuteCtrl, static_cast<std::uint16_t>((1u << kCh1) | (1u << kCh3)),
       {{"CH1 mute", "on", "off"}, {"CH3 mute", "on", "off"}},
       {{"CH1 静音", "on", "off"}, {"CH3 静音", "on", "off"}}},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBlock changed = kDefaultEffectBlock;
    // An ASSERT, since a refused value would leave the blocks equal and give no rows. The changed
    // block is passed first, so its text is in column a and the default in column b.
    ASSERT_TRUE(changed.SetParamValue(c.index, c.value));
    EXPECT_EQ(Describe(changed, kDefaultEffectBlock, LabelLanguage::English), c.english);
    EXPECT_EQ(Describe(changed, kDefaultEffectBlock, LabelLanguage::Chinese), c.chinese);
  }
}

// Type and slope share one stored byte, so one changed parameter gives one row or two, depending
// on which half moved.
TEST(UserParamLabelsTest, ACrossoverByteIsToldAsTypeAndSlopeThatDiffer) {
  const std::uint8_t stored = static_cast<std::uint8_t>(kDefaultEffectBlock.ParamValue(pi::HighPassType(kCh1)));
  const int type = CrossoverTypeIndex(stored);
  const int slope = CrossoverSlopeIndex(stored);
  EffectBlock slopeOnly = kDefaultEffectBlock;
  // Starting from the default byte and raising only the slope keeps the type equal, so no type row
  // may appear.
  ASSERT_TRUE(slopeOnly.SetParamValue(pi::HighPassType(kCh1), MakeCrossoverByte(type, slope + 1)));
  std::vector<Row> rows = Describe(slopeOnly, kDefaultEffectBlock, LabelLanguage::English);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label, "CH1 high-pass slope");
  EXPECT_NE(rows[0].a, rows[0].b);
  EXPECT_NE(rows[0].a.find("dB/oct"), std::string::npos) << rows[0].a;

  EffectBlock both = kDefaultEffectBlock;
  // Adding 1 modulo 3 gives a different type that still lies in 0 to 2, whatever the default is.
  ASSERT_TRUE(both.SetParamValue(pi::HighPassType(kCh1), MakeCrossoverByte((type + 1) % 3, slope + 1)));
  rows = Describe(both, kDefaultEffectBlock, LabelLanguage::English);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "CH1 high-pass type");
  EXPECT_EQ(rows[1].label, "CH1 high-pass slope");
}

// The difference is filled in by hand with index -1, which belongs to no parameter. The label then
// falls back to d.name, and the value text comes through unchanged.
TEST(UserParamLabelsTest, AParameterWithoutAUserNameKeepsItsStoredName) {
  ParamDifference d;
  d.index = -1;
  d.name = "ResetCtrl";
  d.textA = "1";
  d.textB = "0";
  const std::vector<UserDifference> rows = DescribeDifference(d, LabelLanguage::English);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].label, "ResetCtrl");
  EXPECT_EQ(rows[0].textA, "1");
}

}  // namespace
}  // namespace velmora
