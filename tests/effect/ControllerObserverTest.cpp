// What the controller tells its observers: every way the mirror changes names the
// parameters whose value changed (and only those), and the band bypass, the shown
// channel, the links and the current slot are told as they change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/EffectController.h"
#include "effect/EffectObserver.h"
#include "effect/ParamTable.h"
#include "tests/effect/ControllerFixture.h"

namespace velmora::testing {
namespace {

namespace pi = param_index;

constexpr int kCh1 = 2;
constexpr int kCh2 = 3;

class CRecordingObserver final : public IEffectObserver {
 public:
  void OnParamChanged(int index) override { params.push_back(index); }
  void OnResponseChanged(int channel) override { responses.push_back(channel); }
  void OnBypassChanged(int channel) override { bypass.push_back(channel); }
  void OnSelectionChanged() override { ++selection; }
  void OnStateChanged() override { ++state; }
  void Clear() { *this = {}; }

  std::vector<int> params;
  std::vector<int> responses;
  std::vector<int> bypass;
  int selection = 0;
  int state = 0;
};

class ObserverTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    m_controller.AddObserver(&m_seen);
  }
  void TearDown() override { m_controller.RemoveObserver(&m_seen); }

  CRecordingObserver m_seen;
};

// A whole block taken into the mirror names exactly the parameters that differ.
TEST_F(ObserverTest, AWholeBlockNamesExactlyTheParametersItChanged) {
  const std::vector<int> changed = {pi::Volume(kCh1), pi::Delay(5), pi::LowPassFreq(kCh2), pi::EqGain(kCh1, 7),
                                    pi::kNoiseGate};
  EffectBlock block = m_controller.Block();
  for (const int index : changed) block.SetParamValue(index, static_cast<std::uint16_t>(block.ParamValue(index) + 3));

  struct Case {
    const char* what;
    std::function<bool(const EffectBlock&)> take;
  };
  const Case cases[] = {
      {"LoadBlock", [this](const EffectBlock& b) { return m_controller.LoadBlock(b); }},
      {"WriteBlock of another block", [this](const EffectBlock& b) { return m_controller.WriteBlock(b); }},
  };
  const EffectBlock original = m_controller.Block();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (void)c.take(original);
    m_seen.Clear();
    (void)c.take(block);  // offline: the mirror takes it, the box is not written
    EXPECT_EQ(m_seen.params, changed);
    m_seen.Clear();
    (void)c.take(m_controller.Block());
    EXPECT_TRUE(m_seen.params.empty()) << "the mirror itself changes nothing";
  }
}

TEST_F(ObserverTest, ABlockReadNamesWhatTheBoxHoldsDifferently) {
  ConnectBox();
  CVirtualBox::Block held = m_box->CurrentBlock();
  const int offset = ParamTable::At(pi::Volume(kCh2))->offset;
  held[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(held[static_cast<std::size_t>(offset)] ^ 0x10);
  m_box->SetCurrentBlock(held);
  m_seen.Clear();
  ASSERT_TRUE(m_controller.ReadBlock());
  EXPECT_EQ(m_seen.params, std::vector<int>{pi::Volume(kCh2)});
  EXPECT_EQ(m_seen.responses.size(), 6u) << "every channel's curve is reloaded";
}

// The other state a view shows, each told once per change and not when it stays.
TEST_F(ObserverTest, BypassSelectionLinksAndCurvesAreToldAsTheyChange) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<int> bypass;
    int selection;
    std::vector<int> responses;
  };
  const Case cases[] = {
      {"another channel shown", [this] { m_controller.currentChannel = 4; }, {}, 1, {}},
      {"the same channel again", [this] { m_controller.currentChannel = 4; }, {}, 0, {}},
      {"a band switched off", [this] { m_controller.SetBandBypass(kCh1, 3, 250, 1); }, {kCh1}, 0, {}},
      {"a pair linked", [this] { (void)m_controller.LinkChannels(0, 3); }, {}, 1, {kCh2}},
      {"a band of the pair switched on", [this] { m_controller.SetBandBypass(kCh1, 3, 0, 0); }, {kCh2, kCh1}, 0, {}},
      {"the links cleared", [this] { m_controller.ClearLinks(); }, {}, 1, {}},
      {"no links cleared", [this] { m_controller.ClearLinks(); }, {}, 0, {}},
      {"a curve shown", [this] { m_controller.SetCurveVisible(5, true); }, {}, 0, {5}},
      {"the curve shown again", [this] { m_controller.SetCurveVisible(5, true); }, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_seen.Clear();
    c.act();
    EXPECT_EQ(m_seen.bypass, c.bypass);
    EXPECT_EQ(m_seen.selection, c.selection);
    EXPECT_EQ(m_seen.responses, c.responses);
  }
  EXPECT_EQ(m_controller.currentChannel, 4);
}

TEST_F(ObserverTest, AResetNamesTheResetParametersOfBothChannelsOfAPair) {
  m_controller.SetHpfFreq(kCh1, 120);
  m_controller.SetEqGain(kCh1, 9, 300);
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));  // CH2 copies CH1: both 120 Hz, +3 dB
  m_seen.Clear();
  (void)m_controller.ResetChannel(kCh1);
  std::vector<int> reset;
  for (const int index : m_seen.params) {
    if (index != pi::kResetCtrl) reset.push_back(index);
  }
  EXPECT_EQ(reset, (std::vector<int>{pi::HighPassFreq(kCh1), pi::HighPassFreq(kCh2), pi::EqGain(kCh1, 9),
                                     pi::EqGain(kCh2, 9)}));
  EXPECT_EQ(m_controller.GetParam(pi::EqGain(kCh2, 9)), 0);
}

// The current slot and the lock: a recall that changes the slot is told.
TEST_F(ObserverTest, ARecallOfAnotherSlotTellsTheState) {
  ConnectBox();
  m_seen.Clear();
  ASSERT_TRUE(m_controller.RecallDevicePreset(6));
  EXPECT_GE(m_seen.state, 1);
}

}  // namespace
}  // namespace velmora::testing
