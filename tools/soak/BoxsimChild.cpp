/*
 * Launches a child process and learns its socket path from the first line it prints. Start forks
 * with a pipe on the child's stdout, then polls the pipe until a whole line is in. Stop ends and
 * reaps the child; Start also uses it to drop an earlier child and to clean up after a failed
 * handshake.
 */
#include "tools/soak/BoxsimChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace velmora {

bool CBoxsimChild::Start(const std::vector<std::string>& args, std::string& error) {
  Stop();
  int out[2];
  // Close-on-exec keeps both pipe ends out of the new program; the dup2 copy on its stdout does
  // not inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return false;
  }
  std::vector<std::string> all{m_program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  m_pid = ::fork();
  if (m_pid == 0) {
    // The ready line comes on stdout; everything else the box says goes to its log
    // file, so that a full pipe can never stop it.
    ::dup2(out[1], STDOUT_FILENO);
    const int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log >= 0) ::dup2(log, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  ::close(out[1]);
  m_out = out[0];
  if (m_pid < 0) {
    error = "fork failed";
    return false;
  }

  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string::npos) {
      const std::string line = text.substr(0, newline);
      if (line.rfind("ready ", 0) == 0) {
        // "ready " is six characters, so "ready /a/box" gives "/a/box".
        m_socket = line.substr(6);
        return true;
      }
      break;
    }
    pollfd wait{m_out, POLLIN, 0};
    if (::poll(&wait, 1, 200) <= 0) continue;
    char chunk[512];
    const ssize_t n = ::read(m_out, chunk, sizeof chunk);
    // The parent closed its write end, so a child that dies early ends the wait here instead of at
    // the deadline.
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  error = "velmora-boxsim did not start (see " + m_logPath + "): " + text;
  Stop();
  return false;
}

int CBoxsimChild::Stop() {
  int code = -1;
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_pid = -1;
  }
  if (m_out >= 0) ::close(m_out);
  m_out = -1;
  return code;
}

}  // namespace velmora
