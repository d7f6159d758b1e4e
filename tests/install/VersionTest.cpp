// Every program of the build, installed or a tool, answers --version with the build's
// one version.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "VelmoraVersion.h"
#include "tests/support/Process.h"

namespace velmora::test {
namespace {

// Each parameter is a program's path below the build directory; the test runs it as a child
// process and checks its exit code and output.
class VersionTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VersionTest, PrintsTheBuildVersion) {
  const std::string name = GetParam();
  const std::string program = std::string(VELMORA_BINARY_DIR) + "/" + name;
  // A path with no file behind it counts as skipped, not failed, so a mistyped entry in the list
  // below also only skips.
  if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not built";
  const ::velmora::testing::ProcessResult run = ::velmora::testing::RunProcess(program, {"--version"});
  EXPECT_EQ(run.exitCode, 0);
  // "<name> <version>" or the version alone, on one line.
  const std::string line = run.out.substr(0, run.out.find('\n'));
  // Without a space rfind gives npos, and npos + 1 wraps to 0, so a bare version is kept whole;
  // "name 1.2" gives "1.2".
  const std::string version = line.substr(line.rfind(' ') + 1);
  EXPECT_EQ(version, kVersion) << run.out;
  // Fails on a second line as well as on a missing final newline.
  EXPECT_EQ(run.out, line + "\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionTest,
                         ::testing::Values("tools/cli/velmora-cli", "tools/boxsim/velmora-boxsim",
                                           "app/velmora", "tools/soak/velmora-soak",
                                           "tools/screenshots/velmora-screenshots"),
                         [](const auto& info) {
                           // Test names must be unique, so two programs may not share a file name
                           // even in different folders.
                           std::string name = std::filesystem::path(info.param).filename().string();
                           // GoogleTest takes only letters, digits and underscores here:
                           // "tools/cli/velmora-cli" becomes "velmora_cli".
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace velmora::test
