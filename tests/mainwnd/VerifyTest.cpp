// Verify in the real main window against the emulated box: the comparison of the
// window's tune with the box's, and its two answers (write the window's values, take the
// box's).

#include <gtest/gtest.h>

#include "tests/mainwnd/FileMenuFixture.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

// Makes the emulated box differ from the window's tune and checks the Verify dialog that button
// 9008 opens. Each test patches a copy of the box's block and puts it back with SetCurrentBlock,
// so the controller's mirror keeps the old value and exactly that setting differs. The dialog's
// answer is armed with WhenDialogOpens before the click, and what it read is checked after Click
// returns. The tests then compare mirror and box byte for byte: they must agree after either
// answer, and stay different after Escape.
class VerifyTest : public FileMenuTest {};

TEST_F(VerifyTest, VerifyListsWhatChangedBehindTheMirrorAndTakesTheBoxsValues) {
  CVirtualBox::Block changed = m_box->CurrentBlock();
  const auto at = static_cast<std::size_t>(ParamTable::At(pi::EqGain(kCh1, 3))->offset);
  // Gains are stored in hundredths of a dB, low byte first: 0x0190 is 400.
  changed[at] = 0x90;  // +4.00 dB
  changed[at + 1] = 0x01;
  m_box->SetCurrentBlock(changed);
  // This edit is in band 1 and is flushed to the box as well, so it adds no second difference to
  // the one in band 4.
  Commit(5200, QStringLiteral("2"));  // an edit that then has a step to forget
  ASSERT_TRUE(WaitForFlush());
  ASSERT_TRUE(Journal().CanUndo());
  const std::vector<ParamDifference> expected = DiffBlocks(m_controller.Block(), EffectBlock(m_box->CurrentBlock()));
  ASSERT_EQ(expected.size(), 1u);

  std::vector<QStringList> rows;
  WhenDialogOpens<CVerifyDlg>([&rows](CVerifyDlg& dialog) {
    for (int r = 0; r < dialog.RowCount(); ++r) rows.push_back(dialog.Row(r));
    ClickNamed(dialog, "btn_take_box");
  });
  Click(9008);
  ASSERT_EQ(rows.size(), 1u);
  // The setting by the window's name for it, the values in their unit.
  EXPECT_EQ(rows[0][0].toStdString(), "CH1 band 4 gain");
  EXPECT_EQ(rows[0][1].toStdString(), "0dB");
  EXPECT_EQ(rows[0][2].toStdString(), "4dB");

  EXPECT_EQ(m_controller.Block().bytes(), m_box->CurrentBlock());
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 3))), 400);
  EXPECT_EQ(Text(5203), "4.0");
  EXPECT_FALSE(Journal().CanUndo()) << "a whole-block read starts a new journal";
}

TEST_F(VerifyTest, VerifyWritesTheMirrorToTheBox) {
  CVirtualBox::Block changed = m_box->CurrentBlock();
  const auto at = static_cast<std::size_t>(ParamTable::At(pi::EqGain(kCh1, 3))->offset);
  changed[at] = 0x90;
  changed[at + 1] = 0x01;
  m_box->SetCurrentBlock(changed);
  const CVirtualBox::Block mirror = m_controller.Block().bytes();
  // Without a difference here, the equality after the write would hold even if nothing had been
  // written.
  ASSERT_NE(mirror, changed);

  WhenDialogOpens<CVerifyDlg>([](CVerifyDlg& dialog) { ClickNamed(dialog, "btn_write_box"); });
  Click(9008);
  EXPECT_EQ(m_box->CurrentBlock(), mirror);
  // One gain differs, yet the answer sends the whole block in its 21 chunks, not a SetParam for
  // that gain.
  EXPECT_EQ(Sent(0x98).size(), 21u);

  // Equal now: the dialog says so and offers only Close.
  bool writeOffered = true;
  QString heading;
  WhenDialogOpens<CVerifyDlg>([&](CVerifyDlg& dialog) {
    writeOffered = dialog.findChild<QPushButton*>(QStringLiteral("btn_write_box"))->isEnabled();
    heading = dialog.findChild<QLabel*>(QStringLiteral("verify_heading"))->text();
    ClickNamed(dialog, "btn_close");
  });
  Click(9008);
  // The flag began as true, so a dialog that never opened fails here too.
  EXPECT_FALSE(writeOffered);
  EXPECT_EQ(heading.toStdString(), "The box holds what the window shows.");
}

TEST_F(VerifyTest, VerifyInChineseHasTheProgramsCaptionAndEscapeClosesItAsCloseDoes) {
  // The destructor puts English back on every way out, a failed ASSERT's early return included, so
  // that later tests find the English texts they compare with.
  struct EnglishAgain {
    SHostWnd& window;
    ~EnglishAgain() {
      Toolkit().LoadTranslator(QStringLiteral("en"), true);
      window.SendMessage(kMsgSetLanguage);
    }
  } restore{*m_window};
  Toolkit().LoadTranslator(QStringLiteral("cn"), true);
  m_window->SendMessage(kMsgSetLanguage);
  CVirtualBox::Block changed = m_box->CurrentBlock();
  const auto at = static_cast<std::size_t>(ParamTable::At(pi::EqGain(kCh1, 24))->offset);
  // 0xFEA2 read as a signed 16-bit number is -350; index 24 is shown as band 25.
  changed[at] = 0xA2;  // -3.50 dB
  changed[at + 1] = 0xFE;
  m_box->SetCurrentBlock(changed);
  const EffectBlock mirror = m_controller.Block();

  std::vector<QStringList> rows;
  bool frameless = false;
  QString caption;
  WhenDialogOpens<CVerifyDlg>([&](CVerifyDlg& dialog) {
    for (int r = 0; r < dialog.RowCount(); ++r) rows.push_back(dialog.Row(r));
    frameless = dialog.windowFlags().testFlag(Qt::FramelessWindowHint);
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
      // The caption is found by its SWindow name; children that are no SWindow give null and are
      // passed over.
      const SWindow* window = SWindow::FromWidget(child);
      if (window != nullptr && window->GetName() == QLatin1String("txt_title")) caption = window->GetWindowText();
    }
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  Click(9008);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toStdString(), "CH1 第25段增益");
  EXPECT_EQ(rows[0][1].toStdString(), "0dB");
  EXPECT_EQ(rows[0][2].toStdString(), "-3.5dB");
  EXPECT_TRUE(frameless) << "the program's caption, not the window manager's";
  EXPECT_EQ(caption.toStdString(), "与设备对比");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Escape closed Verify";
  EXPECT_EQ(m_controller.Block().bytes(), mirror.bytes()) << "Escape takes nothing, as Close";
  EXPECT_NE(m_box->CurrentBlock(), mirror.bytes()) << "Escape writes nothing, as Close";
}

}  // namespace
}  // namespace velmora::ui::testing
