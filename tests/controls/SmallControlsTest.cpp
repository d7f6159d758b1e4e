// Sliders, check and radio buttons, value edits and the progress bar, built from layout
// XML under their tags and driven with real mouse, wheel and key input.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWheelEvent>

#include "tests/controls/ControlsTestSupport.h"
#include "ui/controls/SEdit2.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkProgress.h"
#include "ui/controls/SkRadioButton.h"
#include "ui/controls/SkSlider.h"
#include "ui/toolkit/Look.h"

namespace velmora::ui {
namespace {

using testing::EventRecorder;
using testing::SeenEvent;
using testing::ToolkitFixture;

// Sends one wheel event to the middle of the widget. The movement goes in the angle delta, where
// 120 is one notch and the sign gives the direction; the pixel delta stays null. sendEvent
// delivers at once and takes no ownership, so the event can live on the stack and a test can check
// the result on its next line.
void Wheel(QWidget* widget, int delta) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// Each tag must create a window that answers to its own name and to the name of the toolkit class
// it builds on. The name reported is the tag itself, not the base.
TEST(ControlRegistration, EveryTagCreatesItsClass) {
  SObjectFactory factory;
  RegisterCustomControls(factory);
  const struct {
    const char* tag;
    const char* base;
  } expected[] = {{"skslider", "sliderbar"},  {"skcheckbtn", "check"}, {"skradiobtn", "radio"},
                  {"edit2", "edit"},          {"skprogress", "progress"},
                  {"skcar", "window"},        {"skcargrid", "window"},
                  {"skcarcurve", "window"},   {"skcarthumb", "window"}};
  for (const auto& e : expected) {
    // Created without a parent, so the unique_ptr is the only owner and each widget is gone before
    // the next tag is tried.
    std::unique_ptr<QWidget> widget(factory.CreateWindow(QString::fromUtf8(e.tag), nullptr));
    ASSERT_NE(widget, nullptr) << e.tag;
    SWindow* window = SWindow::FromWidget(widget.get());
    ASSERT_NE(window, nullptr) << e.tag;
    EXPECT_EQ(window->GetClassName(), QString::fromUtf8(e.tag));
    EXPECT_TRUE(window->IsClass(QString::fromUtf8(e.tag)));
    EXPECT_TRUE(window->IsClass(QString::fromUtf8(e.base))) << e.tag;
    // The counter-check: an IsClass that said yes to every name would pass the lines above and
    // fail here.
    EXPECT_FALSE(window->IsClass(QStringLiteral("combobox"))) << e.tag;
  }
}

// ---- SkSlider --------------------------------------------------------------------

class SliderTest : public ToolkitFixture {
 protected:
  // Builds the vertical slider most slider tests share: 114 px high, range 0 to 66 (67 values),
  // starting at 30. The text in extra is placed inside the tag as it stands, so it must be whole
  // attributes, and it must not repeat one already written here, as XML allows an attribute once
  // per tag.
  SkSlider* MakeGainSlider(const char* extra = "") {
    Build(QByteArray("<skslider id=\"2200\" name=\"vol_ch1\" pos=\"10,10,30,114\" min=\"0\" "
                     "max=\"66\" value=\"30\" vertical=\"1\" ") +
          extra + "/>");
    return Named<SkSlider>("vol_ch1");
  }
};

// One key press: the value set before it and the value, also the reported position, expected after
// it.
struct KeyCase {
  Qt::Key key;
  int start;
  int expected;
};

class SliderKeyTest : public SliderTest, public ::testing::WithParamInterface<KeyCase> {};

// Sets the start value from the program, clears the events, then presses one key, so that what is
// counted comes from the key alone.
TEST_P(SliderKeyTest, KeyStepsAndReports) {
  SkSlider* slider = MakeGainSlider();
  ASSERT_NE(slider, nullptr);
  slider->SetValue(GetParam().start);
  host->events.clear();
  QTest::keyClick(slider, GetParam().key);
  EXPECT_EQ(slider->GetValue(), GetParam().expected);
  // Exactly one event in every case, also where the value is already at its limit: Up at 66 and
  // Down at 0 change nothing and are still reported. A drag differs, as it reports only changes.
  ASSERT_EQ(host->Count(EventSliderPos), 1);
  const SeenEvent* e = host->Last(EventSliderPos);
  EXPECT_EQ(e->pos, GetParam().expected);
  EXPECT_EQ(e->idFrom, 2200);
  EXPECT_EQ(e->nameFrom, QStringLiteral("vol_ch1"));
  EXPECT_FALSE(e->inDrag);
}

// The page step is a fifth of the range in whole numbers. PageUp from 60 would give 73 and is cut
// to 66; PageDown from 5 would give -8 and is cut to 0. Left goes with Down and Right with Up,
// although this slider is vertical.
INSTANTIATE_TEST_SUITE_P(
    GainSlider, SliderKeyTest,
    ::testing::Values(KeyCase{Qt::Key_PageUp, 30, 43},   // (66 - 0) / 5 = 13
                      KeyCase{Qt::Key_PageUp, 60, 66},   // limited to max
                      KeyCase{Qt::Key_PageDown, 30, 17}, KeyCase{Qt::Key_PageDown, 5, 0},
                      KeyCase{Qt::Key_End, 30, 0},       // End is the minimum
                      KeyCase{Qt::Key_Home, 30, 66},     // Home is the maximum
                      KeyCase{Qt::Key_Left, 30, 29}, KeyCase{Qt::Key_Down, 30, 29},
                      KeyCase{Qt::Key_Up, 30, 31}, KeyCase{Qt::Key_Right, 30, 31},
                      KeyCase{Qt::Key_Up, 66, 66}, KeyCase{Qt::Key_Down, 0, 0}));

// The value stays at the 30 of the layout and no position is reported, so a key the slider has no
// use for has no side effect on it.
TEST_F(SliderTest, OtherKeysAreNotTaken) {
  SkSlider* slider = MakeGainSlider();
  QTest::keyClick(slider, Qt::Key_A);
  QTest::keyClick(slider, Qt::Key_Space);
  EXPECT_EQ(slider->GetValue(), 30);
  EXPECT_EQ(host->Count(EventSliderPos), 0);
}

// A notch is one step whatever the range: 30 goes to 31, then back through 30 to 29, with one
// event for each notch.
TEST_F(SliderTest, WheelStepsByOneAndTakesTheFocus) {
  SkSlider* slider = MakeGainSlider();
  Wheel(slider, 120);
  EXPECT_EQ(slider->GetValue(), 31);
  // The wheel event was sent straight to the slider with no click before it, so the focus can only
  // have come from handling the wheel.
  EXPECT_TRUE(slider->hasFocus());
  Wheel(slider, -120);
  Wheel(slider, -120);
  EXPECT_EQ(slider->GetValue(), 29);
  ASSERT_EQ(host->Count(EventSliderPos), 3);
  EXPECT_EQ(host->Last(EventSliderPos)->pos, 29);
  // A wheel event without movement is no step.
  Wheel(slider, 0);
  EXPECT_EQ(slider->GetValue(), 29);
  EXPECT_EQ(host->Count(EventSliderPos), 3);
}

// SetValue limits to the range in force at the time of the call: 500 becomes 66 under 0 to 66, and
// -300 becomes -240 once the range is -240 to 240. No event is raised for any of it, so a handler
// that writes the value back does not call itself.
TEST_F(SliderTest, ProgramChangesRaiseNothing) {
  SkSlider* slider = MakeGainSlider();
  slider->SetValue(50);
  slider->SetValue(500);
  EXPECT_EQ(slider->GetValue(), 66);
  slider->SetRange(-240, 240);
  slider->SetValue(-300);
  EXPECT_EQ(slider->GetValue(), -240);
  EXPECT_EQ(host->Count(EventSliderPos), 0);
}

TEST_F(SliderTest, ClickOnTheRailJumpsThere) {
  // thumbInRail: the rail is the full 100 px height.
  Build("<skslider id=\"2101\" name=\"gain\" pos=\"10,10,30,100\" min=\"0\" max=\"66\" "
        "value=\"0\" vertical=\"1\" thumbInRail=\"1\"/>");
  SkSlider* slider = Named<SkSlider>("gain");
  ASSERT_EQ(slider->RailRect().height(), 100);
  // The press must land on the rail beside the thumb. On the thumb it would start a drag without a
  // jump, and the value would stay 0. With the value at the minimum the thumb stands at the
  // bottom, clear of y = 75.
  ASSERT_FALSE(slider->ThumbRect().contains(15, 75));
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(15, 75));  // 25 px up from the bottom
  EXPECT_EQ(slider->GetValue(), 16);                               // 0 + 67 * 25 / 100
  ASSERT_EQ(host->Count(EventSliderPos), 1);
  EXPECT_EQ(host->Last(EventSliderPos)->pos, 16);
  EXPECT_EQ(host->Last(EventSliderPos)->idFrom, 2101);
  EXPECT_TRUE(slider->IsDragging());

