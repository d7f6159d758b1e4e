#include "common/HidDevice/HotplugMonitor.h"

// The Windows monitor thread is HotplugMonitorWindows.cpp.
#ifndef _WIN32

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/HidDevice/Log.h"

namespace velmora {

HotplugMonitor::~HotplugMonitor() { Stop(); }

bool HotplugMonitor::Start(Callback callback) {
  // A thread that ended after a poll error stays joinable, so Start refuses until Stop has
  // collected it.
  if (m_thread.joinable()) return false;
  if (Fd() < 0 && !Open()) return false;
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) {
    VELMORA_LOG_ERROR("eventfd failed. error=%d", errno);
    return false;
  }
  m_callback = std::move(callback);
  try {
    m_thread = std::thread([this] { ThreadProc(); });
  } catch (const std::system_error& error) {
    VELMORA_LOG_ERROR("thread creation failed: %s", error.what());
    close(m_wakeFd);
    m_wakeFd = -1;
    return false;
  }
  return true;
}

void HotplugMonitor::Stop() {
  if (!m_thread.joinable()) return;
  const std::uint64_t one = 1;
  if (write(m_wakeFd, &one, sizeof one) < 0)
    VELMORA_LOG_ERROR("eventfd write failed. error=%d", errno);
  m_thread.join();
  close(m_wakeFd);
  m_wakeFd = -1;
}

void HotplugMonitor::ThreadProc() {
  for (;;) {
    pollfd fds[2] = {{Fd(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      VELMORA_LOG_ERROR("poll failed. error=%d", errno);
      return;
    }
    // The wake-up is checked first, so Stop wins over device news that is pending too.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      VELMORA_LOG_ERROR("monitor descriptor failed.");
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) Dispatch(m_callback);
  }
}

}  // namespace velmora
#endif  // !_WIN32
