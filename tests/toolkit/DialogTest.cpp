// Modal dialogs: CCommonDlg and its handler, message boxes, menus.

#include <QAction>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "ToolkitTestSupport.h"
#include "ui/dialogs/CommonDlg.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/StdControls.h"
#include "ui/toolkit/WindowPlacement.h"

namespace velmora::ui::test {
namespace {

// Ids 1 and 2 each stand on two buttons, so the tests pick buttons by name. The plain_ pair
// differs from btnOK and btnCancel in name only, which lets a test tell an answer given by name
// from one given by id. btn_close and btn_min have no id in the layout, and id 77 belongs to a
// button that only TestHandler answers.
constexpr const char* kDialog = R"(<SOUI title="Admin Login" size="320,180" trCtx="dlg">
  <root>
    <button name="btn_close" pos="-30,2,26,26" text="x"/>
    <button name="btn_min" pos="-60,2,26,26" text="_"/>
    <text name="txt_msg" pos="10,40,300,20"/>
    <edit name="txt_pwd" pos="10,70,200,24"/>
    <button name="btnOK" id="1" pos="10,140,80,28" text="OK"/>
    <button name="btnCancel" id="2" pos="100,140,80,28" text="Cancel"/>
    <button name="plain_ok" id="1" pos="190,140,40,28" text="1"/>
    <button name="plain_cancel" id="2" pos="240,140,40,28" text="2"/>
    <button name="btn_own" id="77" pos="290,140,20,28" text="o"/>
  </root>
</SOUI>)";

// A derived handler: its own name first, then the common handling.
class TestHandler : public CCommonEventHandler {
 public:
  // The base Init comes first because it binds the handler to the dialog, which Dialog() and
  // WindowHandle() answer later. The label is looked up once here, when the layout's children
  // already exist; the dialog owns it, so msg must not be used after the dialog is gone.
  void Init(CCommonDlg* dialog) override {
    CCommonEventHandler::Init(dialog);
    ++inits;
    msg = dialog->FindChildByName2<SStatic>("txt_msg");
  }
  // Notes each event before deciding about it, so seen also holds the ones it passes on. A click
  // on btn_own is used up here and never reaches the common handler; other events go there, except
  // the plain_ buttons while passPlain is set.
  bool OnEvent(EventArgs& event) override {
    seen.push_back(event.nameFrom);
    if (IsFromDialog(event) && event.id == EventCmd && event.nameFrom == "btn_own") {
      if (msg) msg->SetWindowText("Please enter password");
      return true;
    }
    // With false the click counts as unhandled by the handler, and what ends the dialog is the
    // dialog's own treatment of the button. For plain_ok, id 1 still has to give kIdOk.
    if (passPlain && (event.nameFrom == "plain_ok" || event.nameFrom == "plain_cancel")) return false;
    return CCommonEventHandler::OnEvent(event);
  }
  int inits = 0;
  bool passPlain = true;
  SStatic* msg = nullptr;
  std::vector<QString> seen;
};

class CommonDlgTest : public ToolkitTest {
 protected:
  // Runs the dialog modally and clicks the named button once it is up.
  int RunAndClick(CCommonDlg& dlg, const QString& name) {
    // DoModal blocks until the dialog ends, so the click has to be queued before the call. The
    // zero timer fires inside the modal event loop, and WaitFor holds the click back until the
    // dialog reports that it runs.
    QTimer::singleShot(0, [&dlg, name] {
      WaitFor([&] { return dlg.IsRunning(); });
      if (auto* b = dlg.FindChildByName2<SButton>(name)) QTest::mouseClick(b, Qt::LeftButton);
    });
    return dlg.DoModal();
  }
  CCommonDlg* MakeDialog() {
    auto handler = std::make_unique<TestHandler>();
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
    // dialog owns the handler from then on, so m_handler is good only as long as m_dlg holds this
    // dialog.
    m_handler = handler.get();
    m_dlg = std::make_unique<CCommonDlg>("LAYOUT:TEST_DLG", std::move(handler));
    EXPECT_TRUE(m_dlg->CreateFromXml(kDialog));
    return m_dlg.get();
  }
  std::unique_ptr<CCommonDlg> m_dlg;
  TestHandler* m_handler = nullptr;
};

// One button of kDialog, by its name, and the code DoModal must return after a click on it.
struct EndCase {
  const char* button;
  int code;
};

class CommonDlgEndTest : public CommonDlgTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CommonDlgEndTest, EndsWithTheStandardCode) {
  CCommonDlg* dlg = MakeDialog();
  EXPECT_EQ(RunAndClick(*dlg, GetParam().button), GetParam().code);
  ASSERT_FALSE(m_handler->seen.empty());
  // The click must be the last event the handler saw, so nothing may be reported to it after the
  // click that ended the dialog.
  EXPECT_EQ(m_handler->seen.back(), GetParam().button) << "the handler saw the click first";
  EXPECT_FALSE(dlg->isVisible());
}

