// The stored car record: its 232-byte image and the values the car view can work with.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "effect/HexCrcText.h"
#include "ui/dialogs/CarDelayRecord.h"

namespace velmora::ui {
namespace {

// Takes a car record through its three forms: the struct, the fixed byte image and the text in the
// settings store. Sample gives a record that decodes; the tests compare its image byte by byte,
// then spoil one field at a time and expect decoding to refuse it. Encoding accepts any values,
// and the check sits in decoding, so a bad record can be stored but not loaded. Loading then
// answers with the defaults. The round trip of Sample is what gives the refusals their meaning, as
// it shows that the unspoiled record passes.
CarDelayRecord Sample() {
  CarDelayRecord r;
  r.carWidth = 1900;
  r.zhouJu = 2800;
  r.xStart = -1500;
  r.yStart = -2500;
  r.mmPerScale = 250;
  r.mmPerPx = 8;
  r.listener = {-12, 1580};
  for (int n = 0; n < kCarDelaySpeakers; ++n) {
    // Different for each speaker: (-50, 2800), (50, 2500) and so on, so a swapped index or
    // coordinate shows up in the comparison.
    r.speakers[static_cast<std::size_t>(n)] = {100 * n - 50, 2800 - 300 * n};
    // Multiples of 12.5 are exact in binary, so the decoded doubles can be compared with ==.
    r.delays[static_cast<std::size_t>(n)] = 12.5 * n;
  }
  r.positionsValid = 1;
  return r;
}

TEST(CarDelayRecordTest, TheImageIsLittleEndianAtItsOffsetsAndRoundTrips) {
  const CarDelayRecord r = Sample();
  const CarDelayBytes bytes = EncodeCarDelayRecord(r);
  // The low byte comes first, whatever the byte order of the machine.
  EXPECT_EQ(bytes[0], 0x6C);  // 1900 = 0x076C
  EXPECT_EQ(bytes[1], 0x07);
  // Negative numbers are stored in two's complement; the last of the four bytes shows that the
  // sign is carried through.
  EXPECT_EQ(bytes[8], 0x24);  // -1500 = 0xFFFFFA24
  EXPECT_EQ(bytes[11], 0xFF);
  EXPECT_EQ(bytes[24], 0xF4);  // listener x -12
  EXPECT_EQ(bytes[32], 0xCE);  // speaker 1 x -50
  // The delays start at 128 and take 8 bytes each, so the second one begins at 136. Its two
  // highest bytes come last, 0x29 and then 0x40.
  EXPECT_EQ(bytes[128 + 8 + 6], 0x29);  // delay 2 = 12.5: 0x4029000000000000
  EXPECT_EQ(bytes[128 + 8 + 7], 0x40);
  EXPECT_EQ(bytes[224], 1);
  // The edges of the gaps between the parts: six speakers of 8 bytes from 32 end at 80, and six
  // delays from 128 end at 176. The gaps must be zero, so that equal records give equal images.
  for (std::size_t i : {80u, 127u, 176u, 223u, 228u, 231u}) EXPECT_EQ(bytes[i], 0) << i;
  // Decoding gives an optional; this holds only if it has a value and that value equals r.
  EXPECT_EQ(DecodeCarDelayRecord(bytes), r);
}

// A way to spoil one field, with a label that also serves as the test's name and so must be unique
// and made of letters and digits.
struct BrokenCase {
  const char* label;
  // The lambdas below each have their own type; std::function lets one table hold them.
  std::function<void(CarDelayRecord&)> breakIt;
};

class CarDelayRecordBroken : public ::testing::TestWithParam<BrokenCase> {};

// One field broken per case: each makes the record unusable, so the dialog falls back
// to the defaults instead of computing with it.
TEST_P(CarDelayRecordBroken, IsNotDecodable) {
  // A fresh copy per case, so that exactly one field is wrong.
  CarDelayRecord r = Sample();
  GetParam().breakIt(r);
  EXPECT_FALSE(DecodeCarDelayRecord(EncodeCarDelayRecord(r)).has_value());
}

// Ends of the 32-bit range: they fit the stored field, but adding to or subtracting from them
// would overflow.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The y origin stops 5 short of the limit, so testing for the exact end values is not enough. NaN
// needs care too: each comparison with it is false, so a check written as "below or above the
// limits" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Fields, CarDelayRecordBroken,
    ::testing::Values(BrokenCase{"ZeroWidth", [](CarDelayRecord& r) { r.carWidth = 0; }},
                      BrokenCase{"HugeWheelbase", [](CarDelayRecord& r) { r.zhouJu = kMax; }},
                      BrokenCase{"OriginAtTheLimit", [](CarDelayRecord& r) { r.xStart = kMin; }},
                      BrokenCase{"YOriginAtTheLimit", [](CarDelayRecord& r) { r.yStart = kMax - 5; }},
                      BrokenCase{"ZeroScale", [](CarDelayRecord& r) { r.mmPerPx = 0; }},
                      BrokenCase{"NegativeAxisStep", [](CarDelayRecord& r) { r.mmPerScale = -500; }},
                      BrokenCase{"ListenerAtTheLimit", [](CarDelayRecord& r) { r.listener.x = kMax; }},
                      BrokenCase{"SpeakerAtTheLimit", [](CarDelayRecord& r) { r.speakers[5].y = kMin; }},
                      BrokenCase{"DelayNotANumber",
                                 [](CarDelayRecord& r) { r.delays[3] = std::numeric_limits<double>::quiet_NaN(); }},
                      BrokenCase{"DelayInfinite",
                                 [](CarDelayRecord& r) { r.delays[0] = std::numeric_limits<double>::infinity(); }},
                      BrokenCase{"FlagTwo", [](CarDelayRecord& r) { r.positionsValid = 2; }}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.label); });

