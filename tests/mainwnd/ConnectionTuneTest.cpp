// The tune the window holds across a new connection, the A/B copies and what undo
// shows, in the real main window against the emulated box.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "effect/EditJournal.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/mainwnd/TuneNotice.h"
#include "ui/mainwnd/UIEventHandler.h"
#include "ui/toolkit/Look.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

constexpr int kCh1 = 2;  // block channel of "CH1"
constexpr int kCh2 = 3;
constexpr int kCh3 = 4;

// The File menu answering the window's item with the chosen id.
class CFileMenuChoice final : public IMainWindowDialogs {
 public:
  int RunFileMenu(QPoint, const std::vector<SMenuItemSpec>& windowItems) override {
    shown = windowItems;
    for (const SMenuItemSpec& item : windowItems)
      if (item.id == choose) return item.enabled ? item.id : 0;
    return 0;
  }
  void RunConfigMenu(QPoint) override {}
  void RunDevicePresetDialog() override {}
  void RunDelaySettingsDialog() override {}
  void OnPasswordCommand(int) override {}
  int choose = 0;
  std::vector<SMenuItemSpec> shown;
};

class ConnectionTuneTest : public MainWindowTest {
 protected:
  void OpenWindow() override {
    m_window = std::make_unique<CMainDlg>(m_controller, m_manager.get(), m_tuning, nullptr, &m_menu);
    ASSERT_TRUE(m_window->Create()) << m_window->LastError().toStdString();
    m_window->ShowAtStartup(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_box->ClearRequests();
  }
  CEditJournal& Journal() { return m_window->Handler().History().Journal(); }
  [[nodiscard]] CTuneNotice* Notice() const { return m_window->Handler().TuneNotice(); }
  [[nodiscard]] bool NoticeShown() const { return Notice() != nullptr && Notice()->isVisible(); }
  void ChooseFromFileMenu(int id) {
    m_menu.choose = id;
    Click(9003);
    m_menu.choose = 0;
  }
  [[nodiscard]] std::int16_t Gain(int c, int b) const { return static_cast<std::int16_t>(Param(pi::EqGain(c, b))); }
  [[nodiscard]] std::int16_t BoxGain(int c, int b) const {
    return static_cast<std::int16_t>(BoxParam(pi::EqGain(c, b)));
  }

  CFileMenuChoice m_menu;
};

// Disconnect, type band 20 = 4, connect again: the box's 0.0 comes with a word, and
// the tune typed offline is one undo (or the notice's button) away, on the box as well.
TEST_F(ConnectionTuneTest, AReconnectThatReplacesTheTuneSaysSoAndUndoOrTheButtonBringsItBack) {
  for (const bool byButton : {false, true}) {
    SCOPED_TRACE(byButton ? "the notice's button" : "undo");
    Click(1500);  // disconnect
    ASSERT_EQ(Text(1500), "Not connect");
    Commit(5219, QStringLiteral("4"));
    ASSERT_EQ(Gain(kCh1, 19), 400);
    Click(1500);  // connect: the box still holds 0
    ASSERT_EQ(Text(1500), "Connected");
    EXPECT_EQ(Text(5219), "0.0") << "the window shows what the box holds";
    ASSERT_TRUE(NoticeShown());
    EXPECT_EQ(Notice()->Text().toStdString(), "The box's values replaced the window's tune; Undo brings it back.");
    EXPECT_EQ(Journal().UndoLabel(), "Take the box's values");

    m_box->ClearRequests();
    if (byButton) {
      QTest::mouseClick(Notice()->SendButton(), Qt::LeftButton);
    } else {
      ASSERT_TRUE(m_window->Handler().Undo());
    }
    ASSERT_TRUE(WaitForFlush());
    EXPECT_EQ(Text(5219), "4.0");
    EXPECT_EQ(BoxGain(kCh1, 19), 400) << "the window's tune reached the box";
    EXPECT_TRUE(Sent(0x98).empty()) << "sent as changes, not as a whole block";
    EXPECT_FALSE(NoticeShown());
    // Back to the box's values for the next round.
    Commit(5219, QStringLiteral("0"));
    ASSERT_TRUE(WaitForFlush());
  }
}

// A reconnect to a box that holds what the window shows changes nothing: no notice, and
// the history goes on.
// The notice paints itself in the uidef's colours: no style sheet on it or inside it.
TEST_F(ConnectionTuneTest, TheNoticeDrawsInTheUidefColoursWithoutASheet) {
  Click(1500);  // disconnect
  Commit(5219, QStringLiteral("4"));
  Click(1500);  // connect: the box's tune replaces the window's
  ASSERT_TRUE(NoticeShown());
  EXPECT_TRUE(Notice()->styleSheet().isEmpty());
  for (const QWidget* child : Notice()->findChildren<QWidget*>()) {
    EXPECT_TRUE(child->styleSheet().isEmpty()) << child->objectName().toStdString();
  }
  const QImage shown = Notice()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, 0), ThemeColor("warn")) << "the frame";
  EXPECT_EQ(shown.pixelColor(4, shown.height() / 2), ThemeColor("notice_bkgnd"));
  QPushButton* send = Notice()->SendButton();
  const QImage button = send->grab().toImage();
  EXPECT_EQ(button.pixelColor(button.width() / 2, 0), ThemeColor("warn"));
  EXPECT_EQ(button.pixelColor(3, button.height() / 2), ThemeColor("button"));
}

