// The main window driven with real mouse and key input against an emulated box: what
// the user does, what the window shows, and what reaches the box.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "effect/Channels.h"
#include "effect/Conversions.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkEqCurve.h"
#include "ui/controls/SkSlider.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

constexpr int kCh1 = 2;  // block channel of "CH1"
constexpr int kCh2 = 3;

// The 0x9C items of a packet as parameter indexes, in the order the box got them.
std::vector<int> ItemIndexes(const CVirtualBox::Frame& packet) {
  std::vector<int> out;
  for (int i = 0; i < packet[4]; ++i) {
    const auto at = static_cast<std::size_t>(5 + 5 * i);
    const int offset = packet[at] | (packet[at + 1] << 8);
    for (int p = 0; p < kParamCount; ++p) {
      if (ParamTable::At(p)->offset == offset) {
        out.push_back(p);
        break;
      }
    }
  }
  return out;
}

TEST_F(MainWindowTest, StartsShowingTheBoxConnectedWithCh1Selected) {
  EXPECT_EQ(Text(801), "CH 1");
  EXPECT_EQ(Text(1500), "Connected");
  EXPECT_TRUE(Checked(1500));
  EXPECT_TRUE(Checked(1400 + kCh1));
  EXPECT_TRUE(Checked(1600 + kCh1));
  EXPECT_FALSE(Checked(1400 + kCh2));
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(Checked(1031 + i)) << i;
  EXPECT_FALSE(Widget(m_window->FindChildByName(QStringLiteral("txt_no_permission"))->GetID())->isVisible());
  // GEQ mode: frequencies and Q cannot be typed.
  EXPECT_FALSE(Widget(5004)->isEnabled());
  EXPECT_FALSE(Widget(5104)->isEnabled());
  EXPECT_TRUE(Widget(5204)->isEnabled());
}

// The typical request: band 5 of CH1 dragged upwards in PEQ mode with CH1 and CH2 linked.
TEST_F(MainWindowTest, DraggingABandThumbSendsThePartnerFirstThenTheRestOnTheTimer) {
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));  // "Base on CH1"
  m_window->RefreshAll();
  Click(1501);  // PEQ
  ASSERT_TRUE(m_window->Handler().Eq().PeqMode());
  m_box->ClearRequests();

  auto* thumb = qobject_cast<SMoveThumb*>(Widget(904));
  ASSERT_NE(thumb, nullptr);
  const int gainBefore = static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 4)));
  QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
  QPoint at(12, 12);
  for (int move = 0; move < 10; ++move) {
    at += QPoint(6, -4);
    QTest::mouseMove(thumb, at);
    at = thumb->mapFromGlobal(thumb->mapToGlobal(at));
  }
  QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, at);

  // The first change of the gesture went out at once, alone: the partner (CH2) first.
  std::vector<CVirtualBox::Frame> packets = Sent(0x9C);
  ASSERT_EQ(packets.size(), 1u);
  const std::vector<int> first = ItemIndexes(packets[0]);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], pi::EqFreq(kCh2, 4));

  // The rest come with the flush timer, 200 ms after the last change, in one batch (a
  // batch is ordered by parameter index).
  ASSERT_TRUE(WaitForFlush());
  packets = Sent(0x9C);
  ASSERT_EQ(packets.size(), 2u);
  std::vector<int> all;
  for (const auto& packet : packets) {
    for (int index : ItemIndexes(packet)) all.push_back(index);
  }
  auto position = [&all](int index) {
    return std::find(all.begin(), all.end(), index) - all.begin();
  };
  for (int index : {pi::EqFreq(kCh1, 4), pi::EqGain(kCh1, 4), pi::EqFreq(kCh2, 4), pi::EqGain(kCh2, 4)}) {
    EXPECT_LT(position(index), static_cast<long>(all.size())) << "never sent: " << ParamTable::At(index)->name;
  }
  EXPECT_GT(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 4))), gainBefore);
  EXPECT_EQ(m_box->CurrentBlock(), m_controller.Block().bytes());
  // PEQ: the frequency edit follows the thumb.
  EXPECT_EQ(Text(5004), std::to_string(Param(pi::EqFreq(kCh1, 4))));
  EXPECT_EQ(Param(pi::EqFreq(kCh1, 4)), Param(pi::EqFreq(kCh2, 4)));
}

TEST_F(MainWindowTest, GeqThumbDraggedSidewaysKeepsItsFrequency) {
  auto* thumb = qobject_cast<SMoveThumb*>(Widget(910));
  ASSERT_NE(thumb, nullptr);
  const int freq = Param(pi::EqFreq(kCh1, 10));
  QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
  QTest::mouseMove(thumb, QPoint(60, -8));
  QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(60, -8));
  EXPECT_EQ(Param(pi::EqFreq(kCh1, 10)), freq);
  EXPECT_GT(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 10))), 0);
  // The thumb sits where the stored values put it, not where the mouse left it.
  SkEQ* graph = m_window->Handler().Controls().graph;
  EXPECT_NEAR(graph->FrequencyAtX(thumb->Center().x()), freq, freq * 0.03);
}

