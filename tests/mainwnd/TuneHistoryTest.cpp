// Undo and redo, the A/B tunes, Verify and filter import in the real main window
// against the emulated box: what the user does (mouse, keys, the File menu), what the
// window shows afterwards and what the box holds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "effect/BlockDiff.h"
#include "effect/EditJournal.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/mainwnd/FilterFileChooser.h"
#include "ui/mainwnd/FilterFileCommands.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/mainwnd/ReportDlg.h"
#include "ui/mainwnd/VerifyDlg.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

constexpr int kCh1 = 2;  // block channel of "CH1"

/// The File menu as the dialogs layer shows it: remembers the window's items and
/// answers the one with the id the test chose (0 when it is absent or disabled).
class CFileMenuStub final : public IMainWindowDialogs {
 public:
  int RunFileMenu(QPoint, const std::vector<SMenuItemSpec>& windowItems) override {
    shown = windowItems;
    for (const SMenuItemSpec& item : windowItems) {
      if (item.id == choose) return item.enabled ? item.id : 0;
    }
    return 0;
  }
  void RunConfigMenu(QPoint) override {}
  void RunDevicePresetDialog() override {}
  void RunDelaySettingsDialog() override {}
  void OnPasswordCommand(int) override {}

  [[nodiscard]] const SMenuItemSpec* Item(int id) const {
    for (const SMenuItemSpec& item : shown) {
      if (item.id == id) return &item;
    }
    return nullptr;
  }

  int choose = 0;
  std::vector<SMenuItemSpec> shown;
};

class CScriptedFilterChooser final : public IFilterFileChooser {
 public:
  QString ChooseFilterImportFile(QWidget*) override { return importPath; }
  std::optional<FilterExportChoice> ChooseFilterExportFile(QWidget*, const QString& proposed) override {
    proposedName = proposed;
    if (exportPath.isEmpty()) return std::nullopt;
    return FilterExportChoice{exportPath, exportFormat};
  }
  QString importPath;
  QString exportPath;
  FilterFileFormat exportFormat = FilterFileFormat::Rew;
  QString proposedName;
};

class TuneHistoryTest : public MainWindowTest {
 protected:
  void OpenWindow() override {
    m_window = std::make_unique<CMainDlg>(m_controller, m_manager.get(), m_tuning, nullptr, &m_menu);
    ASSERT_TRUE(m_window->Create()) << m_window->LastError().toStdString();
    m_window->ShowAtStartup(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_window->Handler().FilterFiles().SetChooser(&m_chooser);
    m_box->ClearRequests();
  }

  CEditJournal& Journal() { return m_window->Handler().History().Journal(); }

  /// Runs handle on the next modal dialog of type T (within two seconds); handle
  /// closes it.
  template <class T>
  void WhenDialogOpens(std::function<void(T&)> handle) {
    auto* poll = new QTimer(m_window.get());
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, handle] {
      auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        if (++*tries > 200) poll->deleteLater();
        return;
      }
      poll->deleteLater();
      handle(*dialog);
    });
    poll->start(10);
  }
  static void ClickNamed(QWidget& dialog, const char* name) {
    auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  /// Drags thumb id upwards and to the right in moves steps.
  void DragThumb(int id, int moves) {
    auto* thumb = qobject_cast<SMoveThumb*>(Widget(id));
    ASSERT_NE(thumb, nullptr);
    QPoint at(12, 12);
    QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, at);
    for (int move = 0; move < moves; ++move) {
      at += QPoint(1, -1);
      QTest::mouseMove(thumb, at);
    }
    QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, at);
  }

  void Key(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : m_window.get();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }

  QString WriteFile(const char* name, const QByteArray& text) {
    const QString path = m_dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }

  CFileMenuStub m_menu;
  CScriptedFilterChooser m_chooser;
  QTemporaryDir m_dir;
};

