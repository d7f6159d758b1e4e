#pragma once
// A small main window standing in for CMainDlg in the shell's tests: it routes the
// tray callback, the shell's commands and the close request to the IShellHost the way
// the main window does, and shows one translated text. Its layout is the resource
// XML_STANDIN (root ":/res/standin").

#include <memory>

#include "app/MainWindowFactory.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/TrayIcon.h"

namespace velmora::test {

/// Adds the stand-in's resource root to the running toolkit application.
void AddStandInResources();

class CStandInMainWnd final : public ui::SHostWnd {
 public:
  explicit CStandInMainWnd(ui::IShellHost* shell) : ui::SHostWnd(QStringLiteral("LAYOUT:XML_STANDIN")), m_shell(shell) {}

  int trayMessages = 0;
  int commands = 0;

 protected:
  qintptr OnWindowMessage(int message, qintptr wParam, qintptr lParam, bool& handled) override {
    if (message == ui::kMsgTrayNotify) {
      ++trayMessages;
      if (m_shell) m_shell->OnTrayNotify(lParam);
      handled = true;
      return 0;
    }
    return ui::SHostWnd::OnWindowMessage(message, wParam, lParam, handled);
  }
  void OnCommand(int commandId, int notifyCode) override {
    ++commands;
    if (notifyCode == 0 && m_shell) m_shell->OnShellCommand(commandId);
  }
  bool OnCloseRequest() override { return !m_shell || m_shell->ConfirmExit(); }

 private:
  ui::IShellHost* m_shell;
};

/// Builds stand-in windows for CVelmoraApp.
class CStandInWindows final : public app::IMainWindowFactory {
 public:
  std::unique_ptr<ui::SHostWnd> MakeMainWindow(const app::MainWindowParts& parts) override {
    AddStandInResources();
    return std::make_unique<CStandInMainWnd>(parts.shell);
  }
  void ShowAtStartup(ui::SHostWnd& window, bool hidden) override {
    if (!hidden) window.show();
  }
};

}  // namespace velmora::test