// The button names serve as test names too, so each must be unique and made of letters, digits and
// underscores. btn_close carries no id and still has to end with kIdCancel, while plain_cancel
// reaches the same code after the handler has turned it down.
INSTANTIATE_TEST_SUITE_P(Buttons, CommonDlgEndTest,
                         ::testing::Values(EndCase{"btnOK", kIdOk}, EndCase{"btnCancel", kIdCancel},
                                           EndCase{"btn_close", kIdCancel},
                                           EndCase{"plain_ok", kIdOk}, EndCase{"plain_cancel", kIdCancel}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.button); });

TEST_F(CommonDlgTest, HandlerIsInitialisedOnceWithTheDialog) {
  CCommonDlg* dlg = MakeDialog();
  EXPECT_EQ(m_handler->inits, 1);
  EXPECT_EQ(m_handler->Dialog(), dlg);
  EXPECT_EQ(m_handler->WindowHandle(), dlg);
  EXPECT_NE(m_handler->msg, nullptr);
}

TEST_F(CommonDlgTest, DerivedNamesComeFirstAndKeepTheDialogOpen) {
  CCommonDlg* dlg = MakeDialog();
  // Both clicks happen inside one modal run. The first must leave the dialog running with the new
  // text in its label; the second ends it, or DoModal would not return.
  QTimer::singleShot(0, [dlg, this] {
    WaitFor([&] { return dlg->IsRunning(); });
    QTest::mouseClick(dlg->FindChildByName2<SButton>("btn_own"), Qt::LeftButton);
    EXPECT_TRUE(dlg->IsRunning());
    EXPECT_EQ(m_handler->msg->GetWindowText(), "Please enter password");
    QTest::mouseClick(dlg->FindChildByName2<SButton>("btnCancel"), Qt::LeftButton);
  });
  EXPECT_EQ(dlg->DoModal(), kIdCancel);
}

TEST_F(CommonDlgTest, MinimiseButtonSendsTheSystemCommand) {
  CCommonDlg* dlg = MakeDialog();
  QTimer::singleShot(0, [dlg] {
    WaitFor([&] { return dlg->IsRunning(); });
    QTest::mouseClick(dlg->FindChildByName2<SButton>("btn_min"), Qt::LeftButton);
    WaitFor([&] { return dlg->isMinimized(); }, 500);
    EXPECT_TRUE(dlg->isMinimized() || dlg->windowState() & Qt::WindowMinimized);
    // Minimising does not end the dialog, so the test ends it itself. kIdOk shows that the result
    // comes from this call and not from a close, which would give kIdCancel.
    dlg->EndDialog(kIdOk);
  });
  EXPECT_EQ(dlg->DoModal(), kIdOk);
}

TEST_F(CommonDlgTest, CommonHandlerIgnoresEventsFromOtherWindows) {
  MakeDialog();
  SHostWnd other("LAYOUT:OTHER");
  // The other window's button has the same name and id as the dialog's btnOK, so the window it
  // comes from is the only thing by which the handler can tell the two apart.
  ASSERT_TRUE(other.CreateFromXml(R"(<SOUI><root><button name="btnOK" id="1" pos="0,0"/></root></SOUI>)"));
  auto* foreignOk = other.FindChildByName2<SButton>("btnOK");
  ASSERT_NE(foreignOk, nullptr);
  // A plain common handler is bound to the dialog here and called directly, without a modal loop,
  // so that its return value can be checked. It answers true only for the click from its own
  // dialog: the foreign click and the focus event from the right button both give false.
  CCommonEventHandler plain;
  plain.Init(m_dlg.get());
  EventArgs foreign(EventCmd, foreignOk);
  EXPECT_FALSE(plain.OnEvent(foreign));
  EventArgs own(EventCmd, m_dlg->FindChildByName2<SButton>("btnOK"));
  EXPECT_TRUE(plain.OnEvent(own));
  EventArgs notAClick(EventKillFocus, m_dlg->FindChildByName2<SButton>("btnOK"));
  EXPECT_FALSE(plain.OnEvent(notAClick));
}

