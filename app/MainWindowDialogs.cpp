#include "app/MainWindowDialogs.h"

namespace velmora::app {

CMainWindowDialogs::CMainWindowDialogs() = default;
CMainWindowDialogs::~CMainWindowDialogs() = default;

int CMainWindowDialogs::RunFileMenu(QPoint globalPos) {
  return m_pCommands ? m_pCommands->RunFileMenu(globalPos) : 0;
}

void CMainWindowDialogs::RunConfigMenu(QPoint globalPos) {
  if (m_pCommands) m_pCommands->RunConfigMenu(globalPos);
}

void CMainWindowDialogs::RunDevicePresetDialog() {
  if (m_pCommands) m_pCommands->RunDevicePresetDialog();
}

void CMainWindowDialogs::RunDelaySettingsDialog() {
  if (m_pCommands) m_pCommands->RunDelaySettingsDialog();
}

void CMainWindowDialogs::OnPasswordCommand(int commandId) {
  if (m_pCommands) m_pCommands->OnPasswordCommand(commandId);
}

}  // namespace velmora::app