  // The jump goes on as a drag from the new value: 10 px up is 10 * 67 / 100 = 6 steps.
  QTest::mouseMove(slider, QPoint(15, 65));
  // Counted from the 16 the jump set and the point pressed: 16 + 6 = 22.
  EXPECT_EQ(slider->GetValue(), 22);
  EXPECT_EQ(host->Count(EventSliderPos), 2);
  EXPECT_TRUE(host->Last(EventSliderPos)->inDrag);
  // The release is at the point of the last move, so it only ends the drag; the position was
  // already reported and is not sent again.
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(15, 65));
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_EQ(host->Count(EventSliderPos), 2);
}

// The value starts at the maximum, which puts the thumb at the right end and leaves x = 50 free
// for a rail click. The range holds 481 values, so the click gives 481 * 50 / 200 = 120 in whole
// numbers, counted from -240: the value becomes -120.
TEST_F(SliderTest, HorizontalRailClickCountsFromTheLeft) {
  Build("<skslider name=\"h\" pos=\"0,0,200,24\" min=\"-240\" max=\"240\" value=\"240\" "
        "thumbInRail=\"1\"/>");
  SkSlider* slider = Named<SkSlider>("h");
  ASSERT_EQ(slider->RailRect().width(), 200);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(50, 12));
  EXPECT_EQ(slider->GetValue(), -240 + 481 * 50 / 200);
  EXPECT_EQ(host->Count(EventSliderPos), 1);
}

