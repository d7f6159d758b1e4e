/*
 * Runs the box simulator as a child process and reads its output through a pipe. Launch starts it,
 * ReadLine cuts the output into lines, and Start joins the two by waiting for the ready line. Stop
 * sends SIGTERM and leaves the reaping and closing to Wait.
 */
#include "tests/support/BoxsimProcess.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace velmora::testing {

std::string BoxsimPath() {
  // A variable that is set but empty counts as not set.
  if (const char* other = std::getenv("VELMORA_BOXSIM"); other != nullptr && *other != '\0') return other;
#ifdef _WIN32
  return std::string(VELMORA_BINARY_DIR) + "/tools/boxsim/velmora-boxsim.exe";
#else
  return std::string(VELMORA_BINARY_DIR) + "/tools/boxsim/velmora-boxsim";
#endif
}

// The Windows process is BoxsimProcessWindows.cpp.
#ifndef _WIN32

CBoxsimProcess::~CBoxsimProcess() { Stop(); }

bool CBoxsimProcess::Launch(const std::vector<std::string>& args) {
  // One object holds one child; a second start would otherwise lose the first one's pid and pipe.
  Stop();
  int out[2];
  // Close-on-exec leaves the child only its duplicated outputs, so the pipe ends when the program
  // does.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<std::string> all{m_program};
  all.insert(all.end(), args.begin(), args.end());
  // These point into all, which must not change before execv.
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Opened before fork, so that the child only duplicates descriptors and execs.
  const int log = m_errorLog.empty() ? -1
                                     : ::open(m_errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  m_pid = ::fork();
  if (m_pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(log >= 0 ? log : out[1], STDERR_FILENO);
    ::execv(argv[0], argv.data());
    // Not exit, which would flush the parent's copied buffers. Launch still answers true; the
    // caller sees the output end.
    _exit(127);
  }
  ::close(out[1]);
  if (log >= 0) ::close(log);
  m_out = out[0];
  m_buffer.clear();
  m_socket.clear();
  // Checked after m_out is set, so that Stop closes the pipe.
  if (m_pid < 0) {
    Stop();
    return false;
  }
  return true;
}

bool CBoxsimProcess::Start(const std::vector<std::string>& args, std::string& error) {
  if (!Launch(args)) {
    error = "cannot start " + m_program;
    return false;
  }
  const std::string line = ReadLine(10000);
  if (line.rfind("ready ", 0) == 0) {
    m_socket = line.substr(6);
    return true;
  }
  error = "velmora-boxsim did not start" + (m_errorLog.empty() ? std::string() : " (see " + m_errorLog + ")") +
          ": " + line + m_buffer;
  Stop();
  return false;
}

std::string CBoxsimProcess::ReadLine(int timeoutMs) {
  // A fixed deadline: output arriving in pieces does not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::size_t newline = m_buffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_buffer.substr(0, newline);
      m_buffer.erase(0, newline + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || m_out < 0) return {};
    pollfd wait{m_out, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // A partial line stays in m_buffer for the next call.
    if (ready <= 0) return {};
    char chunk[512];
    const ssize_t n = ::read(m_out, chunk, sizeof chunk);
    if (n <= 0) return std::exchange(m_buffer, {});
    m_buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

void CBoxsimProcess::Signal(int signalNumber) const {
  // The guard matters: kill with -1 would signal every process it may reach.
  if (m_pid > 0) ::kill(m_pid, signalNumber);
}

int CBoxsimProcess::Wait() {
  int code = -1;
  if (m_pid > 0) {
    int status = 0;
    // A signal may interrupt the wait before the child is reaped.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_pid = -1;
  }
  if (m_out >= 0) ::close(m_out);
  m_out = -1;
  return code;
}

int CBoxsimProcess::Stop() {
  Signal(SIGTERM);
  return Wait();
}

#endif  // !_WIN32

}  // namespace velmora::testing
