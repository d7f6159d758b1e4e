// SetParam, the pending map, the 0x9C packets and the throttle with its trailing flush.

#include <gtest/gtest.h>

#include "tests/effect/ControllerFixture.h"

namespace velmora::testing {
namespace {

namespace pi = param_index;

// Follows parameter edits from the controller's mirror to the emulated box. An edit changes the
// mirror first; if at least 200 ms have passed since the last batch it goes out inside SetParam,
// otherwise it waits in the pending map until the flush timer, a later edit or FlushNow sends it.
// The fixture connects the box before the test body, and QueueChanges starts the holding period so
// that edits pile up. The tests then read the recorded 0x9C packets back and compare them with
// items built from expected or mirrored values, and some also compare the box's whole block with
// the mirror.
class BatchTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ConnectBox();
  }

  /// Queues n changes while the throttle holds them: volumes and delays, then EQ gains.
  std::vector<int> QueueChanges(int n) {
    HoldThrottle();
    std::vector<int> indexes;
    for (int i = 0; i < n; ++i) {
      const int index = 5 + i;  // Volume_0 .. and on through the delays and crossovers
      // Adding one makes the value differ from the mirror. SetParam ignores an unchanged value, so
      // without it nothing would be queued.
      m_controller.SetParam(index, static_cast<std::uint16_t>(m_controller.GetParam(index) + 1));
      indexes.push_back(index);
    }
    return indexes;
  }
};

// counts has one entry per expected packet, in sending order, and the entries add up to changes:
// 23 changes give 11, 11 and 1.
struct PacketCase {
  int changes;
  std::vector<int> counts;
};

class BatchPacketTest : public BatchTest, public ::testing::WithParamInterface<PacketCase> {};

// An item takes five bytes and the items start at byte 5, so eleven of them fill bytes 5 to 59. A
// twelfth would need bytes 60 to 64 and run over the check byte at 63, which is why it opens a new
// packet.
TEST_P(BatchPacketTest, PendingChangesGoOutInPacketsOfEleven) {
  const PacketCase& c = GetParam();
  const std::vector<int> indexes = QueueChanges(c.changes);
  ASSERT_EQ(m_controller.Pending().size(), static_cast<std::size_t>(c.changes));
  EXPECT_TRUE(Sent(0x9C).empty()) << "the throttle holds changes inside its quiet period";

  FireFlushTimer();

  const std::vector<Frame> packets = Sent(0x9C);
  ASSERT_EQ(packets.size(), c.counts.size());
  std::vector<BatchItem> expected;
  for (int index : indexes) expected.push_back(ItemFor(index, m_controller.GetParam(index)));
  // Runs on across the packets, so an item that is lost, repeated or moved at a packet boundary
  // breaks the comparison.
  std::size_t next = 0;
  for (std::size_t p = 0; p < packets.size(); ++p) {
    EXPECT_EQ(packets[p][1], 0);
    EXPECT_EQ(packets[p][2], p) << "packets are numbered from 0";
    EXPECT_EQ(packets[p][3], 0);
    EXPECT_EQ(packets[p][4], c.counts[p]);
    const std::vector<BatchItem> items = ItemsOf(packets[p]);
    for (const BatchItem& item : items) EXPECT_EQ(item, expected[next++]);
  }
  EXPECT_EQ(next, expected.size());
  EXPECT_TRUE(m_controller.Pending().empty());
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), m_controller.Block());
}

// The sizes sit at the edges: 11 exactly fills one packet, 12 spills a single item into a second,
// and 23 needs two full packets before the last one.
INSTANTIATE_TEST_SUITE_P(Counts, BatchPacketTest,
                         ::testing::Values(PacketCase{1, {1}}, PacketCase{11, {11}},
                                           PacketCase{12, {11, 1}},
                                           PacketCase{23, {11, 11, 1}}),
                         [](const auto& info) {
                           return "changes" + std::to_string(info.param.changes);
                         });

