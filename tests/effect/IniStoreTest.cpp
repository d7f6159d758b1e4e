/*
 * Exercises CIniStore as an in-memory set of sections and as a file on disk. Text goes in through
 * LoadText, Load or the setters, is read back with defaults, and leaves through Save. The file
 * tests hold Save to an all-or-nothing rule: after a failure the previous file is unchanged and no
 * temporary file remains beside it. The POSIX part provokes such failures with folder permissions
 * and a file size limit.
 */
#include "effect/IniStore.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>

#include "tests/effect/StorageTestUtil.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileText;
using testing::TempFolder;
using testing::WriteFileText;

// A failed Load also empties the store: Lang was set to 0 beforehand, yet the default 1 comes back
// afterwards.
TEST(IniStore, MissingAndUnreadableFilesLeaveAnEmptyStore) {
  TempFolder dir;
  CIniStore store;
  store.SetInteger("Config", "Lang", 0);
  EXPECT_EQ(store.Load(dir.File("none.ini")), FileReadStatus::Missing);
  EXPECT_EQ(store.GetInteger("Config", "Lang", 1), 1);
  EXPECT_EQ(store.Load(dir.Path().string()), FileReadStatus::Unreadable);  // a folder
  EXPECT_FALSE(store.HasSection("Config"));
}

// An integer must use up the whole value: "12x" gives the default 5, while "0x1F" gives 31. An
// empty value counts as no number but is still present as text, unlike a missing key, which gives
// nullopt.
TEST(IniStore, ReadsValuesWithDefaultsAndIgnoresNameCase) {
  CIniStore store;
  ASSERT_TRUE(store.LoadText("[Config]\nLang = 0\nDelay=ABC\nBad=12x\nHex=0x1F\nEmpty=\n"
                             "[param]\nmaxvol=-7\n"));
  EXPECT_EQ(store.GetInteger("config", "LANG", 1), 0);
  EXPECT_EQ(store.GetInteger("Config", "Bad", 5), 5);
  EXPECT_EQ(store.GetInteger("Config", "Hex", 0), 31);
  EXPECT_EQ(store.GetInteger("Config", "Empty", 9), 9);
  EXPECT_EQ(store.GetInteger("param", "maxvol", 20), -7);
  EXPECT_EQ(store.GetInteger("param", "minvol", -20), -20);
  EXPECT_EQ(store.GetText("Config", "Delay"), "ABC");
  EXPECT_EQ(store.GetText("Config", "Empty"), "");
  EXPECT_EQ(store.GetText("Config", "Nope"), std::nullopt);
  EXPECT_EQ(store.GetText("Nope", "Nope", "dflt"), "dflt");
}

// Keys come back as written, z before b before m, not sorted. A second delete of the same section
// answers false.
TEST(IniStore, KeysInFileOrderAndDeleteSection) {
  CIniStore store;
  ASSERT_TRUE(store.LoadText("[A]\nz=1\nb=2\nm=3\n[B]\nx=1\n"));
  EXPECT_EQ(store.Keys("a"), (std::vector<std::string>{"z", "b", "m"}));
  EXPECT_TRUE(store.DeleteSection("A"));
  EXPECT_FALSE(store.DeleteSection("A"));
  EXPECT_TRUE(store.Keys("A").empty());
  EXPECT_EQ(store.GetInteger("B", "x", 0), 1);
}

// Values are written on one line each, so a line break inside one could open a section of its own
// on the next load. A refused SetText must not leave an empty section behind either; '=' and ';'
// are allowed.
TEST(IniStore, RefusesTextThatWouldStartANewLine) {
  CIniStore store;
  EXPECT_FALSE(store.SetText("PCModeName", "0", "evil\n[Config]\nLang=7"));
  EXPECT_FALSE(store.SetText("PCModeName", "0", "a\rb"));
  EXPECT_FALSE(store.HasSection("PCModeName"));
  EXPECT_TRUE(store.SetText("PCModeName", "0", "fine = text ; here"));
}

TEST(IniStore, SaveAndLoadRoundTripUtf8) {
  TempFolder dir;
  const std::string path = dir.File("config_4x6_31.ini");
  CIniStore store;
  store.SetInteger("Config", "Lang", 0);
  store.SetText("alert", "msg", "EQ增益调得太大，可能会爆音！");
  ASSERT_TRUE(store.Save(path));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config_4x6_31.ini"});
  // Save writes plain UTF-8 without a byte order mark, though Load accepts one.
  EXPECT_NE(ReadFileText(path).substr(0, 3), "\xEF\xBB\xBF");

  CIniStore again;
  ASSERT_EQ(again.Load(path), FileReadStatus::Ok);
  EXPECT_EQ(again.GetInteger("Config", "Lang", 1), 0);
  EXPECT_EQ(again.GetText("alert", "msg"), "EQ增益调得太大，可能会爆音！");
}

