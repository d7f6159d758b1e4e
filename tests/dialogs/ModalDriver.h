#pragma once
// CModalDriver: plays a script against the modal windows that a dialog run opens, one
// step per window, in order: "in the dialog, click Save", "in the message box, read the
// text and press Yes", ... Each step waits until its window is the active modal one.
// A script that stalls (its window never comes) closes whatever is modal after a
// timeout, so that a broken test fails instead of hanging.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace velmora::ui {
class SMessageBoxDlg;
class SHostWnd;
}  // namespace velmora::ui

namespace velmora::ui::test {

class CModalDriver : public QObject {
  Q_OBJECT

 public:
  explicit CModalDriver(int stallTimeoutMs = 5000);
  ~CModalDriver() override;

  /// A step in host window dlg (once it runs modally).
  void InDialog(SHostWnd* dlg, std::function<void()> act);
  /// A step in a dialog of that class found when it is modal (a dialog the code under
  /// test creates itself).
  void InModal(std::function<bool(QWidget*)> isTarget, std::function<void(QWidget*)> act);
  /// The next message box: its text is recorded, then button id is pressed (0: the
  /// box is closed with the window's close).
  void Answer(int buttonId);
  /// Recorded message-box texts, in order.
  [[nodiscard]] const QStringList& Messages() const { return m_messages; }
  /// Captions of the recorded boxes.
  [[nodiscard]] const QStringList& Captions() const { return m_captions; }
  [[nodiscard]] bool Done() const { return m_steps.empty() && !m_pending; }
  [[nodiscard]] bool Stalled() const { return m_stalled; }
  [[nodiscard]] int Remaining() const { return static_cast<int>(m_steps.size()); }

 private:
  struct Step {
    std::function<bool(QWidget*)> ready;
    std::function<void(QWidget*)> act;
  };
  void Tick();

  std::deque<Step> m_steps;
  QTimer m_timer;
  QStringList m_messages;
  QStringList m_captions;
  bool m_pending = false;
  bool m_stalled = false;
  int m_idleTicks = 0;
  int m_stallTicks;
};

/// Runs the event loop until done() is true or timeoutMs passes; answers done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 2000);

/// Clicks the named button of a host window (a real mouse click).
void ClickButton(SHostWnd* host, const char* name);
/// Types text into the named edit (clearing it first) with real key presses.
void TypeInto(SHostWnd* host, const char* name, const QString& text);

}  // namespace velmora::ui::test
