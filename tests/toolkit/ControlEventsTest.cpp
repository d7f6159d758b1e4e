// One layout with one of each standard control, built from XML and driven with real
// mouse and key input: each control must raise its event codes with its own id.

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QTest>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {
namespace {

// The tests rely on the starting state written here: radio 130 checked, combo on item 0, slider at
// 60 of 0 to 66, first tab page shown, "0.000" in edit 140. The two radios share the root as their
// parent, which makes them one group. Changing a position, an id or a value here means checking
// the tests that use it.
constexpr const char* kAllControls = R"(<SOUI title="Controls" size="520,340" trCtx="test">
  <root colorBkgnd="@color/bkgnd">
    <window id="100" name="win" pos="0,0,520,30" colorBkgnd="@color/panel">
      <text id="101" name="txt" pos="8,6" text="Label"/>
    </window>
    <img id="102" name="pic" pos="480,2,26,26" skin="_skin.button"/>
    <button id="110" name="btn" pos="10,40,90,28" text="Press"/>
    <check id="120" name="chk" pos="110,40,100,28" text="Check"/>
    <radio id="130" name="rad1" pos="220,40,80,28" text="One" checked="1"/>
    <radio id="131" name="rad2" pos="300,40,80,28" text="Two"/>
    <edit id="140" name="edt" pos="10,80,120,26" text="0.000"/>
    <edit id="141" name="edt2" pos="140,80,120,26"/>
    <combobox id="150" name="cmb" pos="270,80,120,26" curSel="0">
      <items><item text="MS"/><item text="CM"/><item text="IN"/></items>
    </combobox>
    <group id="160" name="grp" pos="10,120,240,90" text="Group">
      <sliderbar id="170" name="sld" pos="10,10,200,24" min="0" max="66" value="60"/>
    </group>
    <tabctrl id="180" name="tab" pos="260,120,250,200" curSel="0">
      <page title="First"><text pos="10,10" text="page one"/></page>
      <page title="Second"><text pos="10,10" text="page two"/></page>
    </tabctrl>
  </root>
</SOUI>)";

// Holds copies of the sender's data, since the EventArgs reference passed to the handler is not
// kept beyond the call.
struct Raised {
  int code;
  int id;
  QString name;
};

class ControlEventsTest : public ToolkitTest {
 protected:
  // The order matters: the base fixture comes up first, the handler is installed before the layout
  // is built, and the window is shown and active before a test sends input, because focus events
  // depend on an active window.
  void SetUp() override {
    ToolkitTest::SetUp();
    m_host = std::make_unique<SHostWnd>("LAYOUT:TEST_ALL");
    m_host->SetEventHandler([this](EventArgs& e) {
      m_events.push_back({e.id, e.idFrom, e.nameFrom});
      // The derived argument types carry the new value. The latest one of each kind is kept apart
      // from m_events, so a test can check the code sequence and the value separately.
      if (auto* s = dynamic_cast<EventSliderPosArgs*>(&e)) m_lastSliderPos = s->pos;
      if (auto* c = dynamic_cast<EventCBSelChangeArgs*>(&e)) m_lastSel = c->curSel;
      if (auto* t = dynamic_cast<EventTabSelChangedArgs*>(&e)) m_lastTab = t->newSel;
      if (auto* st = dynamic_cast<EventSwndStateChangedArgs*>(&e)) m_lastChecked = st->newChecked;
      return true;
    });
    ASSERT_TRUE(m_host->CreateFromXml(kAllControls)) << m_host->LastError().toStdString();
    m_host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    m_host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_host.get()));
    // Showing and activating the window can move the focus into a control and raise events;
    // clearing here lets a test count just what its own input causes.
    m_events.clear();
  }
  void TearDown() override {
    // The host and its child widgets are destroyed before the base fixture takes down what they
    // were built on.
    m_host.reset();
    ToolkitTest::TearDown();
  }
  template <class T>
  T* Get(int id) {
    T* w = m_host->FindChildByID2<T>(id);
    // A non-fatal check is used because the ASSERT_ macros need a function that returns void.
    EXPECT_NE(w, nullptr) << "id " << id;
    return w;
  }
  // Reduces the record to code and id pairs, so that one comparison covers the number of events,
  // their order and their senders.
  std::vector<std::pair<int, int>> Codes() const {
    std::vector<std::pair<int, int>> out;
    for (const Raised& r : m_events) out.emplace_back(r.code, r.id);
    return out;
  }
  using Codes_t = std::vector<std::pair<int, int>>;

  std::unique_ptr<SHostWnd> m_host;
  std::vector<Raised> m_events;
  // The starting values lie outside what the tests expect, so a missing event is not mistaken for
  // a correct value. The selection starts at -2 because -1 is the usual index for no selection.
  int m_lastSliderPos = -1;
  int m_lastSel = -2;
  int m_lastTab = -1;
  bool m_lastChecked = false;
};