TEST_F(CommonDlgTest, ClosingTheWindowEndsWithCancelAndBrokenLayoutWithMinusOne) {
  CCommonDlg* dlg = MakeDialog();
  QTimer::singleShot(0, [dlg] {
    WaitFor([&] { return dlg->IsRunning(); });
    dlg->close();
  });
  EXPECT_EQ(dlg->DoModal(), kIdCancel);

  LogCapture log;
  // No layout was built for this dialog, so DoModal has to load it by its name and fails. The
  // result -1 differs from both button codes, so a caller can tell a broken layout from an answer.
  CCommonDlg missing("LAYOUT:XML_NOT_THERE", std::make_unique<CCommonEventHandler>());
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(CommonDlgTest, EscapeEndsWithCancelFromTheFocusedEdit) {
  CCommonDlg* dlg = MakeDialog();
  QTimer::singleShot(0, [dlg] {
    WaitFor([&] { return dlg->IsRunning(); });
    auto* edit = dlg->FindChildByName2<SEdit>("txt_pwd");
    // A failed assertion leaves only this lambda, not the test, and the modal loop goes on. The
    // timer below then ends the dialog.
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "12");
    QTest::keyClick(edit, Qt::Key_Escape);
  });
  // The code -2 matches no expected result, so the comparison after it fails. With dlg as the
  // context object, Qt drops the timer when the dialog is destroyed first.
  QTimer::singleShot(5000, dlg, [dlg] { dlg->EndDialog(-2); });  // Escape ignored: fail, not hang
  EXPECT_EQ(dlg->DoModal(), kIdCancel);
  EXPECT_FALSE(dlg->isVisible());
}

