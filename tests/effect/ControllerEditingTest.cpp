// Channel editing operations: partner-first writes, linking, the equaliser bypass,
// channel reset, headroom compensation and the drawn responses.

#include <gtest/gtest.h>

#include <cmath>

#include "effect/Conversions.h"
#include "tests/effect/ControllerFixture.h"

namespace velmora::testing {
namespace {

namespace pi = param_index;
namespace off = block_offset;

// Common ground for the tests below: a controller joined to a simulated box, with a clock and
// flush timer driven by hand. The controller edits its own image of the block, called the mirror
// here, and sends changes to the box in batches. Tests check three things: the mirror through
// GetParam, the box through BoxBlock, and the grouping and order of what was sent through Batches
// or AllItems.
class EditingTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ConnectBox();
    // The quiet second after connecting lets the first edit of a test go out at once instead of
    // being held for the timer.
    m_clock.Advance(1000);
  }
  /// Each edit after a quiet period: the first SetParam of it goes out alone at once.
  void Quiet() {
    // The order matters: the timer first sends what is still held, and the requests are cleared
    // last, so that this flush does not show up among the batches a test counts.
    FireFlushTimer();
    m_clock.Advance(1000);
    m_box->ClearRequests();
  }
  // A snapshot of the box's own block. Comparing it with m_controller.Block() shows whether box
  // and mirror agree, so held changes must be flushed before it is taken.
  EffectBlock BoxBlock() const { return EffectBlock(m_box->CurrentBlock()); }
};

// Partner first

struct PartnerCase {
  // One linked operation. The functions take a zero-based channel, so the same case serves the
  // edited channel, its partner and an unlinked one. The value is the raw 16-bit word as stored: a
  // gain of -150 is expected as 65536 - 150 = 0xFF6A.
  const char* name;
  std::function<void(CEffectController&, int c)> edit;
  std::function<int(int c)> index;
  int value;
};

class PartnerFirstTest : public EditingTest, public ::testing::WithParamInterface<PartnerCase> {};

TEST_P(PartnerFirstTest, LinkedEditWritesThePartnerFirst) {
  const PartnerCase& p = GetParam();
  // The first argument is the pair: 0 is channels 2 and 3, 1 is channels 4 and 5, 2 is channels 0
  // and 1. The second is the master counted from one, so 3 means channel 2, and 0 removes the
  // link.
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));  // CH1 - CH2, based on CH1
  Quiet();
  p.edit(m_controller, 2);
  FireFlushTimer();
  // The partner's change goes out at once; the channel's own waits for the timer.
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{{ItemFor(p.index(3), p.value)},
                                                            {ItemFor(p.index(2), p.value)}}));
  EXPECT_EQ(m_controller.GetParam(p.index(3)), p.value);
  EXPECT_EQ(m_controller.GetParam(p.index(2)), p.value);

  // Unlinked, the other channel is not touched.
  ASSERT_TRUE(m_controller.LinkChannels(0, 0));
  Quiet();
  const std::uint16_t other = m_controller.GetParam(p.index(3));
  p.edit(m_controller, 4);
  FireFlushTimer();
  // The list must hold exactly one item. This also shows that channel 5, the other half of channel
  // 4's pair, was not written along.
  EXPECT_EQ(AllItems(), (std::vector<BatchItem>{ItemFor(p.index(4), p.value)}));
  EXPECT_EQ(m_controller.GetParam(p.index(3)), other);
}

