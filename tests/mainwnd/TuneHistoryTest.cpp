// Undo and redo and the A/B tunes in the real main window against the emulated box:
// what the user does (mouse, keys, the File menu), what the window shows afterwards and
// what the box holds.

#include <gtest/gtest.h>

#include "tests/mainwnd/FileMenuFixture.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

class TuneHistoryTest : public FileMenuTest {};

TEST_F(TuneHistoryTest, UndoAfterA50MoveThumbDragRestoresTheBandInOneStepOnTheBoxToo) {
  Click(1501);  // PEQ: the drag moves frequency and gain
  ASSERT_TRUE(WaitForFlush());
  const CVirtualBox::Block before = m_box->CurrentBlock();
  ASSERT_EQ(before, m_controller.Block().bytes());
  // Counted after the click on PEQ, so the check below measures the drag alone, whatever steps
  // came before.
  const std::size_t steps = Journal().UndoCount();
  const std::string freqText = Text(5004);

  DragThumb(904, 50);
  ASSERT_TRUE(WaitForFlush());
  const CVirtualBox::Block dragged = m_box->CurrentBlock();
  // Guards the rest of the test: if the drag changed nothing, the undo checks would pass without
  // an undo.
  ASSERT_NE(dragged, before);
  EXPECT_EQ(Journal().UndoCount(), steps + 1) << "the drag is one step";
  EXPECT_EQ(Journal().UndoLabel(), "band thumb");

  // The drag sent requests of its own. Without clearing them, the 0x9C check after the undo could
  // pass on the drag's traffic.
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
  // The undo just above put a step back on the redo side, so this second shortcut has something to
  // redo.
  Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(m_box->CurrentBlock(), dragged);
  EXPECT_EQ(m_controller.Block().bytes(), dragged);
}

TEST_F(TuneHistoryTest, ASliderDragIsOneStepToo) {
  QWidget* slider = Widget(2104);
  ASSERT_NE(slider, nullptr);
  // Slider 2104 and edit 5204 both belong to the gain of band index 4, which the window counts as
  // band 5.
  const int gain = Param(pi::EqGain(kCh1, 4));
  const std::size_t steps = Journal().UndoCount();
  QPoint at(slider->width() / 2, slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, at);
  for (int move = 0; move < 20; ++move) {
    // 20 moves of 2 pixels lift the handle by 40 pixels. That has to change the gain, or the step
    // count below would prove nothing.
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
  // Delivered straight to another widget, so the thumb gets no release and its gesture stays open.
  // The QTest release that follows brings Qt's own button state up to date.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(other, &release);
  ASSERT_TRUE(m_window->Handler().History().InGesture()) << "the drag is still open here";
  // Qt's own idea of the buttons: none down any more.
  QTest::mouseRelease(other, Qt::LeftButton);

  // The commit first closes the open drag as a step of its own and then records itself, which
  // makes two steps. If the edit were merged into the drag, the count would be steps + 1 and one
  // undo would take back both.
  Commit(5210, QStringLiteral("2"));
  EXPECT_FALSE(m_window->Handler().History().InGesture());
  EXPECT_EQ(Journal().UndoCount(), steps + 2) << "the drag, then the edit";
  EXPECT_EQ(Journal().UndoLabel(), "band gain");
  Key(Qt::Key_Z, Qt::ControlModifier);
  // Reads the window's copy of the value, which the undo changes at once, so there is no wait for
  // the box here.
  EXPECT_EQ(Param(pi::EqGain(kCh1, 10)), 0);
}

// Two commits make two steps, and they come back in reverse order: band index 5 first, then band
// index 4. Gains are held in hundredths of a dB, so 5 becomes 500. The cast to 16 bits reads a
// negative gain with its sign.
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
  // Two undos empty the journal, which also shows that opening the window left no step in it.
  EXPECT_FALSE(Journal().CanUndo());

  // While text is typed and not committed, Ctrl+Z belongs to the edit.
  auto* edit = qobject_cast<QLineEdit*>(Widget(5204));
  ASSERT_NE(edit, nullptr);
  edit->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(edit, QStringLiteral("7"));
  // Both undone steps are waiting to be redone here. If the shortcut got through to the window,
  // the gain of band index 4 would go back to 500 and the check would fail.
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
  // Taken while tune B is selected. It still stands for tune A, since B is an unedited copy at
  // this point.
  const CVirtualBox::Block tuneA = m_box->CurrentBlock();

  // Edits 5200 to 5211 set the gains of band indexes 0 to 11, twelve values in tune B alone.
  // Twelve is one more than a packet holds, so the switch back has to split them.
  for (int b = 0; b < 12; ++b) Commit(5200 + b, QStringLiteral("3"));
  ASSERT_TRUE(WaitForFlush());
  const CVirtualBox::Block tuneB = m_box->CurrentBlock();
  ASSERT_EQ(tuneB, m_controller.Block().bytes());

  // Drops the requests of the twelve edits, so the packet count below belongs to the switch.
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

}  // namespace
}  // namespace velmora::ui::testing