TEST(WindowPlacementTest, ADialogIsCentredOverItsOwnerInsideTheAvailableArea) {
  const QRect screen(0, 0, 1280, 800);
  struct Case {
    const char* what;
    QSize size;
    QRect owner;
    QRect available;
    QPoint topLeft;
  };
  // PlaceInside centres over the owner and then moves the result into the available area. First
  // row: 100 + (1000 - 380) / 2 = 410 and 50 + (700 - 250) / 2 = 275. Near the bottom right,
  // centring gives 1010,675, and the area allows at most 1280 - 380 = 900 and 800 - 250 = 550. A
  // dialog 900 high cannot fit in 800, and there the top edge wins, so y is 0. Without an owner
  // the area itself is the frame: (1280 - 400) / 2 = 440.
  const Case cases[] = {
      {"fits: centred over the owner", {380, 250}, {100, 50, 1000, 700}, screen, {410, 275}},
      // The delay settings dialog over the 707-px main window at the top: -21 before.
      {"taller than its owner, at the top", {650, 750}, {0, 0, 1340, 707}, screen, {345, 0}},
      {"owner near the bottom right", {380, 250}, {900, 600, 600, 400}, screen, {900, 550}},
      {"owner off the left edge", {380, 250}, {-500, 100, 400, 300}, screen, {0, 125}},
      {"below a top panel", {650, 750}, {0, 0, 1340, 707}, {0, 28, 1280, 772}, {345, 28}},
      // Larger than the area: the caption's corner stays on the screen.
      {"larger than the screen", {650, 900}, {0, 0, 1340, 707}, screen, {345, 0}},
      {"no owner: centred on the area", {400, 200}, QRect(), screen, {440, 300}},
      {"no screen known: centred over the owner", {400, 200}, {0, 0, 800, 600}, QRect(), {200, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlaceInside(c.size, c.owner, c.available), c.topLeft);
  }
}

TEST_F(CommonDlgTest, EndDialogDuringInitialisationReturnsAtOnce) {
  // Init runs while CreateFromXml builds the dialog, so EndDialog is called before DoModal has
  // started a loop. DoModal must notice the stored end and return its code; if it started waiting
  // all the same, nothing here would end it.
  class EndsAtInit : public CCommonEventHandler {
   public:
    void Init(CCommonDlg* dialog) override {
      CCommonEventHandler::Init(dialog);
      dialog->EndDialog(kIdOk);
    }
  };
  CCommonDlg dlg("LAYOUT:TEST_DLG", std::make_unique<EndsAtInit>());
  ASSERT_TRUE(dlg.CreateFromXml(kDialog));
  EXPECT_EQ(dlg.DoModal(), kIdOk);
  EXPECT_FALSE(dlg.isVisible());
}

// One message box: its type, the one button group that must be visible for that type, the button
// to press and the id SMessageBox must return. The label becomes the test's name.
struct BoxCase {
  const char* label;
  int type;
  const char* set;
  int press;  // button id to click, 0: close the window
  int result;
};

class MessageBoxTest : public ToolkitTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, AnswersTheButtonPressed) {
  // The box is built from this template and shows its texts through the language table, so both
  // are loaded before the call. The Chinese table makes the English arguments come out translated,
  // which the text and title checks rely on.
  ASSERT_TRUE(m_app->SetMessageBoxTemplate());
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  const int press = GetParam().press;
  QString shownText;
  QString shownTitle;
  QStringList shownSets;
  // Capturing the locals by reference holds because SMessageBox blocks until the box is answered,
  // so they outlive the lambda. The box exists only during that call, so its texts and groups are
  // copied out here and compared after it returns.
  QTimer::singleShot(0, [&] {
    SMessageBoxDlg* box = nullptr;
    // The cast sits inside the condition so that the wait goes on while there is no modal widget
    // or it is of another class; dynamic_cast gives null in both cases.
    WaitFor([&] { return (box = dynamic_cast<SMessageBoxDlg*>(QApplication::activeModalWidget())) != nullptr; });
    ASSERT_NE(box, nullptr);
    shownText = box->FindChildByName2<SStatic>("msgtext")->GetWindowText();
    shownTitle = box->windowTitle();
    // All four groups are asked, and the list must later equal the one expected name, so a second
    // visible group fails the test as surely as a missing one.
    for (const char* set : {"btnset_ok", "btnset_okcancel", "btnset_yesno", "btnset_yesnocancel"}) {
      SWindow* w = box->FindChildByName(set);
      if (w && w->Widget()->isVisible()) shownSets << set;
    }
    // Closing is no answer to the question. The box must return kIdCancel then, even for the
    // Yes/No type, whose group is not the one with a cancel button.
    if (press == 0) {
      box->close();
    } else {
      QWidget* button = box->Button(press);
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
    }
  });
  EXPECT_EQ(SMessageBox(nullptr, "Device not connected", "Prompt", GetParam().type), GetParam().result);
  EXPECT_EQ(shownText, "未连接设备");
  EXPECT_EQ(shownTitle, "提示");
  EXPECT_EQ(shownSets, QStringList{GetParam().set});
}

INSTANTIATE_TEST_SUITE_P(Types, MessageBoxTest,
                         ::testing::Values(BoxCase{"Ok", kMbOk, "btnset_ok", kIdOk, kIdOk},
                                           BoxCase{"YesNoYes", kMbYesNo, "btnset_yesno", kIdYes, kIdYes},
                                           BoxCase{"YesNoNo", kMbYesNo, "btnset_yesno", kIdNo, kIdNo},
                                           BoxCase{"YesNoClosed", kMbYesNo, "btnset_yesno", 0, kIdCancel},
                                           BoxCase{"OkCancel", kMbOkCancel, "btnset_okcancel", kIdCancel, kIdCancel},
                                           BoxCase{"YesNoCancel", kMbYesNoCancel, "btnset_yesnocancel", kIdCancel, kIdCancel}),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.label); });

