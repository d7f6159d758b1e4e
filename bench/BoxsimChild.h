#pragma once
// A velmora-boxsim child process serving one virtual box on a private vhid folder, for
// the benchmarks that talk to a box in another process. The child is ended and its
// folder removed when the object goes.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/HidDevice/backends/UniqueFd.h"

extern char** environ;

namespace velmora::bench {

/// One velmora-boxsim child serving a box on a private folder, ended at exit.
class BoxsimChild {
 public:
  /// Starts the child with the given reply latency; socket() is empty when it did not
  /// report ready within 5 s.
  explicit BoxsimChild(int latencyMs) {
    m_dir = std::filesystem::temp_directory_path() /
            ("velmora-bench-" + std::to_string(::getpid()) + "-" + std::to_string(latencyMs));
    std::filesystem::create_directories(m_dir);
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> args = {VELMORA_BOXSIM_PATH, "--dir", m_dir.string(), "--name", "bench",
                                     "--latency-ms", std::to_string(latencyMs)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    UniqueFd reader(out[0]);
    std::string line;
    pollfd wait{reader.get(), POLLIN, 0};
    while (m_pid > 0 && line.find('\n') == std::string::npos && ::poll(&wait, 1, 5000) > 0) {
      char chunk[256];
      const ssize_t n = ::read(reader.get(), chunk, sizeof(chunk));
      if (n <= 0) break;
      line.append(chunk, static_cast<std::size_t>(n));
    }
    if (line.starts_with("ready ")) m_socket = line.substr(6, line.find('\n') - 6);
  }
  ~BoxsimChild() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  [[nodiscard]] const std::string& socket() const { return m_socket; }

 private:
  std::filesystem::path m_dir;
  pid_t m_pid = -1;
  std::string m_socket;
};

}  // namespace velmora::bench
