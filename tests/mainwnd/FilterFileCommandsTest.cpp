// Filter import and export from the File menu of the real main window against the
// emulated box: the file chosen, the channel set, the report, the undo step.

#include <gtest/gtest.h>

#include "tests/mainwnd/FileMenuFixture.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

// Drives filter import and export through the window's File menu or directly through its filter
// commands, then compares the report, the controller's block, the emulated box's block and the
// edit journal. The scripted chooser and menu stand in for the user, so a test sets a path and a
// menu choice before it clicks 9003. Modal dialogs block the call that opens them, so the code
// that answers one has to be armed beforehand. Changes reach the box by a flush, which a test
// waits for before it reads the box.
class FilterFileCommandsTest : public FileMenuTest {};

// The peaks are listed out of frequency order, 250 Hz before 63 Hz, so an import that kept file
// order would fail. The LS line is there to appear in the report, and the last line is an empty
// slot.
constexpr const char kRewFile[] =
    "Filter Settings file\r\n"
    "\r\n"
    "Room EQ V5.31\r\n"
    "Dated: 22-Dec-2026 09:00:00\r\n"
    "\r\n"
    "Equaliser: Generic\r\n"
    "Filter  1: ON  PK       Fc   250.0 Hz  Gain   2.00 dB  Q  1.000\r\n"
    "Filter  2: ON  PK       Fc    63.0 Hz  Gain  -3.50 dB  Q  4.320\r\n"
    "Filter  3: ON  LS       Fc    80.0 Hz  Gain   3.00 dB\r\n"
    "Filter  4: None\r\n";

TEST_F(FilterFileCommandsTest, ImportFromTheFileMenuIsOneUndoStepForTheChannel) {
  ASSERT_TRUE(WaitForFlush());
  // Taken after the flush, so the undo at the end can be compared with what the box really held.
  const CVirtualBox::Block before = m_box->CurrentBlock();
  m_chooser.importPath = WriteFile("rew.txt", kRewFile);

  // Nothing to undo yet: the menu says so.
  m_menu.choose = 0;
  // With choose at 0 the stub records the items and picks none, so the click only captures the
  // menu.
  Click(9003);
  ASSERT_NE(m_menu.Item(kCmdUndo), nullptr);
  EXPECT_FALSE(m_menu.Item(kCmdUndo)->enabled);
  EXPECT_EQ(m_menu.Item(kCmdUndo)->text.toStdString(), "Undo");
  ASSERT_NE(m_menu.Item(kCmdImportFilters), nullptr);
  EXPECT_EQ(m_menu.Item(kCmdImportFilters)->text.toStdString(), "Import filters…");

  QString report;
  QString heading;
  // Armed before the click, because the report is modal and Click returns only after the handler
  // has closed it. The captured locals are therefore filled by the time they are checked.
  WhenDialogOpens<CReportDlg>([&](CReportDlg& dialog) {
    report = dialog.Text();
    heading = dialog.Heading();
    ClickNamed(dialog, "btn_close");
  });
  m_menu.choose = kCmdImportFilters;
  Click(9003);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(heading.toStdString(), "Filters imported into CH1.");
  EXPECT_EQ(report, m_window->Handler().FilterFiles().LastReport());
  EXPECT_TRUE(report.contains(QStringLiteral("LS"))) << "the shelf is listed: " << report.toStdString();
  // In frequency order, at the file's values.
  EXPECT_EQ(Param(pi::EqFreq(kCh1, 0)), 63);
  // Gain is held in hundredths of a dB as a 16-bit word: -3.50 dB is -350, or 65186 when read
  // unsigned, hence the cast.
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 0))), -350);
  EXPECT_EQ(Param(pi::EqFreq(kCh1, 1)), 250);
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 1))), 200);
  // Byte equality shows that the flush left the box and the controller with the same block.
  EXPECT_EQ(m_box->CurrentBlock(), m_controller.Block().bytes());
  EXPECT_EQ(Text(5200), "-3.5");

  m_menu.choose = 0;
  Click(9003);
  ASSERT_NE(m_menu.Item(kCmdUndo), nullptr);
  EXPECT_TRUE(m_menu.Item(kCmdUndo)->enabled);
  EXPECT_EQ(m_menu.Item(kCmdUndo)->text.toStdString(), "Undo Import filters");

  m_menu.choose = kCmdUndo;
  Click(9003);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(m_controller.Block().bytes(), before);
  EXPECT_EQ(m_box->CurrentBlock(), before);
  EXPECT_FALSE(Journal().CanUndo()) << "the import was one step";
  EXPECT_EQ(m_menu.Item(kCmdRedo)->text.toStdString(), "Redo");  // the menu as it was shown
}