// Where a gesture goes: each routed control of the window reaches its own handler, seen
// by the parameters that handler changes in the model, which are all that change.
TEST_F(MainWindowTest, EachRoutedControlReachesItsHandler) {
  Click(1501);  // PEQ: the frequency and Q fields take input
  const int ch = m_controller.currentChannel;
  // A drag of a thumb up and to the left.
  const auto DragThumb = [this](int id) {
    QWidget* thumb = Widget(id);
    ASSERT_NE(thumb, nullptr);
    QPoint at(thumb->width() / 2, thumb->height() / 2);
    QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, at);
    for (int move = 0; move < 5; ++move) {
      at += QPoint(-6, -4);
      QTest::mouseMove(thumb, at);
      at = thumb->mapFromGlobal(thumb->mapToGlobal(at));
    }
    QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
  };
  struct Case {
    const char* what;
    std::function<void()> gesture;
    std::vector<int> changes;  // in index order
    int channel = -1;          // the selected channel afterwards; -1: as before
    std::function<bool()> holds = nullptr;  // what else is so afterwards
  };
  const std::vector<Case> cases = {
      {"master volume text (4000)", [&] { Commit(4000, QStringLiteral("-20")); }, {pi::kMainVol}},
      {"low-pass corner (4001)", [&] { Commit(4001, QStringLiteral("5000")); }, {pi::LowPassFreq(ch)}},
      {"high-pass corner (4002)", [&] { Commit(4002, QStringLiteral("100")); }, {pi::HighPassFreq(ch)}},
      {"threshold (4003)", [&] { Commit(4003, QStringLiteral("-10")); }, {pi::Threshold(ch)}},
      {"attack (4004)", [&] { Commit(4004, QStringLiteral("10")); }, {pi::Attack(ch)}},
      {"channel delay (4105)", [&] { Commit(4105, QStringLiteral("5")); }, {pi::Delay(5)}},
      {"band frequency (5030)", [&] { Commit(5030, QStringLiteral("8000")); }, {pi::EqFreq(ch, 30)}},
      {"band Q (5130)", [&] { Commit(5130, QStringLiteral("2")); }, {pi::EqQ(ch, 30)}},
      {"band gain (5200)", [&] { Commit(5200, QStringLiteral("3")); }, {pi::EqGain(ch, 0)}},
      {"channel volume text (6005)", [&] { Commit(6005, QStringLiteral("-10")); }, {pi::Volume(5)}},
      {"master volume (2000)", [&] { Step(2000, -1); }, {pi::kMainVol}},
      {"band gain slider (2130)", [&] { Step(2130, 1); }, {pi::EqGain(ch, 30)}},
      {"channel volume (2205)", [&] { Step(2205, -1); }, {pi::Volume(5)}},
      {"phase (1205)", [&] { Click(1205); }, {pi::kPhaseCtrl}},
      {"mute (1305)", [&] { Click(1305); }, {pi::kMuteCtrl}},
      {"master mute (1106)", [&] { Click(1106); }, {pi::kMuteCtrl}},
      {"band on/off (1030)", [&] { Click(1030); }, {pi::EqGain(ch, 30)}},
      {"crossover type or slope (8003)", [&] { Step(8003, -1); }, {pi::HighPassType(ch)}},
      {"release (8004)", [&] { Step(8004, -1); }, {pi::Release(ch)}},
      {"noise gate (8005)", [&] { Step(8005, -1); }, {pi::kNoiseGate}},
      {"band thumb (930)", [&] { DragThumb(930); }, {pi::EqFreq(ch, 30), pi::EqGain(ch, 30)}},
      {"high-pass thumb (931)", [&] { DragThumb(931); }, {pi::HighPassFreq(ch)}},
      {"low-pass thumb (932)", [&] { DragThumb(932); }, {pi::LowPassFreq(ch)}},
      // The bypass flattens the bands the rows above raised.
      {"EQ bypass (1502)", [&] { Click(1502); }, {pi::kPassCtrl, pi::EqGain(ch, 0), pi::EqGain(ch, 30)}},
      {"select channel (name, 1405)", [&] { Click(1405); }, {}, 5},
      {"select channel (delay mark, 1603)", [&] { Click(1603); }, {}, 3},
      {"GEQ / PEQ (1501)", [&] { Click(1501); }, {}, -1, [&] { return !m_window->Handler().Eq().PeqMode(); }},
      // B starts as a copy of A; with band 1 of the channel selected above (3) changed
      // in B, each switch brings its own.
      {"tune B made different", [&] { Click(9007); Commit(5201, QStringLiteral("-4")); Click(9006); }, {}},
      {"tune B (9007)", [&] { Click(9007); }, {pi::EqGain(3, 1)}},
      {"tune A (9006)", [&] { Click(9006); }, {pi::EqGain(3, 1)}},
      {"a band of the channel raised", [&] { Commit(5205, QStringLiteral("6")); }, {pi::EqGain(3, 5)}},
      {"reset channel (9001)", [&] { Click(9001); }, {pi::EqGain(3, 5)}},
      // CH5 and CH6 (block channels 0 and 1) hold the same values: linking copies none.
      {"link pair (1102)", [&] { AnswerNextPopup(QStringLiteral("Base on CH6")); Click(1102); }, {}, 1,
       [&] { return m_controller.Partner(1) == 0; }},
      {"connect / disconnect (1500)", [&] { Click(1500); }, {}, -1, [&] { return !m_controller.IsConnected(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> before(kParamCount);
    for (int i = 0; i < kParamCount; ++i) before[static_cast<std::size_t>(i)] = Param(i);
    c.gesture();
    std::vector<int> changes;
    for (int i = 0; i < kParamCount; ++i)
      if (Param(i) != before[static_cast<std::size_t>(i)]) changes.push_back(i);
    EXPECT_EQ(changes, c.changes);
    if (c.channel >= 0) {
      EXPECT_EQ(m_controller.currentChannel, c.channel);
    }
    if (c.holds) {
      EXPECT_TRUE(c.holds());
    }
  }
}

TEST_F(MainWindowTest, TypingOffIntoAChannelVolumeStoresZeroAndUnmutes) {
  Click(1300 + kCh1);
  ASSERT_TRUE((Param(pi::kMuteCtrl) >> kCh1) & 1);
  Commit(6000 + kCh1, QStringLiteral("off"));
  EXPECT_EQ(Param(pi::Volume(kCh1)), 0);
  EXPECT_EQ(Text(6000 + kCh1), "OFF");
  EXPECT_FALSE((Param(pi::kMuteCtrl) >> kCh1) & 1);
  EXPECT_FALSE(Checked(1300 + kCh1));
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(BoxParam(pi::Volume(kCh1)), 0);
  // Enter commits and leaves the focus in the edit.
  EXPECT_EQ(QApplication::focusWidget(), Widget(6000 + kCh1));
}

TEST_F(MainWindowTest, LinkingCh5Ch6OnCh6CopiesChannel1AndSelectsIt) {
  m_controller.SetEqGain(1, 7, 450);
  m_controller.SetHpfFreq(1, 120);
  AnswerNextPopup(QStringLiteral("Base on CH6"));
  Click(1102);
  EXPECT_TRUE(Checked(1102));
  EXPECT_EQ(m_controller.currentChannel, 1);
  EXPECT_EQ(m_controller.Partner(1), 0);
  EXPECT_EQ(Param(pi::EqGain(0, 7)), 450);
  EXPECT_EQ(Param(pi::HighPassFreq(0)), 120);
  EXPECT_EQ(Text(801), "CH 6");
  EXPECT_TRUE(Checked(1401));
  EXPECT_TRUE(Checked(1400));
  EXPECT_EQ(Text(4002), "120Hz");

  // Unchecking a linked pair selects its second channel (CH6 here).
  m_controller.currentChannel = 0;
  Click(1102);
  EXPECT_EQ(m_controller.Partner(1), -1);
  EXPECT_EQ(m_controller.currentChannel, 1);
}

TEST_F(MainWindowTest, DismissingTheLinkMenuClearsTheCheckAgain) {
  AnswerNextPopup(QString());
  Click(1100);
  EXPECT_FALSE(Checked(1100));
  EXPECT_EQ(m_controller.Partner(kCh1), -1);
}

TEST_F(MainWindowTest, LinkedVolumeMovesBothAndUnmutesBoth) {
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  m_controller.SetChannelVolume(kCh2, 55);  // with partner: CH1 follows by the same amount
  m_controller.SetChannelVolume(kCh1, 60);
  m_controller.SetMute(kCh1, true);
  m_controller.SetMute(kCh2, true);
  m_window->RefreshAll();
  const int ch2Before = Param(pi::Volume(kCh2));
  Commit(6000 + kCh1, QStringLiteral("-10"));
  EXPECT_EQ(Param(pi::Volume(kCh1)), 50);
  EXPECT_EQ(Param(pi::Volume(kCh2)), ch2Before - 10);
  EXPECT_EQ(Text(6000 + kCh2), VolumeText(ch2Before - 10));
  EXPECT_EQ(Param(pi::kMuteCtrl) & ((1 << kCh1) | (1 << kCh2)), 0);
}

TEST_F(MainWindowTest, MasterSliderUnmutesOnlyWhenAllSixAreMuted) {
  auto* slider = qobject_cast<SkSlider*>(Widget(2000));
  ASSERT_NE(slider, nullptr);
  struct Case {
    int muteBits;
    int afterBits;
  };
  for (const Case& c : {Case{0x3F, 0x00}, Case{0x1F, 0x1F}}) {
    m_controller.SetParam(pi::kMuteCtrl, static_cast<std::uint16_t>(c.muteBits));
    m_window->RefreshAll();
    EXPECT_EQ(Checked(1106), c.muteBits == 0x3F);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Down);
    EXPECT_EQ(Param(pi::kMuteCtrl), c.afterBits) << c.muteBits;
    EXPECT_FALSE(Checked(1106));
  }
  // Any master text commit unmutes all channels, even the unchanged text.
  m_controller.SetMuteAll(true);
  m_window->RefreshAll();
  Commit(4000, QString::fromStdString(Text(4000)));
  EXPECT_EQ(Param(pi::kMuteCtrl), 0);
}

// Return and the keypad's Enter commit a typed value in the field itself, with the
// focus staying there: also while another window is active, where moving the focus
// inside this one does nothing.
TEST_F(MainWindowTest, ReturnAndKeypadEnterCommitInTheFieldItself) {
  QWidget other;
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  auto* edit = qobject_cast<QLineEdit*>(Widget(5203));
  ASSERT_NE(edit, nullptr);
  edit->setFocus(Qt::MouseFocusReason);
  struct Case {
    const char* typed;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int stored;
    const char* shown;
  };
  const Case cases[] = {
      {"2", Qt::Key_Return, Qt::NoModifier, 200, "2.0"},
      {"-3.5", Qt::Key_Enter, Qt::KeypadModifier, -350, "-3.5"},
  };
  for (const Case& c : cases) {
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    QTest::keyClick(edit, c.key, c.modifiers);
    EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 3))), c.stored) << c.typed;
    EXPECT_EQ(Text(5203), c.shown) << c.typed;
    EXPECT_EQ(m_window->focusWidget(), edit) << c.typed;
  }
  EXPECT_TRUE(WaitForFlush());
  EXPECT_EQ(static_cast<std::int16_t>(BoxParam(pi::EqGain(kCh1, 3))), -350);
}

