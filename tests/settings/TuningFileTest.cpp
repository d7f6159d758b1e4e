/*
 * Checks how the text of the tuning file becomes a TuningValues: defaults where there is no file
 * or no usable key, conversion of each key, and the limits a gain range must meet. Files go
 * through ReadTuningValues by path; the cases about single keys load text into a CIniStore and
 * need no disk.
 */
#include "settings/TuningFile.h"

#include <gtest/gtest.h>

#include "tests/effect/StorageTestUtil.h"

namespace velmora {
namespace {

using testing::TempFolder;
using testing::WriteFileText;

// Has to follow the defaults of TuningValues; the test below also runs it on a fresh object, so
// the struct and the reader cannot drift apart.
void ExpectDefaults(const TuningValues& v) {
  EXPECT_EQ(v.scale, 0.0);
  EXPECT_EQ(v.maxVol, 20);
  EXPECT_EQ(v.minVol, -20);
  EXPECT_EQ(v.showFreqId, 1);
  EXPECT_EQ(v.id1, 0u);
  EXPECT_EQ(v.id2, 0u);
  EXPECT_FALSE(v.alertEnable);
  EXPECT_EQ(v.alertDelayMs, 8000);
  EXPECT_EQ(v.alertMsg, "EQ增益调得太大，可能会爆音！");
}

TEST(TuningFile, MissingFileGivesTheDefaults) {
  TempFolder dir;
  ExpectDefaults(ReadTuningValues(dir.File("caedata.dat")));
  ExpectDefaults(ReadTuningValues(std::string()));
  ExpectDefaults(TuningValues{});
}

TEST(TuningFile, ReadsEveryKey) {
  TempFolder dir;
  // Written with CR LF line ends, which must not become part of a value such as msg.
  WriteFileText(dir.File("caedata.dat"),
           "[param]\r\nscale=150\r\nmaxvol=12\r\nminvol=-15\r\nShowFreqID=0\r\n"
           "id1=305419896\r\nid2=0xCAFEBABE\r\n[alert]\r\nenable=1\r\ndelay=2500\r\n"
           "msg=Too much gain!\r\n");
  const TuningValues v = ReadTuningValues(dir.File("caedata.dat"));
  EXPECT_DOUBLE_EQ(v.scale, 1.5);
  EXPECT_EQ(v.maxVol, 12);
  EXPECT_EQ(v.minVol, -15);
  EXPECT_EQ(v.showFreqId, 0);
  EXPECT_EQ(v.id1, 0x12345678u);
  EXPECT_EQ(v.id2, 0xCAFEBABEu);
  EXPECT_TRUE(v.alertEnable);
  EXPECT_EQ(v.alertDelayMs, 2500);
  EXPECT_EQ(v.alertMsg, "Too much gain!");
}

TEST(TuningFile, MissingKeysKeepTheirDefaults) {
  CIniStore store;
  // delay and msg are absent, minvol is unreadable: each falls back by itself.
  ASSERT_TRUE(store.LoadText("[param]\nmaxvol=12\nminvol=oops\n[alert]\nenable=1\n"));
  const TuningValues v = ReadTuningValues(store);
  EXPECT_EQ(v.maxVol, 12);
  EXPECT_EQ(v.minVol, -20);
  EXPECT_TRUE(v.alertEnable);
  EXPECT_EQ(v.alertDelayMs, 8000);
  EXPECT_EQ(v.alertMsg, "EQ增益调得太大，可能会爆音！");
}

// Lines for the [param] section and the two limits expected from them.
struct GainLimitCase {
  const char* text;
  int maxVol;
  int minVol;
};

// Limits that reach the graph's dB range and the gain conversion: only a real range that
// the box's gain field can hold is taken; anything else keeps both defaults.
TEST(TuningFile, GainLimitsOutsideASaneRangeKeepTheDefaults) {
  // 327 is the last value taken on either side. One bad limit discards both: with
  // maxvol=99999999999 the good minvol=0 is lost too. A single limit is judged against the other's
  // default, so minvol=30 fails against 20 while maxvol=6 stands with -20. Equal limits are no
  // range.
  const GainLimitCase cases[] = {
      {"maxvol=24\nminvol=-30\n", 24, -30},
      {"maxvol=327\nminvol=-327\n", 327, -327},
      {"maxvol=328\nminvol=-20\n", 20, -20},
      {"maxvol=20\nminvol=-328\n", 20, -20},
      {"maxvol=2147483647\nminvol=-2147483648\n", 20, -20},
      {"maxvol=99999999999\nminvol=0\n", 20, -20},
      {"maxvol=-5\nminvol=5\n", 20, -20},
      {"maxvol=6\nminvol=6\n", 20, -20},
      {"maxvol=6\n", 6, -20},
      {"minvol=30\n", 20, -20},
  };
  for (const GainLimitCase& c : cases) {
    CIniStore store;
    ASSERT_TRUE(store.LoadText(std::string("[param]\n") + c.text));
    const TuningValues v = ReadTuningValues(store);
    EXPECT_EQ(v.maxVol, c.maxVol) << c.text;
    EXPECT_EQ(v.minVol, c.minVol) << c.text;
  }
}

}  // namespace
}  // namespace velmora
