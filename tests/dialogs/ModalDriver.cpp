/*
 * Plays queued steps against modal windows while the code under test is blocked in them. A
 * repeating timer compares the active modal window with the front step; on a match the step leaves
 * the queue and runs from the event loop, with m_pending holding back the next one until it
 * starts. Steps therefore run strictly in the order they were added, and a step may itself open
 * further windows. If a modal window stays up without a matching step, the driver closes it and
 * records the stall.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/toolkit/HostDialog.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {

namespace {
constexpr int kTickMs = 5;
constexpr const char* kHandled = "modalDriverHandled";
}  // namespace

// The timeout is counted in timer ticks: the default 5000 ms at 5 ms each gives 1000.
CModalDriver::CModalDriver(int stallTimeoutMs) : m_stallTicks(stallTimeoutMs / kTickMs) {
  connect(&m_timer, &QTimer::timeout, this, &CModalDriver::Tick);
  m_timer.start(kTickMs);
}

CModalDriver::~CModalDriver() = default;

void CModalDriver::InDialog(SHostWnd* dlg, std::function<void()> act) {
  // The weak pointer turns null if the dialog is destroyed, so its step stops matching instead of
  // comparing with a dead address.
  QPointer<SHostWnd> target(dlg);
  m_steps.push_back({[target](QWidget* modal) { return target && modal == target; },
                     [act = std::move(act)](QWidget*) { act(); }});
}

void CModalDriver::InModal(std::function<bool(QWidget*)> isTarget, std::function<void(QWidget*)> act) {
  m_steps.push_back({std::move(isTarget), std::move(act)});
}

void CModalDriver::Answer(int buttonId) {
  m_steps.push_back(
      {[](QWidget* modal) {
         // A box can still be modal for a moment after it was answered. The mark set by the step
         // keeps a second Answer from taking the same box.
         auto* box = dynamic_cast<SMessageBoxDlg*>(modal);
         return box != nullptr && !box->property(kHandled).toBool();
       },
       [this, buttonId](QWidget* modal) {
         auto* box = static_cast<SMessageBoxDlg*>(modal);
         box->setProperty(kHandled, true);
         auto* text = box->FindChildByName2<SStatic>(QStringLiteral("msgtext"));
         m_messages << (text ? text->GetWindowText() : QString());
         m_captions << box->windowTitle();
         if (buttonId == 0) {
           box->close();
         } else if (QWidget* button = box->Button(buttonId)) {
           QTest::mouseClick(button, Qt::LeftButton);
         } else {
           ADD_FAILURE() << "the message box \"" << m_messages.back().toStdString() << "\" has no button "
                         << buttonId;
           box->close();
         }
       }});
}

void CModalDriver::Tick() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!m_pending && !m_steps.empty() && modal != nullptr && modal->isVisible() &&
      m_steps.front().ready(modal)) {
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    m_pending = true;
    m_idleTicks = 0;
    QPointer<QWidget> target(modal);
    // Run the step from the event loop, not from inside this timer: a step that opens
    // a nested modal run must not hold the timer.
    QTimer::singleShot(0, this, [this, step = std::move(step), target] {
      // Cleared before the step runs, because the step may block in a nested dialog whose own
      // steps must be able to start.
      m_pending = false;
      if (target) step.act(target);
    });
    return;
  }
  // Time without a modal window, or with a step about to start, does not count towards the stall.
  if (modal == nullptr || m_pending) {
    m_idleTicks = 0;
    return;
  }
  if (++m_idleTicks > m_stallTicks) {
    m_stalled = true;
    modal->close();
    // The count starts again, so an outer window left open behind the closed one gets its own
    // timeout and is closed as well.
    m_idleTicks = 0;
  }
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // The condition is tested before the deadline, so a result that arrives in the last round of
  // events still counts.
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void ClickButton(SHostWnd* host, const char* name) {
  auto* button = host->FindChildByName2<SButton>(QString::fromUtf8(name));
  // Ends only this function on failure; the calling step carries on without the click.
  ASSERT_NE(button, nullptr) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

void TypeInto(SHostWnd* host, const char* name, const QString& text) {
  auto* edit = host->FindChildByName2<SEdit>(QString::fromUtf8(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

}  // namespace velmora::ui::test
