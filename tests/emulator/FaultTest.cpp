// Fault injection of the box emulator and the text form of fault plans.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/HidDevice/CheckByte.h"
#include "tests/emulator/BoxTestUtil.h"
#include "emulator/FaultPlan.h"
#include "emulator/VirtualBox.h"

namespace velmora::test {
namespace {

// Drives the box directly through a recording host. Delays are recorded with the report and not
// waited for, so the timing tests take no time.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_box.Attach(&m_host)); }
  // Members are destroyed in reverse order, m_host before m_box, so the host is detached here
  // while both still exist.
  void TearDown() override { m_box.Detach(&m_host); }

  /// Sends the request and returns what the box pushed for it.
  std::vector<RecordingHost::Pushed> Send(const char* hex) {
    // The box pushes its reports before this call returns, which is why Take can follow at once.
    // Take also empties the host, so a result holds no reports of earlier requests.
    EXPECT_TRUE(m_box.OnOutputReport(AsReport(Request(hex))));
    return m_host.Take();
  }

  // No command means the rule applies to every command, and no count means it doesn't run out.
  static FaultRule Rule(FaultKind kind, std::optional<std::uint8_t> command, std::optional<int> count) {
    FaultRule rule;
    rule.kind = kind;
    rule.command = command;
    rule.count = count;
    return rule;
  }

