#pragma once
// How the application object gets its main window: the program builds the real one
// (CMainDlg); tests put a window of their own in its place.

#include <array>
#include <memory>
#include <string>

#include "ui/toolkit/HostWnd.h"

namespace velmora {
class CDeviceManager;
class CEffectController;
class CSettingsStore;
class CTuneMeasurements;
struct TuningValues;
}  // namespace velmora

namespace velmora::ui {
class IMainWindowDialogs;
class IShellHost;
}  // namespace velmora::ui

namespace velmora::app {

struct MainWindowParts {
  CEffectController& controller;
  CDeviceManager& devices;
  const TuningValues& tuning;
  ui::IShellHost* shell;
  ui::IMainWindowDialogs* dialogs;
  /// The optional range-label file beside the program.
  std::string freqStylePath;
};

class IMainWindowFactory {
 public:
  virtual ~IMainWindowFactory() = default;
  /// A main window not yet built (Create is called by the application object).
  [[nodiscard]] virtual std::unique_ptr<ui::SHostWnd> MakeMainWindow(const MainWindowParts& parts) = 0;
  /// Shows the built window at start-up: hidden, or normally and in front once.
  virtual void ShowAtStartup(ui::SHostWnd& window, bool hidden) = 0;
  /// Gives the window the delay settings dialog's distances (mm, CH1..CH6).
  virtual void ApplyCarDistances(ui::SHostWnd& /*window*/, const std::array<double, 6>& /*delayMm*/) {}
  /// The measurements the built window keeps for its tune (the dialogs get them); null
  /// when the window keeps none.
  [[nodiscard]] virtual CTuneMeasurements* Measurements(ui::SHostWnd& /*window*/) { return nullptr; }
  /// Gives the built window the settings it keeps its view choices in.
  virtual void AttachSettings(ui::SHostWnd& /*window*/, CSettingsStore& /*settings*/) {}
};

}  // namespace velmora::app