// The equaliser cases include the first and last band, 0 and 30. In the two crossover cases the
// other field keeps its default: type 2 goes into the top two bits above slope 1, giving 0x81, and
// slope 8 under type 0 gives 0x08.
INSTANTIATE_TEST_SUITE_P(
    Operations, PartnerFirstTest,
    ::testing::Values(
        PartnerCase{"EqFreq", [](CEffectController& c, int ch) { c.SetEqFreq(ch, 5, 777); },
                    [](int ch) { return pi::EqFreq(ch, 5); }, 777},
        PartnerCase{"EqQ", [](CEffectController& c, int ch) { c.SetEqQ(ch, 30, 1230); },
                    [](int ch) { return pi::EqQ(ch, 30); }, 1230},
        PartnerCase{"EqGain", [](CEffectController& c, int ch) { c.SetEqGain(ch, 0, -150); },
                    [](int ch) { return pi::EqGain(ch, 0); }, 0xFF6A},
        PartnerCase{"Threshold", [](CEffectController& c, int ch) { c.SetThreshold(ch, -3000); },
                    [](int ch) { return pi::Threshold(ch); }, 0xF448},
        PartnerCase{"Attack", [](CEffectController& c, int ch) { c.SetAttack(ch, 30); },
                    [](int ch) { return pi::Attack(ch); }, 30},
        PartnerCase{"Release", [](CEffectController& c, int ch) { c.SetRelease(ch, 5); },
                    [](int ch) { return pi::Release(ch); }, 5},
        PartnerCase{"HpfFreq", [](CEffectController& c, int ch) { c.SetHpfFreq(ch, 80); },
                    [](int ch) { return pi::HighPassFreq(ch); }, 80},
        PartnerCase{"LpfFreq", [](CEffectController& c, int ch) { c.SetLpfFreq(ch, 3500); },
                    [](int ch) { return pi::LowPassFreq(ch); }, 3500},
        PartnerCase{"HpfType", [](CEffectController& c, int ch) { c.SetHpfType(ch, 2); },
                    [](int ch) { return pi::HighPassType(ch); }, 0x81},
        PartnerCase{"LpfSlope", [](CEffectController& c, int ch) { c.SetLpfSlope(ch, 8); },
                    [](int ch) { return pi::LowPassType(ch); }, 0x08}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingTest, CrossoverByteEditsKeepTheOtherFieldAndCopyTheWholeByte) {
  ASSERT_TRUE(m_controller.LinkChannels(1, 5));  // CH3 - CH4 based on CH3
  // SetParam writes one parameter and does not follow the link, so the two linked channels can be
  // given different bytes here.
  m_controller.SetParam(pi::LowPassType(4), 0x81);
  m_controller.SetParam(pi::LowPassType(5), 0x42);
  // Only the low four bits change: 0x81 keeps its 0x80 and becomes 0x88. Had the partner merely
  // received the new slope, its 0x42 would have become 0x48.
  m_controller.SetLpfSlope(4, 8);
  EXPECT_EQ(m_controller.GetParam(pi::LowPassType(4)), 0x88);
  EXPECT_EQ(m_controller.GetParam(pi::LowPassType(5)), 0x88) << "the partner gets c's byte";

  m_controller.SetParam(pi::HighPassType(4), 0xA3);  // bit 5 set, as no valid block has
  // The byte is rebuilt from type and slope alone: type 1 is 0x40, slope 3 is kept, and the stray
  // bit 5 falls away, giving 0x43.
  m_controller.SetHpfType(4, 1);
  EXPECT_EQ(m_controller.GetParam(pi::HighPassType(4)), 0x43);
  m_controller.SetHpfSlope(4, 2);
  EXPECT_EQ(m_controller.GetParam(pi::HighPassType(4)), 0x42);
  FireFlushTimer();
  // Read from the box and for the partner, so this covers both the copy to channel 5 and its
  // delivery.
  EXPECT_EQ(BoxBlock().Byte(off::HighPassType(5)), 0x42);
}

TEST_F(EditingTest, CrossoverEditRebuildsBothChannelsSections) {
  // The master is channel 0 while the edits below go to channel 1. The master only decides the
  // copy direction when linking; later edits travel both ways.
  ASSERT_TRUE(m_controller.LinkChannels(2, 1));
  m_controller.SetHpfFreq(1, 120);
  m_controller.SetLpfType(1, 2);
  for (int ch : {0, 1}) {
    const ChannelResponse& r = m_controller.Response(ch);
    EXPECT_DOUBLE_EQ(r.sections[kHighPassSection].frequency, 120.0) << ch;
    EXPECT_EQ(r.sections[kLowPassSection].shape, ResponseShape::Linkwitz) << ch;
    EXPECT_EQ(r.highPassIndex, kHighPassSection);
  }
  // Channel 2 lies outside the pair, so its high-pass section keeps frequency 0.
  EXPECT_DOUBLE_EQ(m_controller.Response(2).sections[kHighPassSection].frequency, 0.0);
}

// Volumes

struct VolumeCase {
  // Volumes before the edit, the volume asked for, and where the partner must end up. The partner
  // moves by requested - own and is limited to 0..66.
  int own;
  int partner;
  int requested;
  int partnerAfter;
};

class LinkedVolumeTest : public EditingTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(LinkedVolumeTest, PartnerMovesByTheSameAmountFirst) {
  const VolumeCase& v = GetParam();
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  // The starting volumes are set with SetParam after linking, because SetChannelVolume would move
  // the partner too and the wanted difference could not be set up.
  m_controller.SetParam(pi::Volume(2), static_cast<std::uint16_t>(v.own));
  m_controller.SetParam(pi::Volume(3), static_cast<std::uint16_t>(v.partner));
  Quiet();
  m_controller.SetChannelVolume(2, v.requested);
  FireFlushTimer();
  EXPECT_EQ(m_controller.GetParam(pi::Volume(3)), v.partnerAfter);
  EXPECT_EQ(m_controller.GetParam(pi::Volume(2)), v.requested);
  std::vector<std::vector<BatchItem>> expected;
  if (v.partnerAfter != v.partner) expected.push_back({ItemFor(pi::Volume(3), v.partnerAfter)});
  expected.push_back({ItemFor(pi::Volume(2), v.requested)});
  EXPECT_EQ(Batches(), expected);
}

// 60 to 50 is a step of -10, so 55 becomes 45, and 5 stops at 0 instead of -5. 40 to 50 is +10, so
// 60 stops at 66 instead of 70. A partner at 0 still follows upwards, from 0 to 5.
INSTANTIATE_TEST_SUITE_P(Moves, LinkedVolumeTest,
                         ::testing::Values(VolumeCase{60, 55, 50, 45}, VolumeCase{60, 5, 50, 0},
                                           VolumeCase{40, 60, 50, 66},
                                           VolumeCase{40, 0, 45, 5}));

TEST_F(EditingTest, MasksAndGlobalValues) {
  m_controller.SetMute(2, true);
  m_controller.SetMute(5, true);
  m_controller.SetMute(2, false);
  // Each channel owns the bit of its own number. Bits 2 and 5 were set and bit 2 cleared again,
  // which leaves 0x20; all six channels together give 0x3F.
  EXPECT_EQ(m_controller.GetParam(pi::kMuteCtrl), 0x20);
  m_controller.SetMuteAll(true);
  EXPECT_EQ(m_controller.GetParam(pi::kMuteCtrl), 0x3F);
  m_controller.SetMuteAll(false);
  EXPECT_EQ(m_controller.GetParam(pi::kMuteCtrl), 0);
  m_controller.SetPhase(0, true);
  m_controller.SetPhase(4, true);
  // Channels 0 and 4 give 0x01 + 0x10.
  EXPECT_EQ(m_controller.GetParam(pi::kPhaseCtrl), 0x11);
  m_controller.SetMainVolume(12);
  m_controller.SetNoiseGate(20);
  EXPECT_EQ(m_controller.GetParam(pi::kMainVol), 12);
  EXPECT_EQ(m_controller.GetParam(pi::kNoiseGate), 20);
  FireFlushTimer();
  EXPECT_EQ(BoxBlock(), m_controller.Block());
}

TEST_F(EditingTest, DelayIsStoredInSamplesWithoutPartner) {
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  // One millisecond is 48 samples and the result is held within 0..960, which is 20 ms. 20.5 ms
  // would be 984 and is limited; 0.57 ms is 27.36 and gives 27. A value a hair below 1 ms must
  // give 48, so plainly cutting off the fraction will not do. NaN and 1e300 need handling before
  // the conversion, as C++ leaves converting them to int undefined.
  const struct {
    double ms;
    int samples;
  } cases[] = {{20.5, 960},        {0.0299, 1},       {10.0, 480}, {-3.0, 0},
               {1e300, 960},       {0.999999999999, 48}, {0.57, 27}, {std::nan(""), 0}};
  for (const auto& c : cases) {
    m_controller.SetDelayMs(2, c.ms);
    EXPECT_EQ(m_controller.GetParam(pi::Delay(2)), c.samples) << c.ms;
    // The typed delay and the controller's conversion are one and the same.
    EXPECT_EQ(m_controller.GetParam(pi::Delay(2)), DelaySamplesFromMs(c.ms)) << c.ms;
  }
  // The channels are linked, yet the partner's delay has not moved: delay is set per channel.
  EXPECT_EQ(m_controller.GetParam(pi::Delay(3)), 0);
}

// Link

TEST_F(EditingTest, LinkingCopiesTheMasterIntoTheOtherChannelOnly) {
  // Channel 1 (CH6) differs from channel 0 (CH5) in a few places only.
  m_controller.SetParam(pi::HighPassFreq(1), 90);
  m_controller.SetParam(pi::LowPassType(1), 0x83);
  m_controller.SetParam(pi::Attack(1), 500);
  m_controller.SetParam(pi::EqGain(1, 30), 300);
  m_controller.SetParam(pi::EqQ(1, 0), 100);
  // Volume and delay are made to differ as well, since only then can the test show that linking
  // leaves them alone.
  m_controller.SetParam(pi::Volume(1), 30);
  m_controller.SetParam(pi::Delay(1), 99);
  Quiet();
  // Taken before linking, so that the loop below can tell which values were not meant to change.
  const EffectBlock before = m_controller.Block();

  ASSERT_TRUE(m_controller.LinkChannels(2, 2));  // "Base on CH6"
  FireFlushTimer();

  // Link() counts master and partner from one, with 0 for none, whereas Partner() returns a
  // zero-based channel, with -1 for none. Both views are checked for both ends of the pair.
  EXPECT_EQ(m_controller.Link(0).master, 2);
  EXPECT_EQ(m_controller.Link(0).partner, 2);
  EXPECT_EQ(m_controller.Link(1).master, 2);
  EXPECT_EQ(m_controller.Link(1).partner, 1);
  EXPECT_EQ(m_controller.Partner(0), 1);
  EXPECT_EQ(m_controller.Partner(1), 0);
  // Only the differing parameters were sent, in the copy order.
  // The first copy goes out at once; the rest follow in one packet in index order.
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{
                           {ItemFor(pi::HighPassFreq(0), 90)},
                           {ItemFor(pi::LowPassType(0), 0x83), ItemFor(pi::EqQ(0, 0), 100),
                            ItemFor(pi::EqGain(0, 30), 300), ItemFor(pi::Attack(0), 500)}}));
  // Covers every parameter of the source channel, plus volume and delay of the target.
  for (int index = 0; index < kParamCount; ++index) {
    if (ParamTable::ChannelOf(index) == 1 || index == pi::Volume(0) || index == pi::Delay(0)) {
      EXPECT_EQ(m_controller.GetParam(index), before.ParamValue(index)) << index;
    }
  }
  EXPECT_EQ(m_controller.GetParam(pi::Volume(0)), 60) << "volume is not copied";
  EXPECT_DOUBLE_EQ(m_controller.Response(0).sections[30].gain, 3.0);
}