// The value of a drag is worked out from the distance to the grabbed point and the value held
// there. Every move below is therefore given relative to grab, not to the move before it.
TEST_F(SliderTest, DragMovesByTheDistanceAndReportsOnlyChanges) {
  SkSlider* slider = MakeGainSlider("thumbInRail=\"1\"");
  const QPoint grab = slider->ThumbRect().center();
  QTest::mousePress(slider, Qt::LeftButton, {}, grab);
  EXPECT_EQ(host->Count(EventSliderPos), 0);  // grabbing the thumb is not a change
  EXPECT_TRUE(slider->IsDragging());
  // 114 px rail: one step is 114 / 67 px; 1 px is not enough.
  QTest::mouseMove(slider, grab - QPoint(0, 1));
  EXPECT_EQ(slider->GetValue(), 30);
  EXPECT_EQ(host->Count(EventSliderPos), 0);
  QTest::mouseMove(slider, grab - QPoint(0, 40));
  // 40 * 67 / 114 is 23 in whole numbers, so the value goes from 30 to 53. The 1 px moved earlier
  // is part of the 40 and is not added on top.
  EXPECT_EQ(slider->GetValue(), 30 + 40 * 67 / 114);
  QTest::mouseMove(slider, grab + QPoint(0, 500));  // far below: limited to min
  EXPECT_EQ(slider->GetValue(), 0);
  // Two events for three moves: 53 and 0. The 1 px move left the value at 30 and was not reported.
  EXPECT_EQ(host->Count(EventSliderPos), 2);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, grab + QPoint(0, 500));
}

// The parts overlap, so the order in which they are tried decides the answer: thumb before filled
// part, filled part before rail.
TEST_F(SliderTest, HitTestPartsInOrder) {
  SkSlider* slider = MakeGainSlider();
  const QRect thumb = slider->ThumbRect();
  const QRect filled = slider->FilledRect();
  const QRect rail = slider->RailRect();
  // The thumb's centre lies on the upper edge of the filled part as well, and the thumb wins. The
  // next point, low on the rail, is inside both the filled part and the rail, and the filled part
  // wins. Only above the thumb is the answer the bare rail, and x = 0 is beside the rail, which is
  // narrower than the control.
  EXPECT_EQ(slider->HitTest(thumb.center()), SkSlider::kPartThumb);
  EXPECT_EQ(slider->HitTest(QPoint(rail.center().x(), filled.bottom() - 1)), SkSlider::kPartFilled);
  EXPECT_EQ(slider->HitTest(QPoint(rail.center().x(), rail.top() + 1)), SkSlider::kPartRail);
  EXPECT_EQ(slider->HitTest(QPoint(0, rail.top() + 1)), SkSlider::kPartNone);
  // The filled part runs from the bottom (the minimum) up to the thumb's centre.
  EXPECT_EQ(filled.bottom(), rail.bottom());
  EXPECT_EQ(filled.top(), thumb.top() + thumb.height() / 2);
}

