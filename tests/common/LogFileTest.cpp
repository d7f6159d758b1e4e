// CLogFile: made at the first line only, appended to, rotated once at its limit.

#include "common/HidDevice/LogFile.h"
#include "common/Platform.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = m_temp.Path(); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ::velmora::testing::CTempDir m_temp{"velmora-logfile"};
  fs::path m_dir;
};

TEST_F(LogFileTest, NothingIsMadeUntilTheFirstLineThenLinesAreAppended) {
  const fs::path folder = m_dir / "data";
  const fs::path path = folder / "x.log";
  int prepared = 0;
  {
    // The callback makes the missing folder, so the file can be opened only if it runs first; the
    // count shows that it ran for the first line and not for the second.
    CLogFile log(path.string(), CLogFile::kDefaultLimitBytes, [&] {
      ++prepared;
      return fs::create_directory(folder);
    });
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(prepared, 0);
    ASSERT_TRUE(log.Append("one\n"));
    ASSERT_TRUE(log.Append("two\n"));
    EXPECT_EQ(prepared, 1);
  }
  // A second object on the same path must add to the existing file and not truncate it.
  CLogFile again(path.string());
  ASSERT_TRUE(again.Append("three\n"));
  EXPECT_EQ(Read(path), "one\ntwo\nthree\n");
}

TEST_F(LogFileTest, AFullFileIsRotatedOnceAndTheOlderPartKept) {
  const fs::path path = m_dir / "x.log";
  CLogFile log(path.string(), 10);
  ASSERT_TRUE(log.Append("aaaa\n"));
  ASSERT_TRUE(log.Append("bbbb\n"));  // exactly 10 bytes: still one file
  EXPECT_FALSE(fs::exists(log.RotatedPath()));
  // 10 bytes are there and 5 more would make 15, over the limit of 10, so the full file moves
  // aside and this line starts a new one.
  ASSERT_TRUE(log.Append("cccc\n"));
  EXPECT_EQ(Read(log.RotatedPath()), "aaaa\nbbbb\n");
  EXPECT_EQ(Read(path), "cccc\n");
  ASSERT_TRUE(log.Append("dddd\n"));
  ASSERT_TRUE(log.Append("eeee\n"));  // the older file is replaced, never a second one
  EXPECT_EQ(Read(log.RotatedPath()), "cccc\ndddd\n");
  EXPECT_EQ(Read(path), "eeee\n");
  EXPECT_FALSE(fs::exists(path.string() + ".2"));
}

TEST_F(LogFileTest, ALineLongerThanTheLimitIsStillKept) {
  // The line is 12 bytes against a limit of 4: the limit decides when to rotate and never cuts or
  // drops a line.
  CLogFile log((m_dir / "x.log").string(), 4);
  ASSERT_TRUE(log.Append("a long line\n"));
  EXPECT_EQ(Read(m_dir / "x.log"), "a long line\n");
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedSaysWhyAndIsNotTriedAgain) {
  // Without a callback nobody makes the folder "no", so the open fails and Error gives the
  // system's text for it.
  CLogFile missingFolder((m_dir / "no" / "x.log").string());
  EXPECT_FALSE(missingFolder.Append("line\n"));
  EXPECT_EQ(missingFolder.Error(), "No such file or directory");

  int prepared = 0;
  CLogFile refused((m_dir / "y.log").string(), CLogFile::kDefaultLimitBytes, [&] {
    ++prepared;
    return false;
  });
  EXPECT_FALSE(refused.Append("line\n"));
  // The first refusal is remembered: this call fails too, without running the callback again.
  EXPECT_FALSE(refused.Append("line\n"));
  EXPECT_EQ(prepared, 1);
  EXPECT_FALSE(fs::exists(m_dir / "y.log"));
}

}  // namespace
}  // namespace velmora