TEST_F(EditingTest, LinkRefusesPairsAndMastersThatDoNotExist) {
  // There are three pairs, 0 to 2, and the master must be 0 or belong to the pair. A refused call
  // leaves no channel linked and sends nothing.
  EXPECT_FALSE(m_controller.LinkChannels(3, 1));
  EXPECT_FALSE(m_controller.LinkChannels(-1, 0));
  EXPECT_FALSE(m_controller.LinkChannels(0, 1));  // channel 0 is not in pair (2, 3)
  EXPECT_FALSE(m_controller.LinkChannels(2, 7));
  for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(m_controller.Partner(c), -1);
  EXPECT_TRUE(Sent(0x9C).empty());

  ASSERT_TRUE(m_controller.LinkChannels(1, 6));
  EXPECT_EQ(m_controller.Partner(4), 5);
  ASSERT_TRUE(m_controller.LinkChannels(1, 0));
  // Removing the link must clear the entries of both channels, not just the one that was master.
  EXPECT_EQ(m_controller.Link(4).master, 0);
  EXPECT_EQ(m_controller.Link(5).partner, 0);
}

// EQ bypass

TEST_F(EditingTest, BypassFlattensBothLinkedChannelsAndRestoresThem) {
  ASSERT_TRUE(m_controller.LinkChannels(2, 1));
  m_controller.SetParam(pi::EqGain(0, 3), 450);
  m_controller.SetParam(pi::EqGain(1, 3), 450);
  // Only channel 1 gets this gain, so restoring has to work per channel; copying one channel's
  // gains to the other would fail the block comparison below.
  m_controller.SetParam(pi::EqGain(1, 20), static_cast<std::uint16_t>(-600));
  Quiet();
  const EffectBlock gains = m_controller.Block();

  // Asked for on channel 1, it sets the bits of both linked channels: 0x01 + 0x02 = 0x03.
  ASSERT_TRUE(m_controller.SetEqBypass(1, true));
  EXPECT_EQ(m_controller.GetParam(pi::kPassCtrl), 0x03);
  EXPECT_EQ(AllItems(), (std::vector<BatchItem>{ItemFor(pi::kPassCtrl, 0x03)}))
      << "the gains stay on the box; only the bypass bits are sent";
  for (int c : {0, 1})
    for (int k = 0; k < kEqBandCount; ++k) EXPECT_EQ(m_controller.GetParam(pi::EqGain(c, k)), 0);
  EXPECT_TRUE(m_controller.BandBypassed(1, 20));
  EXPECT_EQ(m_controller.SavedGain(1, 20), -600);
  // Band 0 had no gain, so there is nothing to save and it is not marked.
  EXPECT_FALSE(m_controller.BandBypassed(1, 0));
  // While bypassed, mirror and box differ on purpose: the mirror shows 0 and the box still holds
  // -600.
  EXPECT_EQ(BoxBlock().SignedWord(off::EqGain(1, 20)), -600);
  EXPECT_DOUBLE_EQ(m_controller.Response(1).sections[20].gain, 0.0);

  Quiet();
  ASSERT_TRUE(m_controller.SetEqBypass(1, false));
  EXPECT_EQ(m_controller.Block(), gains);
  const std::vector<std::vector<BatchItem>> batches = Batches();
  ASSERT_FALSE(batches.empty());
  EXPECT_EQ(batches.back(), (std::vector<BatchItem>{ItemFor(pi::kPassCtrl, 0)}))
      << "the restored gains reach the box before the bypass bits are cleared";
  EXPECT_EQ(BoxBlock(), gains);
  EXPECT_FALSE(m_controller.BandBypassed(1, 20));
}

