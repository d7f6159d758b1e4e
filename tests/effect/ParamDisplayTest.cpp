/*
 * Checks how a parameter stored in an effect block is shown as text and as a signed number. Each
 * case finds its parameter by name in ParamTable, optionally writes a raw word into a copy of the
 * default block, then compares FormatParamValue and StoredValue for the same index.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "effect/ParamDisplay.h"
#include "effect/ParamTable.h"

namespace velmora {
namespace {

struct DisplayCase {
  std::string_view name;
  int stored;  // written through the parameter table; -1000000: keep the default
  std::string_view shown;
  int value;   // what StoredValue answers
};

// Lies outside the range of a 16-bit word, so no value to be stored can be mistaken for it.
constexpr int kDefault = -1000000;

TEST(ParamDisplayTest, TextsAndSignedValues) {
  // The raw word 0xFF6A is 65386 - 65536 = -150, shown in hundredths as -1.50dB. Type byte 0x87
  // has 2 in its top two bits, Linkwitz, and slope 7, shown as (7 + 1) * 6 = 48dB. Masks do not
  // follow channel order: 0x84 reads CH1 from bit 2 and appends the unnamed bit 0x80.
  const std::array<DisplayCase, 24> cases = {{
      {"MuteCtrl", kDefault, "none", 0},
      {"MuteCtrl", 0x05, "CH1 CH5", 5},
      {"PhaseCtrl", 0x3F, "CH1 CH2 CH3 CH4 CH5 CH6", 0x3F},
      {"PassCtrl", 0x84, "CH1 +0x80", 0x84},
      {"MainVol", kDefault, "0dB", 60},
      {"Volume_2", 0, "OFF", 0},
      {"Volume_0", 66, "6dB", 66},
      {"Delay_0", 48, "1.000ms", 48},
      {"Delay_5", 960, "20.000ms", 960},
      {"Box0_HFliter_Type_Xoct", kDefault, "Butterworth 12dB/Oct", 1},
      {"Box1_LFliter_Type_Xoct", 0x48, "Bessel OFF", 0x48},
      {"Box2_LFliter_Type_Xoct", 0x87, "Linkwitz 48dB/Oct", 0x87},
      {"Box3_HFliter_Type_Xoct", 0xCA, "type 3 OFF (slope 10)", 0xCA},
      {"Box0_HFliter_Freq", kDefault, "OFF", 0},
      {"Box0_HFliter_Freq", 80, "80Hz", 80},
      {"Box5_LFliter_Freq", kDefault, "20000Hz", 20000},
      {"Box3_EQ12_Freq", kDefault, "315Hz", 315},
      {"Box3_EQ12_Q", kDefault, "7.60", 760},
      {"Box3_EQ12_Gain", 0xFF6A, "-1.50dB", -150},
      {"Box0_Param_Threshold", kDefault, "6.0dBu", 600},
      {"Box4_Param_Threshold", static_cast<std::uint16_t>(-3000), "-30.0dBu", -3000},
      {"Box0_Param_Attack", kDefault, "20ms", 2000},
      {"Box1_Param_Release", 1, "Atk*4", 1},
      {"NoiseGate", 20, "20", 20},
  }};
  for (const DisplayCase& c : cases) {
    EffectBlock block = kDefaultEffectBlock;
    const auto index = ParamTable::Find(c.name);
    ASSERT_TRUE(index.has_value()) << c.name;
    if (c.stored != kDefault) block.SetParamValue(*index, static_cast<std::uint16_t>(c.stored));
    EXPECT_EQ(FormatParamValue(block, *index), c.shown) << c.name;
    EXPECT_EQ(StoredValue(block, *index), c.value) << c.name;
  }
}

TEST(ParamDisplayTest, EveryParameterOfTheDefaultImageHasAText) {
  for (const ParamEntry& e : ParamTable::Entries())
    EXPECT_FALSE(FormatParamValue(kDefaultEffectBlock, e.id).empty()) << e.name;
  // 618 is one past the last index; indexes outside the table give an empty text and the value 0.
  EXPECT_EQ(FormatParamValue(kDefaultEffectBlock, 618), "");
  EXPECT_EQ(StoredValue(kDefaultEffectBlock, -1), 0);
}

}  // namespace
}  // namespace velmora
