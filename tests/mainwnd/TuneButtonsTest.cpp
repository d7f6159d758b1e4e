// The A and B buttons and the tune notice are views of the model: whatever changed the
// active tune — a switch, a block read from anywhere, a recall, a reconnect kept
// through — they show it with the next change the window shows, with no call of their
// own in the command that made it.

#include <gtest/gtest.h>

#include <functional>

#include "effect/PresetRules.h"
#include "tests/mainwnd/FileMenuFixture.h"
#include "ui/mainwnd/TuneNotice.h"

namespace velmora::ui::testing {
namespace {

using Slot = CAbCompare::Slot;

constexpr const char kOneFilter[] =
    "Filter Settings file\r\n"
    "\r\n"
    "Equaliser: Generic\r\n"
    "Filter  1: ON  PK       Fc   250.0 Hz  Gain   2.00 dB  Q  1.000\r\n";

// The File menu answering the test's choice, and a Memory dialog that recalls USER-2.
class CMenuAndRecall final : public IMainWindowDialogs {
 public:
  explicit CMenuAndRecall(CEffectController& controller) : m_controller(controller) {}
  int RunFileMenu(QPoint, const std::vector<SMenuItemSpec>& windowItems) override {
    for (const SMenuItemSpec& item : windowItems) {
      if (item.id == choose) return item.enabled ? item.id : 0;
    }
    return 0;
  }
  void RunConfigMenu(QPoint) override {}
  void RunDevicePresetDialog() override { recall = RecallDeviceSlot(m_controller, 1, nullptr, nullptr); }
  void RunDelaySettingsDialog() override {}
  void OnPasswordCommand(int) override {}
  int choose = 0;
  PresetResult recall = PresetResult::NoSelection;

 private:
  CEffectController& m_controller;
};

class TuneButtonsTest : public FileMenuTest {
 protected:
  void PrepareBox(CVirtualBox& box) override {
    CVirtualBox::Block user2 = CVirtualBox::DefaultBlock();
    user2[static_cast<std::size_t>(ParamTable::At(pi::Volume(kCh1))->offset)] = 30;
    ASSERT_TRUE(box.SetSlotBlock(1, user2));
    ASSERT_TRUE(box.SetCurrentSlot(4));
  }
  void OpenWindow() override {
    m_window = std::make_unique<CMainDlg>(m_controller, m_manager.get(), m_tuning, nullptr, &m_dialogs);
    ASSERT_TRUE(m_window->Create()) << m_window->LastError().toStdString();
    m_window->ShowAtStartup(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_window->Handler().FilterFiles().SetChooser(&m_chooser);
    m_box->ClearRequests();
  }
  [[nodiscard]] bool NoticeShown() const {
    const CTuneNotice* notice = m_window->Handler().TuneNotice();
    return notice != nullptr && notice->isVisible();
  }

  CMenuAndRecall m_dialogs{m_controller};
};

// Each case starts with B active (B a copy of A, then edited) and changes the model
// from outside the A and B buttons.
TEST_F(TuneButtonsTest, TheButtonsShowTheActiveTuneWhateverChangedIt) {
  m_chooser.importPath = WriteFile("one.txt", kOneFilter);
  struct Case {
    const char* what;
    std::function<void()> change;
    Slot active;
    bool notice;
  };
  const Case cases[] = {
      {"undo of an edit in B", [&] { ASSERT_TRUE(m_window->Handler().Undo()); }, Slot::B, false},
      {"a filter import into B (an edit)",
       [&] {
         WhenDialogOpens<CReportDlg>([](CReportDlg& dialog) { ClickNamed(dialog, "btn_close"); });
         m_dialogs.choose = kCmdImportFilters;
         Click(9003);
         m_dialogs.choose = 0;
         ASSERT_EQ(Param(pi::EqFreq(kCh1, 0)), 250);
       },
       Slot::B, false},
      {"a reconnect to a box holding another tune: the tunes stay",
       [&] {
         CVirtualBox::Block block = m_box->CurrentBlock();
         block[static_cast<std::size_t>(ParamTable::At(pi::kMainVol)->offset)] = 50;
         m_box->SetCurrentBlock(block);
         Click(1500);  // disconnect
         Click(1500);  // connect: the read is one step, and says so
         ASSERT_EQ(Param(pi::kMainVol), 50);
       },
       Slot::B, true},
      {"the box's block read outside the window, then any gesture",
       [&] {
         ASSERT_TRUE(m_controller.ReadBlock());
         Click(1400 + 3);  // another channel selected
       },
       Slot::A, false},
      {"a recall from the Memory dialog",
       [&] {
         Click(9005);
         ASSERT_EQ(m_dialogs.recall, PresetResult::Recalled);
         ASSERT_EQ(Param(pi::Volume(kCh1)), 30);
       },
       Slot::A, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (m_window->Handler().History().ActiveTune() != Slot::B) Click(9007);
    Commit(5204, QStringLiteral("4"));  // an edit in B
    ASSERT_TRUE(WaitForFlush());
    ASSERT_TRUE(Checked(9007));
    c.change();
    ASSERT_TRUE(WaitForFlush());
    EXPECT_EQ(m_window->Handler().History().ActiveTune(), c.active);
    EXPECT_EQ(Checked(9006), c.active == Slot::A);
    EXPECT_EQ(Checked(9007), c.active == Slot::B);
    EXPECT_EQ(NoticeShown(), c.notice);
  }
}

// A press of the active tune's button leaves it checked (the button toggles itself).
TEST_F(TuneButtonsTest, PressingTheActiveTuneKeepsItsButtonChecked) {
  for (const int button : {9006, 9007, 9007}) {
    SCOPED_TRACE(button);
    Click(button);
    EXPECT_TRUE(Checked(button));
    EXPECT_FALSE(Checked(button == 9006 ? 9007 : 9006));
  }
}

}  // namespace
}  // namespace velmora::ui::testing
