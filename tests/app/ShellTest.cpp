// The shell around the main window: the exit path and its question, the tray click
// and menu, the language switch, the About box and the tip window.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QAbstractButton>
#include <QLayout>
#include <QTimer>

#include "ShellFixture.h"
#include "settings/SettingsStore.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::test {
namespace {

using ShellTest = ShellFixture;

// Text of the named child. A missing child gives a marker such as "<missing txt_ver>", so a failed
// comparison names the child instead of the test crashing on a null pointer.
QString ShownText(const ui::SHostWnd& window, const char* name) {
  const ui::SWindow* w = window.FindChildByName(QString::fromLatin1(name));
  return w ? w->GetWindowText() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// The fixture's scripted question records its text, caption and type and returns m_answer, so no
// real message box opens. After a No the lock, the window and the exiting flag must all be as
// before.
TEST_F(ShellTest, ExitAnsweredNoKeepsTheProgramAsItWas) {
  m_answer = ui::kIdNo;
  EXPECT_FALSE(m_shell->ConfirmExit());
  ASSERT_EQ(m_questions.size(), 1u);
  EXPECT_EQ(m_questions[0].text, QString::fromUtf8("是否退出程序？"));
  EXPECT_EQ(m_questions[0].caption, "Prompt");
  EXPECT_EQ(m_questions[0].type, ui::kMbYesNo);
  EXPECT_TRUE(m_instance->IsHeld());
  EXPECT_FALSE(m_shell->IsExiting());
  EXPECT_TRUE(m_window->isVisible());
}

// Everything the exit path gives up is checked straight after ConfirmExit returns, while the
// window object still exists: the tip, the tray icon, the box connection and the lock.
TEST_F(ShellTest, ExitAnsweredYesRemovesTipAndReleasesTheLockBeforeTheWindowGoes) {
  ASSERT_TRUE(m_shell->ShowTip(QPoint(300, 300), "hint", 5000));
  m_answer = ui::kIdYes;
  EXPECT_TRUE(m_shell->ConfirmExit());
  EXPECT_TRUE(m_shell->IsExiting());
  EXPECT_EQ(m_shell->TipWindow(), nullptr);
  EXPECT_FALSE(m_desktop->IsTrayShown());
  EXPECT_FALSE(m_app->Controller().IsConnected());
  EXPECT_FALSE(m_instance->IsHeld());
  // A new instance can start while this one is still finishing.
  app::CSingleInstance next(m_dir.path());
  // m_instance is still alive here, so this succeeds only because ConfirmExit released the lock,
  // not because a destructor did.
  EXPECT_TRUE(next.Acquire());
  // The close that follows does not ask again.
  EXPECT_TRUE(m_shell->ConfirmExit());
  // Still one question after two calls: once the shell is exiting, ConfirmExit returns true
  // without asking.
  EXPECT_EQ(m_questions.size(), 1u);
}

TEST_F(ShellTest, TrayExitAnsweredNoLeavesTheProgramRunningHidden) {
  m_answer = ui::kIdNo;
  // The return value says that the command was handled, not that the program ends: it is true
  // although the answer was No. The window ends up hidden, unlike after a No to ConfirmExit called
  // directly.
  EXPECT_TRUE(m_shell->OnShellCommand(app::CAppShell::kCmdExit));
  EXPECT_EQ(m_questions.size(), 1u);
  EXPECT_FALSE(m_window->isVisible());
  EXPECT_TRUE(m_instance->IsHeld());
  // The tray's Show brings it back.
  m_window->PostCommand(app::CAppShell::kCmdShow);
  // PostCommand only queues the command; without this call it would not have been delivered when
  // the window is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(m_window->isVisible());
}

TEST_F(ShellTest, CloseButtonRunsTheExitPath) {
  m_answer = ui::kIdNo;
  EXPECT_FALSE(m_window->close());
  EXPECT_TRUE(m_window->isVisible());
  m_answer = ui::kIdYes;
  EXPECT_TRUE(m_window->close());
  EXPECT_FALSE(m_window->isVisible());
  EXPECT_EQ(m_questions.size(), 2u);
}

TEST_F(ShellTest, TrayClickTogglesTheWindow) {
  emit m_desktop->Tray()->Icon().activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(m_window->trayMessages, 1);
  EXPECT_FALSE(m_window->isVisible());
  emit m_desktop->Tray()->Icon().activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(m_window->isVisible());
  m_window->showMinimized();
  QCoreApplication::processEvents();
  // A minimised window still counts as visible for Qt. A toggle that looked at isVisible alone
  // would hide it here, so the check is that the click restores it instead.
  m_window->SendMessage(ui::kMsgTrayNotify, app::CDesktopIntegration::kTrayIconId, ui::kTrayLButtonDown);
  EXPECT_TRUE(m_window->isVisible());
  EXPECT_FALSE(m_window->isMinimized());
  // Other actions do nothing.
  m_window->SendMessage(ui::kMsgTrayNotify, app::CDesktopIntegration::kTrayIconId, ui::kTrayLButtonDblClk);
  EXPECT_TRUE(m_window->isVisible());
}

TEST_F(ShellTest, TrayMenuHasItsItemsAndShowsAutorunChecked) {
  std::vector<std::vector<int>> ids;
  std::vector<bool> checked;
  // The runner takes the place of the popup, which would block the test. It notes the item ids in
  // order and whether item 8 is checked, each time the menu is opened.
  m_desktop->SetMenuRunner([&](ui::SMenu& menu, ui::SHostWnd* owner) {
    EXPECT_EQ(owner, m_window.get());
    std::vector<int> items;
    for (int i = 0; i < menu.ItemCount(); ++i) items.push_back(menu.ItemIdAt(i));
    ids.push_back(items);
    checked.push_back(menu.IsItemChecked(8));
  });
  m_window->SendMessage(ui::kMsgTrayNotify, app::CDesktopIntegration::kTrayIconId, ui::kTrayRButtonUp);
  // Choosing "Run on startup" arrives as a command and registers.
  m_window->PostCommand(app::CAppShell::kCmdRunOnStartup);
  QCoreApplication::processEvents();
  EXPECT_TRUE(m_desktop->IsAutorunRegistered());
  // The menu is opened a second time because the check mark is read on opening: the first record
  // predates the registration and the second follows it, hence false and then true.
  m_window->SendMessage(ui::kMsgTrayNotify, app::CDesktopIntegration::kTrayIconId, ui::kTrayRButtonUp);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], (std::vector<int>{7, 8, 63, 0, 10}));
  EXPECT_FALSE(checked[0]);
  EXPECT_TRUE(checked[1]);
}

