#include "ui/mainwnd/MainDlg.h"

#include <QCoreApplication>

#include "effect/EffectController.h"
#include "effect/TuningValues.h"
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
      m_handler(controller, tuning) {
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
  m_controller.SetTransferWait({});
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
  }
}

void CMainDlg::ShowAtStartup(bool hidden) {
  if (hidden) {
    hide();
    return;
  }
  SetTopmost(true);
  showNormal();
  raise();
  activateWindow();
  (void)SHostWnd::SetTimer(kTopmostTimer, kTopmostMs);
}

bool CMainDlg::SetTimer(int id, unsigned intervalMs) {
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

bool CMainDlg::OnEvent(EventArgs& event) { return m_handler.OnEvent(event); }

void CMainDlg::OnTimer(int id) {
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
  if (message == static_cast<int>(DeviceConnectionMessage::kMessage)) {
    handled = true;
    if (static_cast<unsigned>(wParam) == DeviceConnectionMessage::kRefresh) m_handler.OnConnectionRefresh(static_cast<int>(lParam));
    if (static_cast<unsigned>(wParam) == DeviceConnectionMessage::kSendDone) m_controller.OnSendDone();
    // The receive thread found the box gone: a removal, handled here on the window's
    // thread as the hot-plug removal is.
    if (static_cast<unsigned>(wParam) == DeviceConnectionMessage::kDeviceGone && m_pDevices != nullptr)
      (void)m_pDevices->OnConnectionGone(static_cast<int>(lParam));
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
  (void)m_handler.OnWindowCommand(commandId);
}

bool CMainDlg::OnCloseRequest() { return m_pShell == nullptr || m_pShell->ConfirmExit(); }

}  // namespace velmora::ui