// The packets of one flush are built in the same buffer, which is not cleared in between. Byte 4
// tells how many items count, so the bytes after them are leftovers.
TEST_F(BatchTest, TwelveChangesLaterPacketKeepsWhatTheFirstLeftAfterItsItems) {
  QueueChanges(12);
  FireFlushTimer();
  const std::vector<Frame> packets = Sent(0x9C);
  ASSERT_EQ(packets.size(), 2u);
  // Packet 1 carries one item in bytes 5..9; bytes 10..62 are what packet 0 left there.
  for (int i = 10; i < 63; ++i) EXPECT_EQ(packets[1][i], packets[0][i]) << "byte " << i;
  EXPECT_EQ(packets[0][59], 0) << "the first packet is zero after its 11 items";
  // The check byte is computed over bytes 0 to 62, leftovers included, so it must be set after the
  // items are in place.
  for (const Frame& packet : packets)
    EXPECT_EQ(packet[63], ComputeCheckByte(packet.data(), 63));
}

struct ExactCase {
  const char* name;
  int index;
  std::uint16_t value;
  std::vector<std::uint8_t> head;  // bytes 0.. of the packet; the rest up to 62 is zero
};

class BatchExactTest : public BatchTest, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(BatchExactTest, OneChangeAfterAQuietPeriodGoesOutAtOnceByteExact) {
  const ExactCase& c = GetParam();
  // 1000 ms is well past the 200 ms limit, so the edit does not have to wait for the timer.
  m_clock.Advance(1000);
  m_controller.SetParam(c.index, c.value);
  const std::vector<Frame> packets = Sent(0x9C);
  ASSERT_EQ(packets.size(), 1u) << "sent inside SetParam, without the timer";
  Frame expected{};
  std::copy(c.head.begin(), c.head.end(), expected.begin());
  expected[63] = ComputeCheckByte(expected.data(), 63);
  EXPECT_EQ(packets[0], expected);
  EXPECT_FALSE(m_timers.IsArmed(CEffectController::kFlushTimerId));
}

// An item is a block offset (low byte first), a width of 1 or 2, and the value (low byte first).
// The gain -150 is 0xFF6A and goes out as 6A FF with width 2. The noise gate lies at 0x04B5 =
// 1205, the last byte of the 1206-byte block. A one-byte parameter keeps only the low eight bits,
// so 0x0141 is sent as 41 00.
INSTANTIATE_TEST_SUITE_P(
    Items, BatchExactTest,
    ::testing::Values(
        ExactCase{"ByteAs200", pi::kMainVol, 200, {0x9C, 0, 0, 0, 1, 0x04, 0x00, 0x01, 0xC8, 0x00}},
        ExactCase{"NegativeGain", pi::EqGain(0, 0), static_cast<std::uint16_t>(-150),
                  {0x9C, 0, 0, 0, 1, 0x3F, 0x00, 0x02, 0x6A, 0xFF}},
        ExactCase{"NoiseGateLastByte", pi::kNoiseGate, 20,
                  {0x9C, 0, 0, 0, 1, 0xB5, 0x04, 0x01, 0x14, 0x00}},
        ExactCase{"ByteKeepsLowBits", pi::kMainVol, 0x0141,
                  {0x9C, 0, 0, 0, 1, 0x04, 0x00, 0x01, 0x41, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

// Four edits of one parameter share one pending entry, and the value sent is the last one, 40. The
// steps 10, 20 and 30 never reach the box.
TEST_F(BatchTest, RepeatedEditsOfOneParameterSendTheMirrorValueOnce) {
  HoldThrottle();
  for (int v = 10; v <= 40; v += 10) m_controller.SetParam(pi::Volume(2), static_cast<std::uint16_t>(v));
  EXPECT_EQ(m_controller.Pending().size(), 1u);
  FireFlushTimer();
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{{ItemFor(pi::Volume(2), 40)}}));
}

TEST_F(BatchTest, UnchangedValueSendsNothingAndLeavesTheArmedTimer) {
  HoldThrottle();
  m_controller.SetParam(pi::Volume(3), 40);
  ASSERT_TRUE(m_timers.IsArmed(CEffectController::kFlushTimerId));
  // The counters catch a timer that is killed and armed again, which IsArmed alone would not show;
  // a restart would put off the change already waiting.
  const int sets = m_timers.setCount;
  const int kills = m_timers.killCount;

  m_controller.SetParam(pi::Volume(3), 40);
  m_controller.SetParam(pi::Volume(4), m_controller.GetParam(pi::Volume(4)));

  EXPECT_EQ(m_timers.setCount, sets);
  EXPECT_EQ(m_timers.killCount, kills);
  EXPECT_TRUE(m_timers.IsArmed(CEffectController::kFlushTimerId));
  EXPECT_EQ(m_controller.Pending().size(), 1u);
  EXPECT_TRUE(Sent(0x9C).empty());
}

TEST_F(BatchTest, ThrottleSendsTheFirstAtOnceAndTheNextWhenTheTimerFires) {
  m_clock.Advance(5000);
  m_controller.SetParam(pi::Volume(0), 41);
  EXPECT_EQ(Sent(0x9C).size(), 1u);

  m_clock.Advance(50);
  m_controller.SetParam(pi::Volume(1), 42);
  EXPECT_EQ(Sent(0x9C).size(), 1u) << "the second change waits";
  EXPECT_TRUE(m_timers.IsArmed(CEffectController::kFlushTimerId));
  // The timer gets the full 200 ms although 50 ms of the period have already gone by.
  EXPECT_EQ(m_timers.Interval(CEffectController::kFlushTimerId), 200u);

  m_clock.Advance(200);
  m_controller.OnTimer(1011);  // another timer of the window
  EXPECT_EQ(Sent(0x9C).size(), 1u);
  m_controller.OnTimer(CEffectController::kFlushTimerId);
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{{ItemFor(pi::Volume(0), 41)},
                                                            {ItemFor(pi::Volume(1), 42)}}));
  EXPECT_FALSE(m_timers.IsArmed(CEffectController::kFlushTimerId));
}