TEST_F(TuneHistoryTest, UndoAfterA50MoveThumbDragRestoresTheBandInOneStepOnTheBoxToo) {
  Click(1501);  // PEQ: the drag moves frequency and gain
  ASSERT_TRUE(WaitForFlush());
  const CVirtualBox::Block before = m_box->CurrentBlock();
  ASSERT_EQ(before, m_controller.Block().bytes());
  const std::size_t steps = Journal().UndoCount();
  const std::string freqText = Text(5004);

  DragThumb(904, 50);
  ASSERT_TRUE(WaitForFlush());
  const CVirtualBox::Block dragged = m_box->CurrentBlock();
  ASSERT_NE(dragged, before);
  EXPECT_EQ(Journal().UndoCount(), steps + 1) << "the drag is one step";
  EXPECT_EQ(Journal().UndoLabel(), "band thumb");

  m_box->ClearRequests();
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(m_controller.Block().bytes(), before);
  EXPECT_EQ(m_box->CurrentBlock(), before);
  EXPECT_FALSE(Sent(0x9C).empty());
  EXPECT_TRUE(Sent(0x98).empty()) << "undo goes through SetParam batches";
  EXPECT_EQ(Text(5004), freqText) << "the window shows the restored band";

  // Redo: Ctrl+Y, and Ctrl+Shift+Z after another undo.
  Key(Qt::Key_Y, Qt::ControlModifier);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(m_box->CurrentBlock(), dragged);
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(m_box->CurrentBlock(), before);
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(m_box->CurrentBlock(), dragged);
  EXPECT_EQ(m_controller.Block().bytes(), dragged);
}

TEST_F(TuneHistoryTest, ASliderDragIsOneStepToo) {
  QWidget* slider = Widget(2104);
  ASSERT_NE(slider, nullptr);
  const int gain = Param(pi::EqGain(kCh1, 4));
  const std::size_t steps = Journal().UndoCount();
  QPoint at(slider->width() / 2, slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
  for (int move = 0; move < 20; ++move) {
    at += QPoint(0, -2);
    QTest::mouseMove(slider, at);
  }
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(WaitForFlush());
  ASSERT_NE(Param(pi::EqGain(kCh1, 4)), gain);
  EXPECT_EQ(Journal().UndoCount(), steps + 1);
  EXPECT_EQ(Journal().UndoLabel(), "band gain slider");
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(Param(pi::EqGain(kCh1, 4)), gain);
  EXPECT_EQ(BoxParam(pi::EqGain(kCh1, 4)), gain);
}

// A release that never reaches the thumb (a window took the mouse on the way) does not
// leave the drag open: the next edit is a step of its own and can be undone.
TEST_F(TuneHistoryTest, ADragWhoseReleaseWentElsewhereEndsWithTheNextEdit) {
  auto* thumb = qobject_cast<SMoveThumb*>(Widget(904));
  ASSERT_NE(thumb, nullptr);
  const std::size_t steps = Journal().UndoCount();
  QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
  QTest::mouseMove(thumb, QPoint(12, 2));
  QWidget* other = Widget(801);
  ASSERT_NE(other, nullptr);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(other, &release);
  ASSERT_TRUE(m_window->Handler().History().InGesture()) << "the drag is still open here";
  // Qt's own idea of the buttons: none down any more.
  QTest::mouseRelease(other, Qt::LeftButton);

  Commit(5210, QStringLiteral("2"));
  EXPECT_FALSE(m_window->Handler().History().InGesture());
  EXPECT_EQ(Journal().UndoCount(), steps + 2) << "the drag, then the edit";
  EXPECT_EQ(Journal().UndoLabel(), "band gain");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Param(pi::EqGain(kCh1, 10)), 0);
}