// The tip exists from the press on the thumb until the release. Its text is the plain value, with
// no percent sign, although the attribute is called showPercent.
TEST_F(SliderTest, ValueTipFollowsTheDragWithShowPercent) {
  SkSlider* slider = MakeGainSlider("showPercent=\"1\" thumbInRail=\"1\"");
  const QPoint grab = slider->ThumbRect().center();
  QTest::mousePress(slider, Qt::LeftButton, {}, grab);
  ASSERT_NE(slider->ValueTip(), nullptr);
  EXPECT_EQ(slider->ValueTip()->text(), QStringLiteral("30"));
  QTest::mouseMove(slider, grab - QPoint(0, 40));
  EXPECT_EQ(slider->ValueTip()->text(), QString::number(slider->GetValue()));
  // Vertical: left of the thumb by 6 px per character plus 15, centred on it less 11.
  const QRect thumb = slider->ThumbRect();
  // The 2 is the number of characters in the tip: the drag of 40 px leads to 53. With the 15 px
  // added, the tip stands 27 px left of the thumb. The thumb is read again after the move because
  // it has moved with the value.
  EXPECT_EQ(slider->ValueTip()->pos(),
            slider->mapToGlobal(QPoint(thumb.left() - 6 * 2 - 15, thumb.top() + thumb.height() / 2 - 11)));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, grab - QPoint(0, 40));
  // The release takes the tip away, so a pointer got from ValueTip() must not be kept beyond the
  // drag.
  EXPECT_EQ(slider->ValueTip(), nullptr);
}

// Checks the tip by its pixels: a frame one pixel wide in the accent colour round the face colour.
// The style sheet must stay empty, so the colours have to come from painting or the palette.
TEST_F(SliderTest, ValueTipPaintsInTheUidefColoursWithoutASheet) {
  SkSlider* slider = MakeGainSlider("showPercent=\"1\" thumbInRail=\"1\"");
  const QPoint grab = slider->ThumbRect().center();
  QTest::mousePress(slider, Qt::LeftButton, {}, grab);
  const QLabel* tip = slider->ValueTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->styleSheet().isEmpty());
  // grab() is not const in Qt, hence the cast. It renders the label into a picture, so the colours
  // are read from there and not from the screen.
  const QImage shown = const_cast<QLabel*>(tip)->grab().toImage();
  EXPECT_EQ(shown.pixelColor(0, 0), ThemeColor("control_accent")) << "the frame";
  EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() / 2), ThemeColor("control_accent"));
  EXPECT_EQ(shown.pixelColor(1, 1), ThemeColor("control_face")) << "inside the frame";
  EXPECT_EQ(tip->font().pixelSize(), 11);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, grab);
}

// The same press on the thumb as above, but without the attribute no tip is made.
TEST_F(SliderTest, NoValueTipWithoutShowPercent) {
  SkSlider* slider = MakeGainSlider();
  QTest::mousePress(slider, Qt::LeftButton, {}, slider->ThumbRect().center());
  EXPECT_EQ(slider->ValueTip(), nullptr);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->ThumbRect().center());
}

// The number of frames in the thumb's skin, the state the slider is put into, and the index of the
// frame that must then be drawn.
struct FrameCase {
  int frames;
  const char* state;
  int expected;
};

class SliderFrameTest : public SliderTest, public ::testing::WithParamInterface<FrameCase> {};

// Puts the slider into one state, paints it and asks the recording skin which frame was drawn. The
// skin is added before the slider is built, because the layout refers to it by name.
TEST_P(SliderFrameTest, SkinFrameFollowsTheState) {
  testing::RecordingSkin* skin = AddSkin(QStringLiteral("thumb"), GetParam().frames, QSize(24, 14));
  SkSlider* slider = MakeGainSlider("thumbSkin=\"thumb\" thumbInRail=\"1\"");
  const std::string state = GetParam().state;
  const QPoint onThumb = slider->ThumbRect().center();
  // Start from a plain state: no focus and the pointer in the corner, off the thumb. Focus or
  // hover left over would select a frame of its own and hide the state under test.
  slider->clearFocus();
  QTest::mouseMove(slider, QPoint(1, 1));
  if (state == "disabled") slider->setEnabled(false);
  if (state == "focused") slider->setFocus();
  if (state == "dragging") QTest::mousePress(slider, Qt::LeftButton, {}, onThumb);
  if (state == "hover") QTest::mouseMove(slider, onThumb);
  // A stray focus would make the hover and normal cases draw the focused frame, so it is ruled out
  // here before anything is painted.
  if (state == "focused" || state == "normal" || state == "hover") {
    ASSERT_EQ(slider->hasFocus(), state == "focused");
  }
  // Painting is what hands the state to the skin, so lastState means nothing for this state until
  // the grab is done.
  slider->grab();
  EXPECT_EQ(skin->lastState, GetParam().expected) << GetParam().frames << " frames, " << state;
  if (state == "dragging") QTest::mouseRelease(slider, Qt::LeftButton, {}, onThumb);
}