// Times after the first batch: 60 ms gain 150, 120 ms frequency 130, 200 ms gain 180. The last
// edit finds exactly 200 ms gone, which is enough, and takes the waiting frequency with it. The
// gain 150 is replaced by 180 before it is ever sent.
TEST_F(BatchTest, DuringADragABatchGoesOutOnceTwoHundredMillisecondsHavePassed) {
  m_clock.Advance(5000);
  m_controller.SetParam(pi::EqGain(2, 4), 100);  // sent at once
  m_clock.Advance(60);
  m_controller.SetParam(pi::EqGain(2, 4), 150);
  m_clock.Advance(60);
  m_controller.SetParam(pi::EqFreq(2, 4), 130);
  EXPECT_EQ(Sent(0x9C).size(), 1u);
  m_clock.Advance(80);  // 200 ms after the first batch
  m_controller.SetParam(pi::EqGain(2, 4), 180);
  ASSERT_EQ(Sent(0x9C).size(), 2u);
  EXPECT_EQ(Batches()[1], (std::vector<BatchItem>{ItemFor(pi::EqFreq(2, 4), 130),
                                                   ItemFor(pi::EqGain(2, 4), 180)}));
  EXPECT_FALSE(m_timers.IsArmed(CEffectController::kFlushTimerId));
  EXPECT_TRUE(m_controller.Pending().empty());
}

// Elapsed time has to be an unsigned 32-bit difference: 0x00000010 - 0xFFFFFF00 = 0x110 = 272,
// which is over 200. Comparing the two tick counts directly would place the new one before the
// old.
TEST_F(BatchTest, ATickCountThatWrapsStillThrottles) {
  m_clock.now = 0xFFFFFF00u;
  HoldThrottle();
  m_clock.now = 0x00000010u;  // 272 ms later, across the wrap
  m_controller.SetParam(pi::Volume(5), 33);
  EXPECT_EQ(Sent(0x9C).size(), 1u);
}

