#pragma once
// The program's main window for the application object: CMainDlg.

#include "app/MainWindowFactory.h"

namespace velmora::app {

class CProgramWindows final : public IMainWindowFactory {
 public:
  [[nodiscard]] std::unique_ptr<ui::SHostWnd> MakeMainWindow(const MainWindowParts& parts) override;
  void ShowAtStartup(ui::SHostWnd& window, bool hidden) override;
};

}  // namespace velmora::app
