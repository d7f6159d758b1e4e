#include "ui/mainwnd/ConnectionIndicator.h"

#include <QStringList>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/HidrawAccess.h"
#include "effect/EffectController.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/mainwnd/ControlText.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/MainIds.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

// Colours of the connection button's text.
const QColor kConnectedColour(0x5e, 0xe0, 0x7a);  // 7.4:1 on the connected button
const QColor kNotConnectedColour(0xc8, 0xc8, 0xc8);
const QColor kUnconfirmedColour(0xe0, 0xa0, 0x30);
constexpr const char* kConnectTip = "Connect or disconnect the box";
constexpr const char* kUnconfirmedTip =
    "Some changes have not reached the box yet; they are sent again with the next change";

QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

}  // namespace

CConnectionIndicator::CConnectionIndicator(CEffectController& controller, const CMainControls& controls)
    : m_controller(controller), m_controls(controls) {}

bool CConnectionIndicator::IsStale() const { return (m_controller.UnconfirmedCount() > 0) != m_shownUnconfirmed; }

void CConnectionIndicator::Show() {
  SkCheckButton* button = m_controls.connectState;
  if (button == nullptr) return;
  const bool connected = m_controller.IsConnected();
  // Changes the box did not confirm are kept and sent again; until then the button
  // says so, rather than letting the window pass for what the box plays.
  m_shownUnconfirmed = m_controller.UnconfirmedCount() > 0;
  const QColor colour = !connected ? kNotConnectedColour : (m_shownUnconfirmed ? kUnconfirmedColour : kConnectedColour);
  button->SetTextColor(colour);
  button->SetWindowText(connected ? QStringLiteral("Connected") : QStringLiteral("Not connect"));
  const bool busy = !connected && m_pDevices != nullptr && m_pDevices->BoxBusy();
  if (busy) {
    button->SetToolTipText(BoxBusyText());
    if (m_host != nullptr) (void)m_host->SetTimer(id::kIdBoxBusyTimer, kBoxBusyRetryMs);
  } else {
    button->SetToolTipText(QString::fromLatin1(m_shownUnconfirmed ? kUnconfirmedTip : kConnectTip));
    if (m_host != nullptr) m_host->KillTimer(id::kIdBoxBusyTimer);
  }
  SetChecked(button, connected);
}

QString CConnectionIndicator::BoxBusyText() const {
  const BoxLockHolder& holder = m_pDevices->BusyHolder();
  if (holder.pid <= 0) return Tr(kBoxBusyUnknownText);
  return Tr(kBoxBusyText).arg(QString::fromStdString(holder.description), QString::number(holder.pid));
}

void CConnectionIndicator::OnBusyTimer() {
  if (m_pDevices == nullptr || m_controller.IsConnected() || !m_pDevices->BoxBusy()) {
    if (m_host != nullptr) m_host->KillTimer(id::kIdBoxBusyTimer);
    return;
  }
  // Connecting sends the refresh that shows the box (or keeps the timer while busy).
  (void)m_pDevices->RetryBusyBox();
}

void CConnectionIndicator::OnClick(const std::function<void()>& connected) {
  if (IsChecked(m_controls.connectState)) {
    (void)m_controller.Disconnect();
    // The box is let go as well, so that another program (velmora-cli) may use it.
    if (m_pDevices != nullptr) m_pDevices->DisconnectDevice();
    Show();
    return;
  }
  switch (m_controller.Connect()) {
    case ConnectResult::Connected:
      (void)m_controller.ReadBlock();
      if (connected) connected();
      return;
    case ConnectResult::NoDevice:
      Show();
      ShowConnectFailure(QStringLiteral("No device detected!"), {});
      return;
    case ConnectResult::Refused:
      Show();
      SMessageBox(m_host, QStringLiteral("No device detected!"), QStringLiteral("Prompt"), kMbOk);
      return;
    case ConnectResult::OpenFailed:
      Show();
      if (m_pDevices != nullptr && m_pDevices->BoxBusy()) {
        SMessageBox(m_host, BoxBusyText(), QStringLiteral("Prompt"), kMbOk);
        return;
      }
      // The controller opens the first box of the list.
      ShowConnectFailure(QStringLiteral("Fail to connect device!"),
                         m_pDevices != nullptr && m_pDevices->Count() > 0 ? m_pDevices->FoundPath(0) : std::string());
      return;
    case ConnectResult::NoAnswer:
      Show();
      SMessageBox(m_host, QStringLiteral("Fail to connect device!"), QStringLiteral("Prompt"), kMbOk);
      return;
  }
}

void CConnectionIndicator::ShowConnectFailure(const QString& text, const std::string& path) {
  const std::vector<std::string> denied =
      m_pDevices != nullptr ? m_pDevices->AccessDeniedNodes(path) : std::vector<std::string>();
  if (denied.empty()) {
    SMessageBox(m_host, text, QStringLiteral("Prompt"), kMbOk);
    return;
  }
  // The box is there but this user may not open it: say which device and why, in the
  // window's language.
  QStringList nodes;
  for (const std::string& node : denied) nodes << QString::fromStdString(node);
  SApplication* app = SApplication::Instance();
  const QString source = QString::fromLatin1(denied.size() == 1 ? kDeniedOneText : kDeniedManyText);
  const QString message = (app != nullptr ? app->Tr(source, m_host != nullptr ? m_host->GetTrCtx() : QString()) : source)
                              .arg(nodes.join(QStringLiteral(", ")), QString::fromLatin1(kUdevRuleFileName));
  SMessageBox(m_host, message, QStringLiteral("Prompt"), kMbOk);
}

}  // namespace velmora::ui