// A packet that stays unanswered ends the flush. Its items and those behind it leave the pending
// map but are kept as unconfirmed, 11 + 1 = 12 here, so that they are not lost.
TEST_F(BatchTest, FailedSecondPacketOfThreeSendsNoThirdAndKeepsTheRestUnconfirmed) {
  const std::vector<int> indexes = QueueChanges(23);
  m_box->AddFault(FailCommand(0x9C, FaultKind::Drop, /*skip=*/1));
  EXPECT_FALSE(m_controller.FlushNow());
  EXPECT_TRUE(m_controller.Pending().empty());
  EXPECT_EQ(m_controller.UnconfirmedCount(), 12u) << "the 11 items of packet 1 and the 1 of packet 2";

  std::vector<int> numbers;
  for (const Frame& packet : Sent(0x9C)) numbers.push_back(packet[2]);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 1, 1, 1, 1})) << "five tries of packet 1, no packet 2";

  // The next edit's flush sends the twelve again first, then itself.
  m_box->ClearFaults();
  m_box->ClearRequests();
  m_clock.Advance(1000);
  m_controller.SetParam(pi::kNoiseGate, 3);
  std::vector<BatchItem> expected;
  for (std::size_t i = 11; i < indexes.size(); ++i)
    expected.push_back(ItemFor(indexes[i], m_controller.GetParam(indexes[i])));
  expected.push_back(ItemFor(pi::kNoiseGate, 3));
  EXPECT_EQ(AllItems(), expected);
  // The twelve kept items and the new one are packed together: 13 items make packets of 11 and 2.
  EXPECT_EQ(Batches().size(), 2u);
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), m_controller.Block());
}

// An edit made without the box is not queued, and connecting does not catch up on it. Until a
// block is read or written, the mirror and the box may therefore differ; the later edit sends its
// own item only.
TEST_F(BatchTest, EditsWhileDisconnectedStayInTheMirrorAndAreNotSentLater) {
  ASSERT_TRUE(m_controller.Disconnect());
  EXPECT_FALSE(m_controller.IsConnected());
  m_clock.Advance(1000);
  m_controller.SetParam(pi::Volume(2), 20);
  m_controller.SetParam(pi::Delay(2), 300);
  EXPECT_EQ(m_controller.GetParam(pi::Volume(2)), 20);
  EXPECT_TRUE(m_controller.Pending().empty());

  ASSERT_EQ(m_controller.Connect(), ConnectResult::Connected);
  EXPECT_TRUE(m_controller.FlushNow());
  EXPECT_TRUE(Sent(0x9C).empty());

  m_clock.Advance(1000);
  m_controller.SetParam(pi::Volume(3), 21);
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{{ItemFor(pi::Volume(3), 21)}}));
}

// With no timer host nothing would come back to flush a held change, so SetParam sends it despite
// the throttle.
TEST_F(BatchTest, WithoutAWindowTimerAHeldChangeIsSentAtOnce) {
  m_controller.SetTimerHost(nullptr);
  HoldThrottle();
  m_controller.SetParam(pi::Volume(1), 12);
  EXPECT_EQ(Sent(0x9C).size(), 1u);
  EXPECT_TRUE(m_controller.Pending().empty());
}

// Valid indexes run from 0 to kParamCount - 1; the two values just outside leave mirror, pending
// map and box alone.
TEST_F(BatchTest, BadIndexIsIgnored) {
  const EffectBlock before = m_controller.Block();
  m_controller.SetParam(-1, 5);
  m_controller.SetParam(kParamCount, 5);
  EXPECT_EQ(m_controller.Block(), before);
  EXPECT_TRUE(m_controller.Pending().empty());
  EXPECT_TRUE(Sent(0x9C).empty());
}

// True from Flush and FlushNow means that nothing failed, not that a packet was sent.
TEST_F(BatchTest, FlushWithNothingPendingSendsNothing) {
  EXPECT_TRUE(m_controller.Flush());
  EXPECT_TRUE(m_controller.FlushNow());
  EXPECT_TRUE(Sent(0x9C).empty());
}

}  // namespace
}  // namespace velmora::testing