TEST_F(EditingTest, BypassSendsWhatIsPendingFirst) {
  // The throttle holds the next edit back, so the gain is still pending when the bypass is
  // switched on.
  HoldThrottle();
  m_controller.SetEqGain(4, 9, 200);
  ASSERT_EQ(m_controller.Pending().size(), 1u);
  ASSERT_TRUE(m_controller.SetEqBypass(4, true));
  // Switching the bypass on sends only the bits and relies on the box already holding the real
  // gains. A held gain must therefore arrive before the bits.
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{{ItemFor(pi::EqGain(4, 9), 200)},
                                                            {ItemFor(pi::kPassCtrl, 0x10)}}));
}

TEST_F(EditingTest, BandSwitchedOffKeepsItsGainThroughAWholeEqBypass) {
  m_controller.SetEqGain(2, 6, 350);
  // The band's own switch: remember the gain, send 0.
  m_controller.SetBandBypass(2, 6, 350, 1);
  m_controller.SetEqGain(2, 6, 0);
  // The mirror's gain for this band is already 0 here. The bypass must not save that 0 over the
  // remembered 350, or the gain would be lost.
  ASSERT_TRUE(m_controller.SetEqBypass(2, true));
  EXPECT_TRUE(m_controller.BandBypassed(2, 6));
  EXPECT_EQ(m_controller.SavedGain(2, 6), 350);
  // Ending the channel's bypass also brings back the band that had been switched off by itself.
  ASSERT_TRUE(m_controller.SetEqBypass(2, false));
  EXPECT_EQ(static_cast<std::int16_t>(m_controller.GetParam(pi::EqGain(2, 6))), 350);
  EXPECT_EQ(BoxBlock().SignedWord(off::EqGain(2, 6)), 350);
}