// One command has to change four things together: the window's texts, the toolkit's translator,
// the tray tip and the stored setting. Switching back shows that the English texts can be restored
// from the translated state.
TEST_F(ShellTest, LanguageSwitchTranslatesTheWindowSavesTheSettingAndSetsTheTip) {
  EXPECT_EQ(m_desktop->TrayTip(), "Riziz Irivov Aruzadirod");
  EXPECT_EQ(ShownText(*m_window, "dev_connect_state"), "Connected");
  m_window->PostCommand(app::CAppShell::kCmdChinese);
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownText(*m_window, "dev_connect_state"), QString::fromUtf8("已连接设备"));
  EXPECT_EQ(m_app->Toolkit()->Translator().Language(), "ch");
  EXPECT_EQ(m_desktop->TrayTip(), "Dar Oriraz Azuzizazuv");
  EXPECT_EQ(m_shell->Language(), kLanguageChinese);
  // A fresh store loads the file from disk, so this proves that the choice was written and not
  // merely kept in memory.
  CSettingsStore stored(m_app->Paths().settingsPath);
  stored.Load();
  EXPECT_EQ(stored.Language(), kLanguageChinese);

  m_window->PostCommand(app::CAppShell::kCmdEnglish);
  QCoreApplication::processEvents();
  EXPECT_EQ(ShownText(*m_window, "dev_connect_state"), "Connected");
  CSettingsStore again(m_app->Paths().settingsPath);
  again.Load();
  EXPECT_EQ(again.Language(), kLanguageEnglish);
}