TEST_F(ConnectionTuneTest, AReconnectToTheSameTuneKeepsTheHistoryWithoutANotice) {
  Commit(5204, QStringLiteral("5"));
  ASSERT_TRUE(WaitForFlush());
  Click(1500);
  Click(1500);
  ASSERT_EQ(Text(1500), "Connected");
  EXPECT_FALSE(NoticeShown());
  EXPECT_EQ(Journal().UndoLabel(), "band gain");
  ASSERT_TRUE(m_window->Handler().Undo());
  EXPECT_EQ(Text(5204), "0.0");
}

// A box that restarted with another block (replugged): the same notice; any later edit
// makes it go, the read stays in the history.
TEST_F(ConnectionTuneTest, ABoxThatRestartedWithAnotherBlockIsTheSameAndTheNoticeGoesWithTheNextEdit) {
  Commit(5204, QStringLiteral("5"));
  ASSERT_TRUE(WaitForFlush());
  m_box->Unplug();
  m_manager->OnDeviceChange(HotplugEventKind::Removal, EmuBackend::PathFor("box"), 0, 0);
  ASSERT_EQ(Text(1500), "Not connect");
  m_box->Replug();
  m_box->SetCurrentBlock(CVirtualBox::DefaultBlock());
  m_manager->OnDeviceChange(HotplugEventKind::Arrival, EmuBackend::PathFor("box"), CVirtualBox::kVendorId,
                            CVirtualBox::kProductId);
  ASSERT_EQ(Text(1500), "Connected");
  EXPECT_EQ(Text(5204), "0.0");
  ASSERT_TRUE(NoticeShown());
  Commit(5206, QStringLiteral("2"));
  EXPECT_FALSE(NoticeShown());
  ASSERT_TRUE(m_window->Handler().Undo());
  ASSERT_TRUE(m_window->Handler().Undo());
  EXPECT_EQ(Text(5204), "5.0") << "the tune before the restart";
}

// B starts as a copy of A on its first press: after edits to A, pressing B changes
// nothing (not the tune as it was at connect).
TEST_F(ConnectionTuneTest, BIsACopyOfAAtItsFirstPress) {
  Commit(5204, QStringLiteral("5"));
  ASSERT_TRUE(WaitForFlush());
  m_box->ClearRequests();
  Click(9007);
  ASSERT_TRUE(Checked(9007));
  EXPECT_EQ(Text(5204), "5.0");
  EXPECT_TRUE(Sent(0x9C).empty());
  Click(9006);
  EXPECT_EQ(Text(5204), "5.0");
}

