#pragma once
// The JACK server rig of the sound-server tests: a JACK server of the test's own (the
// dummy driver at 48 kHz, a private server name from a small set held by lock files, no
// realtime) and jack_car_loopback on it, a JACK client that is both the box (served on
// a vhid socket) and the car. Shared by the command line's and the Measure dialog's
// tests through the server.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "effect/Channels.h"
#include "measure/SimulatedCar.h"
#include "measure/audio/AudioDevices.h"
#include "measure/audio/PortAudioDevice.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"


extern char** environ;

namespace velmora::testing {

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A program of the test's own with its stdout on a pipe the test reads line by line.
class CChild {
 public:
  ~CChild() { Stop(SIGKILL); }

  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(env);
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    m_out = pipeFds[0];
    if (rc != 0) m_pid = -1;
    return rc == 0;
  }

  /// Waits for a line that starts with prefix; everything read so far is in Output().
  bool WaitFor(const std::string& prefix, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::size_t start = 0;
      while (start < m_text.size()) {
        const std::size_t end = m_text.find('\n', start);
        if (end == std::string::npos) break;
        if (m_text.compare(start, prefix.size(), prefix) == 0 && start >= m_consumed) {
          m_consumed = end + 1;
          return true;
        }
        start = end + 1;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || m_out < 0) return false;
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = ::read(m_out, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(m_out);
        m_out = -1;
        continue;
      }
      m_text.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void Stop(int sig = SIGTERM) {
    if (m_pid > 0) {
      ::kill(m_pid, sig);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      m_pid = -1;
    }
    if (m_out >= 0) {
      ::close(m_out);
      m_out = -1;
    }
  }
  [[nodiscard]] pid_t Pid() const { return m_pid; }
  [[nodiscard]] const std::string& Output() const { return m_text; }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_text;
  std::size_t m_consumed = 0;
};

inline std::string Which(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + program;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

class JackServerTest : public ::testing::Test {
 protected:
  static constexpr int kServerSlots = 6;
  int m_slotLock = -1;

  void SetUp() override {
    const std::string jackd = Which("jackd");
    const std::string jackWait = Which("jack_wait");
    if (jackd.empty() || jackWait.empty()) GTEST_SKIP() << "no JACK server here (install jackd2: scripts/setup does)";
    // A server name from a small fixed set, held with a lock while the test runs: JACK's
    // registry of servers holds eight and frees the place of a server that died (one
    // stopped mid-run, killed on purpose) only when a server of the same name starts
    // again, so names must come back; the lock keeps two test runs on one machine (two
    // build folders) from sharing a server.
    for (int slot = 0; slot < kServerSlots && m_server.empty(); ++slot) {
      const std::string lock = "/tmp/velmora-jack-test-" + std::to_string(slot) + ".lock";
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        continue;
      }
      m_slotLock = fd;
      m_server = "velmora-test-" + std::to_string(slot);
    }
    if (m_server.empty()) GTEST_SKIP() << "every JACK test server name is in use by other test runs";
    m_env = {"JACK_DEFAULT_SERVER=" + m_server, "JACK_NO_START_SERVER=1"};
    // The tests that open the device in this process find the same server.
    ::setenv("JACK_DEFAULT_SERVER", m_server.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    ASSERT_TRUE(m_jackd.Start({jackd, "--no-realtime", "-n", m_server, "-d", "dummy", "-r", "48000", "-p", "256"}, {}));
    const ProcessResult ready = RunProcess(jackWait, {"-s", m_server, "-w", "-t", "10"});
    if (ready.exitCode != 0) {
      GTEST_SKIP() << "the JACK server did not start here: " << m_jackd.Output() << ready.out << ready.err;
    }
  }

  void TearDown() override {
    m_loop.Stop();
    m_jackd.Stop();
    if (m_slotLock >= 0) ::close(m_slotLock);
  }

  void StartCar(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{VELMORA_LOOPBACK, "--vhid", m_dir.File("vhid")};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_loop.Start(args, m_env));
    ASSERT_TRUE(m_loop.WaitFor("ready", 20000)) << m_loop.Output();
  }

  ProcessResult Cli(std::vector<std::string> args, bool withBox = true) {
    const bool settings = args[0] == "audio" || args[0] == "measure";
    if (withBox) {
      args.push_back("--vhid");
      args.push_back(m_dir.File("vhid"));
    }
    if (settings) {
      args.push_back("--settings");
      args.push_back(m_dir.File("settings.ini"));
    }
    ProcessOptions options;
    for (const std::string& e : m_env) {
      const std::size_t eq = e.find('=');
      options.env.emplace_back(e.substr(0, eq), e.substr(eq + 1));
    }
    options.timeoutMs = 60000;
    return RunProcess(CliPath(), args, options);
  }

  std::string BoxBlock() {
    const std::string file = m_dir.File("block-" + std::to_string(m_reads++) + ".ziv");
    const ProcessResult r = Cli({"read", "-o", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFileText(file);
  }

  CTempDir m_dir;
  std::string m_server;
  std::vector<std::string> m_env;
  CChild m_jackd;
  CChild m_loop;
  int m_reads = 0;
};

}  // namespace velmora::testing