  CVirtualBox m_box;
  RecordingHost m_host;
};

// The lost reply hides a change that did happen, the case where a sender that repeats its request
// applies it twice.
TEST_F(FaultTest, DropLosesTheReplyButCarriesTheRequestOut) {
  m_box.AddFault(Rule(FaultKind::Drop, 0x9C, 2));
  EXPECT_TRUE(Send("9C 00 00 00 01 04 00 01 21 00").empty());
  EXPECT_TRUE(Send("9C 00 00 00 01 04 00 01 22 00").empty());
  // The value of the second request, so both dropped requests were carried out in turn.
  EXPECT_EQ(m_box.CurrentBlock()[4], 0x22);
  // Other commands are not affected, and after two drops the batch is answered again.
  EXPECT_EQ(Send("94").size(), 1u);
  const auto third = Send("9C 00 00 00 01 04 00 01 23 00");
  ASSERT_EQ(third.size(), 1u);
  ExpectFrame(RecordingHost::FrameOf(third[0]), "9D 00 00 FF", 0x24);
}

TEST_F(FaultTest, BadCheckCorruptsOnlyTheCheckByte) {
  m_box.AddFault(Rule(FaultKind::BadCheck, std::nullopt, 1));
  const auto pushed = Send("94");
  ASSERT_EQ(pushed.size(), 1u);
  const auto frame = RecordingHost::FrameOf(pushed[0]);
  EXPECT_EQ(frame[0], 0x95);
  EXPECT_EQ(frame[4], 1);
  EXPECT_NE(frame[63], ComputeCheckByte(frame.data(), 63));
  // The right check byte xor 0x5A, here 0xE9. As the constant isn't 0, the result differs from the
  // right byte whatever that is.
  EXPECT_EQ(frame[63], 0xB3 ^ 0x5A);
  // The count of 1 is used up, so the same request now gets its correct check byte.
  const auto next = RecordingHost::FrameOf(Send("94").at(0));
  EXPECT_EQ(next[63], 0xB3);
}

// The reply is well formed with a right check byte; the refusal is just status 0 in byte 3, where
// an accepted request has 0xFF.
TEST_F(FaultTest, RefuseAnswersStatusZeroAndChangesNothing) {
  m_box.AddFault(Rule(FaultKind::Refuse, 0x9C, std::nullopt));
  const auto pushed = Send("9C 00 00 00 01 04 00 01 21 00");
  ASSERT_EQ(pushed.size(), 1u);
  ExpectFrame(RecordingHost::FrameOf(pushed[0]), "9D 00 00 00", 0x62);
  // 60 is the value before the request, so nothing was written.
  EXPECT_EQ(m_box.CurrentBlock()[4], 60);
}

// Unlike Refuse, the reply looks like success, so reading the block back is the one way to notice
// the missing change.
TEST_F(FaultTest, IgnoreAnswersAcceptedAndChangesNothing) {
  m_box.AddFault(Rule(FaultKind::Ignore, 0x9C, 1));
  auto frame = RecordingHost::FrameOf(Send("9C 00 00 00 01 04 00 01 21 00").at(0));
  EXPECT_EQ(frame[0], 0x9D);
  EXPECT_EQ(frame[3], 0xFF) << "the reply says the request was carried out";
  EXPECT_EQ(frame[63], ComputeCheckByte(frame.data(), 63));
  EXPECT_EQ(m_box.CurrentBlock()[4], 60) << "but it was not";
  // Only once: the next request is carried out.
  frame = RecordingHost::FrameOf(Send("9C 00 00 00 01 04 00 01 21 00").at(0));
  EXPECT_EQ(frame[3], 0xFF);
  EXPECT_EQ(m_box.CurrentBlock()[4], 0x21);
}

// A normal reply carries the command plus one, 0x95 for 0x94; the fault sends 0x94 back.
TEST_F(FaultTest, WrongCodeAnswersWithTheCommandCodeItself) {
  m_box.AddFault(Rule(FaultKind::WrongCode, 0x94, 1));
  const auto frame = RecordingHost::FrameOf(Send("94").at(0));
  EXPECT_EQ(frame[0], 0x94);
  EXPECT_EQ(frame[3], 0xFF);
  // The check byte is computed over the wrong code, so a receiver that tests just the check byte
  // would take this reply.
  EXPECT_EQ(frame[63], ComputeCheckByte(frame.data(), 63)) << "only the code is wrong";
}

// Asks for chunk 4 and gets 5 echoed with a fitting check byte, so the mismatch shows only by
// comparing byte 2 with the request. The count of 1 then restores the right echo.
TEST_F(FaultTest, WrongChunkEchoesAnotherChunkNumber) {
  m_box.AddFault(Rule(FaultKind::WrongChunk, 0x96, 1));
  const auto frame = RecordingHost::FrameOf(Send("96 00 04").at(0));
  EXPECT_EQ(frame[0], 0x97);
  EXPECT_EQ(frame[2], 5);
  EXPECT_EQ(frame[63], ComputeCheckByte(frame.data(), 63));
  EXPECT_EQ(RecordingHost::FrameOf(Send("96 00 04").at(0))[2], 4);
}

TEST_F(FaultTest, DelayAndLatencyPostponeTheReply) {
  FaultRule delay = Rule(FaultKind::Delay, 0x96, 1);
  delay.delayMs = 300;
  m_box.AddFault(delay);
  m_box.SetLatencyMs(5);
  const auto pushed = Send("96 00 00");
  ASSERT_EQ(pushed.size(), 1u);
  // The rule's delay is added to the general latency, 300 + 5; once the rule has run out, the 5
  // remain.
  EXPECT_EQ(pushed[0].delayMs, 305);
  EXPECT_EQ(Send("96 00 00").at(0).delayMs, 5);
}

// Sets the two timing and loss faults apart from Delay and Drop: a late rule without ms uses
// kLateReplyMs, and a lost request doesn't reach the block, whereas a dropped reply still means a
// change was made.
TEST_F(FaultTest, ALateReplyComesPastTheTryAndALostRequestIsNeverCarriedOut) {
  FaultPlan plan;
  std::string error;
  ASSERT_TRUE(ParseFaultPlan("late:0x96:count=1,lose:0x9c:count=1", plan, error)) << error;
  m_box.SetFaultPlan(plan);
  m_box.SetLatencyMs(5);
  std::vector<RecordingHost::Pushed> pushed = Send("96 00 00");
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].delayMs, 5 + kLateReplyMs);
  EXPECT_GT(kLateReplyMs, 200) << "past a try's time-out";
  EXPECT_EQ(Send("96 00 00").at(0).delayMs, 5);

  // MainVol (offset 4, a byte) to 7: lost, then carried out.
  const CVirtualBox::Block before = m_box.CurrentBlock();
  EXPECT_TRUE(Send("9C 00 00 00 01 04 00 01 07 00").empty());
  // Compares the whole block, so a change anywhere in it would show, not just one at offset 4.
  EXPECT_EQ(m_box.CurrentBlock(), before);
  EXPECT_EQ(m_box.RequestCount(0x9C), 0) << "the box never saw it";
  ASSERT_EQ(Send("9C 00 00 00 01 04 00 01 07 00").size(), 1u);
  EXPECT_EQ(m_box.CurrentBlock()[4], 7);
}