TEST_F(EditingTest, CancelBypassForgetsTheSavedGainsAndClearsTheBits) {
  ASSERT_TRUE(m_controller.LinkChannels(0, 4));
  m_controller.SetParam(pi::EqGain(3, 1), 200);
  ASSERT_TRUE(m_controller.SetEqBypass(3, true));
  // An edit while bypassed: the window then cancels the bypass with the edited values.
  m_controller.SetEqGain(3, 2, 100);
  // Sends the edits made so far, so the batches checked below come from the cancelling alone.
  Quiet();
  ASSERT_TRUE(m_controller.CancelEqBypass(3));
  EXPECT_EQ(m_controller.GetParam(pi::kPassCtrl), 0);
  EXPECT_EQ(m_controller.GetParam(pi::EqGain(3, 1)), 0) << "nothing restored";
  EXPECT_EQ(m_controller.GetParam(pi::EqGain(3, 2)), 100);
  EXPECT_FALSE(m_controller.BandBypassed(3, 1));
  EXPECT_FALSE(m_controller.BandBypassed(2, 1));
  // The band flattened only in the mirror gets its 0 on the box before the bits clear,
  // so that the box plays what the window shows.
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{{ItemFor(pi::EqGain(3, 1), 0)},
                                                            {ItemFor(pi::kPassCtrl, 0)}}));
  EXPECT_EQ(BoxBlock(), m_controller.Block());
}