// In Chinese the menu names the step in Chinese and the report is in Chinese.
TEST_F(FilterFileCommandsTest, TheUndoItemAndTheReportFollowTheLanguage) {
  // Restoring in a destructor puts English back even when a failed ASSERT leaves the test early.
  struct EnglishAgain {
    SHostWnd& window;
    ~EnglishAgain() {
      Toolkit().LoadTranslator(QStringLiteral("en"), true);
      window.SendMessage(kMsgSetLanguage);
    }
  } restore{*m_window};
  Toolkit().LoadTranslator(QStringLiteral("cn"), true);
  m_window->SendMessage(kMsgSetLanguage);
  EXPECT_EQ(InterfaceLanguage(), 0);

  // Makes one band gain edit, so the undo item has a step to name.
  Commit(5204, QStringLiteral("5"));
  m_menu.choose = 0;
  Click(9003);
  ASSERT_NE(m_menu.Item(kCmdUndo), nullptr);
  EXPECT_EQ(m_menu.Item(kCmdUndo)->text.toStdString(), "撤销频段增益");
  EXPECT_EQ(m_menu.Item(kCmdImportFilters)->text.toStdString(), "导入滤波器…");

  QString heading;
  WhenDialogOpens<CReportDlg>([&](CReportDlg& dialog) {
    heading = dialog.Heading();
    ClickNamed(dialog, "btn_close");
  });
  // Skips the menu and the chooser; the call returns after the armed handler has closed the
  // report.
  EXPECT_TRUE(m_window->Handler().FilterFiles().ImportFile(m_window.get(), WriteFile("rew.txt", kRewFile)));
  EXPECT_EQ(heading.toStdString(), "滤波器已导入 CH1。");
  EXPECT_TRUE(m_window->Handler().FilterFiles().LastReport().contains(QString::fromUtf8("频段")))
      << m_window->Handler().FilterFiles().LastReport().toStdString();

  Toolkit().LoadTranslator(QStringLiteral("en"), true);
  // No kMsgSetLanguage has been sent since the load, so the language index follows the translator
  // and not the window's message.
  EXPECT_EQ(InterfaceLanguage(), 1);
}

TEST_F(FilterFileCommandsTest, EscapeClosesTheImportReport) {
  bool shown = false;
  WhenDialogOpens<CReportDlg>([&](CReportDlg& dialog) {
    shown = dialog.isVisible();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_TRUE(m_window->Handler().FilterFiles().ImportFile(m_window.get(), WriteFile("rew.txt", kRewFile)));
  EXPECT_TRUE(shown);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FilterFileCommandsTest, AFileWithNothingTheBoxCanStoreChangesNothing) {
  struct Case {
    const char* name;
    QByteArray text;
  };
  // The second text holds NUL bytes, so its length is given: 8 bytes of signature plus 3 zeros
  // make 11. Without it the array would end at the first NUL.
  const Case cases[] = {
      {"shelf-only.txt", "Filter 1: ON LS Fc 80 Hz Gain 3.0 dB\n"},
      {"not-filters.txt", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CVirtualBox::Block before = m_controller.Block().bytes();
    // Drops earlier requests, so the check for 0x9C sees only what this import sent.
    m_box->ClearRequests();
    QString heading;
    WhenDialogOpens<CReportDlg>([&](CReportDlg& dialog) {
      heading = dialog.Heading();
      ClickNamed(dialog, "btn_close");
    });
    EXPECT_FALSE(m_window->Handler().FilterFiles().ImportFile(m_window.get(), WriteFile(c.name, c.text)));
    EXPECT_EQ(heading.toStdString(), "Nothing in this file can be stored in the box; CH1 is unchanged.");
    EXPECT_EQ(m_controller.Block().bytes(), before);
    EXPECT_TRUE(Sent(0x9C).empty());
    EXPECT_FALSE(Journal().CanUndo());
  }

  // An unreadable file is reported in a message box, not in the report dialog, so a different
  // answer is armed.
  AnswerNextMessageBox();
  EXPECT_FALSE(m_window->Handler().FilterFiles().ImportFile(m_window.get(), m_dir.filePath(QStringLiteral("gone.txt"))));
  EXPECT_EQ(lastMessage, "The file could not be read: it does not exist");

  // A FIFO is refused at once instead of hanging the window.
  const QString fifo = m_dir.filePath(QStringLiteral("fifo.txt"));
  // Opening a FIFO for reading blocks until a writer appears. Mode 0600 lets the owner read it, so
  // the refusal comes from the file type and not from permissions.
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  AnswerNextMessageBox();
  EXPECT_FALSE(m_window->Handler().FilterFiles().ImportFile(m_window.get(), fifo));
  EXPECT_EQ(lastMessage, "The file could not be read: it is not a regular file");
}

TEST_F(FilterFileCommandsTest, ExportWritesTheChannelInTheChosenFormat) {
  // Control 5204 is the gain of the band at index 4, which the exported text numbers from one as
  // filter 5.
  Commit(5204, QStringLiteral("5"));
  for (const auto& [format, marker] : {std::pair{FilterFileFormat::Rew, "Filter Settings file"},
                                       std::pair{FilterFileFormat::EqApo, "Filter 5: ON PK"}}) {  // band 5
    // The path must not be empty, since the chooser stub treats an empty one as a cancelled
    // dialog.
    m_chooser.exportPath = m_dir.filePath(format == FilterFileFormat::Rew ? QStringLiteral("rew.txt")
                                                                        : QStringLiteral("apo.txt"));
    m_chooser.exportFormat = format;
    m_menu.choose = kCmdExportFilters;
    Click(9003);
    // The name is proposed before the chooser returns a format, so it is the same for both.
    EXPECT_EQ(m_chooser.proposedName.toStdString(), "CH1 filters.txt");
    QFile file(m_chooser.exportPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(marker)) << text.toStdString();
    EXPECT_TRUE(text.contains("Gain")) << text.toStdString();
  }
}

}  // namespace
}  // namespace velmora::ui::testing
