/*
 * Keeps the event as a flag under a mutex, so a Set made before anyone waits is remembered, and
 * several Sets before one auto-reset wait count as one.
 */
#include "common/HidDevice/SyncEvent.h"

#include <chrono>

namespace velmora {

CSyncEvent::CSyncEvent(ResetMode mode, bool initiallySignalled)
    : m_mode(mode), m_signalled(initiallySignalled) {}

void CSyncEvent::Set() {
  // Notified under the lock: a waiter that wakes may destroy the event at once.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = true;
  if (m_mode == ResetMode::Manual)
    m_cv.notify_all();
  else
    m_cv.notify_one();
}

void CSyncEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = false;
}

CSyncEvent::WaitResult CSyncEvent::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto signalled = [this] { return m_signalled; };
  if (timeoutMs < 0) {
    m_cv.wait(lock, signalled);
  } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
    return WaitResult::Timeout;
  }
  // The lock is still held here, so no second waiter can see the flag before it is cleared.
  if (m_mode == ResetMode::Auto) m_signalled = false;
  return WaitResult::Signalled;
}

bool CSyncEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_signalled;
}

}  // namespace velmora