TEST_F(MainWindowTest, CrossoverCornersAreClampedAndShown) {
  struct Case {
    int id;
    const char* typed;
    int index;
    int stored;
    const char* shown;
  };
  const Case cases[] = {
      {4002, "15", pi::HighPassFreq(kCh1), 0, "OFF"},
      {4001, "15", pi::LowPassFreq(kCh1), 20, "20Hz"},
      {4002, "30000", pi::HighPassFreq(kCh1), 20000, "20000Hz"},
      {4001, "30000", pi::LowPassFreq(kCh1), 20000, "20000Hz"},
      {4002, " 250 Hz", pi::HighPassFreq(kCh1), 250, "250Hz"},
  };
  for (const Case& c : cases) {
    Commit(c.id, QString::fromLatin1(c.typed));
    EXPECT_EQ(Param(c.index), c.stored) << c.typed;
    EXPECT_EQ(Text(c.id), c.shown) << c.typed;
  }
  // One step up from "OFF" is 20 Hz; one step down from 20 Hz is off again.
  Commit(4002, QStringLiteral("OFF"));
  Step(4002, +1);
  EXPECT_EQ(Text(4002), "20Hz");
  Step(4002, -1);
  EXPECT_EQ(Text(4002), "OFF");
  EXPECT_EQ(Param(pi::HighPassFreq(kCh1)), 0);
}