TEST_F(ShellTest, AboutShowsTitleVersionAndIconInTheCurrentLanguage) {
  struct Seen {
    QString caption, title, version, years, button;
    bool icon = false;
    bool logo = false;
  };
  std::vector<Seen> seen;
  // The runner replaces the modal run. The texts are copied into Seen while the dialog exists,
  // since it may be gone by the time the expectations below are checked.
  m_shell->SetDialogRunner([&](ui::SHostDialog& dialog, QWidget* owner) {
    EXPECT_EQ(owner, m_window.get());
    Seen s;
    s.caption = ShownText(dialog, "txt_caption");
    s.title = ShownText(dialog, "txt_title");
    s.version = ShownText(dialog, "txt_ver");
    s.years = ShownText(dialog, "txt_years");
    s.button = ShownText(dialog, "btn_ok");
    s.icon = !dialog.windowIcon().isNull() && dialog.windowIcon().availableSizes().contains(QSize(64, 64));
    s.logo = dialog.FindChildByName("img_logo") != nullptr;
    seen.push_back(s);
    return ui::kIdCancel;
  });
  EXPECT_TRUE(m_shell->OnShellCommand(app::CAppShell::kCmdAbout));
  // The second dialog is opened after the switch, so it shows that the texts are taken in the
  // current language at each opening. The product title stays the same in both.
  m_shell->SwitchLanguage(kLanguageChinese);
  EXPECT_TRUE(m_shell->OnShellCommand(app::CAppShell::kCmdAbout));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "About");
  EXPECT_EQ(seen[0].title, "Velmora");
  EXPECT_EQ(seen[0].version, "1.1.0.0");
  EXPECT_FALSE(seen[0].years.isEmpty());
  EXPECT_TRUE(seen[0].icon);
  EXPECT_TRUE(seen[0].logo);
  EXPECT_EQ(seen[1].caption, QString::fromUtf8("关于"));
  EXPECT_EQ(seen[1].button, QString::fromUtf8("关闭"));
  EXPECT_EQ(seen[1].title, "Velmora");
}

TEST_F(ShellTest, AboutClosesWithItsCloseButton) {
  m_shell->SetDialogRunner([](ui::SHostDialog& dialog, QWidget* owner) {
    // DoModal blocks until the dialog ends, so the click has to be queued beforehand. The zero
    // timer fires once the dialog's own event loop runs, and with the dialog as its context it is
    // dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog]() {
      auto* close = dynamic_cast<QAbstractButton*>(dialog.FindChildByName("btn_close")->Widget());
      ASSERT_NE(close, nullptr);
      QTest::mouseClick(close, Qt::LeftButton);
    });
    return dialog.DoModal(owner);
  });
  m_shell->OpenAbout();  // returns: the close button ended the modal run
  SUCCEED();
}