TEST_F(ControlEventsTest, ButtonClickAndSpaceRaiseCommand) {
  auto* btn = Get<SButton>(110);
  QTest::mouseClick(btn, Qt::LeftButton);
  // The extra parentheses around the expected list are needed: the preprocessor would otherwise
  // split the macro arguments at the comma inside the braces.
  EXPECT_EQ(Codes(), (Codes_t{{EventCmd, 110}}));
  EXPECT_EQ(m_events[0].name, "btn");
  m_events.clear();
  btn->setFocus();
  QTest::keyClick(btn, Qt::Key_Space);
  EXPECT_EQ(Codes(), (Codes_t{{EventCmd, 110}}));
}

TEST_F(ControlEventsTest, CheckClickRaisesStateChangeThenCommand) {
  auto* chk = Get<SCheckBox>(120);
  QTest::mouseClick(chk, Qt::LeftButton);
  // The state change comes first, so a handler of the command already finds the box in its new
  // state.
  EXPECT_EQ(Codes(), (Codes_t{{EventSwndStateChanged, 120}, {EventCmd, 120}}));
  EXPECT_TRUE(m_lastChecked);
  EXPECT_TRUE(chk->isChecked());
  m_events.clear();
  chk->setFocus();
  // Space toggles the box back, giving the same two events but with newChecked false.
  QTest::keyClick(chk, Qt::Key_Space);
  EXPECT_EQ(Codes(), (Codes_t{{EventSwndStateChanged, 120}, {EventCmd, 120}}));
  EXPECT_FALSE(m_lastChecked);
}

TEST_F(ControlEventsTest, RadioClickMovesTheCheckWithinItsParent) {
  auto* one = Get<SRadioBox>(130);
  auto* two = Get<SRadioBox>(131);
  ASSERT_TRUE(one->isChecked());
  QTest::mouseClick(two, Qt::LeftButton);
  // The sibling is cleared first, then the clicked radio reports its check.
  EXPECT_EQ(Codes(), (Codes_t{{EventSwndStateChanged, 130}, {EventSwndStateChanged, 131}, {EventCmd, 131}}));
  // Two state changes were raised, false for 130 and then true for 131. The handler keeps the last
  // one, so true here also confirms the order.
  EXPECT_TRUE(m_lastChecked);
  EXPECT_TRUE(two->isChecked());
  EXPECT_FALSE(one->isChecked());
  m_events.clear();
  QTest::mouseClick(two, Qt::LeftButton);
  EXPECT_EQ(Codes(), (Codes_t{{EventCmd, 131}})) << "clicking the checked radio changes no state";
}