TEST_F(ToolkitTest, MessageBoxTemplateMustBeASouiLayoutWithMinSize) {
  LogCapture log;
  // A good template is set first, so the two refused ones after it have something to leave in
  // place: a menu is no message box layout, and the last name does not exist.
  EXPECT_TRUE(m_app->SetMessageBoxTemplate("LAYOUT:XML_MSGBOX"));
  EXPECT_FALSE(m_app->SetMessageBoxTemplate("SMENU:XML_EDITMENU"));
  EXPECT_FALSE(m_app->SetMessageBoxTemplate("LAYOUT:NOPE"));
  EXPECT_FALSE(m_app->MessageBoxTemplate().isEmpty()) << "a refused template keeps the last good one";
}

TEST_F(ToolkitTest, LongMessageGrowsTheBox) {
  QString longText;
  // The sentence has 43 characters with its trailing space, so twelve of them make 516, far more
  // than the one word in the small box. Build alone must settle the height, as neither box is
  // shown.
  for (int i = 0; i < 12; ++i) longText += "A scene with the same name already exists. ";
  SMessageBoxDlg small("Prompt", "Prompt", kMbOk);
  SMessageBoxDlg large(longText, "Prompt", kMbOk);
  ASSERT_TRUE(small.Build());
  ASSERT_TRUE(large.Build());
  EXPECT_GT(large.height(), small.height());
}

class MenuTest : public ToolkitTest {};

TEST_F(MenuTest, EditMenuLoadsItsItemsByPosition) {
  ASSERT_TRUE(m_app->SetEditMenu());
  SMenu menu;
  ASSERT_TRUE(menu.LoadFromXml(m_app->EditMenu(), "editmenu"));
  ASSERT_EQ(menu.ItemCount(), 6);
  EXPECT_EQ(menu.ItemIdAt(0), kEditMenuCut);
  EXPECT_EQ(menu.ItemIdAt(3), kEditMenuDelete);
  // A separator takes up a position and answers with id 0, while a position past the end answers
  // -1. With six entries the valid positions are 0 to 5.
  EXPECT_EQ(menu.ItemIdAt(4), 0) << "separator";
  EXPECT_EQ(menu.ItemIdAt(5), kEditMenuSelectAll);
  EXPECT_EQ(menu.ItemIdAt(6), -1);
}