// Two rules that fit the same request both fire, in the order they were added, and the real reply
// comes last. A receiver therefore has to pass over reports with another code. A rule that sets no
// code sends 0x7E.
TEST_F(FaultTest, UnsolicitedReportsComeBeforeTheReply) {
  FaultRule notify = Rule(FaultKind::Unsolicited, 0x94, 1);
  FaultRule other = notify;
  other.code = 0x42;
  m_box.AddFault(notify);
  m_box.AddFault(other);
  const auto pushed = Send("94");
  ASSERT_EQ(pushed.size(), 3u);
  const auto first = RecordingHost::FrameOf(pushed[0]);
  EXPECT_EQ(first[0], 0x7E);
  EXPECT_EQ(first[63], ComputeCheckByte(first.data(), 63));
  EXPECT_EQ(RecordingHost::FrameOf(pushed[1])[0], 0x42);
  EXPECT_EQ(RecordingHost::FrameOf(pushed[2])[0], 0x95);
}

TEST_F(FaultTest, SendUnsolicitedReachesEveryHost) {
  RecordingHost second;
  ASSERT_TRUE(m_box.Attach(&second));
  CVirtualBox::Frame frame = FrameFromHex("7E 01 02");
  // The frame goes in without its check byte; the box fills in byte 63 before it reaches the
  // hosts.
  m_box.SendUnsolicited(frame);
  for (RecordingHost* host : {&m_host, &second}) {
    const auto pushed = host->Take();
    ASSERT_EQ(pushed.size(), 1u);
    ExpectFrame(RecordingHost::FrameOf(pushed[0]), "7E 01 02", ComputeCheckByte(frame.data(), 63));
  }
  // The second host is a local and would be gone before the fixture's box, so it must be detached
  // first.
  m_box.Detach(&second);
}

TEST_F(FaultTest, UnplugInTheMiddleOfABlockRead) {
  FaultRule unplug = Rule(FaultKind::Unplug, 0x96, 1);
  // Lets three matching requests through, so the fourth is the one that unplugs the box.
  unplug.skip = 3;
  m_box.AddFault(unplug);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Send("96 00 00").size(), 1u);
  EXPECT_TRUE(Send("96 00 03").empty());
  EXPECT_TRUE(m_host.Disconnected());
  EXPECT_FALSE(m_box.IsPresent());
  // Unplugging drops the attached hosts. TearDown still detaches m_host afterwards, so Detach has
  // to accept a host that is no longer attached.
  EXPECT_EQ(m_box.HostCount(), 0);
  RecordingHost late;
  // An absent box takes no new host; the attach below works again once Replug has been called.
  EXPECT_FALSE(m_box.Attach(&late));
  m_box.Replug();
  EXPECT_TRUE(m_box.Attach(&late));
  m_box.Detach(&late);
}

// The same seed must give the same pattern of lost replies, so that a failure seen with a random
// plan can be run again.
TEST_F(FaultTest, ProbabilityWithSeedIsRepeatable) {
  // A new box for each run, so no random state or request count carries over from the one before.
  auto run = [](std::uint32_t seed) {
    CVirtualBox box;
    RecordingHost host;
    // EXPECT is used in this lambda because it returns a string; a failing ASSERT would return
    // without a value and doesn't compile here.
    EXPECT_TRUE(box.Attach(&host));
    FaultPlan plan;
    std::string error;
    EXPECT_TRUE(ParseFaultPlan("drop:all:p=0.3,seed=" + std::to_string(seed), plan, error)) << error;
    box.SetFaultPlan(plan);
    std::string pattern;
    for (int i = 0; i < 200; ++i) {
      EXPECT_TRUE(box.OnOutputReport(AsReport(Request("94"))));
      pattern += host.Take().empty() ? 'x' : '.';
    }
    box.Detach(&host);
    return pattern;
  };
  const std::string a = run(7);
  EXPECT_EQ(a, run(7));
  EXPECT_NE(a, run(8));
  const auto drops = std::count(a.begin(), a.end(), 'x');
  // 200 requests at 0.3 make 60 drops on average. The limits of 30 and 90 are wide enough for
  // another generator or seed, yet catch a probability that is ignored or turned round.
  EXPECT_GT(drops, 30);
  EXPECT_LT(drops, 90);
}

