/*
 * Runs programs as child processes on POSIX and collects their output and exit status, either to
 * completion over pipes, to completion on a pseudo-terminal with scripted answers, or in the
 * background. Each way builds the argument and environment vectors before it forks. The two
 * blocking ways poll on the calling thread under one deadline and then reap the child. The
 * background way has a reader thread that appends to shared buffers under a mutex and wakes
 * waiting callers; its child is reaped and the thread joined before the object goes.
 */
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
#include <thread>

#ifndef _WIN32
extern char** environ;
#endif

namespace velmora::testing {

// The Windows processes are CliProcessWindows.cpp.
#ifndef _WIN32
namespace {

// Setting the descriptor to -1 makes a second call harmless, and the poll loops take a negative
// descriptor to mean a closed stream.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The child's environment: ours with the options' changes.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // The split is at the first '=', so "A=b=c" gives the name A and the value "b=c".
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Removal comes before setting, so a name in both lists ends up set.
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
    // The pointers lead into the strings themselves, so both storage vectors must be complete
    // before this and stay unchanged until exec; a later insertion could move the strings. execve
    // needs the closing null pointer in each vector.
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

// Forks and runs program with in, out and err as its standard input, output and errors
// (in the working folder of the options); the child's id, -1 when fork failed.
// shellSignals: the child starts as from an interactive shell, SIGINT, SIGTERM, SIGHUP
// and SIGPIPE at their defaults, these ignored, no signal blocked; nullptr: it keeps
// ours. Between fork and exec the child only makes async-signal-safe calls.
pid_t StartChild(const std::string& program, ChildCommand& child, int in, int out, int err,
                 const ProcessOptions& options, const std::vector<int>* shellSignals) {
  const pid_t pid = ::fork();
  // Returns in the parent, with the child's id or -1; only the child, where fork gave 0, goes on.
  if (pid != 0) return pid;
  if (shellSignals != nullptr) {
    // Ignored signals and the signal mask survive execve, so what the test runner had set would
    // otherwise reach the program.
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(number, SIG_DFL);
    for (int number : *shellSignals) ::signal(number, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
  }
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be written twice. 126 reports a folder that could not be entered, 127 a program that
  // could not be executed.
  if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) _exit(126);
  ::execve(program.c_str(), child.argv.data(), child.envp.data());
  _exit(127);
}

// Exit code of a child's wait status; 128 + signal for one that was killed.
int ExitCodeOf(int status) {
  // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status)
                           : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
}

// Waits for a child to end and fills in its exit code and the signal that ended it.
void WaitForExit(pid_t pid, ProcessResult& result) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = ExitCodeOf(status);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  ChildCommand child(program, args, options);

  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec removes the original pipe ends from the child, while the copies made by dup2
  // stay open. Without it the child would hold the write end of its own input and never read the
  // end of the file.
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = StartChild(program, child, inPipe[0], outPipe[1], errPipe[1], options, nullptr);
  if (pid < 0) throw std::runtime_error("fork failed");
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The input end is made non-blocking because a long text could fill the pipe while the child
  // itself is blocked on a full output pipe; each side would then wait for the other.
  int inFd = inPipe[1], outFd = outPipe[0], errFd = errPipe[0];
  ::fcntl(inFd, F_SETFL, O_NONBLOCK);

  ProcessResult result;
  std::size_t written = 0;
  // With nothing to send, the child sees the end of its input at once.
  if (options.stdinText.empty()) CloseFd(inFd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
  // The end is recognised by both output pipes closing, not by the child's exit, so nothing
  // written just before the exit is lost.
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
    // The input is polled only while open. A write may take part of the text, and the next round
    // goes on from written.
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
        // The input is closed after the last byte, which gives the child its end of file, and also
        // when a write fails.
        if (w < 0 || written == options.stdinText.size()) CloseFd(inFd);
        continue;
      }
      char buffer[4096];
      // The read also happens when poll reports only a hang-up: remaining bytes still come out
      // first, and a result of 0 then closes the stream.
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
  // Each way out of the loop comes here, the time-out included, so no zombie is left and a killed
  // child's signal is recorded.
  WaitForExit(pid, result);
  return result;
}

ProcessResult RunInTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<TerminalExchange>& dialogue,
                            const ProcessOptions& options) {
  ChildCommand child(program, args, options);

  int master = -1;
  // The child gets the terminal as its three standard streams, and the parent keeps the master
  // end, so output and errors arrive mixed in out.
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
    // One read can bring several prompts, and one prompt can be split over two reads, so the
    // search runs over all the output collected so far.
    while (next < dialogue.size()) {
      const std::size_t at = result.out.find(dialogue[next].prompt, searchFrom);
      if (at == std::string::npos) break;
      // The search moves past the matched prompt, so two exchanges with the same prompt need it to
      // appear twice: a match at 0 of a 10-character prompt makes the next search start at 10.
      searchFrom = at + dialogue[next].prompt.size();
      const std::string& typed = dialogue[next].typed;
      if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
      ++next;
    }
  }
  ::close(master);
  // The master is closed before this wait, so a program still using the terminal sees it hang up.
  WaitForExit(pid, result);
  return result;
}

CRunningProcess::CRunningProcess(const std::string& program, const std::vector<std::string>& args,
                                 const ProcessOptions& options, const std::vector<int>& ignoredSignals) {
  // A failure here does not throw: the constructor closes the descriptors opened so far and
  // returns, leaving m_pid not positive, so Started() is false.
  ChildCommand child(program, args, options);
  int inPipe[2], outPipe[2], errPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0) return;
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    ::close(inPipe[0]);
    ::close(inPipe[1]);
    return;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) ::close(fd);
    return;
  }
  m_pid = StartChild(program, child, inPipe[0], outPipe[1], errPipe[1], options, &ignoredSignals);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (m_pid < 0) {
    for (int fd : {inPipe[1], outPipe[0], errPipe[0]}) ::close(fd);
    return;
  }
  m_stdin = inPipe[1];
  // The reader thread takes over both output descriptors and closes them itself; m_stdin stays
  // with this object.
  m_reader = std::thread([this, out = outPipe[0], err = errPipe[0]] { Read(out, err); });
}

