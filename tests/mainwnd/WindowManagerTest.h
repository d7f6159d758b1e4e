#pragma once
// The window-manager suite's fixture: the main window fixture on the session's display,
// skipped (with the reason) when there is no session, and real input through xdotool.

#include <gtest/gtest.h>

#include <QProcess>
#include <QWidget>

#include "tests/mainwnd/MainWindowFixture.h"
#include "tests/mainwnd/WindowManagerSession.h"

namespace velmora::ui::testing {

/// The session of this test run; null when it could not be started.
CWindowManagerSession* WindowManager();
/// Why there is no session.
QString WindowManagerMissing();

/// Runs xdotool with args on the session's display, pumping this program's events
/// meanwhile (the input it sends is for this program's windows). True when it ended
/// with 0.
inline bool XdoTool(const QStringList& args) {
  CWindowManagerSession* session = WindowManager();
  if (session == nullptr) return false;
  QProcess p;
  p.setProcessEnvironment(session->Environment());
  p.start(QStringLiteral("xdotool"), args);
  if (!p.waitForStarted(5000)) return false;
  const bool ended = WaitUntil([&p] { return p.state() == QProcess::NotRunning; }, 10000);
  if (!ended) p.kill();
  return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/// Clicks the middle of widget with the real pointer.
inline bool ClickWithPointer(QWidget* widget) {
  const QPoint at = widget->mapToGlobal(widget->rect().center());
  return XdoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

class WindowManagerTest : public MainWindowTest {
 protected:
  void SetUp() override {
    if (WindowManager() == nullptr) GTEST_SKIP() << "no X display with a window manager: " << WindowManagerMissing().toStdString();
    MainWindowTest::SetUp();
  }

  /// Waits until the start-up "come to the front once" has ended.
  bool WaitForTheFrontPulse() {
    return WaitUntil([this] { return !m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }, 5000);
  }

  /// As a user types a value: a click into the field, Ctrl+A, the text, then key
  /// ("Return" or "KP_Enter").
  bool TypeWithKeyboard(int id, const QString& text, const QString& key = QStringLiteral("Return")) {
    QWidget* field = Widget(id);
    if (field == nullptr) return false;
    if (!ClickWithPointer(field)) {
      ADD_FAILURE() << "xdotool could not click field " << id;
      return false;
    }
    if (!WaitUntil([field] { return field->hasFocus(); }, 3000)) {
      QWidget* focus = QApplication::focusWidget();
      ADD_FAILURE() << "field " << id << " did not take the focus; active window "
                    << (QApplication::activeWindow() != nullptr) << ", focus on "
                    << (focus != nullptr ? focus->metaObject()->className() : "nothing");
      return false;
    }
    // xdotool's "type" takes the rest of its command line as text: three calls.
    return XdoTool({QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
           XdoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("--"), text}) &&
           XdoTool({QStringLiteral("key"), key});
  }
};

}  // namespace velmora::ui::testing
