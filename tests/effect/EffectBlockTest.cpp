/*
 * Pins down the byte layout of the parameter block: little-endian words at odd and even offsets,
 * refusal of access past either end, parameter indices that resolve to an offset and a width, and
 * the contents of the default image. What one accessor writes is read back through another, so the
 * tests fix the stored bytes and not just a matching pair of calls. Each test works on its own
 * block, so their order does not matter. Offsets are written as literals, which makes a shifted
 * field fail here.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "effect/EffectBlock.h"

namespace velmora {
namespace {

TEST(EffectBlockTest, WordsAreLittleEndianAtOddOffsets) {
  EffectBlock block;
  EXPECT_TRUE(block.SetWord(11, 0x1234));
  EXPECT_EQ(block.Byte(11), 0x34);
  EXPECT_EQ(block.Byte(12), 0x12);
  EXPECT_EQ(block.Word(11), 0x1234);
  // The reverse direction: low byte 0x20 and high byte 0x4E read as 0x4E20, that is 78 * 256 + 32
  // = 20000.
  block.SetByte(24, 0x20);
  block.SetByte(25, 0x4E);
  EXPECT_EQ(block.Word(24), 20000);
}

TEST(EffectBlockTest, SignedWordIsTwosComplement) {
  EffectBlock block;
  // -150 is stored as 65536 - 150 = 65386 = 0xFF6A, so the low byte 0x6A comes first. Both readers
  // see the same two bytes and differ only in how they take the sign.
  block.SetWord(63, static_cast<std::uint16_t>(-150));
  EXPECT_EQ(block.Byte(63), 0x6A);
  EXPECT_EQ(block.Byte(64), 0xFF);
  EXPECT_EQ(block.SignedWord(63), -150);
  EXPECT_EQ(block.Word(63), 0xFF6A);
}

TEST(EffectBlockTest, AccessOutsideTheBlockIsRefused) {
  EffectBlock block;
  // 1205 is the last byte. A word there would need byte 1206 as well, so the write is refused
  // whole and the 7 must survive.
  block.SetByte(1205, 7);
  EXPECT_FALSE(block.SetWord(1205, 0xFFFF));
  EXPECT_EQ(block.Byte(1205), 7);
  EXPECT_FALSE(block.SetByte(1206, 1));
  EXPECT_FALSE(block.SetByte(-1, 1));
  EXPECT_EQ(block.Byte(1206), 0);
  EXPECT_EQ(block.Word(1205), 0);
  EXPECT_EQ(block.Word(-1), 0);
}

TEST(EffectBlockTest, ParameterAccessUsesTheEntrySize) {
  EffectBlock block;
  // Primes the neighbour: a two-byte write of 0x1C8 at offset 5 would turn this into 0x01.
  block.SetByte(6, 0x55);
  // Volume_0 is a byte at offset 5: only the low 8 bits land, the neighbour stays.
  EXPECT_TRUE(block.SetParamValue(5, 0x1C8));
  EXPECT_EQ(block.Byte(5), 0xC8);
  EXPECT_EQ(block.Byte(6), 0x55);
  EXPECT_EQ(block.ParamValue(5), 0xC8);
  // Box0_EQ0_Gain is a word at offset 63.
  EXPECT_TRUE(block.SetParamValue(43, 0xFF6A));
  // The argument is a parameter index, not an offset. The 43 entries before this one take 63
  // bytes, because 20 of them are words.
  EXPECT_EQ(block.Word(63), 0xFF6A);
  EXPECT_EQ(block.ParamValue(43), 0xFF6A);
  // NoiseGate, the last byte.
  EXPECT_TRUE(block.SetParamValue(617, 20));
  EXPECT_EQ(block.Byte(1205), 20);
  EXPECT_FALSE(block.SetParamValue(618, 1));
  EXPECT_FALSE(block.SetParamValue(-1, 1));
  EXPECT_EQ(block.ParamValue(618), 0);
}

TEST(EffectBlockTest, AssignTakesExactlyOneImage) {
  EffectBlock block;
  std::vector<std::uint8_t> bytes(kEffectBlockSize, 0x11);
  EXPECT_TRUE(block.Assign(bytes));
  EXPECT_EQ(block.Byte(1205), 0x11);
  bytes.resize(kEffectBlockSize - 1, 0x22);
  // Shrinking keeps the old 0x11 bytes. Without this fill the last check could not tell a refused
  // image from a copied one.
  std::fill(bytes.begin(), bytes.end(), 0x22);
  EXPECT_FALSE(block.Assign(bytes));
  EXPECT_EQ(block.Byte(0), 0x11);
}

// One expected field; a size of 1 is read as a byte, any other size as a word.
struct DefaultWord {
  int offset;
  int size;
  int value;
};

// Spot checks of the default image at literal offsets, one or two per field.
TEST(EffectBlockTest, DefaultImageSpotChecks) {
  const EffectBlock& d = kDefaultEffectBlock;
  const std::array<DefaultWord, 23> cases = {{
      {0, 1, 0},        // MuteCtrl
      {3, 1, 0},        // ResetCtrl
      {4, 1, 60},       // MainVol
      {5, 1, 60},       // Volume_0 (CH5)
      {7, 1, 60},       // Volume_2 (CH1)
      {10, 1, 60},      // Volume_5
      {11, 2, 0},       // Delay_0
      {21, 2, 0},       // Delay_5
      {23, 1, 0x01},    // Box0_HFliter_Type_Xoct
      {24, 2, 0},       // Box0_HFliter_Freq
      {38, 1, 0x01},    // Box5_HFliter_Type_Xoct
      {41, 1, 0x01},    // Box0_LFliter_Type_Xoct
      {42, 2, 20000},   // Box0_LFliter_Freq
      {57, 2, 20000},   // Box5_LFliter_Freq
      {59, 2, 20},      // Box0_EQ0_Freq
      {61, 2, 760},     // Box0_EQ0_Q
      {63, 2, 0},       // Box0_EQ0_Gain
      {59 + 186 * 3 + 6 * 12, 2, 315},   // Box3_EQ12_Freq
      {59 + 186 * 5 + 6 * 30, 2, 20000}, // Box5_EQ30_Freq
      {1175, 2, 600},   // Box0_Param_Threshold
      {1177, 2, 2000},  // Box0_Param_Attack
      {1204, 1, 0},     // Box5_Param_Release
      {1205, 1, 0},     // NoiseGate
  }};
  for (const DefaultWord& c : cases) {
    const int value = c.size == 1 ? d.Byte(c.offset) : d.Word(c.offset);
    EXPECT_EQ(value, c.value) << "offset " << c.offset;
  }
  // Every band of every channel carries the band's default centre, Q 7.60, 0 dB.
  const std::array<int, 31> centres = {20,   25,   32,   40,   50,   63,    80,    100,
                                       125,  160,  200,  250,  315,  400,   500,   630,
                                       800,  1000, 1250, 1600, 2000, 2500,  3150,  4000,
                                       5000, 6300, 8000, 10000, 12500, 16000, 20000};
  for (int n = 0; n < 6; ++n) {
    for (int k = 0; k < 31; ++k) {
      // A band takes 6 bytes (frequency, Q, gain) and a channel 31 * 6 = 186. The last band starts
      // at 59 + 930 + 180 = 1169 and ends just before the thresholds at 1175.
      const int base = 59 + 186 * n + 6 * k;
      EXPECT_EQ(d.Word(base), centres[static_cast<std::size_t>(k)]) << n << "/" << k;
      EXPECT_EQ(d.Word(base + 2), 760) << n << "/" << k;
      EXPECT_EQ(d.Word(base + 4), 0) << n << "/" << k;
    }
  }
}

struct ImageCase {
  std::uint8_t first;
  std::uint8_t second;
  bool valid;
};

TEST(EffectBlockTest, ImagesStartingWithTwoFfBytesAreRejected) {
  const std::array<ImageCase, 4> cases = {{{0xFF, 0xFF, false},
                                           {0xFF, 0x00, true},
                                           {0x00, 0xFF, true},
                                           {0x00, 0x00, true}}};
  for (const ImageCase& c : cases) {
    // The rest of the image is a perfectly normal parameter set.
    EffectBlock block = kDefaultEffectBlock;
    block.SetByte(0, c.first);
    block.SetByte(1, c.second);
    EXPECT_EQ(IsValidImage(block), c.valid) << int(c.first) << " " << int(c.second);
    EXPECT_EQ(IsValidImage(block.data()), c.valid);
  }
  EXPECT_TRUE(IsValidImage(kDefaultEffectBlock));
  // Zeros at the front would pass the two-byte rule, so it is the length alone that rejects this
  // image.
  const std::vector<std::uint8_t> shortImage(100, 0);
  EXPECT_FALSE(IsValidImage(shortImage));
}

}  // namespace
}  // namespace velmora