TEST(IniStore, LoadAcceptsByteOrderMark) {
  TempFolder dir;
  // The mark stands directly before "[Config]"; unless Load skips it, the header does not begin
  // with '[' and Lang is not found in its section.
  WriteFileText(dir.File("a.ini"), "\xEF\xBB\xBF[Config]\r\nLang=0\r\n");
  CIniStore store;
  ASSERT_EQ(store.Load(dir.File("a.ini")), FileReadStatus::Ok);
  EXPECT_EQ(store.GetInteger("Config", "Lang", 1), 0);
}

// Save does not create missing folders, so the temporary folder stays empty.
TEST(IniStore, SaveIntoMissingFolderFails) {
  TempFolder dir;
  CIniStore store;
  store.SetInteger("Config", "Lang", 0);
  EXPECT_FALSE(store.Save(dir.File("no/such/folder/config.ini")));
  EXPECT_FALSE(store.Save(""));
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(IniStore, SaveOverAFolderFailsAndKeepsIt) {
  TempFolder dir;
  fs::create_directory(dir.File("config.ini"));
  CIniStore store;
  store.SetInteger("Config", "Lang", 0);
  EXPECT_FALSE(store.Save(dir.File("config.ini")));
  EXPECT_TRUE(fs::is_directory(dir.File("config.ini")));
  // A single entry means the failed save also removed whatever it had written beside the folder.
  EXPECT_EQ(dir.Entries().size(), 1u);
}

#ifndef _WIN32
// Folder permissions, file size limits, file modes and symbolic links as POSIX systems
// have them.
TEST(IniStore, FailedSaveInReadOnlyFolderKeepsOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not stop writes";
  TempFolder dir;
  const std::string path = dir.File("config.ini");
  WriteFileText(path, "[Config]\nLang=1\n");
  // Without write permission on the folder, no file can be created, renamed or removed in it.
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  CIniStore store;
  store.SetInteger("Config", "Lang", 0);
  EXPECT_FALSE(store.Save(path));
  // Write permission has to come back before the folder's contents can be removed at the end of
  // the test.
  fs::permissions(dir.Path(), fs::perms::owner_all);
  EXPECT_EQ(ReadFileText(path), "[Config]\nLang=1\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.ini"});
}

// A write that runs out of room half-way (here: the file size limit of the process,
// which stops root as well) must leave the previous file whole and no temporary.
TEST(IniStore, WriteThatRunsOutOfRoomKeepsOldFile) {
  TempFolder dir;
  const std::string path = dir.File("config.ini");
  const std::string old_text = "[Config]\nLang=1\n";
  WriteFileText(path, old_text);

  CIniStore store;
  store.SetText("PCMode", "0", std::string(200000, 'A'));

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Lowering just the soft limit lets the process raise it again afterwards. The 200000 characters
  // go far past 4096 bytes.
  small.rlim_cur = 4096;
  // By default SIGXFSZ ends the process; when it is ignored, the write fails with an error that
  // Save can report.
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later, so that the limit and the signal handler are restored
  // before any failure is reported.
  const bool saved_ok = store.Save(path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(ReadFileText(path), old_text);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"config.ini"});
}

// Save has to replace the file behind the link. Renaming a new file over the link itself would
// turn the link into a regular file and leave real.ini with its old text.
TEST(IniStore, SaveKeepsPermissionsAndFollowsSymlink) {
  TempFolder dir;
  const std::string real = dir.File("real.ini");
  const std::string link = dir.File("link.ini");
  WriteFileText(real, "[Config]\nLang=1\n");
  ::chmod(real.c_str(), 0600);
  fs::create_symlink(real, link);

  CIniStore store;
  store.SetInteger("Config", "Lang", 0);
  ASSERT_TRUE(store.Save(link));
  EXPECT_TRUE(fs::is_symlink(link));
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  CIniStore again;
  ASSERT_EQ(again.Load(real), FileReadStatus::Ok);
  EXPECT_EQ(again.GetInteger("Config", "Lang", 1), 0);
}

#endif  // !_WIN32

// The limit is inclusive: 1000 bytes are refused at 999 and read at 1000. A refusal also clears
// the output string.
TEST(IniStore, ReadFileLimitedRefusesOversizedFile) {
  TempFolder dir;
  WriteFileText(dir.File("big"), std::string(1000, 'x'));
  std::string out = "stale";
  EXPECT_EQ(ReadFileLimited(dir.File("big"), 999, out), FileReadStatus::TooLarge);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ReadFileLimited(dir.File("big"), 1000, out), FileReadStatus::Ok);
  EXPECT_EQ(out.size(), 1000u);
}

}  // namespace
}  // namespace velmora
