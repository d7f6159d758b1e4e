/*
 * Checks the values read from the tuning file: every default, every key, and a mix of good, bad
 * and absent keys. ReadTuningValues is called with a path in two tests and with an already loaded
 * CIniStore in the third; ExpectDefaults holds the one list of defaults.
 */
#include "settings/TuningFile.h"

#include <gtest/gtest.h>

#include "tests/effect/StorageTestUtil.h"

namespace velmora {
namespace {

using testing::TempFolder;
using testing::WriteAll;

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
  // An empty path counts as a missing file.
  ExpectDefaults(ReadTuningValues(std::string()));
  ExpectDefaults(TuningValues{});
}

TEST(TuningFile, ReadsEveryKey) {
  TempFolder dir;
  WriteAll(dir.File("caedata.dat"),
           "[param]\r\nscale=150\r\nmaxvol=12\r\nminvol=-15\r\nShowFreqID=0\r\n"
           "id1=305419896\r\nid2=0xCAFEBABE\r\n[alert]\r\nenable=1\r\ndelay=2500\r\n"
           "msg=Too much gain!\r\n");
  const TuningValues v = ReadTuningValues(dir.File("caedata.dat"));
  // The file holds scale in hundredths: 150 becomes 1.5.
  EXPECT_DOUBLE_EQ(v.scale, 1.5);
  EXPECT_EQ(v.maxVol, 12);
  EXPECT_EQ(v.minVol, -15);
  EXPECT_EQ(v.showFreqId, 0);
  // Ids may be decimal or hex: 305419896 is 0x12345678. The second is above the signed 32-bit
  // range.
  EXPECT_EQ(v.id1, 0x12345678u);
  EXPECT_EQ(v.id2, 0xCAFEBABEu);
  EXPECT_TRUE(v.alertEnable);
  EXPECT_EQ(v.alertDelayMs, 2500);
  EXPECT_EQ(v.alertMsg, "Too much gain!");
}

TEST(TuningFile, MissingKeysKeepTheirDefaults) {
  CIniStore store;
  // "oops" is no number, so minvol falls back alone and maxvol keeps its 12.
  ASSERT_TRUE(store.LoadText("[param]\nmaxvol=12\nminvol=oops\n[alert]\nenable=1\n"));
  const TuningValues v = ReadTuningValues(store);
  EXPECT_EQ(v.maxVol, 12);
  EXPECT_EQ(v.minVol, -20);
  EXPECT_TRUE(v.alertEnable);
  EXPECT_EQ(v.alertDelayMs, 8000);
  EXPECT_EQ(v.alertMsg, "EQ增益调得太大，可能会爆音！");
}

}  // namespace
}  // namespace velmora
