#include "tests/support/Process.h"

#include "common/Platform.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#ifndef _WIN32
extern char** environ;
#endif

namespace velmora::testing {

// The Windows processes are CliProcessWindows.cpp.
#ifndef _WIN32
namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The child's environment: ours with the options' changes.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unsetEnv) vars.erase(name);
  for (const auto& [name, value] : options.env) vars[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The child's argument and environment vectors, built before fork so that the child
// only calls execve.
struct ChildCommand {
  ChildCommand(const std::string& program, const std::vector<std::string>& args,
               const ProcessOptions& options)
      : argStorage{program}, envStorage(ChildEnvironment(options)) {
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    for (auto& a : argStorage) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStorage) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  std::vector<std::string> argStorage;
  std::vector<std::string> envStorage;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// Exit code of a finished child; 128 + signal for one that was killed.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status)
                           : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  ChildCommand child(program, args, options);

  int inPipe[2], outPipe[2], errPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(inPipe[0], STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) _exit(126);
    ::execve(program.c_str(), child.argv.data(), child.envp.data());
    _exit(127);
  }
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  int inFd = inPipe[1], outFd = outPipe[0], errFd = errPipe[0];
  ::fcntl(inFd, F_SETFL, O_NONBLOCK);

  ProcessResult result;
  std::size_t written = 0;
  if (options.stdinText.empty()) CloseFd(inFd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
  while (outFd >= 0 || errFd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t w = ::write(inFd, options.stdinText.data() + written,
                                  options.stdinText.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || written == options.stdinText.size()) CloseFd(inFd);
        continue;
      }
      char buffer[4096];
      const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
      std::string& target = fds[i].fd == outFd ? result.out : result.err;
      if (r > 0) {
        target.append(buffer, static_cast<std::size_t>(r));
      } else {
        if (fds[i].fd == outFd) CloseFd(outFd); else CloseFd(errFd);
      }
    }
  }
  CloseFd(inFd);
  CloseFd(outFd);
  CloseFd(errFd);
  result.exitCode = WaitForExit(pid);
  return result;
}

ProcessResult RunInTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<TerminalExchange>& dialogue,
                            const ProcessOptions& options) {
  ChildCommand child(program, args, options);

  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) _exit(126);
    ::execve(program.c_str(), child.argv.data(), child.envp.data());
    _exit(127);
  }
  ProcessResult result;
  std::size_t next = 0;       // the exchange waited for
  std::size_t searchFrom = 0; // where its prompt may start
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd wait{master, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[4096];
    const ssize_t r = ::read(master, buffer, sizeof buffer);
    if (r <= 0) break;  // EIO once the program and its terminal are gone
    result.out.append(buffer, static_cast<std::size_t>(r));
    while (next < dialogue.size()) {
      const std::size_t at = result.out.find(dialogue[next].prompt, searchFrom);
      if (at == std::string::npos) break;
      searchFrom = at + dialogue[next].prompt.size();
      const std::string& typed = dialogue[next].typed;
      if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
      ++next;
    }
  }
  ::close(master);
  result.exitCode = WaitForExit(pid);
  return result;
}

#endif  // !_WIN32

std::string CliPath() {
  // CI runs some tests as another user from a copy of the program: VELMORA_CLI names it.
  if (const char* copy = std::getenv("VELMORA_CLI"); copy != nullptr && *copy != '\0') return copy;
#ifdef _WIN32
  return std::string(VELMORA_BINARY_DIR) + "/tools/cli/velmora-cli.exe";
#else
  return std::string(VELMORA_BINARY_DIR) + "/tools/cli/velmora-cli";
#endif
}

}  // namespace velmora::testing
