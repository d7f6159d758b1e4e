#pragma once
// Running velmora-cli (and other programs of the build) as real processes from the
// tests: arguments, standard input, extra environment, a working folder; the exit
// code and everything written to stdout and stderr come back.

#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

struct ProcessResult {
  int exitCode = -1;       ///< exit status, or 128 + signal for a killed process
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

/// The built velmora-cli.
[[nodiscard]] std::string CliPath();

}  // namespace velmora::testing
