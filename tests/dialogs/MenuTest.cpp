// The File and Config pop-ups built from XML_MENUEMPTY: items per language, their look,
// a dismissed pop-up, and where a choice goes.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include "DialogsFixture.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/Menu.h"

namespace velmora::ui::test {
namespace {

// Checks the menus that CDialogCommands fills, first as data (ids, texts, look) and then as
// pop-ups that a user answers from the keyboard. Running a pop-up blocks the caller, so a test
// queues its keys with WhenPopupOpens before the blocking call, and the queued function plays them
// from inside the pop-up's own event loop. The File menu hands its result back as a return value,
// whereas a Config choice is posted to the main window, which CCommandSink stands in for.
struct MenuItem {
  int id;
  QString text;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MenuItem for failed comparisons to print readable items.
void PrintTo(const MenuItem& item, std::ostream* out) { *out << item.id << " " << item.text.toStdString(); }

// The items as shown (translated when the menu pops up).
std::vector<MenuItem> Shown(SMenu& menu) {
  std::vector<MenuItem> items;
  // One index serves both the menu's ids and Qt's action list, so the pairs are right only while
  // the two lists have the same length and order.
  for (int i = 0; i < menu.ItemCount(); ++i) items.push_back({menu.ItemIdAt(i), menu.Menu()->actions()[i]->text()});
  return items;
}

/// A main window stand-in that records the commands posted to it.
class CCommandSink : public SHostWnd {
 public:
  CCommandSink() : SHostWnd(QStringLiteral("LAYOUT:SINK")) {}
  std::vector<int> commands;