TEST_F(ShellTest, TipSitsOnItsAnchorWithoutTakingTheFocusAndGoesWithItsTimer) {
  const QPoint anchor(500, 400);
  ASSERT_TRUE(m_shell->ShowTip(anchor, "The EQ gain is high; the sound may distort at full volume.", 5000));
  app::CTipWnd* tip = m_shell->TipWindow();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->isVisible());
  EXPECT_TRUE(tip->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(tip->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(tip->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // QRect::bottomLeft lies on the last row inside the rectangle, one above the edge. With a height
  // of 40 the tip would start at y 360, bottomLeft would give 399, and adding 1 gives the anchor's
  // 400.
  EXPECT_EQ(tip->geometry().bottomLeft() + QPoint(0, 1), anchor);
  const ui::SWindow* text = tip->FindChildByName("txt_tip");
  ASSERT_NE(text, nullptr);
  // The text may be at most 300 wide, so this long sentence has to wrap. A height above that of a
  // single font line shows that it did.
  EXPECT_LE(text->Widget()->width(), 300);
  EXPECT_GT(text->Widget()->height(), QFontMetrics(text->Widget()->font()).height());  // wrapped
  EXPECT_TRUE(text->Widget()->font().bold());
  EXPECT_TRUE(tip->IsTimerActive(app::CTipWnd::kHideTimerId));

  // Sized again (a longer text, or the system), it stays on its anchor.
  tip->resize(tip->width() + 40, tip->height() + 20);
  // The tip grew by 20 in height, so its top has to move up by 20 for the bottom edge to stay on
  // the anchor.
  EXPECT_EQ(tip->geometry().bottomLeft() + QPoint(0, 1), anchor);

  // The next tip reuses the window; its timer destroys it.
  ASSERT_TRUE(m_shell->ShowTip(QPoint(100, 200), "short", 30));
  // The same pointer as before: a tip shown while another is up takes over its window, with new
  // text, position and time.
  EXPECT_EQ(m_shell->TipWindow(), tip);
  EXPECT_EQ(tip->Text(), "short");
  EXPECT_EQ(tip->geometry().bottomLeft() + QPoint(0, 1), QPoint(100, 200));
  // With 30 milliseconds set, the tip goes away by itself. TipWindow must then return null and not
  // a pointer to the destroyed window.
  EXPECT_TRUE(QTest::qWaitFor([this]() { return m_shell->TipWindow() == nullptr; }, 3000));
}

TEST(ShellStartTest, TheStoredLanguageIsTheFirstTranslation) {
  // The test builds its own program object, so no toolkit application may be left over from an
  // earlier test.
  ui::SApplication* running = ui::SApplication::Instance();
  ASSERT_EQ(running, nullptr);
  QTemporaryDir dir;
  const AppPaths paths =
      AppPaths::Compute(dir.filePath("bin/velmora").toStdString(), dir.filePath("data").toStdString());
  {
    // The setting is written in a scope of its own, so the store is closed before the program
    // object reads the same file.
    CSettingsStore store(paths.settingsPath);
    ASSERT_TRUE(store.SetLanguage(kLanguageChinese));
  }
  CStandInWindows windows;
  app::CVelmoraApp chinese(windows, paths);
  // The language is already known before InitToolkit, which is what lets the first translation be
  // the right one.
  EXPECT_EQ(chinese.Language(), kLanguageChinese);
  ASSERT_TRUE(chinese.InitToolkit());
  EXPECT_EQ(chinese.Toolkit()->Translator().Language(), "ch");
  EXPECT_EQ(chinese.Toolkit()->Tr("Prompt"), QString::fromUtf8("提示"));
  EXPECT_FALSE(chinese.Toolkit()->MessageBoxTemplate().isEmpty());
  EXPECT_FALSE(chinese.Toolkit()->EditMenu().isEmpty());
  EXPECT_EQ(chinese.Toolkit()->ToolTipLayout(), "LAYOUT:XML_TOOLTIP");
}

TEST(ShellStartTest, AWatermarkBesideTheProgramReplacesTheBuiltInOne) {
  QTemporaryDir dir;
  const AppPaths paths =
      AppPaths::Compute(dir.filePath("bin/velmora").toStdString(), dir.filePath("data").toStdString());
  ASSERT_TRUE(QDir().mkpath(dir.filePath("bin/skin")));
  // An odd size such as 17 by 9 serves as the mark by which the image is recognised below.
  QImage mark(17, 9, QImage::Format_ARGB32);
  mark.fill(Qt::magenta);
  ASSERT_TRUE(mark.save(dir.filePath("bin/skin/watermark.png")));
  CStandInWindows windows;
  {
    // The scope ends the first program object before the second is built, so the skins are loaded
    // afresh after the file is removed.
    app::CVelmoraApp app(windows, paths);
    ASSERT_TRUE(app.InitToolkit());
    // The cast gives null both for a missing skin and for one of another type, and the assertion
    // below catches either.
    auto* skin = dynamic_cast<ui::SSkinImgList*>(app.Toolkit()->Skins().Get("skin_watermark_png"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->Image().size(), QSize(17, 9));
  }
  // Without the file the next start has the built-in image.
  ASSERT_TRUE(QFile::remove(dir.filePath("bin/skin/watermark.png")));
  app::CVelmoraApp app(windows, paths);
  ASSERT_TRUE(app.InitToolkit());
  auto* skin = dynamic_cast<ui::SSkinImgList*>(app.Toolkit()->Skins().Get("skin_watermark_png"));
  ASSERT_NE(skin, nullptr);
  EXPECT_NE(skin->Image().size(), QSize(17, 9));
}

}  // namespace
}  // namespace velmora::test
