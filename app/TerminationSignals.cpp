#include "app/TerminationSignals.h"

// Windows has no such signals: TerminationSignalsWindows.cpp.
#ifndef _WIN32

#include <QSocketNotifier>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velmora::app {

#ifdef Q_OS_UNIX
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_fds[2] = {-1, -1};  // written by the handler, read by the event loop
struct sigaction g_previous[std::size(kSignals)];

void OnSignal(int signalNumber) {
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  // Async-signal-safe; a full socket means a request is pending already.
  [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &byte, 1);
}

}  // namespace

CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent) {
  if (g_fds[0] >= 0) return;  // one watcher per process
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
    g_fds[0] = g_fds[1] = -1;
    return;
  }
  m_pNotifier = std::make_unique<QSocketNotifier>(g_fds[1], QSocketNotifier::Read);
  connect(m_pNotifier.get(), &QSocketNotifier::activated, this, &CTerminationSignals::OnReadable);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

CTerminationSignals::~CTerminationSignals() {
  if (!m_pNotifier) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  m_pNotifier.reset();
  ::close(g_fds[0]);
  ::close(g_fds[1]);
  g_fds[0] = g_fds[1] = -1;
}

void CTerminationSignals::OnReadable() {
  unsigned char byte = 0;
  int last = 0;
  while (::read(g_fds[1], &byte, 1) == 1) last = byte;
  if (last != 0) emit TerminationRequested(last);
}
#else
// Other systems end a program through their own session messages (the window's close).
CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent) {}
CTerminationSignals::~CTerminationSignals() = default;
void CTerminationSignals::OnReadable() {}
#endif

}  // namespace velmora::app
#endif  // !_WIN32
