// The monitor thread on Windows. Real boxes' arrival and removal reach the program as
// window messages (the window's native event filter), not through a monitor; the
// monitors here (virtual boxes' folder) are looked at every kPollMs.
#include "common/HidDevice/HotplugMonitor.h"

#ifdef _WIN32

#include <chrono>

#include "common/HidDevice/Log.h"

namespace velmora {

HotplugMonitor::~HotplugMonitor() { Stop(); }

bool HotplugMonitor::Start(Callback callback) {
  if (m_thread.joinable()) return false;
  if (Fd() < 0 && !Open()) return false;
  m_callback = std::move(callback);
  {
    std::lock_guard lock(m_stopMutex);
    m_stopping = false;
  }
  try {
    m_thread = std::thread([this] { ThreadProc(); });
  } catch (const std::system_error& error) {
    VELMORA_LOG_ERROR("thread creation failed: %s", error.what());
    return false;
  }
  return true;
}

void HotplugMonitor::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard lock(m_stopMutex);
    m_stopping = true;
  }
  m_stopChanged.notify_all();
  m_thread.join();
}

void HotplugMonitor::ThreadProc() {
  std::unique_lock lock(m_stopMutex);
  while (!m_stopping) {
    lock.unlock();
    Dispatch(m_callback);
    lock.lock();
    m_stopChanged.wait_for(lock, std::chrono::milliseconds(kPollMs), [this] { return m_stopping; });
  }
}

}  // namespace velmora

#endif  // _WIN32