// The window cancels the bypass after every band edit. A channel that is not bypassed
// has nothing to cancel: a held change stays held for the throttle, nothing is sent.
TEST_F(EditingTest, CancelBypassWithoutABypassLeavesTheThrottleAlone) {
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  HoldThrottle();
  m_controller.SetEqGain(2, 4, 300);
  // Two changes are held, the partner's and the channel's own.
  ASSERT_EQ(m_controller.Pending().size(), 2u);
  m_box->ClearRequests();
  // Having nothing to cancel counts as success.
  EXPECT_TRUE(m_controller.CancelEqBypass(2));
  EXPECT_EQ(m_controller.Pending().size(), 2u);
  EXPECT_TRUE(m_box->Requests().empty());
  // A band switched off alone is a bypass to cancel: then the flushes run.
  m_controller.SetBandBypass(2, 5, 120, 1);
  EXPECT_TRUE(m_controller.CancelEqBypass(2));
  EXPECT_TRUE(m_controller.Pending().empty());
  EXPECT_FALSE(m_controller.BandBypassed(3, 5));
}

// Reset

TEST_F(EditingTest, ResetOfALinkedChannelResetsBothAndKeepsTheRest) {
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  for (int c : {2, 3}) {
    m_controller.SetParam(pi::HighPassFreq(c), 100);
    m_controller.SetParam(pi::LowPassType(c), 0x45);
    m_controller.SetParam(pi::EqGain(c, 10), 700);
    m_controller.SetParam(pi::EqFreq(c, 0), 33);
    m_controller.SetParam(pi::Volume(c), 50);
    m_controller.SetParam(pi::Delay(c), 20);
    m_controller.SetParam(pi::Threshold(c), 0);
  }
  m_controller.SetParam(pi::EqGain(4, 10), 700);
  // Marks a band as bypassed, to show that a reset drops such marks too.
  m_controller.SetBandBypass(3, 12, 90, 1);
  Quiet();

  ASSERT_TRUE(m_controller.ResetChannel(3));
  // Channels 2 and 3 give 0x04 + 0x08 = 0x0C. The new defaults are not sent one by one; the box
  // applies them itself.
  EXPECT_EQ(AllItems(), (std::vector<BatchItem>{ItemFor(pi::kResetCtrl, 0x0C)}));
  // The request value returns to 0 in the mirror. If it stayed at 0x0C, the same reset asked for
  // again would be no change and would not be sent.
  EXPECT_EQ(m_controller.GetParam(pi::kResetCtrl), 0);
  for (int c : {2, 3}) {
    EXPECT_EQ(m_controller.GetParam(pi::HighPassFreq(c)), 0);
    EXPECT_EQ(m_controller.GetParam(pi::LowPassType(c)), 0x01);
    EXPECT_EQ(m_controller.GetParam(pi::EqGain(c, 10)), 0);
    EXPECT_EQ(m_controller.GetParam(pi::EqFreq(c, 0)), 20);
    EXPECT_EQ(m_controller.GetParam(pi::Volume(c)), 50) << "volume is kept";
    EXPECT_EQ(m_controller.GetParam(pi::Delay(c)), 20) << "delay is kept";
    EXPECT_EQ(m_controller.GetParam(pi::Threshold(c)), 0) << "dynamics are kept";
    EXPECT_DOUBLE_EQ(m_controller.Response(c).sections[10].gain, 0.0);
  }
  EXPECT_FALSE(m_controller.BandBypassed(3, 12));
  EXPECT_EQ(m_controller.GetParam(pi::EqGain(4, 10)), 700) << "other channels are kept";

  // A second reset is again a change and is sent again.
  Quiet();
  ASSERT_TRUE(m_controller.ResetChannel(2));
  EXPECT_EQ(AllItems(), (std::vector<BatchItem>{ItemFor(pi::kResetCtrl, 0x0C)}));
}