TEST_F(ControlEventsTest, EditRaisesSetFocusAndKillFocus) {
  auto* edit = Get<SEdit>(140);
  auto* other = Get<SEdit>(141);
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_EQ(Codes(), (Codes_t{{EventSetFocus, 140}}));
  // The click may have put the caret anywhere in the text, so End is needed before typing to make
  // "0.000" become "0.0005".
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClicks(edit, "5");
  EXPECT_EQ(edit->GetWindowText(), "0.0005");
  m_events.clear();
  QTest::mouseClick(other, Qt::LeftButton);
  // The field that is left reports before the one that is entered, so a handler can finish with
  // the old value first.
  EXPECT_EQ(Codes(), (Codes_t{{EventKillFocus, 140}, {EventSetFocus, 141}}));
  m_events.clear();
  // Shift+Tab moves the focus to the previous control. The test looks at the front event alone,
  // because the control that receives the focus may add an event of its own.
  QTest::keyClick(other, Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_FALSE(m_events.empty());
  EXPECT_EQ(m_events.front().code, EventKillFocus);
  EXPECT_EQ(m_events.front().id, 141);
}

TEST_F(ControlEventsTest, ComboSelectionByKeyAndWheelRaisesSelChange) {
  auto* combo = Get<SComboBox>(150);
  ASSERT_EQ(combo->GetCurSel(), 0);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(Codes(), (Codes_t{{EventCBSelChange, 150}}));
  EXPECT_EQ(m_lastSel, 1);
  m_events.clear();
  QTest::keyClick(combo, Qt::Key_Up);
  EXPECT_EQ(Codes(), (Codes_t{{EventCBSelChange, 150}}));
  EXPECT_EQ(m_lastSel, 0);
  m_events.clear();
  // Item 0 is already selected, so this second Up has nowhere to go. The event stands for a
  // changed index and not for a key press.
  QTest::keyClick(combo, Qt::Key_Up);
  EXPECT_TRUE(m_events.empty()) << "no change at the first item, no event";
}

TEST_F(ControlEventsTest, ComboSelectionFromThePopupWithTheMouse) {
  auto* combo = Get<SComboBox>(150);
  QTest::mouseClick(combo, Qt::LeftButton);
  QAbstractItemView* view = combo->view();
  // The popup becomes visible some time after the click, so the test runs the event loop until it
  // does; before that the item rectangles are not dependable.
  ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }));
  // The popup ignores a release that follows its opening click too closely.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  // visualRect is in viewport coordinates, so the click must go to the viewport and not to the
  // view itself. Row 2 is "IN".
  const QRect item = view->visualRect(combo->model()->index(2, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
  // The popup may pass the choice on after the click has returned, hence a wait instead of a
  // direct check.
  ASSERT_TRUE(WaitFor([&] { return !m_events.empty(); }));
  EXPECT_EQ(Codes(), (Codes_t{{EventCBSelChange, 150}}));
  EXPECT_EQ(m_lastSel, 2);
  EXPECT_EQ(combo->GetItemText(2), "IN");
}

TEST_F(ToolkitTest, TextTypedIntoAnEditableComboAddsNoItem) {
  // dropDown="0" lets the user type a value; Enter must not turn it into a new list
  // item (which would also select it and raise a selection change).
  std::vector<int> seen;
  // A host of its own is used, because this layout has an editable combo and the shared one does
  // not.
  SHostWnd host("LAYOUT:TEST_EDITCOMBO");
  host.SetEventHandler([&](EventArgs& e) {
    seen.push_back(e.id);
    return true;
  });
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI size="200,60"><root>
      <combobox id="8100" name="cmb" pos="10,10,150,26" dropDown="0" curSel="0">
        <items><item text="100"/><item text="200"/></items>
      </combobox>
    </root></SOUI>)"));
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  auto* combo = host.FindChildByID2<SComboBox>(8100);
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(combo->lineEdit(), nullptr);
  combo->lineEdit()->setFocus();
  // Selecting the old text makes the typed digits replace it, so the field holds "350", a value
  // that is not in the list.
  combo->lineEdit()->selectAll();
  QTest::keyClicks(combo->lineEdit(), "350");
  QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
  // With QComboBox's default insert policy, Enter would append "350" and select it, giving a count
  // of 3 and a selection of 2.
  EXPECT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), EventCBSelChange), 0);
}

TEST_F(ControlEventsTest, SliderMouseAndKeysRaiseSliderPos) {
  auto* slider = Get<SSliderBar>(170);
  ASSERT_EQ(slider->GetValue(), 60);
  const QRect rail = slider->RailRect();
  // The left end of the rail stands for the minimum, so one click takes the slider from 60
  // straight to 0 with a single event, not by page steps.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(rail.left(), rail.center().y()));
  EXPECT_EQ(Codes(), (Codes_t{{EventSliderPos, 170}}));
  EXPECT_EQ(m_lastSliderPos, 0);
  m_events.clear();
  // Starting from the 0 set by the click, one arrow key moves by one unit, to 1.
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(Codes(), (Codes_t{{EventSliderPos, 170}}));
  EXPECT_EQ(m_lastSliderPos, 1);
  m_events.clear();
  slider->SetValue(30);
  EXPECT_TRUE(m_events.empty()) << "the program's own SetValue raises nothing";
}

TEST_F(ControlEventsTest, TabClickAndArrowKeysRaiseTabSelChanged) {
  auto* tab = Get<STabCtrl>(180);
  ASSERT_EQ(tab->GetCurSel(), 0);
  QTest::mouseClick(tab, Qt::LeftButton, {}, tab->TabRect(1).center());
  EXPECT_EQ(Codes(), (Codes_t{{EventTabSelChanged, 180}}));
  EXPECT_EQ(m_lastTab, 1);
  // The event alone is not enough: the page contents have to switch with the selection, so exactly
  // one of the two pages may be visible.
  EXPECT_TRUE(tab->Page(1)->isVisible());
  EXPECT_FALSE(tab->Page(0)->isVisible());
  m_events.clear();
  // Steps back from page 1 to page 0, so the key path is tested as a real change and not at an end
  // stop.
  QTest::keyClick(tab, Qt::Key_Left);
  EXPECT_EQ(Codes(), (Codes_t{{EventTabSelChanged, 180}}));
  EXPECT_EQ(m_lastTab, 0);
}

