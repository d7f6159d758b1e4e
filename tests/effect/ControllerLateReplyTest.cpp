// Replies that come after their try timed out: a retried transaction leaves them owed,
// and none of them may answer a later request of the same command (a packet, a channel
// reset, a block chunk) whose own request was lost or refused.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/effect/ControllerFixture.h"

namespace velmora::testing {
namespace {

namespace pi = param_index;

class LateReplyTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ConnectBox();
  }
};

struct LateCase {
  const char* name;
  // Faults of the second request of the command: the first transaction needed two tries
  // (its first reply came late), so the request after it is the third one.
  const char* plan;
  std::function<bool(CEffectController&)> act;
};

TEST_F(LateReplyTest, ALateReplyNeverConfirmsTheNextRequest) {
  const std::vector<LateCase> cases = {
      // The channel reset is refused, and its refusal comes late too: the late reply of
      // the first packet must not stand in for it.
      {"a channel reset after a retried packet",
       "late:0x9c:count=1,refuse:0x9c:skip=2:count=1,late:0x9c:skip=2:count=1",
       [](CEffectController& c) {
         // After a quiet period the change goes out at once, as the first packet.
         c.SetParam(pi::EqGain(2, 5), 700);
         return c.ResetChannel(2);
       }},
      // Twelve changes make two packets (the first goes out at once, the other eleven
      // with the flush); the second one's request is lost on its way.
      {"the second packet of a flush",
       "late:0x9c:count=1,lose:0x9c:skip=2:count=1",
       [](CEffectController& c) {
         for (int n = 0; n < 6; ++n) {
           c.SetParam(pi::Volume(n), static_cast<std::uint16_t>(30 + n));
           c.SetParam(pi::Delay(n), static_cast<std::uint16_t>(100 + n));
         }
         return c.FlushNow();
       }},
      // The second chunk of a whole-block write is lost on its way.
      {"chunk 1 of a block write",
       "late:0x98:count=1,lose:0x98:skip=2:count=1",
       [](CEffectController& c) {
         // Channel 1's bands begin chunk 1.
         EffectBlock block = c.Block();
         for (int k = 0; k < CEffectController::kBands; ++k) {
           block.SetWord(block_offset::EqGain(0, k), static_cast<std::uint16_t>(50 * k - 700));
         }
         return c.WriteBlock(block);
       }},
  };
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.name);
    FaultPlan plan;
    std::string error;
    ASSERT_TRUE(ParseFaultPlan(c.plan, plan, error)) << error;
    m_box->SetFaultPlan(plan);
    m_clock.Advance(1000);
    EXPECT_TRUE(c.act(m_controller));
    // Whatever the controller takes as done, the box holds.
    EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
    EXPECT_TRUE(m_controller.Pending().empty());
    const EffectBlock box(m_box->CurrentBlock());
    for (int index = 0; index < kParamCount; ++index) {
      EXPECT_EQ(box.ParamValue(index), m_controller.Block().ParamValue(index)) << ParamTable::At(index)->name;
    }
    m_box->SetFaultPlan({});
    // The replies still owed come, or their time runs out, before anything else goes out.
    Frame request{};
    Frame reply{};
    request[0] = 0x94;
    EXPECT_EQ(m_manager->Protocol()->SendAndReceive(request, reply, 5, 200), 1);
    EXPECT_EQ(m_manager->Protocol()->OwedReplies(), 0);
  }
}

}  // namespace
}  // namespace velmora::testing
