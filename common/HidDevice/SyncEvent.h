#pragma once
// CSyncEvent: the event object the device link waits on, on std::mutex and
// std::condition_variable. A manual-reset event stays signalled until Reset; an
// auto-reset event lets exactly one waiter through per Set and clears itself.

#include <condition_variable>
#include <mutex>

namespace velmora {

class CSyncEvent {
 public:
  enum class ResetMode { Manual, Auto };
  enum class WaitResult { Signalled, Timeout };

  /// Wait time that never runs out.
  static constexpr int kInfinite = -1;

  CSyncEvent(ResetMode mode, bool initiallySignalled);
  CSyncEvent(const CSyncEvent&) = delete;
  CSyncEvent& operator=(const CSyncEvent&) = delete;

  void Set();
  void Reset();

  /// Waits until the event is signalled or timeoutMs have passed (kInfinite or any
  /// negative value: no limit; 0: just test). An auto-reset event is cleared by the
  /// wait that sees it signalled.
  [[nodiscard]] WaitResult Wait(int timeoutMs);

  /// True when signalled now; does not clear an auto-reset event.
  [[nodiscard]] bool IsSet() const;

 private:
  const ResetMode m_mode;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled;
};

}  // namespace velmora
