#include "ui/mainwnd/MainDlg.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include "effect/EffectController.h"
#include "effect/TuningValues.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/MessageBox.h"

namespace velmora::ui {
namespace {

constexpr int kFlushTimer = CEffectController::kFlushTimerId;

}  // namespace

CMainDlg::CMainDlg(CEffectController& controller, CDeviceManager* devices, const TuningValues& tuning,
                   IShellHost* shell, IMainWindowDialogs* dialogs, std::string freqStylePath,
                   QWidget* parent)
    : SHostWnd(QStringLiteral("LAYOUT:XML_MAINWND"), parent),
      m_controller(controller),
      m_pDevices(devices),
      m_tuning(tuning),
      m_pShell(shell),
      m_freqStylePath(std::move(freqStylePath)),
      m_handler(controller, tuning),
      m_transferWait(*this) {
  m_handler.SetServices(shell, dialogs);
  m_handler.SetDeviceManager(devices);
}

CMainDlg::~CMainDlg() {
  // Nothing may reach a window that is going: the device link, the controller's timer
  // and the key filter let go of it first.
  if (m_pDevices != nullptr) m_pDevices->SetMainWindowSink(nullptr);
  // What was handed to the send thread is answered (or given up) before the window goes;
  // the controller sends on its caller's thread again afterwards.
  m_controller.SetSendListener({});
  m_transferWait.Detach();
  (void)m_controller.SendBeside(false);
  m_controller.SetTimerHost(nullptr);
  m_handler.Shutdown();
}

void CMainDlg::OnInitDialog() {
  if (m_pDevices != nullptr) m_pDevices->SetMainWindowSink(this);
  m_controller.SetTimerHost(this);
  m_handler.Init(*this, m_freqStylePath);
  // The edits go out from the send thread: the window never waits on the box while
  // editing. Its answers come back as (kSendDone) messages.
  if (m_pDevices != nullptr && m_controller.SendBeside(true)) {
    m_controller.SetSendListener([this] { m_handler.ShowUnconfirmedState(); });
    // Transfers run there too; the window paints while it waits for them.
    QWidget* button = m_handler.Controls().connectState;
    m_transferWait.Attach(m_controller, m_pDevices, [this] { m_handler.RefreshAll(); }, button);
    // A measurement shows its own progress in its dialog.
    m_handler.Measure().SetQuietTransfers([this](bool quiet) { m_transferWait.SetQuiet(quiet); });
  }
}

void CMainDlg::ShowAtStartup(bool hidden) {
  if (hidden) {
    hide();
    return;
  }
  // The flag is set before the window is shown, so SetTopmost has no visible window to hide and
  // show again. The timer started below clears the flag after 500 ms.
  SetTopmost(true);
  showNormal();
  raise();
  activateWindow();
  (void)SHostWnd::SetTimer(kTopmostTimer, kTopmostMs);
}

bool CMainDlg::SetTimer(int id, unsigned intervalMs) {
  // The limit keeps the conversion to int positive: 3000000000 ms becomes 2147483647 instead of a
  // negative interval.
  return SHostWnd::SetTimer(id, static_cast<int>(std::min<unsigned>(intervalMs, 0x7FFFFFFF)));
}

void CMainDlg::KillTimer(int id) { SHostWnd::KillTimer(id); }

void CMainDlg::SendConnectionMessage(unsigned wParam, int lParam) {
  (void)SendMessage(DeviceConnectionMessage::kMessage, wParam, lParam);
}

void CMainDlg::PostConnectionMessage(unsigned wParam, int lParam) {
  // Safe from the receive thread: postEvent is; a window already gone drops the event.
  QCoreApplication::postEvent(this, new SMessageEvent(DeviceConnectionMessage::kMessage,
                                                      static_cast<qintptr>(wParam), lParam));
}

bool CMainDlg::PostConnectionMessageLater(unsigned wParam, int lParam, int milliseconds) {
  // A timer of this window: it goes with the window, and the message comes from the
  // event loop like every other one (deferred during a transfer).
  QTimer::singleShot(std::max(milliseconds, 0), this, [this, wParam, lParam] {
    (void)SendMessage(DeviceConnectionMessage::kMessage, static_cast<qintptr>(wParam), lParam);
  });
  return true;
}

bool CMainDlg::OnEvent(EventArgs& event) {
  if (m_transferWait.Holding()) {
    // Only a control's own timer gets here while input is held: nothing changes the
    // mirror in the middle of a transfer, and the controls show it again afterwards.
    m_transferWait.NoteRefused();
    return true;
  }
  return m_handler.OnEvent(event);
}

void CMainDlg::OnTimer(int id) {
  if (m_transferWait.Holding()) {
    switch (id) {
      case CUIEventHandler::kBoxBusyTimer:
        return;  // tried again at its next tick
      case CUIEventHandler::kGainAlertTimer:
        // Its message box would run an event loop of its own inside the transfer.
        SHostWnd::KillTimer(CUIEventHandler::kGainAlertTimer);
        m_transferWait.Defer([this] { OnTimer(CUIEventHandler::kGainAlertTimer); });
        return;
      default:
        break;  // the flush timer waits for the transfer's end in the controller
    }
  }
  switch (id) {
    case kTopmostTimer:
      SHostWnd::KillTimer(kTopmostTimer);
      SetTopmost(false);
      return;
    case kFlushTimer:
      m_controller.OnTimer(kFlushTimer);
      m_handler.ShowConnectionState();
      return;
    case CUIEventHandler::kBoxBusyTimer:
      m_handler.OnBoxBusyTimer();
      return;
    case CUIEventHandler::kGainAlertTimer:
      SHostWnd::KillTimer(CUIEventHandler::kGainAlertTimer);
      SMessageBox(this, QString::fromStdString(m_tuning.alertMsg), QStringLiteral("警告"), kMbOk);
      return;
    default:
      SHostWnd::OnTimer(id);
  }
}

qintptr CMainDlg::OnWindowMessage(int message, qintptr wParam, qintptr lParam, bool& handled) {
  const bool connection = message == static_cast<int>(DeviceConnectionMessage::kMessage);
  if (connection && static_cast<unsigned>(wParam) == DeviceConnectionMessage::kSendDone) {
    handled = true;
    m_controller.OnSendDone();
    m_transferWait.Wake();
    return 0;
  }
  if (m_transferWait.Holding() && (connection || message == kTrayMessage || message == kMsgSetLanguage)) {
    // During a transfer: handled in the order they came once it has ended.
    handled = true;
    m_transferWait.Defer([this, message, wParam, lParam] {
      bool later = false;
      (void)OnWindowMessage(message, wParam, lParam, later);
    });
    return 0;
  }
  if (connection) {
    handled = true;
    if (static_cast<unsigned>(wParam) == DeviceConnectionMessage::kRefresh) m_handler.OnConnectionRefresh(static_cast<int>(lParam));
    // The receive thread found the box gone: a removal, handled here on the window's
    // thread as the hot-plug removal is.
    if (static_cast<unsigned>(wParam) == DeviceConnectionMessage::kDeviceGone && m_pDevices != nullptr)
      (void)m_pDevices->OnConnectionGone(static_cast<int>(lParam));
    // The pause after the box went has passed: the search for a box follows.
    if (static_cast<unsigned>(wParam) == DeviceConnectionMessage::kRemovalPaused && m_pDevices != nullptr)
      (void)m_pDevices->OnRemovalPauseEnd(static_cast<int>(lParam));
    return 0;
  }
  if (message == kTrayMessage) {
    handled = true;
    if (m_pShell != nullptr) m_pShell->OnTrayNotify(lParam);
    return 0;
  }
  const qintptr result = SHostWnd::OnWindowMessage(message, wParam, lParam, handled);
  if (message == kMsgSetLanguage) m_handler.OnLanguageChanged();
  return result;
}

void CMainDlg::OnCommand(int commandId, int notifyCode) {
  if (notifyCode != 0) return;
  if (m_transferWait.Holding()) {
    m_transferWait.Defer([this, commandId] { OnCommand(commandId, 0); });
    return;
  }
  (void)m_handler.OnWindowCommand(commandId);
}

bool CMainDlg::OnCloseRequest() {
  if (m_closing) return true;
  if (m_transferWait.Holding()) {
    // A close from the window manager is no held input: it is asked again (with its
    // question) once the transfer has ended.
    m_transferWait.Defer([this] { (void)close(); });
    return false;
  }
  if (m_pShell != nullptr && !m_pShell->ConfirmExit()) return false;
  m_closing = true;
  // The last changes reach the box (or are given up on a box that does not answer)
  // while the window is still there and paints.
  (void)m_transferWait.FinishSending();
  return true;
}

}  // namespace velmora::ui