TEST_F(ConnectionTuneTest, TheFileMenuCopiesATuneIntoTheOther) {
  // A = band 5 at +5; copy A to B, change A, and B still holds +5.
  Commit(5204, QStringLiteral("5"));
  ChooseFromFileMenu(kCmdCopyAToB);
  ASSERT_NE(std::find_if(m_menu.shown.begin(), m_menu.shown.end(),
                         [](const SMenuItemSpec& item) { return item.id == kCmdCopyBToA; }),
            m_menu.shown.end());
  Commit(5204, QStringLiteral("-2"));
  Click(9007);
  EXPECT_EQ(Text(5204), "5.0");
  // B is active: copy A (-2) into it, which is an edit of what the window shows and the
  // box plays, one undo step.
  m_box->ClearRequests();
  ChooseFromFileMenu(kCmdCopyAToB);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(Text(5204), "-2.0");
  EXPECT_EQ(BoxGain(kCh1, 4), -200);
  EXPECT_EQ(Journal().UndoLabel(), "Copy A to B");
  ASSERT_TRUE(m_window->Handler().Undo());
  EXPECT_EQ(Text(5204), "5.0");
  // Copy B (+5) to A while B is active, then A shows +5 too.
  ChooseFromFileMenu(kCmdCopyBToA);
  Click(9006);
  EXPECT_EQ(Text(5204), "5.0");
}

// Undo and redo of an edit on a channel that is not shown select that channel and band.
TEST_F(ConnectionTuneTest, UndoAndRedoShowTheChannelAndBandTheyChanged) {
  Click(1400 + kCh2);  // CH2
  ASSERT_EQ(Text(801), "CH 2");
  Commit(5206, QStringLiteral("3"));
  ASSERT_EQ(Gain(kCh2, 6), 300);
  Click(1400 + kCh1);
  ASSERT_EQ(Text(801), "CH 1");

  ASSERT_TRUE(m_window->Handler().Undo());
  EXPECT_EQ(m_controller.currentChannel, kCh2);
  EXPECT_EQ(Text(801), "CH 2");
  EXPECT_TRUE(Checked(1400 + kCh2));
  EXPECT_EQ(Text(5206), "0.0");
  EXPECT_EQ(m_controller.Response(kCh2).selected, 6);

  Click(1400 + kCh3);
  ASSERT_TRUE(m_window->Handler().Redo());
  EXPECT_EQ(Text(801), "CH 2");
  EXPECT_EQ(Text(5206), "3.0");
  EXPECT_EQ(m_controller.Response(kCh2).selected, 6);

  // A step on the channel shown keeps it.
  Click(1400 + kCh1);
  Commit(5203, QStringLiteral("1"));
  ASSERT_TRUE(m_window->Handler().Undo());
  EXPECT_EQ(Text(801), "CH 1");
}

}  // namespace
}  // namespace velmora::ui::testing

#include "effect/AdminSignIn.h"
#include "effect/PresetRules.h"

namespace velmora::ui::testing {
namespace {

// The Memory dialog and the sign-in as the dialogs layer runs them, through the same
// rules: a recall of USER-2 and a sign-in with the box's password.
class CPresetAndSignIn final : public IMainWindowDialogs {
 public:
  explicit CPresetAndSignIn(CEffectController& controller) : m_controller(controller) {}
  int RunFileMenu(QPoint, const std::vector<SMenuItemSpec>&) override { return 0; }
  void RunConfigMenu(QPoint) override {}
  void RunDevicePresetDialog() override {
    recall = RecallDeviceSlot(m_controller, recallSlot, nullptr, nullptr);
    if (window != nullptr) window->RefreshAll();
  }
  void RunDelaySettingsDialog() override {}
  void OnPasswordCommand(int commandId) override {
    if (commandId == 70) signIn = AdminSignIn(m_controller, nullptr, password).result;
  }
  CMainDlg* window = nullptr;
  int recallSlot = 1;
  std::string password = "123456";
  PresetResult recall = PresetResult::NoSelection;
  PasswordResult signIn = PasswordResult::Incorrect;