TEST_F(MainWindowTest, TheWheelChangesACrossoverSlopeOnlyWhenItsComboHasTheFocus) {
  auto* slope = qobject_cast<QComboBox*>(Widget(8003));
  ASSERT_NE(slope, nullptr);
  const auto wheelDown = [slope] {
    const QPointF at(slope->width() / 2.0, slope->height() / 2.0);
    QWheelEvent wheel(at, slope->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slope, &wheel);
  };
  const int stored = Param(pi::HighPassType(kCh1));
  const int shown = slope->currentIndex();

  // The user scrolls the window with the pointer passing over the combo.
  Widget(4002)->setFocus(Qt::MouseFocusReason);
  wheelDown();
  wheelDown();
  EXPECT_EQ(slope->currentIndex(), shown);
  EXPECT_EQ(Param(pi::HighPassType(kCh1)), stored);
  EXPECT_FALSE(slope->hasFocus()) << "the wheel gave it the focus";

  slope->setFocus(Qt::TabFocusReason);
  wheelDown();
  EXPECT_EQ(slope->currentIndex(), shown + 1);
  EXPECT_NE(Param(pi::HighPassType(kCh1)), stored);
}

// WCAG contrast ratio of two opaque colours.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// CIE L*a*b* of an sRGB colour (D65), for colour differences as the eye sees them.
std::array<double, 3> Lab(const QColor& c) {
  const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  const double r = linear(c.redF());
  const double g = linear(c.greenF());
  const double b = linear(c.blueF());
  const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
  const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
  const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
  return {116.0 * y - 16.0, 500.0 * (x - y), 200.0 * (y - z)};
}

TEST_F(MainWindowTest, EachChannelHasOneColourForItsCurveAndItsStripAndTheSixDiffer) {
  auto* curve = m_window->findChild<SkEqCurve*>();
  ASSERT_NE(curve, nullptr);
  std::vector<QColor> seen;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const std::string label(ChannelLabel(ch));
    SCOPED_TRACE(label);
    const SWindow* bar = m_window->FindChildByName(QString::fromStdString("colour_" + label).toLower());
    ASSERT_NE(bar, nullptr);
    const QColor colour = curve->ChannelColor(ch);
    EXPECT_EQ(bar->GetBkgndColor().rgb(), colour.rgb()) << "the strip's colour is its curve's";
    for (const QColor& other : seen) {
      // Clearly apart to the eye: a colour difference (CIE76) well above the 2.3 that
      // can just be seen; grey and a greyish olive were 18 apart.
      const std::array<double, 3> a = Lab(colour);
      const std::array<double, 3> b = Lab(other);
      const double difference = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
      EXPECT_GT(difference, 30.0) << colour.name().toStdString() << " near " << other.name().toStdString();
    }
    seen.push_back(colour);
  }
}

TEST_F(MainWindowTest, TheConnectedTextIsReadableOnItsButton) {
  auto* button = qobject_cast<SkCheckButton*>(Widget(1500));
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(Text(1500), "Connected");
  const QImage image = button->grab().toImage();
  const QColor background = image.pixelColor(4, image.height() / 2);
  EXPECT_GE(Contrast(button->GetTextColor(), background), 4.5)
      << button->GetTextColor().name().toStdString() << " on " << background.name().toStdString();
}

