#pragma once
// CMeasureCommand: "Measure" opens the measurement dialog over the window, with what it
// needs of the window: the controller and the device link, the window's measurements
// (the EQ graph draws them), the sound cards kept in the settings, and the auto-tune's
// Apply as one step of the window's undo history, shown through the bindings.

#include <functional>

#include "ui/measure/MeasureDlg.h"

namespace velmora {
class CDeviceManager;
class CEffectController;
class CTuneMeasurements;
}  // namespace velmora

namespace velmora::ui {

class CControlBindings;
class CTuneHistory;
class IMainWindowDialogs;
class SHostWnd;

class CMeasureCommand {
 public:
  /// The label of the undo step Apply makes.
  static constexpr const char* kApplyLabel = "Auto-tune";

  /// shown: the window shows what Apply changed (a refresh).
  CMeasureCommand(CEffectController& controller, CTuneHistory& history, CControlBindings& bindings,
                  CTuneMeasurements& measurements, std::function<void()> shown);

  void SetHost(SHostWnd* host) { m_host = host; }
  void SetDeviceManager(CDeviceManager* devices) { m_pDevices = devices; }
  void SetDialogs(IMainWindowDialogs* dialogs) { m_dialogs = dialogs; }
  /// Changes the dialog's services before it opens (the tests: the simulated car and
  /// short sweeps).
  void SetAdjust(std::function<void(MeasureDlgServices&)> adjust) { m_adjust = std::move(adjust); }
  /// How the window keeps its sending indicator away while the dialog measures (see
  /// MeasureDlgServices::quietTransfers).
  void SetQuietTransfers(std::function<void(bool)> quiet) { m_quiet = std::move(quiet); }
  [[nodiscard]] const std::function<void(bool)>& QuietTransfers() const { return m_quiet; }

  /// Opens the dialog (modal) and returns when it is closed.
  void Run();

 private:
  CEffectController& m_controller;
  CTuneHistory& m_history;
  CControlBindings& m_bindings;
  CTuneMeasurements& m_measurements;
  std::function<void()> m_shown;
  SHostWnd* m_host = nullptr;
  CDeviceManager* m_pDevices = nullptr;
  IMainWindowDialogs* m_dialogs = nullptr;
  std::function<void(MeasureDlgServices&)> m_adjust;
  std::function<void(bool)> m_quiet;
};

}  // namespace velmora::ui
