// Changes the box did not take: a 0x9C packet that went unanswered keeps its indexes
// unconfirmed; they are sent again first by the next flush and after the block read of
// a reconnect, and whole-block exchanges end the state.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/effect/ControllerFixture.h"

namespace velmora::testing {
namespace {

namespace pi = param_index;

class UnconfirmedTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ConnectBox();
  }

  /// The next change after a quiet period, which the throttle sends at once.
  void SetAfterQuiet(int index, std::uint16_t value) {
    m_clock.Advance(1000);
    m_controller.SetParam(index, value);
  }
  /// One change that goes out at once and is refused on all five tries.
  void RefusedChange(int index, std::uint16_t value) {
    m_box->AddFault(FailCommand(0x9C, FaultKind::Refuse));
    SetAfterQuiet(index, value);
    m_box->ClearFaults();
  }
  /// The box's block with one parameter changed, as another tool could leave it.
  void ChangeOnTheBox(int index, std::uint16_t value) {
    EffectBlock block(m_box->CurrentBlock());
    ASSERT_TRUE(block.SetParamValue(index, value));
    m_box->SetCurrentBlock(block.bytes());
  }
  void Reconnect() {
    m_manager->DisconnectDevice();
    ASSERT_FALSE(m_controller.IsConnected());
    m_box->Replug();
    ASSERT_GE(m_manager->RefreshDeviceList(), 1);
    ASSERT_EQ(m_manager->ConnectDevice(0), 1);
    ASSERT_TRUE(m_controller.IsConnected());
  }
  [[nodiscard]] std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> out;
    for (const Frame& f : m_box->Requests()) out.push_back(f[0]);
    return out;
  }
  [[nodiscard]] EffectBlock BoxBlock() const { return EffectBlock(m_box->CurrentBlock()); }
};

/// A first packet of a flush: head bytes, zeros up to 62, the check byte.
CVirtualBox::Frame FirstPacket(std::initializer_list<std::uint8_t> head) {
  CVirtualBox::Frame frame{};
  std::copy(head.begin(), head.end(), frame.begin());
  frame[63] = ComputeCheckByte(frame.data(), 63);
  return frame;
}

TEST_F(UnconfirmedTest, ARefusedChangeIsKeptAndGoesFirstInTheNextBatch) {
  RefusedChange(pi::Volume(2), 30);
  EXPECT_EQ(m_controller.UnconfirmedCount(), 1u);
  EXPECT_EQ(m_controller.GetParam(pi::Volume(2)), 30) << "the mirror keeps showing the edit";
  EXPECT_NE(BoxBlock().ParamValue(pi::Volume(2)), 30);
  EXPECT_TRUE(m_controller.Pending().empty());
  EXPECT_EQ(Sent(0x9C).size(), 5u);

  m_box->ClearRequests();
  SetAfterQuiet(pi::kMainVol, 50);  // a lower index than Volume_2's, still second
  const std::vector<Frame> packets = Sent(0x9C);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], FirstPacket({0x9C, 0, 0, 0, 2,           //
                                     0x07, 0x00, 0x01, 0x1E, 0x00,   // Volume_2 = 30
                                     0x04, 0x00, 0x01, 0x32, 0x00})); // MainVol = 50
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
  EXPECT_EQ(BoxBlock(), m_controller.Block());
}

TEST_F(UnconfirmedTest, AnUnconfirmedIndexEditedAgainGoesOnceWithTheLatestValue) {
  RefusedChange(pi::EqGain(2, 4), static_cast<std::uint16_t>(-150));
  m_box->ClearRequests();
  SetAfterQuiet(pi::EqGain(2, 4), 250);
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{{ItemFor(pi::EqGain(2, 4), 250)}}));
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
  EXPECT_EQ(BoxBlock(), m_controller.Block());
}