TEST_F(MainWindowTest, DelaysInEachUnit) {
  Commit(4100 + kCh1, QStringLiteral("25"));
  EXPECT_EQ(Text(4100 + kCh1), "20.000");
  EXPECT_EQ(Param(pi::Delay(kCh1)), 960);
  Commit(4100 + kCh2, QStringLiteral("-3"));
  EXPECT_EQ(Text(4100 + kCh2), "0.000");
  EXPECT_EQ(Param(pi::Delay(kCh2)), 0);
  ASSERT_TRUE(WaitForFlush());
  m_box->ClearRequests();

  Click(7001);  // CM
  EXPECT_EQ(Text(4100 + kCh1), "692.00");
  Click(7002);  // IN
  EXPECT_EQ(Text(4100 + kCh1), "272.44");
  EXPECT_TRUE(m_box->Requests().empty()) << "a unit change sends nothing";

  struct StepCase {
    int radio;
    const char* shown;
    int samples;
  };
  for (const StepCase& c : {StepCase{7000, "0.021", 1}, StepCase{7001, "0.72", 0}, StepCase{7002, "0.28", 1}}) {
    Click(c.radio);
    Commit(4100 + kCh2, QStringLiteral("0"));
    Step(4100 + kCh2, +1);
    EXPECT_EQ(Text(4100 + kCh2), c.shown) << c.radio;
    EXPECT_EQ(Param(pi::Delay(kCh2)), c.samples) << c.radio;
  }
  // Leaving the field does not store its rounded text again: 0.28 in would be 0 samples.
  // And delays are never shared with a linked partner.
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  Click(7000);
  Commit(4100 + kCh1, QStringLiteral("5"));
  EXPECT_EQ(Param(pi::Delay(kCh1)), 240);
  EXPECT_EQ(Param(pi::Delay(kCh2)), 1);
}

TEST_F(MainWindowTest, CarDistancesBecomeDelays) {
  std::array<double, 6> mm{3460.0, 8000.0, -5.0, 0.0, 346.0, 0.0};
  m_window->ApplyCarDistances(mm);
  EXPECT_EQ(Param(pi::Delay(kCh1)), 480);  // speaker 0 is CH1
  EXPECT_EQ(Text(4100 + kCh1), "10.000");
  EXPECT_EQ(Param(pi::Delay(kCh2)), 960);  // capped at 20 ms
  EXPECT_EQ(Param(pi::Delay(4)), 0);       // negative distance
  EXPECT_EQ(Param(pi::Delay(0)), 48);      // speaker 4 is CH5, channel 0
  Click(7001);
  m_window->ApplyCarDistances(mm);
  EXPECT_EQ(Text(4100 + kCh1), "346.00");
}

TEST_F(MainWindowTest, EqEditsClampAndStep) {
  Click(1501);  // PEQ: frequency and Q edits take input
  struct Case {
    int id;
    const char* typed;
    int step;
    int index;
    int stored;
    const char* shown;
  };
  const Case cases[] = {
      {5003, "10", 0, pi::EqFreq(kCh1, 3), 20, "20"},
      {5003, "25000", 0, pi::EqFreq(kCh1, 3), 20000, "20000"},
      {5203, "abc", 0, pi::EqGain(kCh1, 3), 0, "0.0"},
      {5103, "7.6", 1, pi::EqQ(kCh1, 3), 800, "8.00"},
      {5103, "0.4", -1, pi::EqQ(kCh1, 3), 40, "0.40"},
      {5203, "20", 1, pi::EqGain(kCh1, 3), 2000, "20.0"},
      {5203, "-3.55", 0, pi::EqGain(kCh1, 3), 65181, "-3.5"},
  };
  for (const Case& c : cases) {
    Commit(c.id, QString::fromLatin1(c.typed));
    if (c.step != 0) Step(c.id, c.step);
    EXPECT_EQ(Param(c.index), c.stored) << c.typed << " step " << c.step;
    EXPECT_EQ(Text(c.id), c.shown) << c.typed << " step " << c.step;
  }
}

TEST_F(MainWindowTest, BandCheckSwitchesABandOffAndOnOnBothOfAPair) {
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  m_window->RefreshAll();
  // A band at 0 dB with no saved gain cannot be switched on.
  EXPECT_TRUE(Checked(1006));
  Click(1006);
  EXPECT_TRUE(Checked(1006));

  Commit(5206, QStringLiteral("4.5"));
  EXPECT_FALSE(Checked(1006));
  Click(1006);  // off
  EXPECT_EQ(Param(pi::EqGain(kCh1, 6)), 0);
  EXPECT_EQ(Param(pi::EqGain(kCh2, 6)), 0);
  EXPECT_EQ(Text(5206), "0.0");
  Click(1006);  // on again
  EXPECT_EQ(Param(pi::EqGain(kCh1, 6)), 450);
  EXPECT_EQ(Param(pi::EqGain(kCh2, 6)), 450);
  EXPECT_EQ(Text(5206), "4.5");
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(BoxParam(pi::EqGain(kCh2, 6)), 450);
}

TEST_F(MainWindowTest, ResetEqOnALinkedChannelResetsBoth) {
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  Commit(5210, QStringLiteral("6"));
  Commit(4002, QStringLiteral("80"));
  ASSERT_EQ(Param(pi::EqGain(kCh2, 10)), 600);
  Click(9001);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(Param(pi::EqGain(kCh1, 10)), 0);
  EXPECT_EQ(Param(pi::EqGain(kCh2, 10)), 0);
  EXPECT_EQ(Text(5210), "0.0");
  EXPECT_EQ(Text(4002), HighPassText(Param(pi::HighPassFreq(kCh1))));
}