TEST_F(TuneHistoryTest, EachCommittedEditIsOneStepAndCtrlZFromTheEditUndoesIt) {
  const int gain = Param(pi::EqGain(kCh1, 4));
  Commit(5204, QStringLiteral("5"));
  Commit(5205, QStringLiteral("-4"));
  ASSERT_TRUE(WaitForFlush());
  ASSERT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 4))), 500);
  ASSERT_EQ(Journal().UndoLabel(), "band gain");

  // The focus is still in the edit of band 6: Ctrl+Z is the window's undo.
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 5))), 0);
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 4))), 500);
  Key(Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(Param(pi::EqGain(kCh1, 4)), gain);
  EXPECT_EQ(BoxParam(pi::EqGain(kCh1, 4)), gain);
  EXPECT_EQ(Text(5204), "0.0");
  EXPECT_FALSE(Journal().CanUndo());

  // While text is typed and not committed, Ctrl+Z belongs to the edit.
  auto* edit = qobject_cast<QLineEdit*>(Widget(5204));
  ASSERT_NE(edit, nullptr);
  edit->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(edit, QStringLiteral("7"));
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Param(pi::EqGain(kCh1, 4)), gain) << "no redo while typing";
}

TEST_F(TuneHistoryTest, SwitchingTunesSendsOnlyTheDifferencesElevenToAPacket) {
  EXPECT_TRUE(Checked(9006));
  EXPECT_FALSE(Checked(9007));
  Click(9007);  // B starts as a copy of A: nothing to send
  EXPECT_TRUE(Checked(9007));
  EXPECT_FALSE(Checked(9006));
  EXPECT_TRUE(Sent(0x9C).empty());
  ASSERT_TRUE(WaitForFlush());
  const CVirtualBox::Block tuneA = m_box->CurrentBlock();

  for (int b = 0; b < 12; ++b) Commit(5200 + b, QStringLiteral("3"));
  ASSERT_TRUE(WaitForFlush());
  const CVirtualBox::Block tuneB = m_box->CurrentBlock();
  ASSERT_EQ(tuneB, m_controller.Block().bytes());

  m_box->ClearRequests();
  Click(9006);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_TRUE(Checked(9006));
  EXPECT_EQ(m_window->Handler().History().LastSwitchChanges(), 12);
  EXPECT_EQ(Sent(0x9C).size(), 2u) << "12 changes: 11 + 1";
  EXPECT_TRUE(Sent(0x98).empty()) << "never a whole-block write";
  EXPECT_EQ(m_box->CurrentBlock(), tuneA);
  EXPECT_EQ(Text(5200), "0.0") << "the window shows tune A";

  Click(9007);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(m_box->CurrentBlock(), tuneB);
  EXPECT_EQ(Text(5200), "3.0");
  EXPECT_FALSE(Journal().CanUndo()) << "an undo never reaches across a switch";
}