TEST(CarDelayRecordTest, TheStoreGivesTheDefaultsWithoutAUsableRecord) {
  CSettingsStore settings("");  // in memory
  // With nothing stored yet, loading gives the defaults and no error.
  EXPECT_EQ(LoadCarDelayRecord(settings), DefaultCarDelayRecord());
  // A text that decodes but describes two bytes: a car of width 0.
  const std::uint8_t two[] = {0, 0};
  // Written as text straight into the store, because SetDelayRecord is given a full image and
  // could not leave one this short.
  settings.Store().SetText(kConfigSection, kDelayKey, HexCrcText::Encode(two));
  EXPECT_EQ(LoadCarDelayRecord(settings), DefaultCarDelayRecord());
  CarDelayRecord broken = Sample();
  // This image has the right length and form; only the value makes it unusable.
  broken.mmPerPx = kMax;
  (void)settings.SetDelayRecord(EncodeCarDelayRecord(broken));  // the in-memory store cannot save
  EXPECT_EQ(LoadCarDelayRecord(settings), DefaultCarDelayRecord());
  (void)settings.SetDelayRecord(EncodeCarDelayRecord(Sample()));
  // A good record replaces the bad one and loads at once, so an earlier refusal leaves nothing
  // behind.
  EXPECT_EQ(LoadCarDelayRecord(settings), Sample());
  const CarDelayRecord defaults = DefaultCarDelayRecord();
  // The defaults are pinned as numbers, because the comparisons above would pass with any
  // defaults.
  EXPECT_EQ(defaults.carWidth, 1825);
  EXPECT_EQ(defaults.zhouJu, 2680);
  EXPECT_EQ(defaults.xStart, -2000);
  EXPECT_EQ(defaults.yStart, -2000);
  EXPECT_EQ(defaults.mmPerScale, 500);
  EXPECT_EQ(defaults.mmPerPx, 10);
  // Unlike in Sample, the positions are not marked valid in the defaults.
  EXPECT_EQ(defaults.positionsValid, 0);
}

}  // namespace
}  // namespace velmora::ui
