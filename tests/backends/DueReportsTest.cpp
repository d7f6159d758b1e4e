// The queue the virtual devices' hosts keep their input reports in until they are due.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/HidDevice/backends/DueReports.h"

namespace velmora {
namespace {

using Clock = CDueReports::Clock;

// One report to queue. The id becomes the first byte of a two-byte report, so a letter here turns
// up as a letter in the string that Order returns.
struct Push {
  std::uint8_t id;
  int delayMs;
  bool inOrder;
};

// The ids in the order the queue hands the reports out, all of them due.
std::string Order(const std::vector<Push>& pushes) {
  CDueReports queue;
  for (const Push& p : pushes) {
    const std::uint8_t report[] = {p.id, 0};
    queue.Push(report, p.delayMs, p.inOrder);
  }
  std::string order;
  // One hour ahead lies past every delay used below, so the loop stops only when the queue is
  // empty and the tests need no waiting.
  const Clock::time_point later = Clock::now() + std::chrono::hours(1);
  while (queue.FirstDue(later) != nullptr) order += static_cast<char>(queue.TakeFirst()[0]);
  return order;
}

// In the case "abcl", l is due at 200 ms and b at 100 ms; c has no delay but waits behind b, so l
// comes last.
TEST(DueReports, InOrderReportsNeverOvertakeAndLateOnesAreOvertaken) {
  const struct {
    const char* what;
    std::vector<Push> pushes;
    const char* order;
  } cases[] = {
      {"in order, each after the one before", {{'a', 0, true}, {'b', 0, true}, {'c', 0, true}}, "abc"},
      {"a slow reply holds up the quick one after it", {{'a', 300, true}, {'b', 0, true}}, "ab"},
      {"a late reply lets the later ones go first", {{'a', 300, false}, {'b', 0, true}, {'c', 0, true}}, "bca"},
      {"in-order reports keep their order around a late one",
       {{'a', 0, true}, {'l', 200, false}, {'b', 100, true}, {'c', 0, true}},
       "abcl"},
      {"a late reply due first still goes first", {{'l', 0, false}, {'a', 300, true}}, "la"},
  };
  for (const auto& c : cases) EXPECT_EQ(Order(c.pushes), c.order) << c.what;
}

TEST(DueReports, AReportIsHandedOutOnlyOnceItIsDue) {
  CDueReports queue;
  const std::uint8_t report[] = {7, 1, 2};
  // Read ahead of Push, so the due time is at least this plus 500 ms.
  const Clock::time_point before = Clock::now();
  queue.Push(report, 500, true);
  EXPECT_EQ(queue.FirstDue(before), nullptr);
  EXPECT_GE(queue.NextDue(), before + std::chrono::milliseconds(500));
  // Asking at exactly the due time must already give the report.
  ASSERT_NE(queue.FirstDue(queue.NextDue()), nullptr);
  EXPECT_EQ(queue.TakeFirst(), (std::vector<std::uint8_t>{7, 1, 2}));
  EXPECT_TRUE(queue.Empty());
  queue.Push(report, 0, true);
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
}  // namespace velmora
