#pragma once
// Running velmora-cli (and other programs of the build) as real processes from the
// tests: arguments, standard input, extra environment, a working folder; the exit
// code and everything written to stdout and stderr come back.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::testing {

struct ProcessResult {
  int exitCode = -1;       ///< exit status, or 128 + signal for a killed process
  int signal = 0;          ///< the signal that ended it; 0 when it exited (POSIX)
  std::string out;
  std::string err;
  bool timedOut = false;
};

struct ProcessOptions {
  std::string stdinText;
  /// Variables set for the child (on top of the test's environment) ...
  std::vector<std::pair<std::string, std::string>> env;
  /// ... and variables removed from it.
  std::vector<std::string> unsetEnv;
  std::string workingFolder;  ///< empty: the test's own
  int timeoutMs = 60000;
};

/// Runs program with args and waits for it to end (killed after the time-out).
[[nodiscard]] ProcessResult RunProcess(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const ProcessOptions& options = {});

/// A prompt the program shows on its terminal and what the user types at it.
struct TerminalExchange {
  std::string prompt;
  std::string typed;
};

/// Runs program on a new pseudo-terminal (its stdin, stdout and stderr), answering the
/// prompts in order as they appear. out holds everything the terminal showed, which
/// includes the echo of what was typed unless the program turned echo off.
[[nodiscard]] ProcessResult RunInTerminal(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::vector<TerminalExchange>& dialogue,
                                          const ProcessOptions& options = {});

#ifndef _WIN32
/// A program of the build running in the background: its standard input is a pipe the
/// test types into, its output and errors are collected as they come, so that a test
/// can wait for a text or a line, send a signal and then collect the result. The child
/// starts as from an interactive shell: SIGINT, SIGTERM and SIGHUP at their defaults
/// (those in ignoredSignals ignored, as nohup does with SIGHUP), no signal blocked.
/// Killed and reaped at the end if it still runs. POSIX only.
class CRunningProcess {
 public:
  CRunningProcess(const std::string& program, const std::vector<std::string>& args,
                  const ProcessOptions& options = {}, const std::vector<int>& ignoredSignals = {});
  ~CRunningProcess();
  CRunningProcess(const CRunningProcess&) = delete;
  CRunningProcess& operator=(const CRunningProcess&) = delete;

  [[nodiscard]] bool Started() const { return m_pid > 0; }
  [[nodiscard]] int Pid() const { return m_pid; }

  /// Writes text to its standard input (nothing once the input is closed).
  void Type(const std::string& text);
  /// Ends its standard input: it reads the end of the file.
  void CloseInput();
  void Signal(int signalNumber) const;

  /// True once stdout or stderr shows text (false when the program ended without it or
  /// timeoutMs passed).
  bool WaitForText(const std::string& text, int timeoutMs);
  /// The next line of its standard output (without the newline); empty when none came
  /// within timeoutMs or the output ended.
  std::string NextLine(int timeoutMs = 10000);
  /// What it wrote to stderr so far.
  [[nodiscard]] std::string Err() const;
  /// True while the program has not ended.
  [[nodiscard]] bool Running();

  /// Waits for the end (killed after timeoutMs) and answers what the program did: its
  /// exit code (128 + signal) and everything it wrote.
  ProcessResult Finish(int timeoutMs = 30000);

 private:
  void Read(int out, int err);
  bool Reap(bool block);
  void StopReader();

  int m_pid = -1;
  int m_stdin = -1;
  bool m_reaped = false;
  int m_exitCode = -1;
  int m_signal = 0;
  std::thread m_reader;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_out;
  std::string m_err;
  std::size_t m_lineStart = 0;
  bool m_ended = false;  // both output pipes closed
  bool m_stop = false;   // the reader is to stop
};
#endif

/// The built velmora-cli.
[[nodiscard]] std::string CliPath();

}  // namespace velmora::testing
