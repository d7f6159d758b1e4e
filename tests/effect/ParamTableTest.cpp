/*
 * Pins the parameter table that maps an index to a name, a byte offset and a size within the
 * 1206-byte effect block. One walk proves that the entries cover the block without gaps, and
 * sampled rows then fix names, offsets, kinds, channels and bands. The last test checks which
 * values each kind accepts, with gain limits that the caller can change.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "effect/ParamTable.h"

namespace velmora {
namespace {

TEST(ParamTableTest, TilesTheBlockInIndexOrder) {
  const auto entries = ParamTable::Entries();
  ASSERT_EQ(entries.size(), 618u);
  // Holds the offset at which the next entry must start. Equality at each step rules out both gaps
  // and overlaps, and the final sum is the block size.
  int next = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].id, static_cast<int>(i));
    EXPECT_EQ(entries[i].offset, next) << entries[i].name;
    // The numeric value of sizeKind is the entry's size in bytes.
    const int size = static_cast<int>(entries[i].sizeKind);
    EXPECT_TRUE(size == 1 || size == 2);
    next += size;
  }
  EXPECT_EQ(next, 1206);
  EXPECT_EQ(entries.back().offset, 1205);
}

TEST(ParamTableTest, NamesAreUnique) {
  std::set<std::string_view> names;
  for (const ParamEntry& e : ParamTable::Entries()) names.insert(e.name);
  // A repeated name would be stored once and leave the set smaller than the table.
  EXPECT_EQ(names.size(), 618u);
}

struct EntryCase {
  int index;
  std::string_view name;
  int offset;
  int size;
};

TEST(ParamTableTest, EntriesFollowTheLayout) {
  // Each box has 31 bands of three two-byte words, from index 41 and offset 59. Box3_EQ12_Gain is
  // therefore index 41 + (3 * 31 + 12) * 3 + 2 = 358, at offset 59 + 105 * 6 + 4 = 693.
  const std::array<EntryCase, 22> cases = {{
      {0, "MuteCtrl", 0, 1},
      {1, "PassCtrl", 1, 1},
      {3, "ResetCtrl", 3, 1},
      {4, "MainVol", 4, 1},
      {7, "Volume_2", 7, 1},
      {10, "Volume_5", 10, 1},
      {11, "Delay_0", 11, 2},
      {16, "Delay_5", 21, 2},
      {17, "Box0_HFliter_Type_Xoct", 23, 1},
      {18, "Box0_HFliter_Freq", 24, 2},
      {28, "Box5_HFliter_Freq", 39, 2},
      {29, "Box0_LFliter_Type_Xoct", 41, 1},
      {40, "Box5_LFliter_Freq", 57, 2},
      {41, "Box0_EQ0_Freq", 59, 2},
      {43, "Box0_EQ0_Gain", 63, 2},
      {241, "Box2_EQ4_Gain", 459, 2},
      {358, "Box3_EQ12_Gain", 693, 2},
      {598, "Box5_EQ30_Gain", 1173, 2},
      {599, "Box0_Param_Threshold", 1175, 2},
      {600, "Box0_Param_Attack", 1177, 2},
      {616, "Box5_Param_Release", 1204, 1},
      {617, "NoiseGate", 1205, 1},
  }};
  for (const EntryCase& c : cases) {
    const ParamEntry* e = ParamTable::At(c.index);
    ASSERT_NE(e, nullptr) << c.index;
    EXPECT_EQ(e->name, c.name) << c.index;
    EXPECT_EQ(e->offset, c.offset) << c.name;
    EXPECT_EQ(static_cast<int>(e->sizeKind), c.size) << c.name;
    EXPECT_EQ(ParamTable::Find(c.name), c.index) << c.name;
  }
  EXPECT_EQ(ParamTable::At(-1), nullptr);
  EXPECT_EQ(ParamTable::At(618), nullptr);
}

// Find wants the exact spelling, including case and no trailing space; FindIgnoringCase relaxes
// the case alone.
TEST(ParamTableTest, NameLookup) {
  EXPECT_FALSE(ParamTable::Find("box3_eq12_gain").has_value());
  EXPECT_EQ(ParamTable::FindIgnoringCase("box3_eq12_gain"), 358);
  EXPECT_EQ(ParamTable::FindIgnoringCase("NOISEGATE"), 617);
  // The names keep the box's spelling of "filter".
  EXPECT_FALSE(ParamTable::Find("Box0_HFilter_Freq").has_value());
  EXPECT_FALSE(ParamTable::FindIgnoringCase("Box0_HFilter_Freq").has_value());
  EXPECT_FALSE(ParamTable::Find("").has_value());
  EXPECT_FALSE(ParamTable::Find("Box6_EQ0_Freq").has_value());
  EXPECT_FALSE(ParamTable::Find("MuteCtrl ").has_value());
}

// A channel or band of -1 means that the parameter does not belong to one.
struct KindCase {
  int index;
  ParamKind kind;
  int channel;
  int band;
};

TEST(ParamTableTest, KindsChannelsAndBands) {
  // Index 134 is the first band word of box 1: (134 - 41) / 3 = 31, one past the last band of box
  // 0.
  const std::array<KindCase, 20> cases = {{
      {0, ParamKind::Mask, -1, -1},
      {3, ParamKind::Mask, -1, -1},
      {4, ParamKind::Volume, -1, -1},
      {9, ParamKind::Volume, 4, -1},
      {12, ParamKind::Delay, 1, -1},
      {17, ParamKind::CrossoverType, 0, -1},
      {26, ParamKind::HighPassFreq, 4, -1},
      {27, ParamKind::CrossoverType, 5, -1},
      {29, ParamKind::CrossoverType, 0, -1},
      {40, ParamKind::LowPassFreq, 5, -1},
      {41, ParamKind::EqFreq, 0, 0},
      {42, ParamKind::EqQ, 0, 0},
      {241, ParamKind::EqGain, 2, 4},
      {357, ParamKind::EqQ, 3, 12},
      {598, ParamKind::EqGain, 5, 30},
      {599, ParamKind::Threshold, 0, -1},
      {603, ParamKind::Attack, 1, -1},
      {616, ParamKind::Release, 5, -1},
      {617, ParamKind::NoiseGate, -1, -1},
      {134, ParamKind::EqFreq, 1, 0},
  }};
  for (const KindCase& c : cases) {
    EXPECT_EQ(ParamTable::KindOf(c.index), c.kind) << c.index;
    EXPECT_EQ(ParamTable::ChannelOf(c.index), c.channel) << c.index;
    EXPECT_EQ(ParamTable::BandOf(c.index), c.band) << c.index;
  }
  // Every word the kinds call signed is a gain or threshold word.
  for (const ParamEntry& e : ParamTable::Entries()) {
    if (RangeOf(ParamTable::KindOf(e.id)).isSigned) {
      const std::string_view name = e.name;
      EXPECT_TRUE(name.ends_with("_Gain") || name.ends_with("_Threshold")) << name;
    }
  }
}

struct ValueCase {
  int index;
  int value;
  bool valid;
};

TEST(ParamTableTest, ValidValues) {
  // A crossover type passes as 0x83 or 0x48 but not with type 3 (0xC1), bit 5 set (0x21) or slope
  // 9 (0x09). A frequency may be 0, otherwise 10 is too low and 20 is enough. Signed words are
  // given here as signed numbers, such as -2000.
  const std::array<ValueCase, 22> cases = {{
      {0, 0x3F, true},   {0, 0x40, false},  {4, 66, true},      {4, 67, false},
      {11, 960, true},   {11, 961, false},  {17, 0x83, true},   {17, 0x48, true},
      {17, 0xC1, false}, {17, 0x21, false}, {17, 0x09, false},  {18, 0, true},
      {18, 10, false},   {18, 20, true},    {30, 19, false},    {42, 39, false},
      {43, -2000, true}, {43, -2001, false}, {599, -3001, false}, {600, 29, false},
      {601, 5, true},    {617, 21, false},
  }};
  for (const ValueCase& c : cases)
    EXPECT_EQ(IsValidParamValue(c.index, c.value), c.valid) << c.index << " = " << c.value;
  // Limits are in dB and values in hundredths, so -24.0 admits -2400, which the default limits
  // refuse.
  EXPECT_TRUE(IsValidParamValue(43, -2400, GainLimits{-24.0, 24.0}));
  EXPECT_FALSE(IsValidParamValue(618, 0));
  const ParamRange gain = RangeOf(ParamKind::EqGain, GainLimits{-12.5, 15.0});
  EXPECT_EQ(gain.min, -1250);
  EXPECT_EQ(gain.max, 1500);
  EXPECT_TRUE(gain.isSigned);
}

}  // namespace
}  // namespace velmora