CRunningProcess::~CRunningProcess() {
  // Closing the input comes first, then a check whether the child has already ended, and it is
  // killed only if not. The reader must be joined before the mutex and buffers it uses are
  // destroyed.
  CloseFd(m_stdin);
  if (m_pid > 0 && !Reap(false)) {
    ::kill(m_pid, SIGKILL);
    (void)Reap(true);
  }
  StopReader();
}

void CRunningProcess::Type(const std::string& text) {
  std::size_t written = 0;
  // This pipe end is blocking, so a long text waits until the child has read enough; an
  // interrupted write is repeated.
  while (m_stdin >= 0 && written < text.size()) {
    const ssize_t w = ::write(m_stdin, text.data() + written, text.size() - written);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    written += static_cast<std::size_t>(w);
  }
}

void CRunningProcess::CloseInput() { CloseFd(m_stdin); }

void CRunningProcess::Signal(int signalNumber) const {
  if (m_pid > 0) ::kill(m_pid, signalNumber);
}

bool CRunningProcess::WaitForText(const std::string& text, int timeoutMs) {
  // Reads both buffers, so the mutex must be held when it is called.
  const auto shows = [&] {
    return m_out.find(text) != std::string::npos || m_err.find(text) != std::string::npos;
  };
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ended || shows(); });
  // The texts are searched again after the wait, so a text that came just before the output ended
  // still counts.
  return shows();
}

std::string CRunningProcess::NextLine(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [&] { return m_ended || m_out.find('\n', m_lineStart) != std::string::npos; });
  const std::size_t end = m_out.find('\n', m_lineStart);
  if (end == std::string::npos) return {};
  // m_lineStart marks the first character not yet handed out: with "a\nb\n" the first call returns
  // "a" and moves it to 2, the second returns "b" and moves it to 4. Waiting for a text does not
  // move it.
  std::string line = m_out.substr(m_lineStart, end - m_lineStart);
  m_lineStart = end + 1;
  return line;
}

std::string CRunningProcess::Err() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_err;
}

// This check may itself reap the child; Reap keeps the exit status for Finish.
bool CRunningProcess::Running() { return m_pid > 0 && !Reap(false); }

ProcessResult CRunningProcess::Finish(int timeoutMs) {
  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The program's end, by the clock: its output may stay open in a process it started.
  while (m_pid > 0 && !Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(m_pid, SIGKILL);
      (void)Reap(true);
      break;
    }
    // The child's exit does not notify m_changed, so this is a short pause between checks, which
    // new output may cut shorter.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(5));
  }
  {
    // What it wrote before it ended, once the pipes are drained.
    std::unique_lock<std::mutex> lock(m_mutex);
    // Normally this ends as soon as the reader is through; the limit is for pipes that another
    // process still holds open.
    m_changed.wait_for(lock, std::chrono::milliseconds(2000), [&] { return m_ended; });
  }
  StopReader();
  // The exit code and signal need no lock against the reader, since only Reap writes them and the
  // reader thread never calls it.
  result.exitCode = m_exitCode;
  result.signal = m_signal;
  std::lock_guard<std::mutex> lock(m_mutex);
  result.out = m_out;
  result.err = m_err;
  return result;
}

void CRunningProcess::Read(int out, int err) {
  int fds[2] = {out, err};
  while (fds[0] >= 0 || fds[1] >= 0) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stop) break;
    }
    pollfd polled[2];
    int n = 0;
    for (int fd : fds) {
      if (fd >= 0) polled[n++] = {fd, POLLIN, 0};
    }
    // A bounded wait, so that a reader whose pipes a grandchild keeps open still stops.
    const int ready = ::poll(polled, static_cast<nfds_t>(n), 50);
    // An interrupted poll passes this test with ready at -1; the loop below is then skipped and
    // the stop flag checked again.
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < n && ready > 0; ++i) {
      if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(polled[i].fd, buffer, sizeof buffer);
      // The stream is identified before CloseFd can change fds, since the comparison depends on
      // the descriptor still being there.
      const int which = polled[i].fd == fds[0] ? 0 : 1;
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        CloseFd(fds[which]);
        continue;
      }
      std::lock_guard<std::mutex> lock(m_mutex);
      (which == 0 ? m_out : m_err).append(buffer, static_cast<std::size_t>(got));
      m_changed.notify_all();
    }
  }
  CloseFd(fds[0]);
  CloseFd(fds[1]);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Set on each way out of the loop, so that callers waiting for output that can no longer come
  // wake up at once.
  m_ended = true;
  m_changed.notify_all();
}

bool CRunningProcess::Reap(bool block) {
  // A child can be waited for successfully only once, so later calls answer from the stored
  // result.
  if (m_reaped) return true;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // Without blocking, waitpid returns 0 while the child runs, which counts as not reaped.
  if (done != m_pid) return false;
  m_reaped = true;
  m_exitCode = ExitCodeOf(status);
  m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return true;
}

void CRunningProcess::StopReader() {
  {
    // The lock is released before the join, because the reader needs the same mutex to see m_stop
    // and to finish.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  // The joinable test allows a second call, as when the destructor follows Finish, and a call when
  // no reader was started.
  if (m_reader.joinable()) m_reader.join();
}

#endif  // !_WIN32

// A VELMORA_CLI that is set but empty counts as not set, and the path in the build folder is used.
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