TEST_F(FaultTest, ClearFaultsRestoresNormalAnswers) {
  // Without a command and a count this rule would swallow all replies from here on, so an answer
  // after ClearFaults proves that it is gone.
  m_box.AddFault(Rule(FaultKind::Drop, std::nullopt, std::nullopt));
  EXPECT_TRUE(Send("94").empty());
  m_box.ClearFaults();
  EXPECT_EQ(Send("94").size(), 1u);
}

struct PlanCase {
  const char* text;
  bool ok;
};

// Test names show the plan text rather than the case's raw bytes.
[[maybe_unused]] void PrintTo(const PlanCase& c, std::ostream* os) {
  *os << '"' << c.text << (c.ok ? "\" accepted" : "\" refused");
}

class FaultPlanParseTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(FaultPlanParseTest, AcceptsOnlyWellFormedPlans) {
  FaultPlan plan;
  // A value no text in the table sets, so a parser that changes the plan before it has read the
  // whole text would be noticed.
  plan.seed = 99;
  std::string error;
  EXPECT_EQ(ParseFaultPlan(GetParam().text, plan, error), GetParam().ok) << GetParam().text;
  if (!GetParam().ok) {
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(plan.seed, 99u) << "a failed parse leaves the plan as it was";
  }
}

// Rules are separated by commas, each a kind, a command or "all", and then its options; seed
// stands alone as an entry. An empty text is a valid plan, but a trailing comma is refused. ms
// belongs to delay and late, so drop and lose refuse it. 0x100 doesn't fit a command byte, and a
// probability can't exceed 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, FaultPlanParseTest,
    ::testing::Values(PlanCase{"", true}, PlanCase{"drop:0x96:count=4,badcheck:all:p=0.1,seed=7", true},
                      PlanCase{"delay:all:ms=50", true}, PlanCase{"unsolicited:0x94:code=0x7E:count=1", true},
                      PlanCase{"unplug:0x96:skip=10:count=1", true},
                      PlanCase{"refuse:0x9c,wrongcode:0x94,wrongchunk:0x96", true},
                      PlanCase{"late:all:p=0.1:ms=300,lose:0x98:skip=2:count=1", true},
                      PlanCase{"lose:all:ms=5", false},
                      PlanCase{"drop", false}, PlanCase{"explode:all", false}, PlanCase{"drop:0x100", false},
                      PlanCase{"drop:96x", false}, PlanCase{"drop:all:p=1.5", false},
                      PlanCase{"drop:all:count=-1", false}, PlanCase{"drop:all:ms=5", false},
                      PlanCase{"delay:all:ms", false}, PlanCase{"drop:all,", false},
                      PlanCase{"seed=x", false}, PlanCase{"drop:all:count=2x", false}));

TEST(FaultPlanParse, ReadsEveryField) {
  FaultPlan plan;
  std::string error;
  ASSERT_TRUE(ParseFaultPlan("drop:0x96:count=4,badcheck:all:p=0.1,delay:0x9C:ms=250:skip=2,"
                             "unsolicited:all:code=0x41,seed=7",
                             plan, error))
      << error;
  // Four rules from five entries, as the seed isn't a rule. Fatal, because the lines below index
  // into the list.
  ASSERT_EQ(plan.rules.size(), 4u);
  EXPECT_EQ(plan.seed, 7u);
  EXPECT_EQ(plan.rules[0].kind, FaultKind::Drop);
  EXPECT_EQ(plan.rules[0].command, 0x96);
  EXPECT_EQ(plan.rules[0].count, 4);
  EXPECT_EQ(plan.rules[1].kind, FaultKind::BadCheck);
  // "all" leaves the command empty rather than giving it a special number.
  EXPECT_FALSE(plan.rules[1].command);
  EXPECT_DOUBLE_EQ(plan.rules[1].probability, 0.1);
  EXPECT_EQ(plan.rules[2].delayMs, 250);
  EXPECT_EQ(plan.rules[2].skip, 2);
  EXPECT_EQ(plan.rules[3].code, 0x41);
}

}  // namespace
}  // namespace velmora::test