// The box resets the channels its ResetCtrl bits name and the mirror resets itself to
// the same defaults: afterwards the two images agree byte for byte, and the whole EQ
// area of each reset channel (down to the last band's gain) is the default one.
TEST_F(EditingTest, ResetLeavesBoxAndMirrorEqual) {
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  // Channel 4 gets the same edits but is not in the pair, so it shows what must survive.
  for (int c : {2, 3, 4}) {
    m_controller.SetParam(pi::HighPassType(c), 0x43);
    m_controller.SetParam(pi::HighPassFreq(c), 120);
    m_controller.SetParam(pi::LowPassType(c), 0x85);
    m_controller.SetParam(pi::LowPassFreq(c), 9000);
    for (int k : {0, 15, 30}) {
      m_controller.SetParam(pi::EqFreq(c, k), static_cast<std::uint16_t>(1000 + k));
      m_controller.SetParam(pi::EqQ(c, k), 300);
      m_controller.SetParam(pi::EqGain(c, k), static_cast<std::uint16_t>(-450 + k));
    }
    m_controller.SetParam(pi::Volume(c), 40);
    m_controller.SetParam(pi::Attack(c), 500);
  }
  Quiet();
  // Both sides have to be equal before the reset, otherwise the comparison after it would prove
  // nothing.
  ASSERT_EQ(BoxBlock(), m_controller.Block());

  ASSERT_TRUE(m_controller.ResetChannel(2));
  EXPECT_EQ(BoxBlock(), m_controller.Block());
  for (int c : {2, 3}) {
    // Copies one channel's equaliser bytes, from its first band's frequency over a whole channel
    // stride, so they can be compared with the default block as a range.
    const auto eq = [c](const EffectBlock& b) {
      const auto start = b.bytes().begin() + off::EqFreq(c, 0);
      return std::vector<std::uint8_t>(start, start + off::kEqChannelStride);
    };
    EXPECT_EQ(eq(m_controller.Block()), eq(kDefaultEffectBlock)) << "channel " << c;
  }
  // Band 30 was set to -450 + 30 = -420.
  EXPECT_EQ(m_controller.GetParam(pi::EqGain(4, 30)), static_cast<std::uint16_t>(-420))
      << "an unlinked channel keeps its bands";
}

TEST_F(EditingTest, ResetSendsPendingEditsBeforeTheResetRequest) {
  HoldThrottle();
  m_controller.SetEqGain(5, 3, 400);
  m_controller.SetMainVolume(44);
  ASSERT_TRUE(m_controller.ResetChannel(5));
  // The held edits leave in index order, not in the order made, so the main volume comes first.
  // Were the gain of 400 to arrive after the reset, the box would keep it while the mirror shows
  // the default.
  EXPECT_EQ(Batches(), (std::vector<std::vector<BatchItem>>{
                           {ItemFor(pi::kMainVol, 44), ItemFor(pi::EqGain(5, 3), 400)},
                           {ItemFor(pi::kResetCtrl, 0x20)}}));
}

TEST_F(EditingTest, ResetThatDoesNotReachTheBoxSaysSo) {
  m_box->AddFault(FailCommand(0x9C));
  EXPECT_FALSE(m_controller.ResetChannel(0));
  // The request value is cleared on failure too, so asking again still counts as a change.
  EXPECT_EQ(m_controller.GetParam(pi::kResetCtrl), 0);
}

// Headroom

TEST_F(EditingTest, HeadroomLowersWhileTheEqBoostsAndGivesTheVolumeBack) {
  m_values.scale = 1.0;  // caedata scale 100
  // The new scale takes effect through Init; setting the field alone is not enough.
  m_controller.Init(m_manager.get(), m_values);
  m_controller.SetEqGain(2, 8, 500);
  const auto lowered = m_controller.HeadroomVolume(2);
  EXPECT_TRUE(lowered.changed);
  // A volume of 60 stands for 0 dB. The boost is 5.00 dB with no headroom, so the result is
  // trunc(0 - (0 + 5)) + 60 = 55.
  EXPECT_EQ(lowered.volume, 55);
  EXPECT_EQ(m_controller.RememberedVolume(2), 60);
  // HeadroomVolume only works out the new volume and remembers the old one; the caller has to
  // apply it.
  m_controller.SetChannelVolume(2, lowered.volume);

  m_controller.SetMainVolume(50);  // -10 dB: enough headroom again
  const auto back = m_controller.HeadroomVolume(2);
  EXPECT_TRUE(back.changed);
  // Even at the remembered 60, |-10 + 0| = 10 covers the boost of 5, so the full volume is handed
  // back.
  EXPECT_EQ(back.volume, 60);

  m_controller.ForgetRememberedVolume(2);
  EXPECT_EQ(m_controller.RememberedVolume(2), -1);
  EXPECT_FALSE(m_controller.HeadroomVolume(2).changed);
}

