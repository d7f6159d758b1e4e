// The device commands: connect handshake, status, block read and write, slot recall and
// save, password; each against the emulated box, also when the box does not answer.

#include <gtest/gtest.h>

#include "tests/effect/ControllerFixture.h"

namespace velmora::testing {
namespace {

namespace pi = param_index;
namespace off = block_offset;

/// A block the box holds that differs from the default image in many places.
CVirtualBox::Block DistinctBlock() {
  // Gives the channels different values: volumes 40 to 45, delays 7 to 507, and a gain in every
  // third band, for example -150 + 50 = -100 (-1 dB) for channel 2, band 3. Data landing in the
  // wrong channel or chunk then shows up in a comparison. All values stay within the valid ranges.
  EffectBlock block = kDefaultEffectBlock;
  for (int c = 0; c < kChannelCount; ++c) {
    block.SetByte(off::Volume(c), static_cast<std::uint8_t>(40 + c));
    block.SetWord(off::Delay(c), static_cast<std::uint16_t>(100 * c + 7));
    for (int k = 0; k < kEqBandCount; k += 3)
      block.SetWord(off::EqGain(c, k), static_cast<std::uint16_t>(-50 * (k % 7) + 25 * c));
  }
  block.SetByte(off::kNoiseGate, 9);
  return block.bytes();
}

class CommandTest : public ControllerTest {};

// Connect

TEST_F(CommandTest, ConnectOpensTheBoxAndRunsOneHandshakeWithoutReadingTheBlock) {
  // A first Connect sends the opening exchange (0x0E), the handshake (0x90) and the password query
  // (0xA8), once each.
  EXPECT_FALSE(m_controller.IsConnected());
  EXPECT_EQ(m_controller.Connect(), ConnectResult::Connected);
  EXPECT_TRUE(m_controller.IsConnected());
  EXPECT_TRUE(m_manager->IsConnected());
  EXPECT_EQ(m_box->RequestCount(0x0E), 1);
  EXPECT_EQ(m_box->RequestCount(0x90), 1);
  EXPECT_EQ(m_box->RequestCount(0xA8), 1);
  EXPECT_EQ(m_box->RequestCount(0x96), 0) << "the caller reads the block after Connect";

  // With the box open, Connect runs the handshake again on the same connection.
  EXPECT_EQ(m_controller.Connect(), ConnectResult::Connected);
  // The opening count stays at 1 while the handshake count rises, which shows that the connection
  // was kept and not opened again.
  EXPECT_EQ(m_box->RequestCount(0x0E), 1);
  EXPECT_EQ(m_box->RequestCount(0x90), 2);
}

// Here the manager opens the box without a call to Connect, so no caller is there to read the
// block and the controller has to do it.
TEST_F(CommandTest, DeviceManagerConnectionRunsTheHandshakeAndReadsTheBlock) {
  m_box->SetCurrentBlock(DistinctBlock());
  ASSERT_GE(m_manager->RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager->ConnectDevice(0), 1);
  EXPECT_TRUE(m_controller.IsConnected());
  EXPECT_EQ(m_box->RequestCount(0x96), CEffectController::kChunks);
  EXPECT_EQ(m_controller.Block(), EffectBlock(DistinctBlock()));
}

// Connect leaves the block to its caller only for its own opening: a reconnection the
// hot-plug path makes afterwards reads the block itself.
TEST_F(CommandTest, AHotPlugReconnectionAfterConnectReadsTheBlock) {
  ASSERT_EQ(m_controller.Connect(), ConnectResult::Connected);
  ASSERT_EQ(m_box->RequestCount(0x96), 0);
  // Changed only after Connect, so the block compared at the end can only come from a new read.
  m_box->SetCurrentBlock(DistinctBlock());
  // Taken while the box is still open, because the removal event below has to name the path of the
  // connected box.
  const std::string path = m_manager->ConnectedPath();
  // The connected box goes away and is found again.
  EXPECT_EQ(m_manager->OnDeviceChange(HotplugEventKind::Removal, path, 0, 0), 0);
  EXPECT_TRUE(m_controller.IsConnected());
  EXPECT_EQ(m_box->RequestCount(0x96), CEffectController::kChunks);
  EXPECT_EQ(m_controller.Block(), EffectBlock(DistinctBlock()));
}

TEST_F(CommandTest, HandshakeCarriesBothIdentifiersLittleEndian) {
  m_values.id1 = 0x11223344;
  m_values.id2 = 0xA1B2C3D4;
  // Init hands the controller the changed identifiers. The box must be given the same pair before
  // Connect, or it would refuse the handshake.
  m_controller.Init(m_manager.get(), m_values);
  m_box->SetIdentifiers(m_values.id1, m_values.id2);
  ASSERT_EQ(m_controller.Connect(), ConnectResult::Connected);
  const std::vector<Frame> sent = Sent(0x90);
  ASSERT_EQ(sent.size(), 1u);
  Frame expected{};
  // The command, three zero bytes and a 1 come first, then each identifier with its lowest byte
  // first: 0x11223344 is sent as 44 33 22 11.
  const std::vector<std::uint8_t> head = {0x90, 0, 0, 0, 1, 0x44, 0x33, 0x22, 0x11,
                                          0xD4, 0xC3, 0xB2, 0xA1};
  std::copy(head.begin(), head.end(), expected.begin());
  // The last byte of the 64-byte frame is the check byte over the 63 before it, so it has to be
  // computed after the head is filled in.
  expected[63] = ComputeCheckByte(expected.data(), 63);
  EXPECT_EQ(sent[0], expected);
}

TEST_F(CommandTest, WrongIdentifiersAreRefused) {
  m_box->SetIdentifiers(1, 2);
  EXPECT_EQ(m_controller.Connect(), ConnectResult::Refused);
  EXPECT_FALSE(m_controller.IsConnected());
  EXPECT_TRUE(m_manager->IsConnected()) << "the box stays open, only the flag is clear";
  // A refusal ends the connect before the password query is sent.
  EXPECT_EQ(m_box->RequestCount(0xA8), 0);
  EXPECT_FALSE(m_controller.ReadBlock());
  // ReadBlock gives up on the cleared flag alone: not even its status request (0x94) goes out,
  // although the box is open.
  EXPECT_EQ(m_box->RequestCount(0x94), 0);
}

struct ConnectFailCase {
  const char* name;
  std::uint8_t command;
  ConnectResult expected;
};

class ConnectFailTest : public ControllerTest,
                        public ::testing::WithParamInterface<ConnectFailCase> {};

// The fault is set before Connect, so the first request of that command already meets it. The
// password query is not among the steps, since its failure does not make Connect fail.
TEST_P(ConnectFailTest, ResultCodeNamesTheStepThatFailed) {
  m_box->AddFault(FailCommand(GetParam().command));
  EXPECT_EQ(m_controller.Connect(), GetParam().expected);
  EXPECT_FALSE(m_controller.IsConnected());
  EXPECT_FALSE(m_controller.ReadBlock());
}

INSTANTIATE_TEST_SUITE_P(Steps, ConnectFailTest,
                         ::testing::Values(ConnectFailCase{"OpeningExchange", 0x0E,
                                                           ConnectResult::OpenFailed},
                                           ConnectFailCase{"Handshake", 0x90,
                                                           ConnectResult::NoAnswer}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandTest, HandshakeWithoutAnyReplyIsNotAnswered) {
  // The first Connect must succeed, so that the lost reply hits a handshake on an open box with
  // the flag already set. The flag has to be cleared again.
  ASSERT_EQ(m_controller.Connect(), ConnectResult::Connected);
  m_box->AddFault(FailCommand(0x90, FaultKind::Drop));
  EXPECT_EQ(m_controller.Connect(), ConnectResult::NoAnswer);
  EXPECT_FALSE(m_controller.IsConnected());
}

class NoBoxTest : public ControllerTest {
 protected:
  // Sets up the fixture without a box, so there is nothing for Connect to find.
  void SetUp() override { SetUpWith(nullptr); }
};

TEST_F(NoBoxTest, ConnectWithoutABoxFindsNoDevice) {
  EXPECT_EQ(m_controller.Connect(), ConnectResult::NoDevice);
  EXPECT_FALSE(m_controller.IsConnected());
  EXPECT_TRUE(m_controller.CanEditCurrentPreset());
  m_clock.Advance(1000);
  m_controller.SetMainVolume(30);
  EXPECT_EQ(m_controller.GetParam(pi::kMainVol), 30) << "edits stay in the mirror";
  // The change is not queued either, so it will not be sent to a box that is connected later.
  EXPECT_TRUE(m_controller.Pending().empty());
}

// Covers a controller on which Init was never called. The slots 0 and 4 and the six-character
// password are valid arguments, so the refusals come from the absent manager and not from the
// argument checks. The last lines fix the start state: unlocked, no current slot (-1), and channel
// 2, which is CH1.
TEST(ControllerWithoutManager, AnswersNoDeviceAndRefusesEveryCommand) {
  CEffectController controller;
  EXPECT_EQ(controller.Connect(), ConnectResult::NoDevice);
  EXPECT_FALSE(controller.IsConnected());
  EXPECT_FALSE(controller.QueryStatus());
  EXPECT_FALSE(controller.ReadBlock());
  EXPECT_FALSE(controller.RecallDevicePreset(0));
  EXPECT_FALSE(controller.SaveDevicePreset(4));
  EXPECT_FALSE(controller.WritePassword("123456"));
  EXPECT_FALSE(controller.ClearPassword());
  EXPECT_EQ(controller.ReadPassword(), "");
  EXPECT_TRUE(controller.IsUnlocked());
  EXPECT_EQ(controller.CurrentDevicePreset(), -1);
  EXPECT_EQ(controller.Block(), kDefaultEffectBlock);
  EXPECT_EQ(controller.currentChannel, 2);
}

TEST_F(CommandTest, ConnectDiscardsPendingChangesAndLinks) {
  ConnectBox();
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  // Must come before the edit: with the throttle held the change waits in the queue instead of
  // going out at once, and the assertion below makes sure of it.
  HoldThrottle();
  m_controller.SetMainVolume(20);
  ASSERT_FALSE(m_controller.Pending().empty());
  ASSERT_EQ(m_controller.Connect(), ConnectResult::Connected);
  EXPECT_TRUE(m_controller.Pending().empty());
  EXPECT_FALSE(m_timers.IsArmed(CEffectController::kFlushTimerId));
  EXPECT_EQ(m_controller.Partner(2), -1);
  EXPECT_EQ(m_controller.Partner(3), -1);
  // Fires the timer although it is no longer armed, to show that even a late tick finds nothing to
  // send.
  FireFlushTimer();
  EXPECT_TRUE(Sent(0x9C).empty());
}

// The queued volume is dropped from the queue but stays in the mirror, next to the noise gate of 9
// that was read from the box. After the loss the user still sees the last values.
TEST_F(CommandTest, LosingTheBoxClearsTheFlagAndKeepsTheMirror) {
  m_box->SetCurrentBlock(DistinctBlock());
  ConnectBox();
  HoldThrottle();
  m_controller.SetMainVolume(22);
  m_manager->DisconnectDevice();
  EXPECT_FALSE(m_controller.IsConnected());
  EXPECT_TRUE(m_controller.Pending().empty());
  EXPECT_EQ(m_controller.GetParam(pi::kMainVol), 22);
  EXPECT_EQ(m_controller.GetParam(pi::kNoiseGate), 9);
}

TEST_F(CommandTest, NotConnectedStateIsTheStartState) {
  // A password and slot 1 move the state away from its start values; otherwise the checks after
  // LoadNotConnectedState would pass without it doing anything.
  m_box->SetPassword("111111");
  m_box->SetCurrentSlot(1);
  ConnectBox();
  ASSERT_FALSE(m_controller.IsUnlocked());
  m_manager->DisconnectDevice();
  m_controller.LoadNotConnectedState();
  EXPECT_FALSE(m_controller.IsConnected());
  EXPECT_TRUE(m_controller.IsUnlocked());
  EXPECT_EQ(m_controller.CurrentDevicePreset(), -1);
  EXPECT_EQ(m_controller.DevicePassword(), "");
  EXPECT_TRUE(m_controller.CanEditCurrentPreset());
}

// Status and block read

class EditedReplyTest : public ControllerTest {
 protected:
  // Puts an editing wrapper between the controller and the box, then connects through the manager.
  // No edit is installed yet, so the connection and its first block read see the true replies. The
  // wrapper has to exist before SetUpWith receives it.
  void SetUp() override {
    m_edited = std::make_shared<CEditedBox>(m_box);
    SetUpWith(m_edited);
    ASSERT_GE(m_manager->RefreshDeviceList(), 1);
    ASSERT_EQ(m_manager->ConnectDevice(0), 1);
    ASSERT_TRUE(m_controller.IsConnected());
  }
  std::shared_ptr<CEditedBox> m_edited;
};

struct StatusCase {
  const char* name;
  // The slot as the reply carries it, counted from 1; the preset field below holds the expected
  // answer counted from 0, or -1 for none.
  int slotByte;
  int size;
  int preset;
};

class QueryStatusTest : public EditedReplyTest,
                        public ::testing::WithParamInterface<StatusCase> {};

TEST_P(QueryStatusTest, SlotAndSizeDecideTheAnswer) {
  const StatusCase& c = GetParam();
  // The case is captured by value, so the edit does not depend on the local reference.
  m_edited->EditReplies(0x94, [c](CVirtualBox::Frame& reply) {
    reply[4] = static_cast<std::uint8_t>(c.slotByte);
    // The block size is sent low byte first: 1206 (0x04B6) goes into the reply as B6 04.
    reply[5] = static_cast<std::uint8_t>(c.size & 0xFF);
    reply[6] = static_cast<std::uint8_t>(c.size >> 8);
  });
  // Both conditions must hold: a slot byte from 1 to 11 and exactly the size of the block.
  const bool valid = c.slotByte >= 1 && c.slotByte <= 11 && c.size == 1206;
  EXPECT_EQ(m_controller.QueryStatus(), valid);
  // The slot is taken over even if the size is wrong: ShortBlock fails, yet its slot byte 3 makes
  // preset 2 current. A slot byte out of range gives -1.
  EXPECT_EQ(m_controller.CurrentDevicePreset(), c.preset);

  // The set-up has already read the block once, so only the difference counts. A bad status must
  // stop ReadBlock before the first chunk.
  const int chunksBefore = m_edited->RequestCount(0x96);
  EXPECT_EQ(m_controller.ReadBlock(), valid);
  EXPECT_EQ(m_edited->RequestCount(0x96) - chunksBefore, valid ? CEffectController::kChunks : 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, QueryStatusTest,
                         ::testing::Values(StatusCase{"SlotZero", 0, 1206, -1},
                                           StatusCase{"SlotTwelve", 12, 1206, -1},
                                           StatusCase{"ShortBlock", 3, 1205, 2},
                                           StatusCase{"FactorySlot", 9, 1206, 8},
                                           StatusCase{"LastSlot", 11, 1206, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditedReplyTest, PasswordOfAnotherLengthIsNoPasswordAndLeavesUnlockedAlone) {
  // Byte 5 is the length of the password and the characters follow it; here the length is 3
  // instead of 6.
  m_edited->EditReplies(0xA8, [](CVirtualBox::Frame& reply) {
    reply[5] = 3;
    reply[6] = '9';
    reply[7] = '9';
    reply[8] = '9';
  });
  // Locked first, because a proper answer without a password would unlock. That the flag stays
  // false shows that the wrong length is not treated as such an answer.
  m_controller.SetUnlocked(false);
  EXPECT_EQ(m_controller.ReadPassword(), "");
  EXPECT_EQ(m_controller.DevicePassword(), "");
  EXPECT_FALSE(m_controller.IsUnlocked());
}

// A lost answer says nothing about the slot, so the controller keeps 5 and does not fall back to
// -1.
TEST_F(CommandTest, UnansweredStatusKeepsTheSlotLastKnown) {
  m_box->SetCurrentSlot(5);
  ConnectBox();
  ASSERT_EQ(m_controller.CurrentDevicePreset(), 5);
  m_box->AddFault(FailCommand(0x94));
  EXPECT_FALSE(m_controller.QueryStatus());
  EXPECT_EQ(m_controller.CurrentDevicePreset(), 5);
}

TEST_F(CommandTest, ReadBlockCopiesTheBoxAndForgetsBypassAndHeadroomState) {
  ConnectBox();
  m_values.scale = 1.0;
  // A second Init on the connected controller hands over the new scale; the connection stays
  // usable, as the read below needs it.
  m_controller.Init(m_manager.get(), m_values);
  m_controller.SetEqGain(2, 4, 500);
  // This call is what stores the volume held before the correction, 60, which is 0 dB. Without it
  // the later check for -1 would prove nothing.
  ASSERT_TRUE(m_controller.HeadroomVolume(2).changed);
  ASSERT_EQ(m_controller.RememberedVolume(2), 60);
  // Bypasses band 7 of channel 3 and keeps 250 (2.5 dB) as the gain to restore; reading a block
  // must forget both.
  m_controller.SetBandBypass(3, 7, 250, 1);

  m_box->SetCurrentBlock(DistinctBlock());
  ASSERT_TRUE(m_controller.ReadBlock());
  EXPECT_EQ(m_controller.Block(), EffectBlock(DistinctBlock()));
  EXPECT_EQ(m_controller.RememberedVolume(2), -1);
  EXPECT_FALSE(m_controller.BandBypassed(3, 7));
  EXPECT_EQ(m_controller.SavedGain(3, 7), 0);
  // The drawn bands follow the new block.
  const EffectBlock block(DistinctBlock());
  // The drawn gain is in dB and the block holds hundredths, so a word of -100 must give -1.0. This
  // shows that the response is recalculated and not left at the bands of the old block.
  for (int c = 0; c < kChannelCount; ++c)
    for (int k = 0; k < kEqBandCount; ++k)
      ASSERT_DOUBLE_EQ(m_controller.Response(c).sections[static_cast<std::size_t>(k)].gain,
                       block.SignedWord(off::EqGain(c, k)) / 100.0)
          << "channel " << c << " band " << k;
}

// Block data may begin with FF 00; the read must pass these bytes on like any others.
TEST_F(CommandTest, ImageStartingFfZeroIsAccepted) {
  CVirtualBox::Block block = DistinctBlock();
  block[0] = 0xFF;
  block[1] = 0x00;
  m_box->SetCurrentBlock(block);
  ConnectBox();
  EXPECT_EQ(m_controller.Block(), EffectBlock(block));
}

struct ReadFailCase {
  const char* name;
  // A function rather than a fault rule, so that a case can also change the box in other ways,
  // such as emptying it.
  std::function<void(CVirtualBox&)> breakBox;
};

class ReadFailTest : public ControllerTest, public ::testing::WithParamInterface<ReadFailCase> {};

TEST_P(ReadFailTest, FailedReadLeavesTheMirrorAndItsStateUntouched) {
  ConnectBox();
  m_controller.SetBandBypass(0, 3, 120, 1);
  m_controller.SetMainVolume(17);
  // Sends the edit now, so that no queued change is left to mix with the failed read.
  ASSERT_TRUE(m_controller.FlushNow());
  const EffectBlock before = m_controller.Block();

  // The box now holds other data than the mirror. If a read that fails at a late chunk had already
  // copied the earlier ones, the comparison with the saved block would show it.
  m_box->SetCurrentBlock(DistinctBlock());
  GetParam().breakBox(*m_box);
  EXPECT_FALSE(m_controller.ReadBlock());
  EXPECT_EQ(m_controller.Block(), before);
  EXPECT_TRUE(m_controller.BandBypassed(0, 3));
  EXPECT_EQ(m_controller.SavedGain(0, 3), 120);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFailTest,
    ::testing::Values(
        ReadFailCase{"StatusRefused", [](CVirtualBox& box) { box.AddFault(FailCommand(0x94)); }},
        ReadFailCase{"FirstChunkRefused",
                     [](CVirtualBox& box) { box.AddFault(FailCommand(0x96)); }},
        ReadFailCase{"LastChunkRefused",
                     [](CVirtualBox& box) { box.AddFault(FailCommand(0x96, FaultKind::Refuse, 20)); }},
        ReadFailCase{"ChunkSevenDropped",
                     [](CVirtualBox& box) { box.AddFault(FailCommand(0x96, FaultKind::Drop, 7)); }},
        ReadFailCase{"ChunkNumberEchoedWrong",
                     [](CVirtualBox& box) {
                       FaultRule rule = FailCommand(0x96, FaultKind::WrongChunk, 3);
                       // A single wrong chunk number is enough to make the read fail; the count of
                       // 1 leaves the chunks after it undisturbed.
                       rule.count = 1;
                       box.AddFault(rule);
                     }},
        ReadFailCase{"EmptyBox", [](CVirtualBox& box) { box.MakeEmpty(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandTest, ReadBlockWithoutTheFlagSendsNothing) {
  ConnectBox();
  m_controller.Disconnect();
  EXPECT_FALSE(m_controller.ReadBlock());
  // The whole request log must be empty, so this covers Disconnect as well as the refused read.
  EXPECT_TRUE(m_box->Requests().empty());
}

// Block write and load

TEST_F(CommandTest, WriteBlockSendsTwentyOneChunksReusingOneBuffer) {
  ConnectBox();
  const EffectBlock block(DistinctBlock());
  ASSERT_TRUE(m_controller.WriteBlock(block));
  EXPECT_EQ(m_controller.Block(), block);
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), block);

  const std::vector<Frame> chunks = Sent(0x98);
  // Twenty chunks of 59 bytes and a last one of 26 make the 1206 bytes of the block: 20 * 59 + 26.
  ASSERT_EQ(chunks.size(), 21u);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(chunks[i][1], 0);
    // Byte 2 carries the chunk number and the data begins at byte 4. Byte b of chunk i is
    // therefore byte 59 * i + b of the block; chunk 3 starts at 177.
    EXPECT_EQ(chunks[i][2], i);
    const int n = i < 20 ? 59 : 26;
    for (int b = 0; b < n; ++b)
      ASSERT_EQ(chunks[i][4 + b], block.Byte(59 * i + b)) << "chunk " << i << " byte " << b;
  }
  // After its 26 bytes, chunk 20 repeats what chunk 19 left in the buffer.
  for (int b = 30; b < 63; ++b) EXPECT_EQ(chunks[20][b], chunks[19][b]) << "byte " << b;
}

TEST_F(CommandTest, WriteBlockStopsAtTheFirstUnansweredChunk) {
  ConnectBox();
  // Only chunk 5 is refused. The chunks before it go out once, chunk 5 is tried five times, and
  // nothing follows it.
  m_box->AddFault(FailCommand(0x98, FaultKind::Refuse, 5));
  const EffectBlock block(DistinctBlock());
  EXPECT_FALSE(m_controller.WriteBlock(block));
  EXPECT_EQ(m_controller.Block(), block) << "the mirror holds the whole new block";
  std::vector<int> numbers;
  for (const Frame& f : Sent(0x98)) numbers.push_back(f[2]);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 5, 5, 5}));
}

// There is no ConnectBox here. Both calls return false because nothing was sent, but the mirror
// has taken the block, so a false result does not mean that the block is unchanged.
TEST_F(CommandTest, WriteAndLoadWithoutTheBoxStillTakeTheBlock) {
  const EffectBlock block(DistinctBlock());
  EXPECT_FALSE(m_controller.WriteBlock(block));
  EXPECT_EQ(m_controller.Block(), block);
  EffectBlock other = block;
  // Makes the second block differ from the first; with equal blocks the last check could not tell
  // whether LoadBlock took anything.
  other.SetByte(off::kNoiseGate, 2);
  EXPECT_FALSE(m_controller.LoadBlock(other));
  EXPECT_EQ(m_controller.Block(), other);
}

// The two calls send the same data but differ in what they keep: WriteBlock leaves the bypassed
// bands and remembered volumes alone, while LoadBlock treats the block as a new one and drops
// them.
TEST_F(CommandTest, LoadBlockForgetsBypassAndRememberedVolumesWriteBlockDoesNot) {
  ConnectBox();
  m_values.scale = 1.0;
  m_controller.Init(m_manager.get(), m_values);
  m_controller.SetEqGain(4, 0, 600);
  ASSERT_TRUE(m_controller.HeadroomVolume(4).changed);
  m_controller.SetBandBypass(4, 1, 300, 1);

  ASSERT_TRUE(m_controller.WriteBlock(m_controller.Block()));
  EXPECT_TRUE(m_controller.BandBypassed(4, 1));
  EXPECT_EQ(m_controller.RememberedVolume(4), 60);

  ASSERT_TRUE(m_controller.LoadBlock(EffectBlock(DistinctBlock())));
  EXPECT_FALSE(m_controller.BandBypassed(4, 1));
  EXPECT_EQ(m_controller.RememberedVolume(4), -1);
  EXPECT_EQ(EffectBlock(m_box->CurrentBlock()), EffectBlock(DistinctBlock()));
}

// Slots

TEST_F(CommandTest, RecallSendsTheSlotPlusOneAndMakesItCurrent) {
  ConnectBox();
  // Recall takes the slots 0 to 10. Both neighbours of that range are refused before anything is
  // sent.
  EXPECT_FALSE(m_controller.RecallDevicePreset(11));
  EXPECT_FALSE(m_controller.RecallDevicePreset(-1));
  EXPECT_TRUE(Sent(0x92).empty());

  ASSERT_TRUE(m_controller.RecallDevicePreset(3));
  ASSERT_EQ(Sent(0x92).size(), 1u);
  // The slot is sent counted from 1 in byte 4, so slot 3 goes out as 4.
  EXPECT_EQ(Sent(0x92)[0][4], 4);
  EXPECT_EQ(m_controller.CurrentDevicePreset(), 3);
  EXPECT_EQ(m_box->CurrentSlot(), 3);
  ASSERT_TRUE(m_controller.RecallDevicePreset(10));
  EXPECT_EQ(m_controller.CurrentDevicePreset(), 10);

  // The current slot changes only after the box has answered: it stays at 10, the last recall that
  // worked.
  m_box->AddFault(FailCommand(0x92));
  EXPECT_FALSE(m_controller.RecallDevicePreset(5));
  EXPECT_EQ(m_controller.CurrentDevicePreset(), 10);
}

TEST_F(CommandTest, SaveSendsTheSlotPlusOneAndPreselectsTheNext) {
  ConnectBox();
  // Saving reaches only slots 0 to 7, fewer than recall does, so 8 is refused here although it can
  // be recalled.
  EXPECT_FALSE(m_controller.SaveDevicePreset(8));
  EXPECT_FALSE(m_controller.SaveDevicePreset(-1));
  EXPECT_TRUE(Sent(0x9E).empty());
  EXPECT_EQ(m_controller.PreselectedSlot(), 0);

  // Sets the block in the box only, not in the mirror. That slot 5 then holds it shows that the
  // box saves its own current block and the command carries just the slot.
  m_box->SetCurrentBlock(DistinctBlock());
  ASSERT_TRUE(m_controller.SaveDevicePreset(5));
  EXPECT_EQ(Sent(0x9E).back()[4], 6);
  EXPECT_EQ(m_box->SlotBlock(5), DistinctBlock());
  EXPECT_EQ(m_controller.PreselectedSlot(), 6);
  EXPECT_EQ(m_controller.CurrentDevicePreset(), 0) << "saving does not change the current slot";

  ASSERT_TRUE(m_controller.SaveDevicePreset(7));
  // Slot 7 is the last one that can be saved to, so the preselection wraps round to 0.
  EXPECT_EQ(m_controller.PreselectedSlot(), 0);

  m_box->AddFault(FailCommand(0x9E));
  EXPECT_FALSE(m_controller.SaveDevicePreset(6));
  // A save to slot 6 that worked would have preselected 7; the failed one leaves the preselection
  // where it was.
  EXPECT_EQ(m_controller.PreselectedSlot(), 0);
}

// Password

TEST_F(CommandTest, BoxWithAPasswordConnectsLocked) {
  m_box->SetPassword("271828");
  ConnectBox();
  EXPECT_EQ(m_controller.DevicePassword(), "271828");
  EXPECT_FALSE(m_controller.IsUnlocked());
  EXPECT_EQ(m_controller.ReadPassword(), "271828");

  // Removes the password inside the box, without the controller knowing. The next read learns of
  // it, and an answer without a password unlocks.
  m_box->ClearPassword();
  EXPECT_EQ(m_controller.ReadPassword(), "");
  EXPECT_TRUE(m_controller.IsUnlocked());
}

// A failed password query does not stop the connection, but the controller stays locked: an empty
// DevicePassword here means unknown, not that the box has none.
TEST_F(CommandTest, UnansweredPasswordQueryAtConnectDoesNotUnlock) {
  m_box->SetPassword("271828");
  m_box->SetCurrentSlot(1);
  m_box->AddFault(FailCommand(0xA8));
  ASSERT_EQ(m_controller.Connect(), ConnectResult::Connected);
  EXPECT_FALSE(m_controller.IsUnlocked());
  EXPECT_EQ(m_controller.DevicePassword(), "");
  // Connect alone does not fetch the slot. It becomes known with this read, and slot 1 may not be
  // edited while the controller is locked.
  ASSERT_TRUE(m_controller.ReadBlock());
  EXPECT_EQ(m_controller.CurrentDevicePreset(), 1);
  EXPECT_FALSE(m_controller.CanEditCurrentPreset());
}

TEST_F(CommandTest, WritePasswordNeedsSixCharacters) {
  ConnectBox();
  // Locks first, so that the unlocked state further down can only come from the successful write.
  m_controller.SetUnlocked(false);
  // A wrong length is refused before anything is sent, whether the password is too short or too
  // long.
  EXPECT_FALSE(m_controller.WritePassword("12345"));
  EXPECT_FALSE(m_controller.WritePassword("1234567"));
  EXPECT_TRUE(Sent(0xA8).empty());

  ASSERT_TRUE(m_controller.WritePassword("654321"));
  const Frame sent = Sent(0xA8).back();
  // From byte 4 on the frame holds a 1 for writing, the length 6 and the characters.
  EXPECT_EQ(std::vector<int>(sent.begin() + 4, sent.begin() + 12),
            (std::vector<int>{1, 6, '6', '5', '4', '3', '2', '1'}));
  EXPECT_EQ(m_box->Password(), "654321");
  EXPECT_EQ(m_controller.DevicePassword(), "654321");
  EXPECT_TRUE(m_controller.IsUnlocked());

  ASSERT_TRUE(m_controller.ClearPassword());
  const Frame clear = Sent(0xA8).back();
  // Clearing is the same write with length 0; the box then has no password at all.
  EXPECT_EQ(std::vector<int>(clear.begin() + 4, clear.begin() + 6), (std::vector<int>{1, 0}));
  EXPECT_FALSE(m_box->Password().has_value());
  EXPECT_EQ(m_controller.DevicePassword(), "");
}

// Every command when the box refuses

struct RefusedCase {
  const char* name;
  std::uint8_t command;
  std::function<bool(CEffectController&)> run;  // true when the answer is the failure answer
};

class RefusedCommandTest : public ControllerTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

// The password, slot 6 and a bypassed band give each part of the state a value that a wrong reset
// would change. Each command then has to fail and leave them as they were.
TEST_P(RefusedCommandTest, FailsWithoutTouchingTheMirrorOrTheState) {
  m_box->SetPassword("777777");
  m_box->SetCurrentSlot(6);
  ConnectBox();
  m_controller.SetBandBypass(5, 2, 80, 1);
  const EffectBlock before = m_controller.Block();
  const int preset = m_controller.CurrentDevicePreset();

  // Set only after the connection, which itself uses several of these commands and would otherwise
  // fail or start in another state.
  m_box->AddFault(FailCommand(GetParam().command));
  EXPECT_TRUE(GetParam().run(m_controller));
  // Each command is repeated up to the limit and then given up. For the block commands this also
  // means that the first chunk ends the transfer, as further chunks would raise the count.
  EXPECT_EQ(m_box->RequestCount(GetParam().command), CEffectController::kTries);
  EXPECT_EQ(m_controller.Block(), before);
  EXPECT_TRUE(m_controller.BandBypassed(5, 2));
  EXPECT_EQ(m_controller.CurrentDevicePreset(), preset);
}

// The WriteChunk case writes the controller's own block back, because WriteBlock takes its
// argument into the mirror even when sending fails; another block would break the comparison with
// the saved one.
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedCommandTest,
    ::testing::Values(
        RefusedCase{"Handshake", 0x90,
                    [](CEffectController& c) {
                      // A failed handshake on an open connection must also clear the connected
                      // flag, not only return its code.
                      return c.Connect() == ConnectResult::NoAnswer && !c.IsConnected();
                    }},
        RefusedCase{"Status", 0x94, [](CEffectController& c) { return !c.QueryStatus(); }},
        RefusedCase{"ReadChunk", 0x96, [](CEffectController& c) { return !c.ReadBlock(); }},
        RefusedCase{"WriteChunk", 0x98,
                    [](CEffectController& c) { return !c.WriteBlock(c.Block()); }},
        RefusedCase{"Recall", 0x92,
                    [](CEffectController& c) { return !c.RecallDevicePreset(3); }},
        RefusedCase{"Save", 0x9E,
                    [](CEffectController& c) { return !c.SaveDevicePreset(6); }},
        RefusedCase{"PasswordRead", 0xA8,
                    [](CEffectController& c) {
                      // The empty answer must not be taken for a box without a password, so the
                      // controller has to stay locked.
                      return c.ReadPassword().empty() && !c.IsUnlocked();
                    }},
        RefusedCase{"PasswordWrite", 0xA8,
                    [](CEffectController& c) {
                      // The new password may be stored only once the box has accepted it; until
                      // then the one read at connect stays valid.
                      return !c.WritePassword("123123") && c.DevicePassword() == "777777" &&
                             !c.IsUnlocked();
                    }},
        RefusedCase{"PasswordClear", 0xA8,
                    [](CEffectController& c) {
                      // ReadPassword is not involved: the stored password is the one
                      // read at connect.
                      return !c.ClearPassword() && c.DevicePassword() == "777777" &&
                             !c.IsUnlocked();
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::testing
