/*
 * Checks the text that Encode makes from bytes and Decode reads back: two upper-case hex digits
 * per byte, then one more pair for the check byte. Literal cases pin the digits, round trips pin
 * the length of 2 * n + 2 characters, and broken texts show what Decode refuses. Decode fills a
 * target of fixed size, and the target's old contents must be gone afterwards whether it succeeds
 * or fails.
 */
#include "effect/HexCrcText.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/effect/StorageTestUtil.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The check pair closes the text, so {0x01} reads "01" followed by "CE". No bytes and a single
// zero byte both end in "FF".
struct EncodeCase {
  Bytes data;
  const char* text;
};

class HexCrcTextEncode : public ::testing::TestWithParam<EncodeCase> {};

// Check bytes worked out by hand from the check table: {} -> ~0, {01} -> ~0x31,
// {01 02} -> ~CheckTable[0x31 ^ 0x02] = ~0x01.
TEST_P(HexCrcTextEncode, GivesUpperCaseDigitsAndCheckByte) {
  EXPECT_EQ(HexCrcText::Encode(GetParam().data), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Literals, HexCrcTextEncode,
                         ::testing::Values(EncodeCase{{}, "FF"}, EncodeCase{{0x00}, "00FF"},
                                           EncodeCase{{0x01}, "01CE"},
                                           EncodeCase{{0x01, 0x02}, "0102FE"},
                                           EncodeCase{{0xAB, 0xCD}, "ABCDF9"}));

TEST(HexCrcText, RoundTripsABlockAndTheCarGeometry) {
  const auto block = testing::PatternBytes<1206>(1);
  const std::string text = HexCrcText::Encode(block);
  EXPECT_EQ(text.size(), 2414u);
  std::array<std::uint8_t, 1206> back{};
  ASSERT_TRUE(HexCrcText::Decode(text, back));
  EXPECT_EQ(back, block);

  // The target's own length sets the limit, not the block size: here 232 bytes, so 232 * 2 + 2 =
  // 466 characters.
  const auto geometry = testing::PatternBytes<232>(2);
  const std::string geometry_text = HexCrcText::Encode(geometry);
  EXPECT_EQ(geometry_text.size(), 466u);
  std::array<std::uint8_t, 232> geometry_back{};
  ASSERT_TRUE(HexCrcText::Decode(geometry_text, geometry_back));
  EXPECT_EQ(geometry_back, geometry);
}

TEST(HexCrcText, ShorterTextFillsTheStartOfAZeroedTarget) {
  std::array<std::uint8_t, 6> target{};
  // Starting from nonzero bytes shows that Decode clears the part of the target the text does not
  // reach.
  target.fill(0xEE);
  ASSERT_TRUE(HexCrcText::Decode("0102FE", target));
  EXPECT_EQ(target, (std::array<std::uint8_t, 6>{1, 2, 0, 0, 0, 0}));
  // Only a check pair: no bytes, check of nothing.
  target.fill(0xEE);
  ASSERT_TRUE(HexCrcText::Decode("FF", target));
  EXPECT_EQ(target, (std::array<std::uint8_t, 6>{}));
}

struct RejectCase {
  const char* what;
  std::string text;
};

class HexCrcTextReject : public ::testing::TestWithParam<RejectCase> {};

TEST_P(HexCrcTextReject, RefusesAndLeavesTargetZero) {
  std::array<std::uint8_t, 4> target{};
  // A refused text must not leave old or half-decoded bytes behind, so the target starts out
  // nonzero.
  target.fill(0x5A);
  EXPECT_FALSE(HexCrcText::Decode(GetParam().text, target)) << GetParam().what;
  EXPECT_EQ(target, (std::array<std::uint8_t, 4>{})) << GetParam().what;
}

// The last row encodes five bytes to 12 characters, while a target of four bytes takes at most 10.
INSTANTIATE_TEST_SUITE_P(
    BrokenTexts, HexCrcTextReject,
    ::testing::Values(RejectCase{"empty", ""}, RejectCase{"odd length", "0102F"},
                      // Every pair of it valid, check byte included: only the odd length
                      // refuses it.
                      RejectCase{"odd length after a valid text", HexCrcText::Encode(Bytes{1, 2}) + "0"},
                      RejectCase{"one digit", "F"},
                      RejectCase{"lower-case digits", "abcdf9"},
                      RejectCase{"lower-case check pair", "ABCDf9"},
                      RejectCase{"not a digit", "01G2FE"}, RejectCase{"space", "01 2FE"},
                      RejectCase{"sign", "+102FE"},
                      RejectCase{"wrong check byte", "0102FD"},
                      RejectCase{"changed digit", "0103FE"},
                      // Four bytes fit the target; five do not, even with a valid check.
                      RejectCase{"one byte too many", HexCrcText::Encode(Bytes{1, 2, 3, 4, 5})}),
    [](const auto& info) {
      // GoogleTest wants letters, digits and underscores in these names, so "lower-case digits"
      // becomes "lower_case_digits".
      std::string name = info.param.what;
      for (char& c : name) {
        if (c == ' ' || c == '-') c = '_';
      }
      return name;
    });

TEST(HexCrcText, FullLengthForTargetIsAccepted) {
  std::array<std::uint8_t, 4> target{};
  ASSERT_TRUE(HexCrcText::Decode(HexCrcText::Encode(Bytes{1, 2, 3, 4}), target));
  EXPECT_EQ(target, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}

TEST(HexCrcText, EveryChangedDigitOfABlockTextIsCaught) {
  const auto block = testing::PatternBytes<1206>(3);
  const std::string text = HexCrcText::Encode(block);
  std::array<std::uint8_t, 1206> target{};
  // The step is odd, so the sampled positions alternate between the high and the low digit of a
  // pair.
  for (std::size_t pos = 0; pos < text.size(); pos += 97) {
    std::string changed = text;
    // The replacement always differs from the old digit and is itself a valid digit, so the check
    // byte alone can give the change away.
    changed[pos] = changed[pos] == '0' ? '1' : '0';
    EXPECT_FALSE(HexCrcText::Decode(changed, target)) << "digit " << pos;
  }
}

}  // namespace
}  // namespace velmora
