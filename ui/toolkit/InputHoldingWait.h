#pragma once
// SInputHoldingWait: waits in a local event loop that holds user input back. The windows
// keep painting, timers and posted events run, and keyboard and mouse input from the
// window system waits until the wait ends and is delivered then, in the order it came;
// so a click cannot start a second transfer with the box in the middle of one.

#include <functional>
#include <vector>

class QEventLoop;

namespace velmora::ui {

class SInputHoldingWait {
 public:
  /// How often a wait looks at its test without being woken (a safety net: the wake is
  /// what ends it in time).
  static constexpr int kCheckMs = 50;

  /// Waits milliseconds (at least 0); answers the time it took.
  static int WaitFor(int milliseconds);

  /// Waits until ended() answers true; ended is asked at once, whenever Wake is called
  /// and every kCheckMs. Waits may nest (an event handled during one starts another);
  /// each ends once its own test answers true and those inside it have ended.
  void WaitUntil(const std::function<bool()>& ended);
  /// Ends every wait under way whose test now answers true. On the waiting thread (from
  /// an event handled during the wait).
  void Wake();
  /// True while a WaitUntil runs.
  [[nodiscard]] bool Waiting() const { return !m_waits.empty(); }

 private:
  struct Wait {
    const std::function<bool()>* ended;
    QEventLoop* loop;
  };
  std::vector<Wait> m_waits;
};

}  // namespace velmora::ui