TEST_F(ControlEventsTest, PassiveControlsRaiseNothing) {
  for (int id : {100, 101, 102, 160}) {
    SWindow* w = m_host->FindChildByID(id);
    ASSERT_NE(w, nullptr) << id;
    // The point 3,3 keeps clear of the children: the label in window 100 starts at 8,6 and the
    // slider in group 160 at 10,10. FindChildByID returns an SWindow, so Widget() is needed to get
    // the QWidget that takes the click.
    QTest::mouseClick(w->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
  }
  EXPECT_TRUE(m_events.empty());
}

TEST_F(ControlEventsTest, DisabledControlRaisesNothing) {
  auto* btn = Get<SButton>(110);
  // The attribute is set at run time with the name and text form that a layout would use. Qt then
  // withholds mouse input from the disabled widget.
  ASSERT_TRUE(btn->SetAttribute("enable", "0"));
  QTest::mouseClick(btn, Qt::LeftButton);
  EXPECT_TRUE(m_events.empty());
}

TEST_F(ControlEventsTest, BuildingRaisesNoEvents) {
  // curSel, checked and value in the layout set state while building; no handler
  // sees those changes.
  std::vector<int> seen;
  // The fixture's host cannot show this, as SetUp clears its record after building. This second
  // host has its handler in place before CreateFromXml and is checked straight afterwards.
  SHostWnd host("LAYOUT:TEST_ALL");
  host.SetEventHandler([&](EventArgs& e) {
    seen.push_back(e.id);
    return true;
  });
  ASSERT_TRUE(host.CreateFromXml(kAllControls));
  EXPECT_TRUE(seen.empty());
}

TEST_F(ToolkitTest, BuildingRaisesNoEventsFromFinishedSiblings) {
  // The second checked radio clears the first one, which has finished building by
  // then; the host is still being built and must not see that change either.
  std::vector<int> seen;
  // Both radios ask to be checked and the later one wins, so building must clear 7000 after it was
  // set. Sender ids are recorded to name the culprit if an event slips out.
  SHostWnd host("LAYOUT:TEST_RADIOS");
  host.SetEventHandler([&](EventArgs& e) {
    seen.push_back(e.idFrom);
    return true;
  });
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI><root>
      <window pos="0,0,200,30">
        <radio id="7000" name="ms" pos="0,0,60,28" text="MS" checked="1"/>
        <radio id="7001" name="cm" pos="60,0,60,28" text="CM" checked="1"/>
      </window>
    </root></SOUI>)"));
  EXPECT_TRUE(seen.empty()) << "first event from id " << (seen.empty() ? 0 : seen.front());
  auto* ms = host.FindChildByID2<SRadioBox>(7000);
  auto* cm = host.FindChildByID2<SRadioBox>(7001);
  ASSERT_TRUE(ms && cm);
  EXPECT_FALSE(ms->isChecked());
  EXPECT_TRUE(cm->isChecked());
  // Once built, a change made by the program is reported as before.
  ms->setChecked(true);
  // Checking 7000 clears 7001 first, hence the order. Two entries also show that setChecked brings
  // no EventCmd; a command would add a third id to the list.
  EXPECT_EQ(seen, (std::vector<int>{7001, 7000}));
}

TEST(EventNames, AreTheNamesTheLayoutsUse) {
  // The names follow no single pattern, some with on_ and underscores and one in camel case, so a
  // layout's spelling has to be matched exactly. An unknown code gives an empty name.
  EXPECT_EQ(EventName(EventThumbMoving), "on_thumb_moving");
  EXPECT_EQ(EventName(EventEditValueChanging), "on_edit_valuechanging");
  EXPECT_EQ(EventName(EventCarDelayChanged), "onCarDelayChanged");
  EXPECT_EQ(EventName(EventCmd), "on_command");
  EXPECT_EQ(EventName(12345), "");
}

