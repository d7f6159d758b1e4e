// Input given with the real pointer while the main window waits for a transfer with
// the box (under a window manager, xdotool's click through the X server): it is held
// while the transfer runs and applied once it has ended.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTimer>

#include "effect/ParamTable.h"
#include "tests/mainwnd/WindowManagerTest.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

class TransferWmTest : public WindowManagerTest {};

TEST_F(TransferWmTest, AClickDuringABlockReadIsAppliedAfterTheReadHasEnded) {
  ASSERT_TRUE(WaitForTheFrontPulse());
  Click(1500);  // disconnect
  ASSERT_EQ(Text(1500), "Not connect");
  QWidget* mute = Widget(1300);
  ASSERT_NE(mute, nullptr);
  const int muteBefore = Param(pi::kMuteCtrl);

  // The read of the connection takes well over half a second on this box; the click
  // comes a quarter of a second into it.
  m_box->SetLatencyMs(25);
  const QPoint at = mute->mapToGlobal(mute->rect().center());
  QProcess click;
  click.setProcessEnvironment(WindowManager()->Environment());
  bool clickSentDuringTransfer = false;
  bool changedDuringTransfer = false;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (!m_controller.InTransfer()) return;
    if (Param(pi::kMuteCtrl) != muteBefore) changedDuringTransfer = true;
    if (click.state() == QProcess::NotRunning && click.exitCode() == 0 && m_box->RequestCount(0x96) < CEffectController::kChunks)
      clickSentDuringTransfer = true;
  });
  probe.start();
  m_box->ClearRequests();
  click.start(QStringLiteral("xdotool"), {QStringLiteral("sleep"), QStringLiteral("0.25"), QStringLiteral("mousemove"),
                                          QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
                                          QStringLiteral("click"), QStringLiteral("1")});
  ASSERT_TRUE(click.waitForStarted(5000));
  Click(1500);  // connect: handshake, password, status, 21 chunks
  probe.stop();
  m_box->SetLatencyMs(0);
  ASSERT_EQ(Text(1500), "Connected");
  ASSERT_TRUE(clickSentDuringTransfer) << "the click did not come during the read";
  EXPECT_FALSE(changedDuringTransfer) << "the click reached the mirror in the middle of the read";
  EXPECT_EQ(m_box->RequestCount(0x9C), 0) << "nothing went between the read's chunks";
  // Then it is applied: the channel is muted, on the box too.
  ASSERT_TRUE(WaitUntil([&] { return Param(pi::kMuteCtrl) != muteBefore; }, 3000));
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(BoxParam(pi::kMuteCtrl), Param(pi::kMuteCtrl));
  click.waitForFinished(2000);
}

}  // namespace
}  // namespace velmora::ui::testing
