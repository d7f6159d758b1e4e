#pragma once
// HotplugMonitor: watches for boxes being plugged in and unplugged and reports each as
// (arrival or removal, path, vendor id, product id). Paths have the form of the backend
// that opens the device, so a removal can be compared with the connected path.
//
// Each monitor has one file descriptor that becomes readable when the system has news.
// Start runs a thread that waits on it with poll (and on a wake-up descriptor for Stop)
// and calls the callback on that thread; the user interface marshals the events to its
// own thread. A program with its own event loop may instead watch Fd() and call
// Dispatch() when it is readable; then no thread runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmora {

enum class HotplugEventKind { Arrival, Removal };

struct HotplugEvent {
  HotplugEventKind kind = HotplugEventKind::Arrival;
  std::string path;
  /// 0 and 0 when the monitor cannot know the ids (a removed device, a virtual box).
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

class HotplugMonitor {
 public:
  using Callback = std::function<void(const HotplugEvent&)>;

  HotplugMonitor() = default;
  /// Stops the thread. Derived classes call Stop in their destructors.
  virtual ~HotplugMonitor();
  HotplugMonitor(const HotplugMonitor&) = delete;
  HotplugMonitor& operator=(const HotplugMonitor&) = delete;

  /// Sets up the monitor's descriptor. False (with a log line) when it cannot watch.
  [[nodiscard]] virtual bool Open() = 0;
  /// The descriptor to wait on after Open; -1 before.
  [[nodiscard]] virtual int Fd() const = 0;
  /// Reads everything pending on Fd() without blocking and calls callback per event.
  virtual void Dispatch(const Callback& callback) = 0;

  /// Opens the monitor (when not open) and starts the waiting thread. False when the
  /// monitor cannot watch or already runs.
  [[nodiscard]] bool Start(Callback callback);
  /// Ends the waiting thread; no callback runs once it has returned.
  void Stop();
  [[nodiscard]] bool IsStarted() const { return m_thread.joinable(); }

 private:
  void ThreadProc();

  std::thread m_thread;
  int m_wakeFd = -1;  // eventfd that ends the poll
  Callback m_callback;
#ifdef _WIN32
  // Windows: the thread looks every kPollMs (a monitor there has no descriptor to wait
  // on); Stop ends the wait at once.
  static constexpr int kPollMs = 250;
  std::mutex m_stopMutex;
  std::condition_variable m_stopChanged;
  bool m_stopping = false;
#endif
};

}  // namespace velmora
