/*
 * Pins down the fixed 1296-byte image of a scene record and how names pass through it. Names go in
 * and come out as UTF-8 but are stored as UTF-16 units, low byte first, in a 64-byte field ahead
 * of the effect block. The tests convert with ToBytes and FromBytes and check what is cut,
 * replaced or zeroed on the way.
 */
#include "effect/SceneRecord.h"

#include <gtest/gtest.h>

#include "tests/effect/StorageTestUtil.h"

namespace velmora {
namespace {

// The sizes add up as 64 name bytes, 1206 block bytes and 26 reserved bytes, which makes 1296.
// Arbitrary block bytes will do, since only their place matters here.
TEST(SceneRecord, ImageLayoutIsNameBlockAndZeroReserved) {
  SceneRecord record;
  record.SetName("AB");
  record.Block() = EffectBlock(testing::PatternBytes<kEffectBlockSize>(7));
  const SceneRecord::Bytes bytes = record.ToBytes();

  ASSERT_EQ(bytes.size(), 1296u);
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 'B');
  EXPECT_EQ(bytes[3], 0);
  for (std::size_t i = 4; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << "name byte " << i;
  EXPECT_TRUE(std::equal(record.Block().bytes().begin(), record.Block().bytes().end(), bytes.begin() + 64));
  for (std::size_t i = 1270; i < 1296; ++i) EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
}

TEST(SceneRecord, FromBytesIgnoresReservedBytesAndNameFieldTail) {
  SceneRecord::Bytes bytes{};
  bytes[0] = 'Q';
  bytes[4] = 'x';  // after the 0 unit: not part of the name
  for (std::size_t i = 0; i < kEffectBlockSize; ++i) bytes[64 + i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 1270; i < 1296; ++i) bytes[i] = 0xA5;

  const SceneRecord record = SceneRecord::FromBytes(bytes);
  EXPECT_EQ(record.Name(), "Q");
  // Byte 1205 is the last one of the block, so a copy that stops short shows up here; the expected
  // value is 181.
  EXPECT_EQ(record.Block().Byte(1205), 1205 % 256);
  const SceneRecord::Bytes again = record.ToBytes();
  for (std::size_t i = 1270; i < 1296; ++i) EXPECT_EQ(again[i], 0);
  EXPECT_EQ(again[4], 0);
}

// All 32 units are non-zero, so nothing in the field ends the name. The last unit is given up for
// the terminator, which sits at bytes 62 and 63.
TEST(SceneRecord, UnterminatedNameFieldIsCutAt31Units) {
  SceneRecord::Bytes bytes{};
  for (std::size_t i = 0; i < 32; ++i) bytes[2 * i] = static_cast<std::uint8_t>('a' + i % 26);
  const SceneRecord record = SceneRecord::FromBytes(bytes);
  EXPECT_EQ(record.NameUnits().size(), 31u);
  EXPECT_EQ(record.ToBytes()[62], 0);  // the 32nd unit is the terminator again
}

struct NameCase {
  const char* what;
  std::string in;
  std::string out;
  // Counted in UTF-16 units, not bytes or characters: a letter plus one surrogate pair makes 3.
  std::size_t units;
};

class SceneRecordName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SceneRecordName, SurvivesTheImage) {
  SceneRecord record;
  record.SetName(GetParam().in);
  EXPECT_EQ(record.Name(), GetParam().out) << GetParam().what;
  EXPECT_EQ(record.NameUnits().size(), GetParam().units) << GetParam().what;
  EXPECT_EQ(SceneRecord::FromBytes(record.ToBytes()).Name(), GetParam().out) << GetParam().what;
}

const std::string k30(30, 'x');
const std::string k31(31, 'y');

// A pair needs two units, so after 30 letters it would reach 32 and is dropped, while after 29 it
// ends exactly at 31. The literals around \xFF are split because the hex escape would otherwise
// swallow the b. The nul case passes its length, as the constructor would stop at the nul without
// it.
INSTANTIATE_TEST_SUITE_P(
    Names, SceneRecordName,
    ::testing::Values(
        NameCase{"ascii", "Bass", "Bass", 4},
        NameCase{"chinese", "低音炮", "低音炮", 3},
        NameCase{"surrogate pair", "A\xF0\x9F\x8E\xB5", "A\xF0\x9F\x8E\xB5", 3},
        NameCase{"31 units kept", k31, k31, 31},
        NameCase{"32 units cut", k31 + "z", k31, 31},
        // A pair starting at unit 31 would be split: it goes as a whole.
        NameCase{"pair not split", k30 + "\xF0\x9F\x8E\xB5", k30, 30},
        NameCase{"pair fits exactly", std::string(29, 'x') + "\xF0\x9F\x8E\xB5",
                 std::string(29, 'x') + "\xF0\x9F\x8E\xB5", 31},
        NameCase{"invalid utf-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b", 3},
        NameCase{"overlong utf-8", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},
        NameCase{"nul ends the name", std::string("ab\0cd", 5), "ab", 2}));

// The unit after the high surrogate is k, not a low surrogate, so only the first unit is replaced
// and k survives.
TEST(SceneRecord, UnpairedSurrogateInImageReadsAsReplacement) {
  SceneRecord::Bytes bytes{};
  bytes[0] = 0x00;
  bytes[1] = 0xD8;  // lone high surrogate U+D800
  bytes[2] = 'k';
  const SceneRecord record = SceneRecord::FromBytes(bytes);
  EXPECT_EQ(record.Name(), "\xEF\xBF\xBDk");
  EXPECT_EQ(record.NameUnits().size(), 2u);
}

}  // namespace
}  // namespace velmora
