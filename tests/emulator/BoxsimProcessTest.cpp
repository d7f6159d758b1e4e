/*
 * Starts the velmora-boxsim program and talks to it over the socket it announces, which covers its
 * start, its signals and its files in a way the in-process tests can't. A test launches it with
 * its own folder, waits for the ready line, opens that path through VhidBackend, exchanges frames,
 * sends a signal and waits for the exit code. The ready line has to come first, since it tells
 * both the path and that the socket can be opened. Runs with bad options stop earlier: they print
 * a message, return a non-zero code and leave the folder empty.
 */
#ifdef _WIN32
#include <gtest/gtest.h>

TEST(BoxsimProcessTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it drives velmora-boxsim with POSIX signals and poll"; }
#else
// velmora-boxsim as a process: ready line, vhid exchange, clean end on SIGTERM, state
// kept across a restart, refusal of bad options.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/HidDevice/CheckByte.h"
#include "common/HidDevice/backends/UniqueFd.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "tests/emulator/BoxTestUtil.h"
#include "tests/support/BoxsimProcess.h"

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

/// One run of velmora-boxsim with its stdout and stderr on one pipe.
class BoxsimProcess : public velmora::testing::CBoxsimProcess {
 public:
  // The base is constructed before m_started, so Launch can be called here; its result is kept
  // because a constructor can't return it.
  explicit BoxsimProcess(const std::vector<std::string>& args) : m_started(Launch(args)) {}
  [[nodiscard]] bool started() const { return m_started; }

 private:
  bool m_started;
};

class BoxsimProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program is a separate build target, so its absence skips the tests instead of failing
    // them.
    if (!std::filesystem::exists(velmora::testing::BoxsimPath()))
      GTEST_SKIP() << velmora::testing::BoxsimPath() << " is not built";
    // Process id and test name together give each test a folder of its own, even when tests run in
    // parallel.
    m_dir = std::filesystem::path(::testing::TempDir()) /
            ("boxsim-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    // A parameterised test has a slash in its name, which makes a nested folder, so the parents
    // have to be created too.
    std::filesystem::create_directories(m_dir);
  }
  // Runs after a skip as well; m_dir is then still empty and there is nothing to remove.
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  /// The socket path of the "ready <path>" line, or empty.
  static std::string Ready(BoxsimProcess& process) {
    // A start that fails prints another line, which gives an empty string here. The 6 is the
    // length of "ready " with its blank.
    const std::string line = process.ReadLine();
    return line.starts_with("ready ") ? line.substr(6) : std::string();
  }

  std::filesystem::path m_dir;
  VhidBackend m_backend;
};

TEST_F(BoxsimProcessTest, ServesUntilSigtermThenRemovesItsSocket) {
  BoxsimProcess process({"--dir", m_dir.string(), "--name", "t1", "--slot", "4"});
  ASSERT_TRUE(process.started());
  const std::string socket = Ready(process);
  ASSERT_EQ(socket, (m_dir / "t1.sock").string());

  auto connection = m_backend.Open("vhid:" + socket);
  ASSERT_NE(connection, nullptr);
  const auto opened = Exchange(*connection, Request("0E 00 00 00 00 00 05"));
  ASSERT_TRUE(opened);
  ExpectFrame(*opened, "0F 00 00 FF", 0xB6);
  const auto status = Exchange(*connection, Request("94"));
  ASSERT_TRUE(status);
  // Slots are counted from 1 in the frames, so --slot 4 is reported as 5.
  EXPECT_EQ((*status)[4], 5);
  EXPECT_EQ((*status)[5], 0xB6);

  process.Signal(SIGTERM);
  // Waiting comes before the file check, because the socket is removed while the program shuts
  // down.
  EXPECT_EQ(process.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(socket));
  std::array<std::uint8_t, 65> buffer{};
  // The connection is still open on this side; its read must now report failure rather than data.
  EXPECT_EQ(connection->Read(buffer.data(), 65, 2000), -1);
}