 private:
  CEffectController& m_controller;
};

class SignInReadTest : public MainWindowTest {
 protected:
  void PrepareBox(CVirtualBox& box) override {
    ASSERT_TRUE(box.SetPassword("123456"));
    CVirtualBox::Block user2 = CVirtualBox::DefaultBlock();
    user2[static_cast<std::size_t>(ParamTable::At(pi::EqGain(kCh1, 2))->offset)] = 200 & 0xFF;  // band 3: +2.0 dB
    ASSERT_TRUE(box.SetSlotBlock(1, user2));
    ASSERT_TRUE(box.SetCurrentSlot(4));  // USER-5
  }
  void OpenWindow() override {
    m_window = std::make_unique<CMainDlg>(m_controller, m_manager.get(), m_tuning, nullptr, &m_dialogs);
    m_dialogs.window = m_window.get();
    ASSERT_TRUE(m_window->Create()) << m_window->LastError().toStdString();
    m_window->ShowAtStartup(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_box->ClearRequests();
  }
  [[nodiscard]] bool OverlayShown() const {
    return m_window->FindChildByName(QStringLiteral("txt_no_permission"))->Widget()->isVisible();
  }
  CPresetAndSignIn m_dialogs{m_controller};
};

// USER-5 with unsaved edits; Memory -> USER-2 (locked: not read, the overlay); reconnect;
// Admin Login with the right password: the window shows USER-2 as the box holds it, the
// overlay goes, and a PC preset saved now stores the box's block.
TEST_F(SignInReadTest, ASignInOnTheLockedSlotReadsItAndTheOverlayGoes) {
  Commit(5200, QStringLiteral("-3.5"));
  Commit(5201, QStringLiteral("4"));
  ASSERT_TRUE(WaitForFlush());
  Click(9005);
  ASSERT_EQ(m_dialogs.recall, PresetResult::Recalled);
  ASSERT_EQ(m_controller.CurrentDevicePreset(), 1);
  EXPECT_TRUE(OverlayShown());
  EXPECT_EQ(Text(5200), "-3.5") << "locked: not read";
  Click(1500);
  Click(1500);
  ASSERT_EQ(Text(1500), "Connected");
  ASSERT_TRUE(OverlayShown());
  ASSERT_FALSE(m_controller.IsUnlocked());

  m_window->Handler().OnPasswordCommand(70);
  ASSERT_EQ(m_dialogs.signIn, PasswordResult::SignedIn);
  EXPECT_FALSE(OverlayShown());
  EXPECT_EQ(Text(5200), "0.0");
  EXPECT_EQ(Text(5201), "0.0");
  EXPECT_EQ(Text(5202), "2.0");
  EXPECT_EQ(m_controller.Block().bytes(), *m_box->SlotBlock(1)) << "what Save would store";
  EXPECT_EQ(CheckSavePcPreset(m_controller), PresetResult::PcSaveAllowed);
}

// A wrong password reads nothing and the overlay stays.
TEST_F(SignInReadTest, AWrongPasswordReadsNothing) {
  Click(9005);
  ASSERT_TRUE(OverlayShown());
  m_box->ClearRequests();
  m_dialogs.password = "000000";
  m_window->Handler().OnPasswordCommand(70);
  EXPECT_EQ(m_dialogs.signIn, PasswordResult::Incorrect);
  EXPECT_TRUE(OverlayShown());
  EXPECT_TRUE(Sent(0x96).empty());
}

}  // namespace
}  // namespace velmora::ui::testing