// Four frames are normal, hover, dragging or focused, and disabled. With fewer, a state that has
// no frame falls back to 0: three frames lose the disabled one, two also lose hover and move
// dragging and focused to 1, and a single frame serves whatever the state.
INSTANTIATE_TEST_SUITE_P(
    Frames, SliderFrameTest,
    ::testing::Values(FrameCase{4, "normal", 0}, FrameCase{4, "hover", 1},
                      FrameCase{4, "dragging", 2}, FrameCase{4, "focused", 2},
                      FrameCase{4, "disabled", 3}, FrameCase{3, "disabled", 0},
                      FrameCase{3, "hover", 1}, FrameCase{3, "dragging", 2},
                      FrameCase{2, "hover", 0}, FrameCase{2, "focused", 1},
                      FrameCase{2, "dragging", 1}, FrameCase{1, "dragging", 0}));

// ---- SkCheckButton and SkRadioButton ---------------------------------------------

class StateButtonTest : public ToolkitFixture {};

// text1 belongs to the unchecked state and text2 to the checked one. setChecked raises the state
// event with the old and new state but no command; the click afterwards toggles back through
// autoCheck, and the text follows both ways.
TEST_F(StateButtonTest, TextFollowsTheStateEvenWhenTheProgramChecksIt) {
  Build("<skcheckbtn id=\"1501\" name=\"geq\" pos=\"0,0,60,24\" multitext=\"1\" text1=\"GEQ\" "
        "text2=\"PEQ\" autoCheck=\"1\"/>");
  auto* button = Named<SkCheckButton>("geq");
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("GEQ"));
  button->setChecked(true);
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("PEQ"));
  EXPECT_EQ(button->text(), QStringLiteral("PEQ"));
  ASSERT_EQ(host->Count(EventSwndStateChanged), 1);
  EXPECT_TRUE(host->Last(EventSwndStateChanged)->newChecked);
  EXPECT_FALSE(host->Last(EventSwndStateChanged)->oldChecked);
  EXPECT_EQ(host->Count(EventCmd), 0);  // the program's change is no click
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("GEQ"));
}

// The colours in the layout are written red, green, blue, alpha: #46a6c8ff is the opaque colour
// 46, a6, c8. Tip and colour each have a switch of their own, and the unchecked values apply as
// soon as the button is built.
TEST_F(StateButtonTest, TipAndColourFollowTheStateAndApplyWhenSet) {
  Build("<skcheckbtn name=\"phase\" pos=\"0,0,60,24\" multitip=\"1\" tip1=\"Normal\" "
        "tip2=\"Reverse\" multicolor=\"1\" colortext1=\"#ccccccff\" colortext2=\"#46a6c8ff\"/>");
  auto* button = Named<SkCheckButton>("phase");
  EXPECT_EQ(button->toolTip(), QStringLiteral("Normal"));
  EXPECT_EQ(button->GetTextColor(), QColor(0xcc, 0xcc, 0xcc));
  button->setChecked(true);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Reverse"));
  EXPECT_EQ(button->GetTextColor(), QColor(0x46, 0xa6, 0xc8));
  // A value of the current state shows at once; one of the other state waits.
  button->SetAttribute(QStringLiteral("tip2"), QStringLiteral("Inverted"));
  button->SetAttribute(QStringLiteral("tip1"), QStringLiteral("Straight"));
  // tip1 was set last, but the button is checked, so the tip shown is still tip2. The new tip1 is
  // kept and appears when the button is unchecked below.
  EXPECT_EQ(button->toolTip(), QStringLiteral("Inverted"));
  button->setChecked(false);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Straight"));
}

// The button is built checked with the mode off, so it shows its plain text. Turning multitext on
// has to apply the text of the current state itself, since no toggle follows that would do it:
// checked gives text2.
TEST_F(StateButtonTest, SwitchingAModeOnAppliesTheCurrentState) {
  Build("<skcheckbtn name=\"b\" pos=\"0,0,60,24\" text=\"Plain\" text1=\"Off\" text2=\"On\" "
        "checked=\"1\"/>");
  auto* button = Named<SkCheckButton>("b");
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("Plain"));  // multitext is off
  button->SetAttribute(QStringLiteral("multitext"), QStringLiteral("1"));
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("On"));
}

