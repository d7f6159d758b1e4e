/*
 * Implements the window factory with no state of its own: one method creates the window and gives
 * its ownership to the caller, the others act on the window passed in.
 */
#pragma once
// The program's main window for the application object: CMainDlg.

#include "app/MainWindowFactory.h"

namespace velmora::app {

class CProgramWindows final : public IMainWindowFactory {
 public:
  [[nodiscard]] std::unique_ptr<ui::SHostWnd> MakeMainWindow(const MainWindowParts& parts) override;
  void ShowAtStartup(ui::SHostWnd& window, bool hidden) override;
  void ApplyCarDistances(ui::SHostWnd& window, const std::array<double, 6>& delayMm) override;
  [[nodiscard]] CTuneMeasurements* Measurements(ui::SHostWnd& window) override;
  void AttachSettings(ui::SHostWnd& window, CSettingsStore& settings) override;
};

}  // namespace velmora::app