TEST_F(MenuTest, CheckAttributeAndRunTimeItems) {
  SMenu menu;
  ASSERT_TRUE(menu.LoadFromXml(R"(<menu trCtx="main_menu">
      <item id="7" text="Show"/><item id="8" check="0">Run on startup</item><sep/>
      <menu text="Config"><item id="51" text="简体中文"/><item id="52" text="English"/></menu>
      <item id="10" text="Exit"/></menu>)"));
  // Only the top level counts: Show, Run on startup, the separator, Config and Exit. The two
  // languages belong to the sub-menu, although SetItemAttribute finds them by id.
  EXPECT_EQ(menu.ItemCount(), 5);
  EXPECT_FALSE(menu.IsItemChecked(8));
  EXPECT_TRUE(menu.SetItemAttribute(8, "check", "1"));
  EXPECT_TRUE(menu.IsItemChecked(8));
  EXPECT_TRUE(menu.SetItemAttribute(52, "enable", "0")) << "items of sub-menus are found too";
  EXPECT_FALSE(menu.ItemById(52)->isEnabled());
  // False tells of an id that is nowhere in the menu, and in the next line of an attribute name
  // that is not known for an item that does exist.
  EXPECT_FALSE(menu.SetItemAttribute(99, "check", "1"));
  EXPECT_FALSE(menu.SetItemAttribute(7, "colour", "1"));
  // Inserting at 0 moves the later entries down by one, so id 7 goes from position 0 to 1. The
  // change by position below must therefore reach id 7 and not the new item.
  menu.InsertItem(0, 63, "About");
  EXPECT_EQ(menu.ItemIdAt(0), 63);
  EXPECT_EQ(menu.ItemIdAt(1), 7);
  EXPECT_TRUE(menu.SetItemAttributeByPosition(1, "visible", "0"));
  EXPECT_FALSE(menu.ItemById(7)->isVisible());
}

TEST_F(MenuTest, TheMenuElementSetsTheLookOfTheMenuAndItsSubMenus) {
  LogCapture log;
  SMenu menu;
  // Colours are written with the opacity last: #FF0000FF is opaque red here, as the palette checks
  // expect. Qt's own reading of eight digits puts the opacity first and would make it blue.
  ASSERT_TRUE(menu.LoadFromXml(R"(<menu trCtx="main_menu" itemHeight="30" colorText="#FF0000FF" shadow="1">
      <item id="7" text="Show"/><menu text="Config"><item id="51" text="English"/></menu></menu>)"));
  EXPECT_EQ(menu.ItemHeight(), 30);
  EXPECT_TRUE(log.Contains("shadow")) << "an unknown look attribute is reported";
  // Qt polishes a widget when it is first shown. These menus never are, so it is forced here
  // before the geometry and colours are read.
  menu.Menu()->ensurePolished();
  EXPECT_EQ(menu.Menu()->actionGeometry(menu.ItemById(7)).height(), 30);
  QMenu* sub = menu.Menu()->actions()[1]->menu();
  ASSERT_NE(sub, nullptr);
  sub->ensurePolished();
  EXPECT_EQ(sub->actionGeometry(sub->actions()[0]).height(), 30) << "a sub-menu looks like its menu";
  EXPECT_EQ(sub->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(menu.Menu()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // A later change reaches the sub-menu too; a bad value changes nothing.
  EXPECT_TRUE(menu.SetStyleAttribute("colorBkgnd", "#102030FF"));
  EXPECT_EQ(sub->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(menu.Menu()->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  // Taken after the good change, so the comparison shows that the refused values left the palette
  // as it was. The height 500 and the word that is no colour must both answer false, and the item
  // height stays 30.
  const QPalette before = menu.Menu()->palette();
  EXPECT_FALSE(menu.SetStyleAttribute("itemHeight", "500"));
  EXPECT_FALSE(menu.SetStyleAttribute("colorSelBkgnd", "blue-ish"));
  EXPECT_EQ(menu.Menu()->palette(), before);
  EXPECT_EQ(menu.ItemHeight(), 30);
  // The look has to come from the palette and the painting alone, without a style sheet on the
  // menu or its sub-menu.
  EXPECT_TRUE(menu.Menu()->styleSheet().isEmpty() && sub->styleSheet().isEmpty());
}

// The look as the menu paints it: the frame, the highlighted item, the separator and
// the text of enabled and disabled items, in the uidef's colours or the menu's own.
struct MenuLookCase {
  const char* name;
  // When empty, the menu element sets no look of its own and the uidef's colours are expected.
  const char* attributes;  // of the menu element
  const char* text;
  const char* bkgnd;
  const char* selBkgnd;
  const char* border;
  const char* disabled;
};

class MenuLookTable : public ToolkitTest, public ::testing::WithParamInterface<MenuLookCase> {};

// Tells whether one pixel of area has exactly this colour, ignoring opacity, since rgb() leaves it
// out. QRect's right() and bottom() still lie inside the rectangle, hence the <= in both loops.
// The area must lie within the image.
bool HasPixel(const QImage& image, const QRect& area, const QColor& color) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y).rgb() == color.rgb()) return true;
    }
  }
  return false;
}

TEST_P(MenuLookTable, TheMenuPaintsItsLook) {
  const MenuLookCase& c = GetParam();
  SMenu menu;
  ASSERT_TRUE(menu.LoadFromXml(QByteArray("<menu ") + c.attributes + R"(>
      <item id="7" text="Show"/><item id="8" text="Run on startup" check="1"/><sep/>
      <item id="9" text="Redo" enable="0"/><menu text="Config"><item id="51" text="English"/></menu></menu>)"));
  QMenu* popup = menu.Menu();
  EXPECT_TRUE(popup->styleSheet().isEmpty());
  popup->ensurePolished();
  // The popup is never shown, so it gets its size here and is painted into an image by grab().
  // Setting the active action stands in for the mouse and makes the first item the highlighted
  // one.
  popup->adjustSize();
  popup->setActiveAction(menu.ItemById(7));
  const QImage image = popup->grab().toImage();
  const auto colour = [](const char* value) { return QColor(QString::fromLatin1(value)); };
  const QRect selected = popup->actionGeometry(menu.ItemById(7));
  const QRect plain = popup->actionGeometry(menu.ItemById(8));
  const QRect disabled = popup->actionGeometry(menu.ItemById(9));
  const QRect separator = popup->actionGeometry(popup->actions()[2]);
  // Two opposite corners are enough to see that the frame goes round the whole menu.
  EXPECT_EQ(image.pixelColor(0, 0), colour(c.border)) << "the frame";
  EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), colour(c.border));
  // Probed just inside a corner, where the fill shows and no text is. The unselected item is
  // probed at its right end instead, away from the check mark and the text.
  EXPECT_EQ(image.pixelColor(selected.left() + 1, selected.top() + 1), colour(c.selBkgnd)) << "the highlighted item";
  EXPECT_EQ(image.pixelColor(plain.right() - 1, plain.top() + 1), colour(c.bkgnd));
  EXPECT_EQ(image.pixelColor(separator.center()), colour(c.border)) << "the separator";
  // The separator's line must stop short of the left edge and leave its top row free. At a height
  // of 7 the centre is row 3, with three rows above it and three below.
  EXPECT_EQ(image.pixelColor(separator.left() + 2, separator.center().y()), colour(c.bkgnd));
  EXPECT_EQ(image.pixelColor(separator.center().x(), separator.top()), colour(c.bkgnd));
  // Smoothed letters blend into the background, so the text is checked by finding at least one
  // pixel of the full colour anywhere in the item. The disabled item must hold its own colour and
  // no pixel of the normal one.
  EXPECT_TRUE(HasPixel(image, selected, colour(c.text)));
  EXPECT_TRUE(HasPixel(image, plain, colour(c.text)));
  EXPECT_TRUE(HasPixel(image, disabled, colour(c.disabled)));
  EXPECT_FALSE(HasPixel(image, disabled, colour(c.text))) << "a disabled item's text is dimmed";
  // Holds for both looks, so the itemHeight of 26 in the second one applies to items and not to
  // separators.
  EXPECT_EQ(separator.height(), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, MenuLookTable,
    ::testing::Values(MenuLookCase{"Uidef", "", "#CCCCCC", "#262E36", "#3DA5D9", "#2A3B49", "#6C757D"},
                      MenuLookCase{"Own",
                                   R"(itemHeight="26" colorText="#FFFFFFFF" colorBkgnd="#1F2932FF"
                                      colorSelBkgnd="#2F7FA8FF" colorBorder="#3A4D5EFF" colorDisabled="#806040FF")",
                                   "#FFFFFF", "#1F2932", "#2F7FA8", "#3A4D5E", "#806040"}),
    [](const ::testing::TestParamInfo<MenuLookCase>& info) { return std::string(info.param.name); });

