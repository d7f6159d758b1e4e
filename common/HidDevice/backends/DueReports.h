#pragma once
// The input reports a virtual device's host holds until they are due, in the order a
// device answers: a report pushed in order never goes before one pushed in order
// earlier; a late one (PushLateInputReport) is due at its own time only, and later
// reports go before it. The in-process host and both virtual-box servers keep their
// reports in one. Not locked: its owner's mutex guards it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace velmora {

class CDueReports {
 public:
  using Clock = std::chrono::steady_clock;

  /// Queues report, due delayMs from now (and, inOrder, not before the last report
  /// pushed in order).
  void Push(std::span<const std::uint8_t> report, int delayMs, bool inOrder) {
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
    if (inOrder) {
      due = std::max(due, m_lastInOrderDue);
      m_lastInOrderDue = due;
    }
    const auto at = std::upper_bound(m_queue.begin(), m_queue.end(), due,
                                     [](Clock::time_point t, const Pending& p) { return t < p.due; });
    m_queue.insert(at, {std::vector<std::uint8_t>(report.begin(), report.end()), due});
  }

  /// The first report when it is due by now; nullptr otherwise.
  [[nodiscard]] const std::vector<std::uint8_t>* FirstDue(Clock::time_point now) const {
    return !m_queue.empty() && m_queue.front().due <= now ? &m_queue.front().bytes : nullptr;
  }
  /// Takes the first report out (there must be one).
  std::vector<std::uint8_t> TakeFirst() {
    std::vector<std::uint8_t> bytes = std::move(m_queue.front().bytes);
    m_queue.pop_front();
    return bytes;
  }
  [[nodiscard]] bool Empty() const { return m_queue.empty(); }
  /// When the first report is due (the queue must not be empty).
  [[nodiscard]] Clock::time_point NextDue() const { return m_queue.front().due; }
  void Clear() { m_queue.clear(); }

 private:
  struct Pending {
    std::vector<std::uint8_t> bytes;
    Clock::time_point due;
  };
  std::deque<Pending> m_queue;
  Clock::time_point m_lastInOrderDue{};
};

}  // namespace velmora