// The button has to keep the source texts and translate them when it shows them. A button that
// kept only the translation could not return to "Muted" once the translator is gone. The trCtx of
// the window names the context in which the messages are looked up.
TEST_F(StateButtonTest, StateTextsAreTranslatedAndFollowALanguageChange) {
  auto translator = std::make_shared<STranslator>();
  ASSERT_TRUE(translator->LoadFromXml(
      "<language name=\"cn\"><context name=\"main\">"
      "<message><source>Mute</source><translation>静音</translation></message>"
      "<message><source>Muted</source><translation>已静音</translation></message>"
      "</context></language>"));
  Build("<window pos=\"0,0,200,40\" trCtx=\"main\">"
        "<skcheckbtn name=\"mute\" pos=\"0,0,80,24\" multitext=\"1\" text1=\"Mute\" "
        "text2=\"Muted\" multitip=\"1\" tip1=\"Mute\" tip2=\"Muted\"/></window>");
  auto* button = Named<SkCheckButton>("mute");
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("Mute"));
  App().Translator().InstallTranslator(translator);
  ApplyLanguage(host.get());
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("静音"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("静音"));
  // A toggle after the language change must translate the other text too, not only the one that
  // was showing when the language was applied.
  button->setChecked(true);
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("已静音"));
  EXPECT_EQ(button->toolTip(), QStringLiteral("已静音"));
  // The translator is removed by the name given in its language element. The button is still
  // checked, so the source text that comes back is text2.
  App().Translator().UninstallTranslator(QStringLiteral("cn"));
  ApplyLanguage(host.get());
  EXPECT_EQ(button->GetWindowText(), QStringLiteral("Muted"));
}

// One click or press of Space on a check button. The events are the full list expected, in the
// order they are raised.
struct ClickCase {
  const char* name;
  bool autoCheck;
  bool startChecked;
  bool useSpace;
  bool checkedAfter;
  std::vector<int> events;
};

class CheckClickTest : public StateButtonTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(CheckClickTest, ClickTogglesOnlyWithAutoCheck) {
  const ClickCase& c = GetParam();
  Build(QByteArray("<skcheckbtn id=\"1300\" name=\"mute\" pos=\"0,0,60,24\" autoCheck=\"") +
        (c.autoCheck ? "1" : "0") + "\" checked=\"" + (c.startChecked ? "1" : "0") + "\"/>");
  auto* button = Named<SkCheckButton>("mute");
  // A button built checked may already have raised a state event; only what the click raises is to
  // be compared.
  host->events.clear();
  if (c.useSpace) {
    QTest::keyClick(button, Qt::Key_Space);
  } else {
    QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_EQ(button->isChecked(), c.checkedAfter) << c.name;
  // The whole list is compared, so the order counts: the state event comes before the command, and
  // a handler of the command finds the button already in its new state.
  EXPECT_EQ(host->Ids(), c.events) << c.name;
  for (const SeenEvent& e : host->events) {
    EXPECT_EQ(e.idFrom, 1300);
    EXPECT_EQ(e.nameFrom, QStringLiteral("mute"));
  }
}

// Without autoCheck the button reports the command and keeps its state, whether it starts checked
// or not; changing it is left to the program. Space behaves as a click does.
INSTANTIATE_TEST_SUITE_P(
    Clicks, CheckClickTest,
    ::testing::Values(
        ClickCase{"auto click", true, false, false, true, {EventSwndStateChanged, EventCmd}},
        ClickCase{"auto click unchecks", true, true, false, false, {EventSwndStateChanged, EventCmd}},
        ClickCase{"manual click", false, false, false, false, {EventCmd}},
        ClickCase{"auto space", true, false, true, true, {EventSwndStateChanged, EventCmd}},
        ClickCase{"manual space", false, true, true, true, {EventCmd}}));

// The press is inside and the release at x = 200, past the 60 px width. That gives neither a
// toggle nor a command, even with autoCheck on.
TEST_F(StateButtonTest, ReleaseOutsideIsNoClick) {
  Build("<skcheckbtn name=\"mute\" pos=\"0,0,60,24\" autoCheck=\"1\"/>");
  auto* button = Named<SkCheckButton>("mute");
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 10));
  EXPECT_FALSE(button->isChecked());
  EXPECT_EQ(host->Count(EventCmd), 0);
}

