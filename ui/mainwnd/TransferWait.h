#pragma once
// CTransferWait: how the main window waits for the box during a transfer (handshake,
// status, block read and write, recall, save, passwords, Verify, the preset dialogs'
// reads) and while it closes. The controller's transactions run on the send thread; the
// window waits in an event loop that holds user input back (SInputHoldingWait), so it
// keeps painting and shows the sending indicator, and the wait ends as soon as the
// send thread says that the transaction has ended (kSendDone wakes it).
//
// Nothing may start another transfer or change the mirror meanwhile. What arrives during
// the wait is held: the device link's events (a box gone, hot plug, the return from
// sleep, through CDeviceManager::SetEventDeferral) and the window's own messages, timers
// and commands are deferred and handled in the order they came once the transfer has
// ended; a control event that is not user input (a control's own timer) is refused,
// and the controls are shown from the mirror again afterwards. Keyboard and mouse input
// given during the wait is delivered after it, in order.

#include <QTimer>

#include <cstddef>
#include <deque>
#include <functional>

#include "ui/toolkit/InputHoldingWait.h"

class QRect;
class QWidget;

namespace velmora {
class CDeviceManager;
class CEffectController;
}  // namespace velmora

namespace velmora::ui {

class CTransferWait {
 public:
  /// A transfer that has lasted this long shows the sending indicator (a shorter one
  /// would only flash it).
  static constexpr int kIndicatorDelayMs = 150;

  /// window: the main window (the indicator covers it; deferred work runs on its
  /// thread and is dropped with it).
  explicit CTransferWait(QWidget& window);
  ~CTransferWait();
  CTransferWait(const CTransferWait&) = delete;
  CTransferWait& operator=(const CTransferWait&) = delete;

  /// Becomes the controller's transfer wait and listener and devices' event deferral
  /// (devices may be null). refresh shows every control from the mirror. The indicator
  /// is shown left of anchor (the connection button; null: at the top of the window).
  void Attach(CEffectController& controller, CDeviceManager* devices, std::function<void()> refresh,
              QWidget* anchor = nullptr);
  /// Lets go of the controller and the device manager; what was deferred is dropped.
  void Detach();

  /// True while the window waits for the box: what arrives now is deferred.
  [[nodiscard]] bool Holding() const { return m_wait.Waiting(); }
  /// Keeps action for when the transfer has ended; the actions run in the order given.
  void Defer(std::function<void()> action);
  /// A control event came during the wait and was refused.
  void NoteRefused() { m_refused = true; }
  /// The send thread has news (kSendDone): a wait whose transaction has ended ends.
  void Wake() { m_wait.Wake(); }
  /// The window closes: its last changes are sent while it keeps painting with the
  /// indicator (CEffectController::FinishSending). Answers the parameters the box has
  /// not confirmed.
  std::size_t FinishSending();

  /// quiet: the transfers from now on show no indicator (a dialog over the window shows
  /// their progress itself: a measurement, whose many transfers would flash it); false
  /// again: they do. The waits and the deferral stay as they are.
  void SetQuiet(bool quiet);

  /// The indicator is shown (for the window's tests).
  [[nodiscard]] bool IndicatorShown() const;

 private:
  void Wait(const std::function<bool()>& ended);
  void OnTransfer(bool running);
  void ScheduleDeferred();
  void RunDeferred();
  void ShowIndicator(bool show);
  [[nodiscard]] QRect IndicatorPlace() const;

  QWidget& m_window;
  CEffectController* m_pController = nullptr;
  CDeviceManager* m_pDevices = nullptr;
  std::function<void()> m_refresh;
  SInputHoldingWait m_wait;
  QTimer m_indicatorDelay;
  QWidget* m_pIndicator = nullptr;  // child of m_window, built when first shown
  QWidget* m_pAnchor = nullptr;
  bool m_indicatorOn = false;
  std::deque<std::function<void()>> m_deferred;
  bool m_refused = false;
  bool m_running = false;    // RunDeferred is under way
  bool m_scheduled = false;  // a RunDeferred is posted
  bool m_closing = false;
  bool m_quiet = false;
};

}  // namespace velmora::ui