TEST_F(MenuTest, DefaultItemsAreTheTextLineAndFourPixelsAboveAndBelow) {
  SMenu menu;
  ASSERT_TRUE(menu.LoadFromXml(R"(<menu><item id="7" text="Show"/></menu>)"));
  menu.Menu()->ensurePolished();
  EXPECT_EQ(menu.Menu()->actionGeometry(menu.ItemById(7)).height(), menu.Menu()->fontMetrics().height() + 8);
}

TEST_F(MenuTest, TrackPopupReturnsTheChosenIdOrPostsItAsACommand) {
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  SMenu menu;
  ASSERT_TRUE(menu.LoadFromXml(R"(<menu trCtx="messagebox"><item id="7" text="Show"/><item id="10" text="Cancel"/></menu>)"));
  // Nothing is highlighted when the popup opens, so the first Down reaches the first item: one
  // press chooses id 7, two choose id 10. The count is captured by value, because choose has
  // returned before the timer fires.
  auto choose = [](int downs) {
    QTimer::singleShot(0, [downs] {
      QWidget* popup = nullptr;
      WaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; });
      ASSERT_NE(popup, nullptr);
      for (int i = 0; i < downs; ++i) QTest::keyClick(popup, Qt::Key_Down);
      QTest::keyClick(popup, Qt::Key_Return);
    });
  };
  choose(2);
  EXPECT_EQ(menu.TrackPopupMenu(QPoint(100, 100), nullptr, true), 10);

  // Keeps the ids it receives, to show that with false as the last argument the choice arrives as
  // a command as well as being returned.
  class CommandHost : public SHostWnd {
   public:
    CommandHost() : SHostWnd("LAYOUT:X") {}
    std::vector<int> commands;

   protected:
    void OnCommand(int id, int) override { commands.push_back(id); }
  } host;
  choose(1);
  EXPECT_EQ(menu.TrackPopupMenu(QPoint(100, 100), &host, false), 7);
  // The command is posted, so it arrives only once the event loop has run. The exact comparison
  // after it also rules out a second delivery.
  ASSERT_TRUE(WaitFor([&] { return !host.commands.empty(); }));
  EXPECT_EQ(host.commands, std::vector<int>{7});

  QTimer::singleShot(0, [] {
    QWidget* popup = nullptr;
    WaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; });
    if (popup) QTest::keyClick(popup, Qt::Key_Escape);
  });
  // Escape chooses nothing and gives 0, an id that no item of this menu has.
  EXPECT_EQ(menu.TrackPopupMenu(QPoint(100, 100), &host, false), 0);
  EXPECT_EQ(menu.ItemById(10)->text(), "取消") << "shown through the language table";
  EXPECT_EQ(menu.ItemById(7)->text(), "Show") << "untranslated texts as written";
}

}  // namespace
}  // namespace velmora::ui::test