TEST_F(UnconfirmedTest, ARetryThatFailsKeepsEverythingAndAFlushOfItsOwnDeliversIt) {
  RefusedChange(pi::Volume(0), 40);
  m_box->AddFault(FailCommand(0x9C, FaultKind::Refuse));
  SetAfterQuiet(pi::Delay(1), 480);
  EXPECT_EQ(m_controller.UnconfirmedCount(), 2u);
  m_box->ClearFaults();
  m_box->ClearRequests();

  EXPECT_TRUE(m_controller.FlushNow()) << "nothing pending, but two indexes unconfirmed";
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{
                           {ItemFor(pi::Volume(0), 40), ItemFor(pi::Delay(1), 480)}}));
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
  EXPECT_TRUE(m_controller.FlushNow());
  EXPECT_EQ(Sent(0x9C).size(), 1u) << "a flush with nothing left sends nothing";
}

// A reconnect whose block read failed sends nothing the box never confirmed: a later
// edit goes alone, and the kept edits wait for a read that succeeds.
TEST_F(UnconfirmedTest, AfterAReconnectWhoseReadFailedTheKeptEditsWaitForARead) {
  RefusedChange(pi::Volume(2), 30);
  ASSERT_EQ(m_controller.UnconfirmedCount(), 1u);
  m_manager->DisconnectDevice();
  m_box->Replug();
  m_box->AddFault(FailCommand(0x96, FaultKind::Drop));
  ASSERT_GE(m_manager->RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager->ConnectDevice(0), 1);
  ASSERT_TRUE(m_controller.IsConnected());
  m_box->ClearFaults();
  EXPECT_EQ(m_controller.UnconfirmedCount(), 1u);

  m_box->ClearRequests();
  SetAfterQuiet(pi::Delay(1), 480);
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{{ItemFor(pi::Delay(1), 480)}}));
  EXPECT_EQ(m_controller.UnconfirmedCount(), 1u);

  m_box->ClearRequests();
  ASSERT_TRUE(m_controller.ReadBlock());
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{{ItemFor(pi::Volume(2), 30)}}));
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
}

TEST_F(UnconfirmedTest, AcrossAnUnplugTheMirrorKeepsTheEditsAndSendsThemAfterTheBlockRead) {
  // The box is pulled while the first change is on its way; a second one is still held
  // by the throttle when the removal arrives.
  FaultRule unplug;
  unplug.kind = FaultKind::Unplug;
  unplug.command = 0x9C;
  unplug.count = 1;
  m_box->AddFault(unplug);
  SetAfterQuiet(pi::Volume(2), 30);
  EXPECT_EQ(m_controller.UnconfirmedCount(), 1u);
  m_clock.Advance(50);
  m_controller.SetParam(pi::Delay(2), 300);
  EXPECT_EQ(m_controller.Pending().size(), 1u);
  m_box->ClearFaults();
  ChangeOnTheBox(pi::kMainVol, 12);  // meanwhile the box holds something else here

  m_manager->DisconnectDevice();
  EXPECT_EQ(m_controller.UnconfirmedCount(), 2u) << "the held change was never sent either";
  EXPECT_TRUE(m_controller.Pending().empty());
  EXPECT_FALSE(m_timers.IsArmed(CEffectController::kFlushTimerId));
  EXPECT_TRUE(m_controller.FlushNow()) << "without a box nothing is tried";
  EXPECT_EQ(m_controller.UnconfirmedCount(), 2u);

  m_box->ClearRequests();
  Reconnect();
  // The edits go out once the block is read, in one packet, in index order.
  const std::vector<std::uint8_t> commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x96), 21);
  const auto firstBatch = std::find(commands.begin(), commands.end(), 0x9C);
  const auto lastChunk = std::find(commands.rbegin(), commands.rend(), 0x96);
  ASSERT_NE(firstBatch, commands.end());
  ASSERT_NE(lastChunk, commands.rend());
  EXPECT_GT(firstBatch - commands.begin(), commands.rend() - lastChunk - 1)
      << "sent after the whole block was read";
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{
                           {ItemFor(pi::Volume(2), 30), ItemFor(pi::Delay(2), 300)}}));
  EXPECT_EQ(m_controller.GetParam(pi::Volume(2)), 30);
  EXPECT_EQ(m_controller.GetParam(pi::Delay(2)), 300);
  EXPECT_EQ(m_controller.GetParam(pi::kMainVol), 12) << "everything else is the box's";
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
  EXPECT_EQ(BoxBlock(), m_controller.Block());
}

