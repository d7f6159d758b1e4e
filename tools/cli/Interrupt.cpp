#include "tools/cli/Interrupt.h"

// The Windows handlers are InterruptWindows.cpp.
#ifndef _WIN32

#include <signal.h>

#include <array>
#include <csignal>

namespace velmora::cli {
namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler only: the first signal that came while a guard lives.
volatile std::sig_atomic_t g_signal = 0;
// One guard at a time owns the handlers; a nested one leaves them alone.
bool g_guardActive = false;
struct sigaction g_previous[kSignals.size()];
struct sigaction g_previousPipe;

extern "C" void RecordSignal(int signalNumber) {
  if (g_signal == 0) g_signal = signalNumber;
}

}  // namespace

CInterruptGuard::CInterruptGuard() {
  if (g_guardActive) return;
  g_guardActive = true;
  m_installed = true;
  g_signal = 0;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], nullptr, &g_previous[i]);
    // A signal the program was started to ignore (nohup, a background job of a
    // script) stays ignored.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    // Writes to the box and sleeps go on where they were; the command looks at the
    // record between its steps.
    action.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], &action, nullptr);
  }
  // A reader of the output that went away (velmora-cli backup DIR | head -1) must not
  // end the program in the middle either: the write fails and the step goes on.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

CInterruptGuard::~CInterruptGuard() {
  if (!m_installed) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
  g_guardActive = false;
}

bool CInterruptGuard::Interrupted() const { return g_signal != 0; }

int CInterruptGuard::Signal() const { return g_signal; }

int CInterruptGuard::ExitCode() const { return 128 + g_signal; }

std::string CInterruptGuard::SignalName() const { return InterruptSignalName(g_signal); }

std::string InterruptSignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signalNumber);
  }
}

}  // namespace velmora::cli
#endif  // !_WIN32
