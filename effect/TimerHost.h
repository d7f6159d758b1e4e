#pragma once
// The two services the effect controller borrows from its surroundings: one-shot
// window timers by id (the main window provides them) and a millisecond tick count.

#include <chrono>
#include <cstdint>

namespace velmora {

/// Timers by id on the window that owns the controller. A timer that fires is reported
/// back by the window through CEffectController::OnTimer(id); a fired timer keeps
/// running until it is killed, as window timers do.
class ITimerHost {
 public:
  virtual ~ITimerHost() = default;

  /// Starts (or restarts) timer id with the given interval. Returns false when the
  /// window cannot provide a timer.
  virtual bool SetTimer(int id, unsigned intervalMs) = 0;

  /// Stops timer id; nothing happens when it is not running.
  virtual void KillTimer(int id) = 0;
};

/// Millisecond tick count. Wraps around like a 32-bit system tick count; callers only
/// take unsigned differences.
class IClock {
 public:
  virtual ~IClock() = default;
  [[nodiscard]] virtual std::uint32_t TickCount() const = 0;
};

/// The process's monotonic clock in milliseconds.
class CSteadyClock final : public IClock {
 public:
  [[nodiscard]] std::uint32_t TickCount() const override {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};

}  // namespace velmora