TEST(EventArgsTest, CarriesTheSendersIdAndNameAtRaiseTime) {
  SStatic text;
  text.SetID(4100);
  text.SetName("delay");
  EventEditValueChangingArgs e(&text, -1);
  // Changing the id after construction proves that the arguments hold their own copy: idFrom stays
  // 4100 while the sender now has id 1.
  text.SetID(1);
  EXPECT_EQ(e.id, EventEditValueChanging);
  EXPECT_EQ(e.idFrom, 4100);
  EXPECT_EQ(e.nameFrom, "delay");
  EXPECT_EQ(e.sender, &text);
  EXPECT_EQ(e.step, -1);
  // A null sender is allowed and gives idFrom 0, so code reading the id needs no pointer check.
  EventArgs none(EventCmd, nullptr);
  EXPECT_EQ(none.idFrom, 0);
  EXPECT_FALSE(text.FireEvent(e)) << "no host window: nobody handles it";
}

}  // namespace
}  // namespace velmora::ui::test

namespace velmora::ui::test {
namespace {

// Watches keys for a host, consuming Left like the main window's focus stepping.
class KeyFilter : public IMessageFilter {
 public:
  // Other event types are passed through unrecorded. For a key press, the target's id is stored,
  // or -1 if the widget is no SWindow. Returning true consumes the key, so Left stops here and
  // other keys go on to their widget.
  bool PreTranslateMessage(QWidget* target, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    seen.push_back({key, SWindow::FromWidget(target) ? SWindow::FromWidget(target)->GetID() : -1});
    return key == Qt::Key_Left;
  }
  std::vector<std::pair<int, int>> seen;
};

TEST_F(ControlEventsTest, MessageFilterSeesKeysOfItsWindowFirst) {
  KeyFilter filter;
  m_host->AddMessageFilter(&filter);
  auto* edit = Get<SEdit>(140);
  edit->setFocus();
  // The caret starts at 3 of 5 characters, with room to move either way, so an unmoved caret can
  // be blamed on the filter and not on an end of the text.
  edit->setCursorPosition(3);
  QTest::keyClick(edit, Qt::Key_Left);
  EXPECT_EQ(edit->cursorPosition(), 3) << "consumed before the edit saw it";
  QTest::keyClick(edit, Qt::Key_Right);
  EXPECT_EQ(edit->cursorPosition(), 4);
  // The consumed Left is in the record as well, because the filter notes a key before it decides.
  EXPECT_EQ(filter.seen, (std::vector<std::pair<int, int>>{{Qt::Key_Left, 140}, {Qt::Key_Right, 140}}));
  SEdit outside;
  QTest::keyClick(&outside, Qt::Key_A);
  EXPECT_EQ(filter.seen.size(), 2u) << "keys of other windows are not offered";
  // The host was given the address of a local object and outlives it, so the filter must be
  // removed before the test returns. The last Left then moves the caret from 4 to 3, showing that
  // keys flow freely again.
  m_host->RemoveMessageFilter(&filter);
  QTest::keyClick(edit, Qt::Key_Left);
  EXPECT_EQ(edit->cursorPosition(), 3);
}

TEST_F(ControlEventsTest, EditContextMenuIsTheTranslatedEditMenu) {
  ASSERT_TRUE(m_app->SetEditMenu());
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  auto* edit = Get<SEdit>(140);
  edit->setFocus();
  QStringList texts;
  // The menu runs its own event loop and sendEvent does not return until it closes, so the input
  // is queued beforehand and runs inside that loop. Capturing locals by reference works because
  // they are still in scope then.
  QTimer::singleShot(0, [&] {
    QWidget* popup = nullptr;
    WaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; });
    ASSERT_NE(popup, nullptr);
    for (QAction* a : popup->actions()) {
      // The texts are collected before the keys below close the menu; a disabled item gets an
      // "(off)" mark so text and state are compared together.
      if (!a->isSeparator()) texts << a->text() + (a->isEnabled() ? "" : "(off)");
    }
    QTest::keyClick(popup, Qt::Key_Up);  // wraps to the last item, Select All
    QTest::keyClick(popup, Qt::Key_Return);
  });
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(edit, &menuEvent);
  // Nothing is selected when the menu opens, so cut, copy and delete are off. Select All then
  // marks the whole "0.000".
  EXPECT_EQ(texts, (QStringList{"剪切(off)", "复制(off)", "粘贴", "删除(off)", "全选"}));
  EXPECT_EQ(edit->selectedText(), "0.000");
  EXPECT_TRUE(std::none_of(m_events.begin(), m_events.end(), [](const Raised& r) { return r.code == EventKillFocus; }))
      << "opening the menu is not leaving the field";
}

}  // namespace
}  // namespace velmora::ui::test
