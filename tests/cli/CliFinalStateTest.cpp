#ifdef _WIN32
#include <gtest/gtest.h>

TEST(CliFinalStateTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it drives velmora-cli and velmora-boxsim as POSIX processes"; }
#else
// What velmora-cli reports is what the box holds at the end, against velmora-boxsim with
// fault plans: set after refused or lost replies, and backup after failures on the way.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/cli/CliBoxRig.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliFinalStateTest : public CliBoxRig {};

// The controller tries a packet five times. Refusals 1..4 are outlasted; from 5 on
// the change is reported as not taken, and nothing sent afterwards changes that.
TEST_F(CliFinalStateTest, SetReportsWhatTheBoxHoldsAfterRefusedPackets) {
  for (int count = 1; count <= 12; ++count) {
    SCOPED_TRACE("refuse:0x9c:count=" + std::to_string(count));
    StartBox({"--faults", "refuse:0x9c:count=" + std::to_string(count)});
    const ProcessResult set = Box({"set", "CH1.eq5.gain=-3.5dB", "CH2.volume=-4dB"});
    const bool taken = count < 5;
    if (taken) {
      EXPECT_EQ(set.exitCode, 0) << set.err;
      EXPECT_EQ(set.out, "CH1.eq5.gain     -3.5dB\nCH2.volume       -4dB\n");
    } else {
      EXPECT_EQ(set.exitCode, 1);
      EXPECT_EQ(set.out, "");
      EXPECT_EQ(set.err,
                "velmora-cli: The box did not take the change; it holds CH1.eq5.gain 0dB, "
                "CH2.volume 0dB\n");
    }
    const ProcessResult get = Box({"get", "CH1.eq5.gain", "CH2.volume"});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.out, taken ? "CH1.eq5.gain     -3.5dB\nCH2.volume       -4dB\n"
                             : "CH1.eq5.gain     0dB\nCH2.volume       0dB\n");
  }
}

// Lost replies hide a change the box did take: the read-back says so.
TEST_F(CliFinalStateTest, SetWhoseRepliesWereLostReadsTheBoxBack) {
  StartBox({"--faults", "drop:0x9c:count=5"});
  const ProcessResult set = Box({"set", "CH1.eq5.gain=-3.5dB"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "CH1.eq5.gain     -3.5dB\n");
  EXPECT_TRUE(Contains(set.err, "reading it back shows that it holds it")) << set.err;
  EXPECT_EQ(Box({"get", "CH1.eq5.gain"}).out, "CH1.eq5.gain     -3.5dB\n");
}

}  // namespace
}  // namespace velmora::testing
#endif  // _WIN32