// The first run changes a value, saves it into a slot and sets a password; the second has just the
// state file to get them from.
TEST_F(BoxsimProcessTest, SlotsAndPasswordSurviveARestart) {
  const std::string state = (m_dir / "box.state").string();
  {
    BoxsimProcess process({"--dir", m_dir.string(), "--state", state, "--password", "112233"});
    const std::string socket = Ready(process);
    ASSERT_FALSE(socket.empty());
    auto connection = m_backend.Open("vhid:" + socket);
    ASSERT_NE(connection, nullptr);
    // Sets the byte at offset 4 of the current block to 0x2A; the next request copies the block
    // into a slot.
    ASSERT_TRUE(Exchange(*connection, Request("9C 00 00 00 01 04 00 01 2A 00")));
    ASSERT_TRUE(Exchange(*connection, Request("9E 00 00 00 07")));  // save into slot 6
    // Byte 4 is 1 to set the password, here the six characters 654321; with 0, as in the second
    // run, the request reads it.
    ASSERT_TRUE(Exchange(*connection, Request("A8 00 00 00 01 06 36 35 34 33 32 31")));
    process.Signal(SIGINT);
    // The first run must be over before the second reads the state file and takes up the same
    // folder.
    EXPECT_EQ(process.Wait(), 0);
  }
  {
    // No --password here, so 654321 can have come from nowhere but the file, and 112233 would mean
    // the change was lost.
    BoxsimProcess process({"--dir", m_dir.string(), "--state", state});
    const std::string socket = Ready(process);
    ASSERT_FALSE(socket.empty());
    auto connection = m_backend.Open("vhid:" + socket);
    ASSERT_NE(connection, nullptr);
    const auto password = Exchange(*connection, Request("A8 00 00 00 00"));
    ASSERT_TRUE(password);
    ExpectFrame(*password, "A9 00 00 FF 00 06 36 35 34 33 32 31", ComputeCheckByte(password->data(), 63));
    // Makes slot 6 current, again counted from 1, so that the chunk read below shows the saved
    // slot.
    ASSERT_TRUE(Exchange(*connection, Request("92 00 00 00 07")));
    const auto chunk = Exchange(*connection, Request("96 00 00"));
    ASSERT_TRUE(chunk);
    // Chunk data starts at byte 4 of the frame and the value sits at offset 4 of the block, hence
    // byte 8.
    EXPECT_EQ((*chunk)[4 + 4], 0x2A) << "MainVol of slot 6";
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(), 0);
  }
}

struct BadOptionCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

// Adds the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class BoxsimOptionTest : public BoxsimProcessTest, public ::testing::WithParamInterface<BadOptionCase> {};

TEST_P(BoxsimOptionTest, BadOptionIsRefusedWithAMessage) {
  std::vector<std::string> args = {"--dir", m_dir.string()};
  // The bad option follows a valid --dir, so files created by mistake would land in the folder
  // that is checked at the end.
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  BoxsimProcess process(args);
  ASSERT_TRUE(process.started());
  const std::string line = process.ReadLine();
  EXPECT_NE(line.find(GetParam().message), std::string::npos) << line;
  EXPECT_NE(process.Wait(), 0);
  // Checked after Wait, when the program can't create anything more.
  EXPECT_TRUE(std::filesystem::is_empty(m_dir)) << "nothing is created";
}

INSTANTIATE_TEST_SUITE_P(
    Options, BoxsimOptionTest,
    ::testing::Values(BadOptionCase{"Faults", {"--faults", "explode:all"}, "unknown fault kind"},
                      BadOptionCase{"Password", {"--password", "12345"}, "6 characters"},
                      BadOptionCase{"Ids", {"--ids", "1"}, "--ids"},
                      BadOptionCase{"Name", {"--name", "../x"}, "box name"},
                      BadOptionCase{"Slot", {"--slot", "11"}, "slot"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::test
#endif  // _WIN32