 protected:
  void OnCommand(int commandId, int /*notifyCode*/) override { commands.push_back(commandId); }
};

/// Plays keys into the pop-up once it is open.
void WhenPopupOpens(std::vector<Qt::Key> keys) {
  // The keys are captured by value because this function returns before the timer fires.
  QTimer::singleShot(0, [keys] {
    QWidget* popup = nullptr;
    // The wait is bounded to 400 rounds of about 5 ms, roughly two seconds, so a pop-up that never
    // opens ends in a failure and not in an endless loop.
    for (int i = 0; i < 400 && (popup = QApplication::activePopupWidget()) == nullptr; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (popup == nullptr) {
      ADD_FAILURE() << "no pop-up";
      return;
    }
    // All keys go to the pop-up found above, so the key that closes it must be the last one.
    for (Qt::Key key : keys) QTest::keyClick(popup, key);
  });
}

class MenuTest : public DialogsTest {};

struct ConfigCase {
  int language;
  std::vector<MenuItem> items;
};

class ConfigMenuTable : public MenuTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigMenuTable, ListsTheItemsWithTheOtherLanguage) {
  SetLanguage(GetParam().language);
  SMenu menu;
  ASSERT_TRUE(CDialogCommands::LoadEmptyMenu(menu));
  // The language decides which switch entry is added: 1 gives item 51, the Chinese name, and 0
  // gives item 52, "English".
  CDialogCommands::FillConfigMenu(menu, GetParam().language);
  // Shown once so that the texts pass the language table, then dismissed.
  WhenPopupOpens({Qt::Key_Escape});
  EXPECT_EQ(menu.TrackPopupMenu(QPoint(100, 100), nullptr, true), 0);
  EXPECT_EQ(Shown(menu), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ConfigMenuTable,
    ::testing::Values(ConfigCase{1,
                                 {{70, "Admin Login"}, {71, "Change Password"}, {72, "Delete Password"},
                                  {51, QString::fromUtf8("简体中文")}, {63, "About"}}},
                      ConfigCase{0,
                                 {{70, QString::fromUtf8("管理员登录")}, {71, QString::fromUtf8("修改密码")},
                                  {72, QString::fromUtf8("删除密码")}, {52, "English"},
                                  {63, QString::fromUtf8("关于")}}}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) {
      return std::string(info.param.language == 0 ? "Chinese" : "English");
    });

TEST_F(MenuTest, ThePopupHasTheMenuLook) {
  SMenu menu;
  ASSERT_TRUE(CDialogCommands::LoadEmptyMenu(menu));
  CDialogCommands::FillFileMenu(menu);
  EXPECT_EQ(menu.ItemHeight(), 26);
  // The menu is not shown in this test, so it has to be polished and sized by hand before its
  // geometry and its picture mean anything.
  menu.Menu()->ensurePolished();
  menu.Menu()->adjustSize();
  for (QAction* action : menu.Menu()->actions()) {
    EXPECT_EQ(menu.Menu()->actionGeometry(action).height(), 26) << action->text().toStdString();
  }
  EXPECT_EQ(menu.Menu()->palette().color(QPalette::WindowText), QColor(255, 255, 255));
  const QImage image = menu.Menu()->grab().toImage();
  const QRect first = menu.Menu()->actionGeometry(menu.Menu()->actions()[0]);
  // The comparison is exact, so a blended edge pixel does not count; one fully white pixel within
  // the first item is enough.
  bool white = false;
  for (int x = first.left(); x <= first.right() && !white; ++x) {
    for (int y = first.top(); y <= first.bottom() && !white; ++y) white = image.pixelColor(x, y) == QColor(255, 255, 255);
  }
  EXPECT_TRUE(white) << "the items are written in white";
  EXPECT_FALSE(menu.SetStyleAttribute(QStringLiteral("itemHeight"), QStringLiteral("0")));
  EXPECT_FALSE(menu.SetStyleAttribute(QStringLiteral("colorText"), QStringLiteral("#12")));
  EXPECT_FALSE(menu.SetStyleAttribute(QStringLiteral("shadow"), QStringLiteral("1")));
}

TEST_F(MenuTest, ADismissedFilePopupDoesNothing) {
  StorePresets({"Alpha"});
  CModalDriver driver;
  // This step accepts any modal window, so it is used up only if one opens. One step remaining at
  // the end therefore proves that none did.
  driver.InModal([](QWidget*) { return true; },
                 [](QWidget* w) {
                   ADD_FAILURE() << "a window opened";
                   w->close();
                 });
  WhenPopupOpens({Qt::Key_Escape});
  EXPECT_EQ(m_commands->RunFileMenu(QPoint(50, 50)), 0);
  EXPECT_EQ(driver.Remaining(), 1);
  EXPECT_EQ(m_refreshes, 0);
}

TEST_F(MenuTest, FileMenuOpensMyPresetOrAnswersExit) {
  CModalDriver driver;
  bool opened = false;
  driver.InModal(IsLayout("XML_MY_PRESET"), [&](QWidget* w) {
    opened = true;
    ClickButton(static_cast<SHostWnd*>(w), "btn_close");
  });
  // A fresh pop-up has no current item: the first Down reaches My Preset, the second Exit. My
  // Preset is handled inside RunFileMenu, which then answers 0.
  WhenPopupOpens({Qt::Key_Down, Qt::Key_Return});
  EXPECT_EQ(m_commands->RunFileMenu(QPoint(50, 50)), 0);
  EXPECT_TRUE(opened);
  WhenPopupOpens({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
  EXPECT_EQ(m_commands->RunFileMenu(QPoint(50, 50)), kCmdExit);
}

// The main window's own items sit between "My Preset" and "Exit"; a chosen one is
// answered to the window, a disabled one cannot be chosen.
TEST_F(MenuTest, FileMenuShowsTheWindowsItemsAndAnswersTheChosenOne) {
  // The first flag is the enabled state, the second puts a separator before the item. Undo has
  // false and true, so it is greyed and the id list below has a 0 ahead of 82.
  const std::vector<SMenuItemSpec> windowItems = {
      {80, QStringLiteral("Import filters…"), true, false},
      {82, QStringLiteral("Undo band gain"), false, true},
      {83, QStringLiteral("Redo"), true, false},
  };
  SMenu menu;
  ASSERT_TRUE(CDialogCommands::LoadEmptyMenu(menu));
  CDialogCommands::FillFileMenu(menu, windowItems);
  std::vector<int> ids;
  for (int i = 0; i < menu.ItemCount(); ++i) ids.push_back(menu.ItemIdAt(i));
  EXPECT_EQ(ids, (std::vector<int>{kCmdMyPreset, 80, 0, 82, 83, 0, kCmdExit}));
  ASSERT_NE(menu.ItemById(82), nullptr);
  EXPECT_FALSE(menu.ItemById(82)->isEnabled());
  EXPECT_EQ(menu.ItemById(82)->text().toStdString(), "Undo band gain");

  WhenPopupOpens({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
  EXPECT_EQ(m_commands->RunFileMenu(QPoint(50, 50), windowItems), 80);
  // Down skips the disabled undo: the third enabled item is Redo.
  WhenPopupOpens({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
  EXPECT_EQ(m_commands->RunFileMenu(QPoint(50, 50), windowItems), 83);
  WhenPopupOpens({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
  EXPECT_EQ(m_commands->RunFileMenu(QPoint(50, 50), windowItems), kCmdExit);
}

TEST_F(MenuTest, AConfigChoiceIsPostedToTheMainWindow) {
  CCommandSink sink;
  ASSERT_TRUE(sink.CreateFromXml(R"(<SOUI size="200,100"><root/></SOUI>)"));
  CDialogCommands commands(&sink, m_controller, *m_settings, &m_master, [] { return 1; }, {}, {});
  // Two Downs reach the second entry, Change Password.
  WhenPopupOpens({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
  commands.RunConfigMenu(QPoint(50, 50));
  // This has to be checked before WaitFor runs the event loop, which delivers the posted command.
  EXPECT_TRUE(sink.commands.empty()) << "the command arrives later, through the event loop";
  ASSERT_TRUE(WaitFor([&] { return !sink.commands.empty(); }));
  EXPECT_EQ(sink.commands, std::vector<int>{kCmdChangePassword});
}

}  // namespace
}  // namespace velmora::ui::test