TEST_F(UnconfirmedTest, AReconnectToAnotherDevicePresetDropsTheEdits) {
  const int slot = m_controller.CurrentDevicePreset();
  RefusedChange(pi::Volume(2), 30);
  ASSERT_EQ(m_controller.UnconfirmedCount(), 1u);
  m_manager->DisconnectDevice();
  ASSERT_TRUE(m_box->SetCurrentSlot(slot == 6 ? 7 : 6));

  m_box->ClearRequests();
  Reconnect();
  EXPECT_TRUE(Sent(0x9C).empty());
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
  EXPECT_EQ(m_controller.Block(), BoxBlock()) << "the window shows what the box holds";
}

struct WholeBlockCase {
  const char* name;
  std::function<bool(CEffectController&)> run;
  bool boxTakesTheMirror;  // the edit reaches the box; otherwise the mirror is the box's
};

class UnconfirmedWholeBlockTest : public UnconfirmedTest,
                                  public ::testing::WithParamInterface<WholeBlockCase> {};

TEST_P(UnconfirmedWholeBlockTest, AWholeBlockExchangeEndsTheUnconfirmedState) {
  const WholeBlockCase& c = GetParam();
  RefusedChange(pi::Volume(4), 22);
  ASSERT_EQ(m_controller.UnconfirmedCount(), 1u);
  ASSERT_TRUE(c.run(m_controller));
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
  if (c.boxTakesTheMirror) {
    EXPECT_EQ(BoxBlock().ParamValue(pi::Volume(4)), 22);
  } else {
    (void)m_controller.ReadBlock();
    EXPECT_NE(m_controller.GetParam(pi::Volume(4)), 22);
  }
  EXPECT_EQ(BoxBlock(), m_controller.Block());
  m_box->ClearRequests();
  EXPECT_TRUE(m_controller.FlushNow());
  EXPECT_TRUE(Sent(0x9C).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, UnconfirmedWholeBlockTest,
    ::testing::Values(
        WholeBlockCase{"WriteBlock",
                       [](CEffectController& c) { return c.WriteBlock(c.Block()); }, true},
        WholeBlockCase{"ReadBlock", [](CEffectController& c) { return c.ReadBlock(); }, false},
        WholeBlockCase{"Recall", [](CEffectController& c) { return c.RecallDevicePreset(6); },
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnconfirmedTest, SavingAPresetSendsTheEditsFirstAndSavesNothingWhenTheyFail) {
  RefusedChange(pi::Volume(3), 35);
  m_box->AddFault(FailCommand(0x9C, FaultKind::Refuse));
  m_box->ClearRequests();
  EXPECT_FALSE(m_controller.SaveDevicePreset(5));
  EXPECT_TRUE(Sent(0x9E).empty()) << "the slot would not store what the window shows";
  EXPECT_EQ(m_controller.UnconfirmedCount(), 1u);

  m_box->ClearFaults();
  m_box->ClearRequests();
  ASSERT_TRUE(m_controller.SaveDevicePreset(5));
  EXPECT_EQ(Commands(), (std::vector<std::uint8_t>{0x9C, 0x9E}));
  ASSERT_TRUE(m_box->SlotBlock(5).has_value());
  EXPECT_EQ(EffectBlock(*m_box->SlotBlock(5)).ParamValue(pi::Volume(3)), 35);
}

}  // namespace
}  // namespace velmora::testing