TEST_F(MainWindowTest, DynamicsAreClampedAndShown) {
  struct Case {
    int id;
    const char* typed;
    int step;
    int index;
    int stored;
    const char* shown;
  };
  const Case cases[] = {
      {4003, "-31", 0, pi::Threshold(kCh1), 65536 - 3000, "-30.0dBu"},
      {4004, "0.25", 0, pi::Attack(kCh1), 30, "0.3ms"},
      {4004, "2.7", 0, pi::Attack(kCh1), 200, "2ms"},
      {4004, "0.9", 1, pi::Attack(kCh1), 100, "1ms"},
      {4004, "1", -1, pi::Attack(kCh1), 30, "0.3ms"},
  };
  for (const Case& c : cases) {
    Commit(c.id, QString::fromLatin1(c.typed));
    if (c.step != 0) Step(c.id, c.step);
    EXPECT_EQ(Param(c.index), c.stored) << c.typed << " step " << c.step;
    EXPECT_EQ(Text(c.id), c.shown) << c.typed << " step " << c.step;
  }
  // "2 Channel" only switches the radios.
  const EffectBlock before = m_controller.Block();
  Click(10000);
  EXPECT_TRUE(m_controller.Block() == before);
}

TEST_F(MainWindowTest, RefreshShowsMirrorValuesAsTheUserReadsThem) {
  m_controller.SetHpfFreq(kCh1, 19);
  m_controller.SetParam(pi::Attack(kCh1), 100);
  m_controller.SetEqGain(kCh1, 2, 0);
  m_window->RefreshAll();
  EXPECT_EQ(Text(4002), "OFF");
  EXPECT_EQ(Text(4004), "1ms");
  EXPECT_TRUE(Checked(1002));
  m_controller.SetParam(pi::Attack(kCh1), 30);
  m_window->RefreshAll();
  EXPECT_EQ(Text(4004), "0.3ms");
}

TEST_F(MainWindowTest, ClickingTheSelectedChannelChangesNothingButShowsItsCurve) {
  Click(1400 + kCh1);
  EXPECT_EQ(m_controller.currentChannel, kCh1);
  EXPECT_TRUE(m_controller.Response(kCh1).visible);
  Click(1600 + 4);  // CH3's delay mark selects CH3
  EXPECT_EQ(m_controller.currentChannel, 4);
  EXPECT_EQ(Text(801), "CH 3");
  EXPECT_TRUE(Checked(1404));
  EXPECT_FALSE(Checked(1400 + kCh1));
}

TEST_F(MainWindowTest, ConnectionMessagesOtherThanRefreshChangeNothing) {
  m_controller.SetEqGain(kCh1, 1, 300);  // in the mirror, not yet on screen
  m_window->SendConnectionMessage(DeviceConnectionMessage::kDeviceReport, 0);
  EXPECT_EQ(Text(5201), "0.0");
  m_window->SendConnectionMessage(DeviceConnectionMessage::kRefresh, DeviceConnectionMessage::kBulkChange);
  EXPECT_EQ(Text(5201), "3.0");
}

TEST_F(MainWindowTest, ArrowKeysMoveTheFocusEvenFromAnEdit) {
  QWidget* edit = Widget(5205);
  edit->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(edit, Qt::Key_Right);
  QWidget* next = QApplication::focusWidget();
  EXPECT_NE(next, edit);
  QTest::keyClick(next, Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

// Tab goes band by band as the band fields stand: a band's enabled fields (the gain
// only in GEQ mode, frequency, Q and gain in PEQ mode), its slider, its on/off check.
TEST_F(MainWindowTest, TabVisitsEachBandsFieldsThenItsSliderAndCheck) {
  const auto focusId = [] {
    const SWindow* w = SWindow::FromWidget(QApplication::focusWidget());
    return w != nullptr ? w->GetID() : -1;
  };
  const struct {
    bool peq;
    std::vector<int> order;
  } cases[] = {
      {false, {5205, 2105, 1005, 5206, 2106}},
      {true, {5005, 5105, 5205, 2105, 1005, 5006}},
  };
  for (const auto& c : cases) {
    if (Checked(1501) != c.peq) Click(1501);  // PEQ: frequency and Q take input
    Widget(1004)->setFocus(Qt::OtherFocusReason);
    for (const int id : c.order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(focusId(), id) << (c.peq ? "PEQ" : "GEQ");
    }
    for (auto it = c.order.rbegin() + 1; it != c.order.rend(); ++it) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      EXPECT_EQ(focusId(), *it) << (c.peq ? "PEQ" : "GEQ") << " back";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusId(), 1004);
  }
}

// The wheel over a band field steps that band where the pointer is, wherever the focus
// is; over a field that takes no input (a frequency in GEQ mode) it does nothing.
TEST_F(MainWindowTest, TheWheelOverABandFieldStepsItWithoutTheFocus) {
  auto* grid = m_window->FindChildByName2<SFieldGrid>(QStringLiteral("band_fields"));
  ASSERT_NE(grid, nullptr);
  QWidget* master = Widget(4000);
  master->setFocus(Qt::OtherFocusReason);
  const auto wheel = [grid](int id, int delta) {
    const QPointF at = grid->CellRect(id).center();
    QWheelEvent event(at, grid->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid, &event);
  };
  const int freq = Param(pi::EqFreq(kCh1, 7));
  wheel(5207, 120);
  wheel(5207, 120);
  wheel(5208, -120);
  wheel(5007, 120);
  Settle();
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 7))), 20);
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 8))), -10);
  EXPECT_EQ(Text(5207), "0.2");
  EXPECT_EQ(Param(pi::EqFreq(kCh1, 7)), freq);
  EXPECT_EQ(QApplication::focusWidget(), master);
  EXPECT_EQ(m_window->Handler().History().Journal().UndoLabel(), "band gain");
}