// Clicking the checked radio button must not uncheck it, or the group would be left with none
// checked. The state does not change, so the command is the only event.
TEST_F(StateButtonTest, CheckedAutoRadioStaysCheckedWhenClickedAgain) {
  Build("<window pos=\"0,0,300,40\">"
        "<skradiobtn id=\"10001\" name=\"four\" pos=\"0,0,100,24\" autoCheck=\"1\" checked=\"1\"/>"
        "<skradiobtn id=\"10000\" name=\"two\" pos=\"120,0,100,24\" autoCheck=\"1\"/>"
        "</window>");
  auto* four = Named<SkRadioButton>("four");
  auto* two = Named<SkRadioButton>("two");
  host->events.clear();
  QTest::mouseClick(four, Qt::LeftButton);
  EXPECT_TRUE(four->isChecked());
  EXPECT_EQ(host->Ids(), std::vector<int>{EventCmd});

  host->events.clear();
  QTest::mouseClick(two, Qt::LeftButton);
  EXPECT_TRUE(two->isChecked());
  EXPECT_FALSE(four->isChecked());  // the pair switches between each other
  EXPECT_EQ(host->Count(EventCmd), 1);
  EXPECT_EQ(host->Last(EventCmd)->idFrom, 10000);
}

// With autoCheck, taking the focus is enough to check the button, and that unchecks its neighbour
// under the same parent. The third button has no autoCheck and shows the difference.
TEST_F(StateButtonTest, AutoRadioIsCheckedWhenItGetsTheFocus) {
  Build("<window pos=\"0,0,300,40\">"
        "<skradiobtn name=\"a\" pos=\"0,0,100,24\" autoCheck=\"1\" checked=\"1\"/>"
        "<skradiobtn name=\"b\" pos=\"120,0,100,24\" autoCheck=\"1\"/>"
        "<skradiobtn name=\"c\" pos=\"240,0,50,24\"/>"
        "</window>");
  auto* a = Named<SkRadioButton>("a");
  auto* b = Named<SkRadioButton>("b");
  auto* c = Named<SkRadioButton>("c");
  b->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(b->isChecked());
  EXPECT_FALSE(a->isChecked());
  // Without autoCheck neither focus nor a click checks it; the click is still reported.
  c->setFocus(Qt::TabFocusReason);
  // Cleared after the focus has moved, so that the list below holds only what the click raises.
  host->events.clear();
  QTest::mouseClick(c, Qt::LeftButton);
  EXPECT_FALSE(c->isChecked());
  EXPECT_TRUE(b->isChecked());
  EXPECT_EQ(host->Ids(), std::vector<int>{EventCmd});
}

// A skin of two frames has unchecked and checked; one of eight also has frames for the checked
// button when normal and when disabled. Each change is followed by a grab, as the skin records a
// state only when it is painted.
TEST_F(StateButtonTest, SkinFrameFollowsCheckedState) {
  testing::RecordingSkin* two = AddSkin(QStringLiteral("two"), 2, QSize(40, 20));
  testing::RecordingSkin* eight = AddSkin(QStringLiteral("eight"), 8);
  Build("<window pos=\"0,0,300,40\">"
        "<skcheckbtn name=\"a\" pos=\"0,0\" skin=\"two\"/>"
        "<skcheckbtn name=\"b\" pos=\"100,0,60,24\" skin=\"eight\"/>"
        "</window>");
  auto* a = Named<SkCheckButton>("a");
  auto* b = Named<SkCheckButton>("b");
  EXPECT_EQ(a->size(), QSize(40, 20));  // the skin's size is the preferred size
  a->grab();
  EXPECT_EQ(two->lastState, 0);
  a->setChecked(true);
  a->grab();
  EXPECT_EQ(two->lastState, 1);
  b->setChecked(true);
  b->grab();
  EXPECT_EQ(eight->lastState, kSkinCheckedNormal);
  b->setEnabled(false);
  b->grab();
  EXPECT_EQ(eight->lastState, kSkinCheckedDisabled);
}

// ---- SEdit2 ------------------------------------------------------------------------

class EditTest : public ToolkitFixture {
 protected:
  // Two fields side by side: the first is the one under test, the second gives the focus somewhere
  // to go.
  SEdit2* MakeEdit() {
    Build("<window pos=\"0,0,300,40\">"
          "<edit2 id=\"5200\" name=\"gain0\" pos=\"0,0,80,24\" text=\"0.0dB\"/>"
          "<edit2 id=\"5201\" name=\"gain1\" pos=\"100,0,80,24\" text=\"1.0dB\"/>"
          "</window>");
    return Named<SEdit2>("gain0");
  }
};

// The event carries only the direction, 1 or -1, and the field leaves its own text alone. How much
// a step is worth is decided by whoever handles the event.
TEST_F(EditTest, WheelNotchRaisesOneStep) {
  SEdit2* edit = MakeEdit();
  Wheel(edit, -120);
  ASSERT_EQ(host->Count(EventEditValueChanging), 1);
  EXPECT_EQ(host->Last(EventEditValueChanging)->step, -1);
  EXPECT_EQ(host->Last(EventEditValueChanging)->idFrom, 5200);
  Wheel(edit, 120);
  EXPECT_EQ(host->Count(EventEditValueChanging), 2);
  EXPECT_EQ(host->Last(EventEditValueChanging)->step, 1);
  Wheel(edit, 0);
  EXPECT_EQ(host->Count(EventEditValueChanging), 2);
  EXPECT_EQ(edit->text(), QStringLiteral("0.0dB"));  // the window changes the value
}

