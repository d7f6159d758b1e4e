/*
 * Checks which files and folders the program derives from its own path and the user's data folder,
 * and when those folders are made on disk. Compute and Locate get both inputs as arguments and
 * work inside a temporary folder. The tests that let the code ask the system set environment
 * variables through ScopedEnv, which changes them for the whole process, so such tests must not
 * run at the same time in one process.
 */
#include "settings/AppPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/effect/StorageTestUtil.h"
#include "common/Platform.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable for the test. The old text is copied before the change,
  // because the pointer from getenv may not outlive it.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      velmora::platform::SetEnv(name, value);
    } else {
      velmora::platform::UnsetEnv(name);
    }
  }
  // A variable that did not exist before is removed again, not left behind as an empty one.
  ~ScopedEnv() {
    if (m_old) {
      velmora::platform::SetEnv(m_name, m_old->c_str());
    } else {
      velmora::platform::UnsetEnv(m_name);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; string literals do.
  const char* m_name;
  // Without a value: the variable was not set. One that was set but empty is held as "".
  std::optional<std::string> m_old;
};

// The separator the program puts between a folder and a file name.
#ifdef _WIN32
constexpr char kSep[] = "\\";
#else
constexpr char kSep[] = "/";
#endif

TEST(AppPaths, ComputesEveryPathAndCreatesTheDataFolder) {
  TempFolder dir;
  const std::string base = dir.File("share");
  fs::create_directory(base);
  const AppPaths paths = AppPaths::Compute("/opt/velmora/bin/velmora", base);
  // The folder keeps its forward slashes on every platform; kSep appears only where a name is
  // joined to it.
  EXPECT_EQ(paths.programFolder, "/opt/velmora/bin");
  EXPECT_EQ(paths.caedataPath, std::string("/opt/velmora/bin") + kSep + "caedata.dat");
  EXPECT_EQ(paths.freqStylePath, std::string("/opt/velmora/bin") + kSep + "freqstyle.xml");
  EXPECT_EQ(paths.dataFolder, base + kSep + "RozUvavuRaduru");
  EXPECT_EQ(paths.settingsPath, base + kSep + "RozUvavuRaduru" + kSep + "config_4x6_31.ini");
  EXPECT_TRUE(fs::is_directory(paths.dataFolder));
}

TEST(AppPaths, MissingBaseFolderIsCreatedPrivate) {
  TempFolder dir;
  // Three levels are missing here: home, .local and share.
  const std::string base = dir.File("home/.local/share");
  const AppPaths paths = AppPaths::Compute("/usr/bin/velmora", base);
  EXPECT_TRUE(fs::is_directory(paths.dataFolder));
#ifndef _WIN32  // Windows folders take their access list from the parent
  struct stat st {};
  ASSERT_EQ(::stat(base.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

TEST(AppPaths, LocateNamesTheSamePathsAndCreatesNothingUntilAsked) {
  TempFolder dir;
  const std::string base = dir.File("home/.local/share");
  const AppPaths located = AppPaths::Locate("/usr/bin/velmora", base);
  EXPECT_EQ(located.settingsPath, base + kSep + "RozUvavuRaduru" + kSep + "config_4x6_31.ini");
  // Checking the topmost missing folder shows that Locate made none of the levels.
  EXPECT_FALSE(fs::exists(dir.File("home")));
  ASSERT_TRUE(located.CreateDataFolder());
  EXPECT_TRUE(fs::is_directory(located.dataFolder));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(base.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
  EXPECT_TRUE(located.CreateDataFolder()) << "an existing folder is fine";
  // With no base there is no data folder to make, which counts as a failure.
  EXPECT_FALSE(AppPaths::Locate("velmora", "").CreateDataFolder());
}

TEST(AppPaths, NoDataLocationMeansNoSettingsPath) {
  // A bare program name has no folder and the base is empty, so the paths stay empty and do not
  // turn into names relative to the current folder.
  const AppPaths paths = AppPaths::Compute("velmora", "");
  EXPECT_TRUE(paths.dataFolder.empty());
  EXPECT_TRUE(paths.settingsPath.empty());
  EXPECT_TRUE(paths.programFolder.empty());
  EXPECT_TRUE(paths.caedataPath.empty());
}

#ifdef _WIN32
TEST(AppPaths, DataBaseIsTheLocalApplicationDataFolder) {
  TempFolder dir;
  // The temporary string lives until the constructor is done, which is enough, as the value is not
  // kept.
  ScopedEnv local("LOCALAPPDATA", dir.Path().string().c_str());
  EXPECT_EQ(UserDataBase(), dir.Path().string());
  const AppPaths paths = AppPaths::ForCurrentUser();
  EXPECT_EQ(paths.settingsPath, dir.Path().string() + "\\RozUvavuRaduru\\config_4x6_31.ini");
  EXPECT_TRUE(fs::is_directory(paths.dataFolder));
}
#else
TEST(AppPaths, DataBaseFollowsXdgThenHome) {
  TempFolder dir;
  {
    ScopedEnv xdg("XDG_DATA_HOME", dir.File("xdg").c_str());
    EXPECT_EQ(UserDataBase(), dir.File("xdg"));
  }
  {
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask, and HOME decides.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/path");
    // ForCurrentUser creates the folder, so without this the test would write into the real home
    // folder.
    ScopedEnv home("HOME", dir.Path().string().c_str());
    EXPECT_EQ(UserDataBase(), dir.File(".local/share"));
    const AppPaths paths = AppPaths::ForCurrentUser();
    EXPECT_EQ(paths.settingsPath, dir.File(".local/share/RozUvavuRaduru/config_4x6_31.ini"));
    EXPECT_TRUE(fs::is_directory(paths.dataFolder));
  }
}

#endif

TEST(AppPaths, ProgramFileIsThisTestProgram) {
  const std::string exe = CurrentProgramFile();
  ASSERT_FALSE(exe.empty());
  // stem() drops the .exe that the name has on Windows.
  EXPECT_EQ(fs::path(exe).stem(), "velmora_settings_tests");
  EXPECT_EQ(AppPaths::Compute(exe, "").programFolder, fs::path(exe).parent_path().string());
}

}  // namespace
}  // namespace velmora