TEST_F(TuneHistoryTest, VerifyListsWhatChangedBehindTheMirrorAndTakesTheBoxsValues) {
  CVirtualBox::Block changed = m_box->CurrentBlock();
  const auto at = static_cast<std::size_t>(ParamTable::At(pi::EqGain(kCh1, 3))->offset);
  changed[at] = 0x90;  // +4.00 dB
  changed[at + 1] = 0x01;
  m_box->SetCurrentBlock(changed);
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

TEST_F(TuneHistoryTest, VerifyWritesTheMirrorToTheBox) {
  CVirtualBox::Block changed = m_box->CurrentBlock();
  const auto at = static_cast<std::size_t>(ParamTable::At(pi::EqGain(kCh1, 3))->offset);
  changed[at] = 0x90;
  changed[at + 1] = 0x01;
  m_box->SetCurrentBlock(changed);
  const CVirtualBox::Block mirror = m_controller.Block().bytes();
  ASSERT_NE(mirror, changed);

  WhenDialogOpens<CVerifyDlg>([](CVerifyDlg& dialog) { ClickNamed(dialog, "btn_write_box"); });
  Click(9008);
  EXPECT_EQ(m_box->CurrentBlock(), mirror);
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
  EXPECT_FALSE(writeOffered);
  EXPECT_EQ(heading.toStdString(), "The box holds what the window shows.");
}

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

TEST_F(TuneHistoryTest, ImportFromTheFileMenuIsOneUndoStepForTheChannel) {
  ASSERT_TRUE(WaitForFlush());
  const CVirtualBox::Block before = m_box->CurrentBlock();
  m_chooser.importPath = WriteFile("rew.txt", kRewFile);

  // Nothing to undo yet: the menu says so.
  m_menu.choose = 0;
  Click(9003);
  ASSERT_NE(m_menu.Item(kCmdUndo), nullptr);
  EXPECT_FALSE(m_menu.Item(kCmdUndo)->enabled);
  EXPECT_EQ(m_menu.Item(kCmdUndo)->text.toStdString(), "Undo");
  ASSERT_NE(m_menu.Item(kCmdImportFilters), nullptr);
  EXPECT_EQ(m_menu.Item(kCmdImportFilters)->text.toStdString(), "Import filters…");

  QString report;
  QString heading;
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
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 0))), -350);
  EXPECT_EQ(Param(pi::EqFreq(kCh1, 1)), 250);
  EXPECT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(kCh1, 1))), 200);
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
TEST_F(TuneHistoryTest, TheUndoItemAndTheReportFollowTheLanguage) {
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
  EXPECT_TRUE(m_window->Handler().FilterFiles().ImportFile(m_window.get(), WriteFile("rew.txt", kRewFile)));
  EXPECT_EQ(heading.toStdString(), "滤波器已导入 CH1。");
  EXPECT_TRUE(m_window->Handler().FilterFiles().LastReport().contains(QString::fromUtf8("频段")))
      << m_window->Handler().FilterFiles().LastReport().toStdString();

  Toolkit().LoadTranslator(QStringLiteral("en"), true);
  EXPECT_EQ(InterfaceLanguage(), 1);
}

TEST_F(TuneHistoryTest, VerifyInChineseHasTheProgramsCaptionAndEscapeClosesItAsCloseDoes) {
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

TEST_F(TuneHistoryTest, EscapeClosesTheImportReport) {
  bool shown = false;
  WhenDialogOpens<CReportDlg>([&](CReportDlg& dialog) {
    shown = dialog.isVisible();
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_TRUE(m_window->Handler().FilterFiles().ImportFile(m_window.get(), WriteFile("rew.txt", kRewFile)));
  EXPECT_TRUE(shown);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TuneHistoryTest, AFileWithNothingTheBoxCanStoreChangesNothing) {
  struct Case {
    const char* name;
    QByteArray text;
  };
  const Case cases[] = {
      {"shelf-only.txt", "Filter 1: ON LS Fc 80 Hz Gain 3.0 dB\n"},
      {"not-filters.txt", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CVirtualBox::Block before = m_controller.Block().bytes();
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

  AnswerNextMessageBox();
  EXPECT_FALSE(m_window->Handler().FilterFiles().ImportFile(m_window.get(), m_dir.filePath(QStringLiteral("gone.txt"))));
  EXPECT_EQ(lastMessage, "The file could not be read: it does not exist");

  // A FIFO is refused at once instead of hanging the window.
  const QString fifo = m_dir.filePath(QStringLiteral("fifo.txt"));
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  AnswerNextMessageBox();
  EXPECT_FALSE(m_window->Handler().FilterFiles().ImportFile(m_window.get(), fifo));
  EXPECT_EQ(lastMessage, "The file could not be read: it is not a regular file");
}

TEST_F(TuneHistoryTest, ExportWritesTheChannelInTheChosenFormat) {
  Commit(5204, QStringLiteral("5"));
  for (const auto& [format, marker] : {std::pair{FilterFileFormat::Rew, "Filter Settings file"},
                                       std::pair{FilterFileFormat::EqApo, "Filter 5: ON PK"}}) {  // band 5
    m_chooser.exportPath = m_dir.filePath(format == FilterFileFormat::Rew ? QStringLiteral("rew.txt")
                                                                        : QStringLiteral("apo.txt"));
    m_chooser.exportFormat = format;
    m_menu.choose = kCmdExportFilters;
    Click(9003);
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