TEST_F(EditTest, UpAndDownKeysStepAfterTheEditHandledThem) {
  SEdit2* edit = MakeEdit();
  edit->setFocus();
  edit->setCursorPosition(2);
  QTest::keyClick(edit, Qt::Key_Up);
  ASSERT_EQ(host->Count(EventEditValueChanging), 1);
  EXPECT_EQ(host->Last(EventEditValueChanging)->step, 1);
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(host->Count(EventEditValueChanging), 2);
  EXPECT_EQ(host->Last(EventEditValueChanging)->step, -1);
  // Other keys edit the text and ask for no step.
  QTest::keyClick(edit, Qt::Key_End);
  // End has put the cursor behind the text, so the 5 is appended; from the position set earlier it
  // would land in the middle.
  QTest::keyClicks(edit, "5");
  EXPECT_EQ(edit->text(), QStringLiteral("0.0dB5"));
  EXPECT_EQ(edit->GetWindowText(), QStringLiteral("0.0dB5"));
  EXPECT_EQ(host->Count(EventEditValueChanging), 2);
}

// The field must hold the focus first, or there is none to lose. The event carries the id and name
// of the field left, not of the one that takes over.
TEST_F(EditTest, LosingTheFocusAsksToCommit) {
  SEdit2* edit = MakeEdit();
  edit->setFocus();
  host->events.clear();
  Named<SEdit2>("gain1")->setFocus();
  const SeenEvent* e = host->Last(EventKillFocus);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->idFrom, 5200);
  EXPECT_EQ(e->nameFrom, QStringLiteral("gain0"));
}

// The text has a dot and a space in it, where selecting by word, as a line edit does by default,
// would stop short.
TEST_F(EditTest, DoubleClickSelectsTheWholeValue) {
  SEdit2* edit = MakeEdit();
  edit->setText(QStringLiteral("12.5 dB"));
  QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(10, 12));
  EXPECT_EQ(edit->selectedText(), QStringLiteral("12.5 dB"));
}

// ---- SkProgress ----------------------------------------------------------------------

struct ProgressCase {
  // The range and value may be negative; min equal to max is an empty range and is tried as well.
  int min;
  int max;
  int value;
  bool vertical;
  QRect expected;
};

class ProgressTest : public ToolkitFixture, public ::testing::WithParamInterface<ProgressCase> {};

// The part covers (value - min) / (max - min) of the length: 25 of 100 is 50 px of a 200 px width.
// A vertical bar fills from the bottom, so the same value gives 25 px of the 100 px height,
// starting at y = 75.
TEST_P(ProgressTest, PositionPartStandsForTheValue) {
  const ProgressCase& c = GetParam();
  Build(QByteArray("<skprogress name=\"level\" pos=\"0,0,200,100\" min=\"") +
        QByteArray::number(c.min) + "\" max=\"" + QByteArray::number(c.max) + "\" value=\"" +
        QByteArray::number(c.value) + "\" vertical=\"" + (c.vertical ? "1" : "0") + "\"/>");
  auto* bar = Named<SkProgress>("level");
  // QRect compares its coordinates, so a bar with nothing to show must give exactly QRect(); a
  // strip of no width but full height would not be equal.
  EXPECT_EQ(bar->PositionRect(), c.expected);
  bar->grab();  // paints without trouble, also for an empty range
}

// -60 to 6 with the value 6 is 66 of 66, the full bar, so the share is counted from min and not
// from zero. With 5 to 5 the length of the range is 0 and cannot be divided by; the result is the
// empty rectangle.
INSTANTIATE_TEST_SUITE_P(
    Values, ProgressTest,
    ::testing::Values(ProgressCase{0, 100, 25, false, QRect(0, 0, 50, 100)},
                      ProgressCase{0, 100, 25, true, QRect(0, 75, 200, 25)},
                      ProgressCase{0, 100, 0, false, QRect()},
                      ProgressCase{-60, 6, 6, false, QRect(0, 0, 200, 100)},
                      // 1.5e9 * 200 needs 64 bits
                      ProgressCase{0, 2000000000, 1500000000, false, QRect(0, 0, 150, 100)},
                      ProgressCase{5, 5, 5, false, QRect()}));

}  // namespace
}  // namespace velmora::ui
