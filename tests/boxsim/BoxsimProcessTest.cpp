/*
 * Runs the velmora-boxsim program as a child process and checks it from outside, through its
 * output, its reaction to signals, its exit status and its vhid socket. BoxsimProcess spawns the
 * program and owns its pid and output pipe, and the fixture supplies a fresh folder and a
 * VhidBackend. A serving test has to read the ready line first, because that line names the socket
 * that the backend then opens. The test then exchanges frames, signals the process and reaps it
 * with Wait. The option tests expect a message and a failed exit instead of a ready line. On
 * Windows the code shrinks to one skipped test.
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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/HidDevice/CheckByte.h"
#include "common/HidDevice/backends/UniqueFd.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "tests/boxsim/BoxTestUtil.h"

extern char** environ;

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kBoxsim = std::string(VELMORA_BINARY_DIR) + "/tools/boxsim/velmora-boxsim";

/// One run of velmora-boxsim with its stdout and stderr on pipes.
class BoxsimProcess {
 public:
  // Both output streams share one pipe, so ReadLine sees a refusal message whichever stream
  // carries it. If the pipe or the spawn fails, m_pid stays -1 and started() reports false.
  explicit BoxsimProcess(const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> all = {kBoxsim};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so that vector must not change after this loop and has
    // to outlive the spawn call.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, kBoxsim.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // With the parent's write end closed, read can return 0 once the child has ended, which is how
    // ReadLine notices the end of output.
    m_out.Reset(out[0]);
  }

  // A failed ASSERT leaves the test with the child still running. SIGKILL cannot be caught or
  // ignored, so the Wait after it does not hang.
  ~BoxsimProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
  }

  [[nodiscard]] bool started() const { return m_pid > 0; }

  /// Reads output until a full line arrives or timeoutMs passes; empty at end of output.
  std::string ReadLine(int timeoutMs = 5000) {
    // One deadline covers all rounds of the loop, so output that trickles in without a newline
    // cannot stretch the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const std::size_t newline = m_buffer.find('\n');
      if (newline != std::string::npos) {
        std::string line = m_buffer.substr(0, newline);
        // What follows the newline stays buffered for the next call, since one read may bring
        // several lines.
        m_buffer.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return {};
      pollfd wait{m_out.get(), POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left)) <= 0) return {};
      char chunk[256];
      const ssize_t n = ::read(m_out.get(), chunk, sizeof(chunk));
      // At the end of output an unfinished last line is handed out as it is, and the next call
      // returns empty. After a timeout, by contrast, the partial line stays in m_buffer.
      if (n <= 0) return std::exchange(m_buffer, {});
      m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void Signal(int signal) const { ::kill(m_pid, signal); }

  /// Exit status, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    if (::waitpid(m_pid, &status, 0) != m_pid) return -1;
    // The pid is reaped now, and the system may give the number to another process, so the
    // destructor must not signal it.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  UniqueFd m_out;
  std::string m_buffer;
};

class BoxsimProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kBoxsim)) GTEST_SKIP() << kBoxsim << " is not built";
    // The pid and the test name keep parallel runs and different tests out of each other's
    // folders.
    m_dir = std::filesystem::path(::testing::TempDir()) /
            ("boxsim-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    // The name of a parameterized test contains a slash, as in
    // BadOptionIsRefusedWithAMessage/Faults, so more than one folder level may have to be created.
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  /// The socket path of the "ready <path>" line, or empty.
  static std::string Ready(BoxsimProcess& process) {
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
  // Slots count from 0 on the command line and from 1 on the wire, so --slot 4 is reported as 5.
  EXPECT_EQ((*status)[4], 5);
  EXPECT_EQ((*status)[5], 0xB6);

  process.Signal(SIGTERM);
  // Zero shows that the program handled the signal itself; death by the signal would make Wait
  // return -1.
  EXPECT_EQ(process.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(socket));
  std::array<std::uint8_t, 65> buffer{};
  // The client's end is still open here, and its read has to report the lost box as -1.
  EXPECT_EQ(connection->Read(buffer.data(), 65, 2000), -1);
}

TEST_F(BoxsimProcessTest, SlotsAndPasswordSurviveARestart) {
  const std::string state = (m_dir / "box.state").string();
  {
    BoxsimProcess process({"--dir", m_dir.string(), "--state", state, "--password", "112233"});
    const std::string socket = Ready(process);
    ASSERT_FALSE(socket.empty());
    auto connection = m_backend.Open("vhid:" + socket);
    ASSERT_NE(connection, nullptr);
    // One item: offset 4 (04 00), size kind 01, value 2A 00. It changes the live block, which the
    // next request stores.
    ASSERT_TRUE(Exchange(*connection, Request("9C 00 00 00 01 04 00 01 2A 00")));
    ASSERT_TRUE(Exchange(*connection, Request("9E 00 00 00 07")));  // save into slot 6
    // The argument is the length 6 followed by the ASCII digits 654321, which replace the 112233
    // given at the start.
    ASSERT_TRUE(Exchange(*connection, Request("A8 00 00 00 01 06 36 35 34 33 32 31")));
    process.Signal(SIGINT);
    EXPECT_EQ(process.Wait(), 0);
  }
  {
    // No --password this time, so the password read below can come only from the state file.
    BoxsimProcess process({"--dir", m_dir.string(), "--state", state});
    const std::string socket = Ready(process);
    ASSERT_FALSE(socket.empty());
    auto connection = m_backend.Open("vhid:" + socket);
    ASSERT_NE(connection, nullptr);
    const auto password = Exchange(*connection, Request("A8 00 00 00 00"));
    ASSERT_TRUE(password);
    ExpectFrame(*password, "A9 00 00 FF 00 06 36 35 34 33 32 31", ComputeCheckByte(password->data(), 63));
    // Slot 6 is recalled as 07, the same number the save used. The chunk's data starts at byte 4
    // of the reply, so block offset 4 is found at byte 4 + 4.
    ASSERT_TRUE(Exchange(*connection, Request("92 00 00 00 07")));
    const auto chunk = Exchange(*connection, Request("96 00 00"));
    ASSERT_TRUE(chunk);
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

class BoxsimOptionTest : public BoxsimProcessTest, public ::testing::WithParamInterface<BadOptionCase> {};

TEST_P(BoxsimOptionTest, BadOptionIsRefusedWithAMessage) {
  // The bad option follows a valid --dir, so the refusal is due to that option, and m_dir is where
  // a stray socket would show up.
  std::vector<std::string> args = {"--dir", m_dir.string()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  BoxsimProcess process(args);
  ASSERT_TRUE(process.started());
  const std::string line = process.ReadLine();
  EXPECT_NE(line.find(GetParam().message), std::string::npos) << line;
  EXPECT_NE(process.Wait(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(m_dir)) << "nothing is created";
}

// The name of each case becomes the end of its test name, so it has to be unique and free of
// spaces and punctuation.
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