// The headroom is enough when |main + base| reaches the boost exactly; a boost 0.01 dB
// larger lowers the volume. The absolute value counts: a master below 0 dB as well.
TEST_F(EditingTest, HeadroomBoundaryIsTheBoostItself) {
  m_values.scale = 1.0;
  m_controller.Init(m_manager.get(), m_values);
  m_controller.SetChannelVolume(2, 55);  // base -5 dB, master 0 dB
  m_controller.SetEqGain(2, 30, 500);    // boost 5.00 dB
  const auto equal = m_controller.HeadroomVolume(2);
  EXPECT_FALSE(equal.changed);
  EXPECT_EQ(equal.volume, 55);
  EXPECT_EQ(m_controller.RememberedVolume(2), -1);

  m_controller.SetEqGain(2, 30, 501);
  const auto above = m_controller.HeadroomVolume(2);
  EXPECT_TRUE(above.changed);
  EXPECT_EQ(above.volume, 50) << "trunc(-5 - (0 + 5.01)) + 60";
  // Drops the volume remembered by the lowering above, so that the next check starts without it.
  m_controller.ForgetRememberedVolume(2);

  m_controller.SetMainVolume(50);         // master -10 dB
  m_controller.SetChannelVolume(2, 65);   // base +5: main + base = -5
  m_controller.SetEqGain(2, 30, 500);
  EXPECT_FALSE(m_controller.HeadroomVolume(2).changed);
}

TEST_F(EditingTest, HeadroomIgnoresBypassedBandsAndIsOffWithScaleZero) {
  m_controller.SetEqGain(2, 8, 900);
  // A boost of 9 dB with no headroom would lower the volume, but with scale 0 the compensation is
  // off.
  EXPECT_FALSE(m_controller.HeadroomVolume(2).changed);
  EXPECT_EQ(m_controller.HeadroomVolume(2).volume, 60);

  m_values.scale = 1.0;
  m_controller.Init(m_manager.get(), m_values);
  // The band's gain in the mirror is still 900; the bypass mark alone takes it out of the sum.
  // Clearing the mark below makes the same gain count again.
  m_controller.SetBandBypass(2, 8, 900, 1);
  EXPECT_FALSE(m_controller.HeadroomVolume(2).changed);
  m_controller.SetBandBypass(2, 8, 0, 0);
  EXPECT_TRUE(m_controller.HeadroomVolume(2).changed);
}

// Curves

TEST_F(EditingTest, BandCurveReloadCoversThePartnerAndSelectionCanBeCleared) {
  ASSERT_TRUE(m_controller.LinkChannels(1, 5));
  m_controller.SetEqGain(4, 12, 600);
  m_controller.SetEqFreq(4, 12, 1000);
  // The band comes first here and the channel second, the reverse of the setters above. The call
  // also selects the band on both linked channels.
  m_controller.RefreshBandCurve(12, 4);
  for (int c : {4, 5}) {
    EXPECT_DOUBLE_EQ(m_controller.Response(c).sections[12].gain, 6.0) << c;
    EXPECT_DOUBLE_EQ(m_controller.Response(c).sections[12].frequency, 1000.0) << c;
    EXPECT_EQ(m_controller.Response(c).selected, 12) << c;
  }
  // Cleared through the partner, channel 5, and it must take effect on both.
  m_controller.ClearSelectedSections(5);
  EXPECT_EQ(m_controller.Response(4).selected, -1);
  EXPECT_EQ(m_controller.Response(5).selected, -1);
  // The responses lie in one array in channel order, so a caller may index from the returned
  // pointer.
  EXPECT_EQ(m_controller.Responses(), &m_controller.Response(0));
  EXPECT_EQ(&m_controller.Responses()[5], &m_controller.Response(5));
}

TEST_F(EditingTest, ChannelAndBandOutsideTheRangeChangeNothing) {
  const EffectBlock before = m_controller.Block();
  // Channels run from 0 to 5 and bands from 0 to 30. The calls use numbers on both sides of these
  // ranges; setters must ignore them, and functions with a result must report failure or no
  // change.
  m_controller.SetEqGain(6, 0, 100);
  m_controller.SetEqGain(0, 31, 100);
  m_controller.SetEqFreq(-1, 0, 100);
  m_controller.SetChannelVolume(7, 10);
  m_controller.SetMute(6, true);
  m_controller.SetHpfSlope(-2, 1);
  m_controller.SetDelayMs(6, 1.0);
  m_controller.SetBandBypass(0, 40, 1, 1);
  EXPECT_FALSE(m_controller.SetEqBypass(6, true));
  EXPECT_FALSE(m_controller.ResetChannel(-1));
  m_controller.RefreshCurves(9);
  m_controller.RefreshBandCurve(31, 0);
  EXPECT_EQ(m_controller.Block(), before);
  EXPECT_FALSE(m_controller.HeadroomVolume(6).changed);
}

}  // namespace
}  // namespace velmora::testing
