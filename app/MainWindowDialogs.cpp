/*
 * Forwards the main window's menu and dialog requests to m_pCommands, and does nothing while that
 * pointer is null.
 */
#include "app/MainWindowDialogs.h"

namespace velmora::app {

CMainWindowDialogs::CMainWindowDialogs() = default;
CMainWindowDialogs::~CMainWindowDialogs() = default;

int CMainWindowDialogs::RunFileMenu(QPoint globalPos, const std::vector<ui::SMenuItemSpec>& windowItems) {
  // The window's own items (filter import and export, undo, redo) come back to it.
  return m_pCommands ? m_pCommands->RunFileMenu(globalPos, windowItems) : 0;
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
  // The command id is passed on unchecked, so its meaning is left to the receiver.
  if (m_pCommands) m_pCommands->OnPasswordCommand(commandId);
}

}  // namespace velmora::app