namespace velmora::ui::test {
namespace {

TEST_F(ToolkitTest, MessageBoxLooksLikeTheProgram) {
  ASSERT_TRUE(m_app->LoadTranslator("cn", true));
  SMessageBoxDlg box("Do you want to replace the selected device mode?", "Prompt", kMbYesNo);
  ASSERT_TRUE(box.Build());
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const QImage shot = box.grab().toImage();
  // The picture is written only when the variable names a folder, so an ordinary run leaves no
  // file behind.
  if (!qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR")) {
    shot.save(QDir(qEnvironmentVariable("VELMORA_SCREENSHOT_DIR")).filePath("toolkit_msgbox.png"));
  }
  EXPECT_EQ(shot.pixelColor(20, 10).rgb(), QColor(0x18, 0x1c, 0x21).rgb()) << "caption";
  QWidget* no = box.Button(kIdNo);
  ASSERT_NE(no, nullptr);
  // Four pixels in from the left edge, at half height, lies on the button's face beside its text.
  // mapTo turns the point into the box's coordinates, which are those of the picture.
  const QPoint inside = no->mapTo(&box, QPoint(4, no->height() / 2));
  EXPECT_GT(shot.pixelColor(inside).lightness(), QColor(0x26, 0x2e, 0x36).lightness()) << "button face";
  EXPECT_EQ(box.FindChildByName2<SStatic>("msgtext")->GetWindowText(), "是否要替换所选的设备场景？");
}

}  // namespace
}  // namespace velmora::ui::test

namespace velmora::ui::test {
namespace {

TEST_F(ToolkitTest, TooltipsTakeTheUiDefsDarkColours) {
  ASSERT_TRUE(m_app->InitUiDef());
  const QColor base = m_app->UiDef().Color(QStringLiteral("tooltip_bkgnd"));
  const QColor text = m_app->UiDef().Color(QStringLiteral("tooltip_text"));
  ASSERT_TRUE(base.isValid() && text.isValid());
  // A tip is not an active window, so Qt draws it with the inactive colour group, and that is the
  // group to check.
  EXPECT_EQ(QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipBase), base);
  EXPECT_EQ(QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipText), text);
  EXPECT_LT(base.lightness(), 80) << "a dark tip on the dark look, not Qt's light yellow";
}

TEST_F(ToolkitTest, EnterInAMessageBoxAnswersItsFirstButton) {
  QTimer::singleShot(0, [] {
    SMessageBoxDlg* box = nullptr;
    WaitFor([&] { return (box = dynamic_cast<SMessageBoxDlg*>(QApplication::activeModalWidget())) != nullptr; });
    ASSERT_NE(box, nullptr);
    // The key goes to whatever has the focus, so the test waits for it to settle. Nothing was
    // clicked, so the box itself must have put it on Yes.
    WaitFor([&] { return QApplication::focusWidget() != nullptr; });
    ASSERT_EQ(QApplication::focusWidget(), box->Button(kIdYes));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  EXPECT_EQ(SMessageBox(nullptr, "是否退出程序？", "Prompt", kMbYesNo), kIdYes);
}

}  // namespace
}  // namespace velmora::ui::test
