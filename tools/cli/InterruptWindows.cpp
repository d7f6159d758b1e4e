// Ctrl-C, Ctrl-Break and the console's closing on Windows, with the rules of
// Interrupt.h: outside a guard the default (the program ends at once); while a guard
// lives, the event is only recorded, and the step that changes the box finishes or is
// undone first. Windows runs the handler on a thread of its own. When the console
// window is closed (or the user logs off) Windows ends the program once the handler
// returns, so the handler waits there, up to the few seconds Windows grants, for the
// guarded step to end.
#include "tools/cli/Interrupt.h"

#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace velmora::cli {
namespace {

// The numbers the exit code is made from (128 + number), as on POSIX systems: SIGINT
// for Ctrl-C, SIGBREAK for Ctrl-Break, SIGHUP for a closed console, SIGTERM for a log-off
// or shutdown.
constexpr int kSigHup = 1;
constexpr int kSigTerm = 15;
constexpr int kSigBreak = 21;

std::atomic<int> g_signal{0};
std::atomic<bool> g_guardActive{false};
std::mutex g_endMutex;
std::condition_variable g_ended;

BOOL WINAPI RecordEvent(DWORD event) {
  int number = 0;
  bool closing = false;
  switch (event) {
    case CTRL_C_EVENT: number = SIGINT; break;
    case CTRL_BREAK_EVENT: number = kSigBreak; break;
    case CTRL_CLOSE_EVENT: number = kSigHup; closing = true; break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: number = kSigTerm; closing = true; break;
    default: return FALSE;
  }
  int none = 0;
  g_signal.compare_exchange_strong(none, number);
  if (closing) {
    std::unique_lock lock(g_endMutex);
    g_ended.wait_for(lock, std::chrono::milliseconds(4500), [] { return !g_guardActive.load(); });
  }
  return TRUE;
}

}  // namespace

CInterruptGuard::CInterruptGuard() {
  bool expected = false;
  if (!g_guardActive.compare_exchange_strong(expected, true)) return;  // a nested guard
  m_installed = true;
  g_signal = 0;
  ::SetConsoleCtrlHandler(RecordEvent, TRUE);
}

CInterruptGuard::~CInterruptGuard() {
  if (!m_installed) return;
  ::SetConsoleCtrlHandler(RecordEvent, FALSE);
  {
    std::lock_guard lock(g_endMutex);
    g_guardActive = false;
  }
  g_ended.notify_all();
}

bool CInterruptGuard::Interrupted() const { return g_signal.load() != 0; }

int CInterruptGuard::Signal() const { return g_signal.load(); }

int CInterruptGuard::ExitCode() const { return 128 + g_signal.load(); }

std::string CInterruptGuard::SignalName() const { return InterruptSignalName(g_signal.load()); }

std::string InterruptSignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT: return "Ctrl-C";
    case kSigBreak: return "Ctrl-Break";
    case kSigHup: return "the console's closing";
    case kSigTerm: return "the session's end";
    default: return "signal " + std::to_string(signalNumber);
  }
}

}  // namespace velmora::cli

#endif  // _WIN32
