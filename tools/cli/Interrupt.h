#pragma once
// Ctrl-C, SIGTERM and SIGHUP while a command changes the box. Outside such a step the
// signals keep their default action, so that a command that only reads, or one still
// connecting or asking a question, ends at once as before. While a CInterruptGuard
// lives, a signal is only recorded: the step that changes the box finishes (a whole
// block, a packet batch, a save) or is undone (a backup puts the original slot and its
// unsaved parameters back), and the command then ends with 128 + signal and one line
// saying what was done. A closed output pipe (SIGPIPE) is ignored meanwhile, for the
// same reason. A signal that was ignored when the program started (nohup) stays
// ignored.
//
// The device link's receive thread never takes these signals (it starts with them
// blocked), so they always reach the thread that runs the command.

#include <string>

namespace velmora::cli {

class CInterruptGuard {
 public:
  /// Installs the recording handlers for SIGINT, SIGTERM and SIGHUP and ignores SIGPIPE.
  CInterruptGuard();
  /// Puts the previous handlers back.
  ~CInterruptGuard();
  CInterruptGuard(const CInterruptGuard&) = delete;
  CInterruptGuard& operator=(const CInterruptGuard&) = delete;

  /// True once one of the signals came while the guard lives.
  [[nodiscard]] bool Interrupted() const;
  /// The first signal that came; 0 when none did.
  [[nodiscard]] int Signal() const;
  /// 128 + the first signal (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
  [[nodiscard]] int ExitCode() const;
  /// "SIGINT", "SIGTERM" or "SIGHUP" for the first signal.
  [[nodiscard]] std::string SignalName() const;

 private:
  bool m_installed = false;
};

/// Name of one of the three signals ("SIGINT"); "signal N" for any other.
[[nodiscard]] std::string InterruptSignalName(int signalNumber);

}  // namespace velmora::cli
