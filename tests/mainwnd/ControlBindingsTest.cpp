// The window's controls follow the model whatever changed it: after each change made
// outside the control (undo and redo, a block read, an A/B switch, a preset recall, a
// channel reset, a linked partner's edit, another channel selected) every strip,
// crossover, dynamics, delay, selection and band control shows what the mirror holds,
// without the window being refreshed by hand. And the bindings show a change once per
// batch, however many notifications it raised.

#include <gtest/gtest.h>

#include <QComboBox>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "effect/Channels.h"
#include "effect/Conversions.h"
#include "effect/EffectController.h"
#include "effect/PresetRules.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/controls/SkSlider.h"
#include "ui/mainwnd/ControlBindings.h"
#include "ui/mainwnd/MainWindowServices.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

constexpr int kCh1 = 2;  // block channel of "CH1"
constexpr int kCh2 = 3;

class BoundControlsTest : public MainWindowTest {
 protected:
  [[nodiscard]] int ComboIndex(int id) const {
    auto* combo = qobject_cast<QComboBox*>(Widget(id));
    return combo != nullptr ? combo->currentIndex() : -2;
  }
  [[nodiscard]] int SliderValue(int id) const {
    auto* slider = qobject_cast<SkSlider*>(Widget(id));
    return slider != nullptr ? slider->GetValue() : -1;
  }

  // Every bound control whose display disagrees with the mirror, as "id: shown, wanted".
  [[nodiscard]] std::vector<std::string> Mismatches() const {
    std::vector<std::string> out;
    auto text = [&](int id, const std::string& wanted) {
      if (Text(id) != wanted) out.push_back(std::to_string(id) + ": " + Text(id) + ", wanted " + wanted);
    };
    auto number = [&](int id, int shown, int wanted) {
      if (shown != wanted) out.push_back(std::to_string(id) + ": " + std::to_string(shown) + ", wanted " + std::to_string(wanted));
    };
    auto check = [&](int id, bool wanted) { number(id, Checked(id) ? 1 : 0, wanted ? 1 : 0); };

    const int mute = Param(pi::kMuteCtrl);
    const int phase = Param(pi::kPhaseCtrl);
    text(4000, VolumeText(Param(pi::kMainVol)));
    number(2000, SliderValue(2000), Param(pi::kMainVol));
    check(1106, (mute & 0x3F) == 0x3F);
    const int c = m_controller.currentChannel;
    const int partner = m_controller.Partner(c);
    for (int i = 0; i < 6; ++i) {
      text(6000 + i, VolumeText(Param(pi::Volume(i))));
      number(2200 + i, SliderValue(2200 + i), Param(pi::Volume(i)));
      check(1200 + i, ((phase >> i) & 1) != 0);
      check(1300 + i, ((mute >> i) & 1) != 0);
      text(4100 + i, DelayText(Param(pi::Delay(i)), DelayUnit::Ms));
      check(1400 + i, i == c || i == partner);
      check(1600 + i, i == c || i == partner);
    }
    for (int pair = 0; pair < 3; ++pair) check(1100 + pair, m_controller.Partner(LinkPairFirstChannel(pair)) >= 0);
    text(801, "CH " + std::to_string(ChannelLabelNumber(c)));
    const auto lp = static_cast<std::uint8_t>(Param(pi::LowPassType(c)));
    const auto hp = static_cast<std::uint8_t>(Param(pi::HighPassType(c)));
    number(8000, ComboIndex(8000), CrossoverTypeIndex(lp));
    number(8001, ComboIndex(8001), CrossoverSlopeIndex(lp));
    number(8002, ComboIndex(8002), CrossoverTypeIndex(hp));
    number(8003, ComboIndex(8003), CrossoverSlopeIndex(hp));
    text(4001, FrequencyText(Param(pi::LowPassFreq(c))));
    text(4002, HighPassText(Param(pi::HighPassFreq(c))));
    text(4003, ThresholdText(static_cast<std::int16_t>(Param(pi::Threshold(c)))));
    text(4004, AttackText(Param(pi::Attack(c))));
    number(8004, ComboIndex(8004), Param(pi::Release(c)));
    number(8005, ComboIndex(8005), Param(pi::kNoiseGate));
    const bool passed = ((Param(pi::kPassCtrl) >> c) & 1) != 0;
    for (int b = 0; b < 31; ++b) {
      const auto gain = static_cast<std::int16_t>(Param(pi::EqGain(c, b)));
      const bool off = passed || gain == 0 || m_controller.BandBypassed(c, b);
      text(5200 + b, GainText(off ? 0 : gain));
      check(1000 + b, off);
    }
    return out;
  }