TEST_F(MainWindowTest, EventsOfOtherWindowsAreLeftAlone) {
  QWidget stranger;
  SStatic other(&stranger);
  other.SetID(1106);
  EventArgs click(EventCmd, &other);
  EXPECT_FALSE(m_window->Handler().OnEvent(click));
  EXPECT_FALSE(click.handled);
}

TEST_F(MainWindowTest, ConnectionButtonDisconnectsAndConnectsAgain) {
  Click(1500);
  EXPECT_FALSE(m_controller.IsConnected());
  EXPECT_EQ(Text(1500), "Not connect");
  EXPECT_FALSE(Checked(1500));
  m_box->SetCurrentBlock([] {
    CVirtualBox::Block b = CVirtualBox::DefaultBlock();
    b[static_cast<std::size_t>(ParamTable::At(pi::Volume(kCh1))->offset)] = 33;
    return b;
  }());
  Click(1500);
  EXPECT_TRUE(m_controller.IsConnected());
  EXPECT_EQ(Text(1500), "Connected");
  EXPECT_EQ(Text(6000 + kCh1), VolumeText(33));  // the block was read and shown
}

TEST_F(MainWindowTest, UnpluggedBoxShowsNotConnectAndReplugConnectsAgain) {
  FaultRule unplug;
  unplug.kind = FaultKind::Unplug;
  unplug.command = 0x9C;
  unplug.count = 1;
  m_box->AddFault(unplug);
  Commit(5203, QStringLiteral("2"));  // the box goes away instead of answering
  m_manager->OnDeviceChange(HotplugEventKind::Removal, EmuBackend::PathFor("box"), 0, 0);
  EXPECT_EQ(Text(1500), "Not connect");
  EXPECT_FALSE(m_controller.IsConnected());

  m_box->Replug();
  m_box->SetCurrentBlock([] {
    CVirtualBox::Block b = CVirtualBox::DefaultBlock();
    b[static_cast<std::size_t>(ParamTable::At(pi::Volume(kCh1))->offset)] = 40;
    return b;
  }());
  m_manager->OnDeviceChange(HotplugEventKind::Arrival, EmuBackend::PathFor("box"),
                            CVirtualBox::kVendorId, CVirtualBox::kProductId);
  EXPECT_EQ(Text(1500), "Connected");
  EXPECT_EQ(Text(6000 + kCh1), VolumeText(40));
}

// A change the box refused stays in the window and is sent again; meanwhile the
// connection button says that not everything reached the box.
TEST_F(MainWindowTest, ChangesTheBoxDidNotTakeAreShownAndSentAgain) {
  auto* button = m_window->FindChildByID2<SkCheckButton>(1500);
  ASSERT_NE(button, nullptr);
  const QColor normal = button->GetTextColor();
  FaultRule refuse;
  refuse.kind = FaultKind::Refuse;
  refuse.command = 0x9C;
  refuse.count = CEffectController::kTries;
  m_box->AddFault(refuse);
  Commit(5208, QStringLiteral("3"));
  EXPECT_GT(m_controller.UnconfirmedCount(), 0u);
  EXPECT_NE(button->GetTextColor(), normal);
  EXPECT_EQ(button->GetToolTipSource().toStdString().rfind("Some changes have not reached the box", 0), 0u);
  EXPECT_EQ(Text(5208), "3.0") << "the window keeps what the user set";
  EXPECT_NE(BoxParam(pi::EqGain(kCh1, 8)), 300);

  m_clock.now += 1000;  // a quiet period: the next change goes out at once
  Commit(5209, QStringLiteral("1"));
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
  EXPECT_EQ(BoxParam(pi::EqGain(kCh1, 8)), 300);
  EXPECT_EQ(button->GetTextColor(), normal);
}

// A box that stops answering holds nothing up: the edit returns while its packet is out,
// and the window learns of the lost packet from the send thread's message, through its
// event loop, once the tries are over; a later edit to a box that answers again clears it.
TEST_F(MainWindowTest, AnEditToABoxThatStopsAnsweringReturnsAtOnceAndIsShownUnconfirmedLater) {
  auto* button = m_window->FindChildByID2<SkCheckButton>(1500);
  ASSERT_NE(button, nullptr);
  const QColor normal = button->GetTextColor();
  FaultRule drop;
  drop.kind = FaultKind::Drop;
  m_box->AddFault(drop);
  m_clock.now += 1000;  // a quiet period: the change goes out at once
  EventSliderPosArgs move(qobject_cast<SkSlider*>(Widget(2104)), 10, false);
  ASSERT_TRUE(m_window->Handler().OnEvent(move));
  EXPECT_TRUE(m_controller.SendingBeside()) << "the packet's tries are still to come";
  EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
  EXPECT_EQ(button->GetTextColor(), normal);
  ASSERT_TRUE(WaitUntil([&] { return m_controller.UnconfirmedCount() > 0; }, 5000));
  EXPECT_NE(button->GetTextColor(), normal);

  m_box->ClearFaults();
  m_clock.now += 1000;
  EventSliderPosArgs again(qobject_cast<SkSlider*>(Widget(2105)), 12, false);
  ASSERT_TRUE(m_window->Handler().OnEvent(again));
  ASSERT_TRUE(WaitUntil([&] { return m_controller.UnconfirmedCount() == 0 && !m_controller.SendingBeside(); }, 5000));
  EXPECT_EQ(button->GetTextColor(), normal);
  EXPECT_EQ(m_box->CurrentBlock(), m_controller.Block().bytes());
}

