/*
 * Builds the CMainDlg and hands later calls on to it. Callers hold it as a plain SHostWnd, so each
 * later call checks with dynamic_cast that it really is a CMainDlg.
 */
#include "app/ProgramWindows.h"

#include "ui/mainwnd/MainDlg.h"

namespace velmora::app {

std::unique_ptr<ui::SHostWnd> CProgramWindows::MakeMainWindow(const MainWindowParts& parts) {
  return std::make_unique<ui::CMainDlg>(parts.controller, &parts.devices, parts.tuning, parts.shell, parts.dialogs,
                                        parts.freqStylePath);
}

void CProgramWindows::ShowAtStartup(ui::SHostWnd& window, bool hidden) {
  if (auto* main = dynamic_cast<ui::CMainDlg*>(&window)) {
    main->ShowAtStartup(hidden);
  } else if (!hidden) {
    // A window of another type is simply shown, or left unshown for a hidden start.
    window.show();
  }
}

void CProgramWindows::ApplyCarDistances(ui::SHostWnd& window, const std::array<double, 6>& delayMm) {
  if (auto* main = dynamic_cast<ui::CMainDlg*>(&window)) main->ApplyCarDistances(delayMm);
}

CTuneMeasurements* CProgramWindows::Measurements(ui::SHostWnd& window) {
  auto* main = dynamic_cast<ui::CMainDlg*>(&window);
  // Null makes CVelmoraApp skip reading and keeping measurements.
  return main != nullptr ? &main->Measurements() : nullptr;
}

void CProgramWindows::AttachSettings(ui::SHostWnd& window, CSettingsStore& settings) {
  // The handler gets the store's address, so the store must outlive its use there.
  if (auto* main = dynamic_cast<ui::CMainDlg*>(&window)) main->Handler().SetSettings(&settings);
}

}  // namespace velmora::app