  // Edits of every kind of bound control, through the window as the user makes them.
  void EditEveryKind() {
    Commit(4000, QStringLiteral("-5"));            // master volume
    Commit(6000 + kCh1, QStringLiteral("-12"));    // CH1 volume
    Click(1200 + kCh2);                            // CH2 phase
    Click(1300 + 4);                               // CH3 mute
    Commit(4001, QStringLiteral("5000"));          // low-pass corner
    Commit(4002, QStringLiteral("90"));            // high-pass corner
    Commit(4003, QStringLiteral("-12"));           // threshold
    Commit(4004, QStringLiteral("20"));            // attack
    Commit(4100 + kCh1, QStringLiteral("2.5"));    // CH1 delay
    Commit(5205, QStringLiteral("3"));             // band 6 gain
    ASSERT_TRUE(WaitForFlush());
  }
};

// Each change, made outside the control it shows in, leaves every bound control showing
// the mirror; what changed is checked to have changed, so that no case passes by
// showing the values that were there before.
TEST_F(BoundControlsTest, AfterEveryKindOfOutsideChangeTheControlsShowTheModel) {
  ASSERT_TRUE(Mismatches().empty());
  EditEveryKind();

  struct Case {
    const char* what;
    std::function<void()> prepare;  // through the controls, shown as the user makes it
    std::function<void()> change;
  };
  auto nothing = [] {};
  const Case cases[] = {
      {"undo of every edit", nothing,
       [&] {
         while (m_window->Handler().History().CanUndo()) ASSERT_TRUE(m_window->Handler().Undo());
       }},
      {"redo of every edit", nothing,
       [&] {
         while (m_window->Handler().History().CanRedo()) ASSERT_TRUE(m_window->Handler().Redo());
       }},
      {"tune A after edits in its copy B",
       [&] {
         Click(9007);  // B starts as a copy of A
         Commit(4000, QStringLiteral("-30"));
         Commit(6000 + kCh1, QStringLiteral("-40"));
         Click(1200 + kCh1);
         Commit(4001, QStringLiteral("8000"));
         Commit(4100 + kCh1, QStringLiteral("5"));
       },
       [&] { Click(9006); }},
      {"tune B again", nothing, [&] { Click(9007); }},
      {"another channel selected", nothing, [&] { Click(1400 + 5); }},
      {"the box's block read on connecting", nothing,
       [&] {
         CVirtualBox::Block block = CVirtualBox::DefaultBlock();
         block[static_cast<std::size_t>(ParamTable::At(pi::Volume(5))->offset)] = 40;
         block[static_cast<std::size_t>(ParamTable::At(pi::Delay(5))->offset)] = 96;
         block[static_cast<std::size_t>(ParamTable::At(pi::kMainVol)->offset)] = 50;
         block[static_cast<std::size_t>(ParamTable::At(pi::kPhaseCtrl)->offset)] = 0x21;
         m_box->SetCurrentBlock(block);
         Click(1500);  // disconnect
         Click(1500);  // connect: the box's block replaces the window's
         ASSERT_EQ(Text(1500), "Connected");
       }},
      {"the channel reset",
       [&] {
         Commit(4002, QStringLiteral("150"));
         Commit(5203, QStringLiteral("-4"));
       },
       [&] { Click(9001); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    ASSERT_TRUE(WaitForFlush());
    const EffectBlock before = m_controller.Block();
    const int channelBefore = m_controller.currentChannel;
    c.change();
    ASSERT_TRUE(WaitForFlush());
    EXPECT_TRUE(before.bytes() != m_controller.Block().bytes() || channelBefore != m_controller.currentChannel)
        << "the case changed nothing";
    const std::vector<std::string> wrong = Mismatches();
    for (const std::string& w : wrong) ADD_FAILURE() << w;
  }
}

// The partner of a linked pair is edited first by the controller; its controls follow
// too, and show the copied values once it is the shown channel.
TEST_F(BoundControlsTest, ALinkedPartnersEditsShowInItsControls) {
  AnswerNextPopup(QStringLiteral("Base on CH1"));
  Click(1100);
  ASSERT_EQ(m_controller.Partner(kCh1), kCh2);
  const int partnerVolume = Param(pi::Volume(kCh2));
  Commit(6000 + kCh1, QStringLiteral("-20"));
  EXPECT_NE(Param(pi::Volume(kCh2)), partnerVolume);
  Commit(4001, QStringLiteral("3000"));
  Commit(4003, QStringLiteral("-8"));
  EXPECT_EQ(Param(pi::LowPassFreq(kCh2)), 3000);
  for (const std::string& w : Mismatches()) ADD_FAILURE() << w;
  // Unlinking shows the pair's second channel, which holds the copied values.
  Click(1100);
  ASSERT_EQ(m_controller.currentChannel, kCh2);
  EXPECT_EQ(Text(4001), "3000Hz");
  for (const std::string& w : Mismatches()) ADD_FAILURE() << w;
}

// A recall through the Memory dialog's rules, with no refresh of the window by the
// dialog: the recalled slot's block shows.
class RecallDialogs final : public IMainWindowDialogs {
 public:
  explicit RecallDialogs(CEffectController& controller) : m_controller(controller) {}
  int RunFileMenu(QPoint, const std::vector<SMenuItemSpec>&) override { return 0; }
  void RunConfigMenu(QPoint) override {}
  void RunDevicePresetDialog() override { recall = RecallDeviceSlot(m_controller, 1, nullptr, nullptr); }
  void RunDelaySettingsDialog() override {}
  void OnPasswordCommand(int) override {}
  PresetResult recall = PresetResult::NoSelection;

 private:
  CEffectController& m_controller;
};

class RecallBindingTest : public BoundControlsTest {
 protected:
  void PrepareBox(CVirtualBox& box) override {
    CVirtualBox::Block user2 = CVirtualBox::DefaultBlock();
    user2[static_cast<std::size_t>(ParamTable::At(pi::Volume(kCh1))->offset)] = 30;
    user2[static_cast<std::size_t>(ParamTable::At(pi::Delay(kCh2))->offset)] = 48;
    user2[static_cast<std::size_t>(ParamTable::At(pi::LowPassFreq(kCh1))->offset)] = 0xB8;  // 3000 Hz
    user2[static_cast<std::size_t>(ParamTable::At(pi::LowPassFreq(kCh1))->offset) + 1] = 0x0B;
    user2[static_cast<std::size_t>(ParamTable::At(pi::EqGain(kCh1, 4))->offset)] = 250;
    ASSERT_TRUE(box.SetSlotBlock(1, user2));
    ASSERT_TRUE(box.SetCurrentSlot(4));
  }
  void OpenWindow() override {
    m_window = std::make_unique<CMainDlg>(m_controller, m_manager.get(), m_tuning, nullptr, &m_dialogs);
    ASSERT_TRUE(m_window->Create()) << m_window->LastError().toStdString();
    m_window->ShowAtStartup(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_box->ClearRequests();
  }
  RecallDialogs m_dialogs{m_controller};
};

TEST_F(RecallBindingTest, ARecalledSlotShowsWithoutARefresh) {
  EditEveryKind();
  Click(9005);
  ASSERT_EQ(m_dialogs.recall, PresetResult::Recalled);
  EXPECT_EQ(Param(pi::Volume(kCh1)), 30);
  EXPECT_EQ(Param(pi::LowPassFreq(kCh1)), 3000);
  EXPECT_EQ(Text(4001), "3000Hz");
  for (const std::string& w : Mismatches()) ADD_FAILURE() << w;
}


// The bindings alone, on a controller without a box: views counted by name.
class BindingsBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto count = [this](std::string name) {
      return [this, name] {
        ++runs[name];
        if (m_refreshing == 0) ++loud;
      };
    };
    m_bindings.Bind({
        .band = [this](int b, unsigned fields) { ++runs["band " + std::to_string(b) + "/" + std::to_string(fields)]; },
        .bypass = count("bypass"),
        .graph = count("graph"),
        .master = count("master"),
        .volume = [this](int i) { ++runs["volume " + std::to_string(i)]; },
        .phase = count("phase"),
        .mute = count("mute"),
        .crossover = count("crossover"),
        .dynamics = count("dynamics"),
        .delay = [this](int i) { ++runs["delay " + std::to_string(i)]; },
        .selection = count("selection"),
        .state = count("state"),
    });
  }

  CEffectController m_controller;
  int m_refreshing = 0;
  CControlBindings m_bindings{m_controller, m_refreshing};
  std::map<std::string, int> runs;
  int loud = 0;  // views that ran without the quiet guard
};

TEST_F(BindingsBatchTest, EachViewRunsOnceWhenTheOutermostBatchCloses) {
  using Runs = std::map<std::string, int>;
  struct Case {
    const char* what;
    std::function<void()> change;
    Runs expected;
  };
  const Case cases[] = {
      {"a drag of 50 moves of a band gain and a channel volume",
       [this] {
         for (int k = 1; k <= 50; ++k) {
           m_controller.SetEqGain(kCh1, 4, static_cast<std::int16_t>(10 * k));
           m_controller.RefreshBandCurve(4, kCh1);
           m_controller.SetChannelVolume(kCh1, k);
         }
       },
       {{"band 4/4", 1}, {"bypass", 1}, {"graph", 1}, {"volume 2", 1}}},
      {"the master, mute and phase",
       [this] {
         m_controller.SetMainVolume(20);
         m_controller.SetMute(0, true);
         m_controller.SetPhase(1, true);
       },
       {{"master", 1}, {"mute", 1}, {"phase", 1}}},
      {"a delay and the noise gate", [this] {
         m_controller.SetDelayMs(5, 1.0);
         m_controller.SetNoiseGate(3);
       },
       {{"delay 5", 1}, {"dynamics", 1}}},
      {"the shown channel's crossover; another channel's is not shown",
       [this] {
         m_controller.SetLpfFreq(kCh1, 4000);
         m_controller.SetHpfFreq(0, 200);
       },
       {{"crossover", 1}, {"graph", 1}}},
      {"another channel shown: everything of the shown channel",
       [this] { m_controller.currentChannel = kCh2; },
       [] {
         Runs all{{"bypass", 1}, {"graph", 1}, {"crossover", 1}, {"dynamics", 1}, {"selection", 1}};
         for (int b = 0; b < 31; ++b) all["band " + std::to_string(b) + "/7"] = 1;
         return all;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs.clear();
    {
      CControlBindings::Batch outer(m_bindings);
      {
        CControlBindings::Batch inner(m_bindings);
        c.change();
      }
      EXPECT_TRUE(runs.empty()) << "shown before the outermost batch closed";
    }
    EXPECT_EQ(runs, c.expected);
  }
  EXPECT_EQ(loud, 0) << "every view runs under the quiet guard";
}

// A change made outside any batch waits for the next one; unbound, nothing shows.
TEST_F(BindingsBatchTest, AChangeOutsideABatchShowsWithTheNextOne) {
  m_controller.SetDelayMs(1, 2.0);
  EXPECT_TRUE(runs.empty());
  { CControlBindings::Batch batch(m_bindings); }
  EXPECT_EQ(runs, (std::map<std::string, int>{{"delay 1", 1}}));
  runs.clear();
  m_bindings.Unbind();
  {
    CControlBindings::Batch batch(m_bindings);
    m_controller.SetDelayMs(1, 3.0);
  }
  EXPECT_TRUE(runs.empty());
}

}  // namespace
}  // namespace velmora::ui::testing