class LockedSlotTest : public MainWindowTest {
 protected:
  void PrepareBox(CVirtualBox& box) override {
    ASSERT_TRUE(box.SetPassword("123456"));
    ASSERT_TRUE(box.SetCurrentSlot(1));  // USER-2, protected
  }
};

TEST_F(LockedSlotTest, ProtectedSlotShowsTheOverlayAndSendsNothing) {
  SWindow* overlay = m_window->FindChildByName(QStringLiteral("txt_no_permission"));
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->Widget()->isVisible());
  EXPECT_EQ(overlay->GetWindowText().toStdString(), "No permission");
  // The overlay lies over the controls: a click there reaches no control.
  QWidget* gainEdit = Widget(5203);
  EXPECT_EQ(m_window->childAt(gainEdit->mapTo(m_window.get(), QPoint(5, 5))), overlay->Widget());
  // An edit that reaches the window anyway changes the mirror and sends nothing.
  EventSliderPosArgs move(qobject_cast<SkSlider*>(Widget(2000)), 10, false);
  EXPECT_TRUE(m_window->Handler().OnEvent(move));
  ASSERT_TRUE(WaitForFlush());
  EXPECT_TRUE(Sent(0x9C).empty());

  // Disconnected: the overlay goes whatever the slot.
  Click(1500);
  m_window->RefreshAll();
  EXPECT_FALSE(overlay->Widget()->isVisible());
}

class UnprotectedSlotTest : public MainWindowTest {
 protected:
  void PrepareBox(CVirtualBox& box) override {
    ASSERT_TRUE(box.SetPassword("123456"));
    ASSERT_TRUE(box.SetCurrentSlot(4));  // USER-5
  }
};

TEST_F(UnprotectedSlotTest, NoOverlayOnAnUnprotectedSlot) {
  EXPECT_FALSE(m_window->FindChildByName(QStringLiteral("txt_no_permission"))->Widget()->isVisible());
}

}  // namespace
}  // namespace velmora::ui::testing

namespace velmora::ui::testing {
namespace {

class GainAlertTest : public MainWindowTest {
 protected:
  void SetUp() override {
    m_tuning.alertEnable = true;
    m_tuning.alertDelayMs = 50;
    m_tuning.alertMsg = "too loud";
    MainWindowTest::SetUp();
  }
};

// The warning comes once, the alert delay after the last edit that left the summed curve
// at 25.5 dB or more; an edit that brings it down again stops it.
TEST_F(GainAlertTest, WarnsAfterTheDelayWhileTheCurveStaysHigh) {
  Commit(5210, QStringLiteral("20"));
  Commit(5211, QStringLiteral("20"));
  ASSERT_GE(m_controller.Response(kCh1).peak, CUIEventHandler::kGainAlertDb);
  EXPECT_TRUE(m_window->IsTimerActive(CUIEventHandler::kGainAlertTimer));
  Commit(5211, QStringLiteral("0"));
  ASSERT_LT(m_controller.Response(kCh1).peak, CUIEventHandler::kGainAlertDb);
  EXPECT_FALSE(m_window->IsTimerActive(CUIEventHandler::kGainAlertTimer));

  Commit(5211, QStringLiteral("20"));
  AnswerNextMessageBox();
  ASSERT_TRUE(WaitUntil([this] { return !lastMessage.empty(); }));
  EXPECT_EQ(lastMessage, "too loud");
  EXPECT_FALSE(m_window->IsTimerActive(CUIEventHandler::kGainAlertTimer));
}

class FreqStyleTest : public MainWindowTest {
 protected:
  void SetUp() override {
    const QString path = m_dir.filePath(QStringLiteral("freqstyle.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<window><text name=\"my_range\" pos=\"0,0,200,18\" text=\"Sub\"/></window>");
    file.close();
    m_path = path.toStdString();
    MainWindowTest::SetUp();
  }
  void OpenWindow() override {}
  QTemporaryDir m_dir;
  std::string m_path;
};

TEST_F(FreqStyleTest, RangeLabelsComeFromTheFileBesideTheProgram) {
  m_window = std::make_unique<CMainDlg>(m_controller, m_manager.get(), m_tuning, nullptr, nullptr, m_path);
  ASSERT_TRUE(m_window->Create());
  m_window->ShowAtStartup(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
  SWindow* row = m_window->FindChildByName(QStringLiteral("show_eq_band_freq"));
  ASSERT_NE(row, nullptr);
  SWindow* label = m_window->FindChildByName(QStringLiteral("my_range"));
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(row->Widget()->isAncestorOf(label->Widget()));
  // The layout's own labels are gone.
  EXPECT_EQ(row->Widget()->findChildren<QWidget*>().size(), 2);  // the new window and its text
  // In GEQ mode with range labels the row shows, and with it the new labels.
  m_tuning.showFreqId = 0;
  Click(1501);
  Click(1501);
  EXPECT_TRUE(label->Widget()->isVisible());
}

}  // namespace
}  // namespace velmora::ui::testing
