#pragma once
// CDialogCommands: the menus and dialogs that the main window's buttons open — the
// "File" and "Config" pop-ups, the device preset dialog, the delay settings dialog and
// the three password dialogs. The main window reaches them through a small adapter
// (IMainWindowDialogs); this layer does not know the window beyond its host.

#include <QPoint>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "ui/dialogs/DialogServices.h"
#include "ui/toolkit/CommandIds.h"
#include "ui/toolkit/Menu.h"

namespace velmora {
class CEffectController;
class CMasterPassword;
class CSettingsStore;
class CTuneMeasurements;
}  // namespace velmora

namespace velmora::ui {

class CInputHoldingPump;
class ISceneFileChooser;
class SHostWnd;
struct CarDelayRecord;

/// Shown when the delay settings dialog closed and its positions could not be stored.
inline constexpr char kMsgCarPositionsNotSaved[] =
    "The speaker and listener positions could not be saved: the settings file cannot be written.";

class CDialogCommands {
 public:
  /// The six delay distances in millimetres in label order CH1 … CH6.
  using ApplyCarDistancesFn = std::function<void(const std::array<double, 6>&)>;

  /// owner: the main window (the dialogs' owner, the Config pop-up's command target).
  /// master may be null (no master password). refreshAll refreshes the main window
  /// from the mirror after a recall or a loaded preset.
  CDialogCommands(SHostWnd* owner, CEffectController& controller, CSettingsStore& settings,
                  const CMasterPassword* master, std::function<int()> language,
                  std::function<void()> refreshAll, ApplyCarDistancesFn applyCarDistances);
  ~CDialogCommands();
  CDialogCommands(const CDialogCommands&) = delete;
  CDialogCommands& operator=(const CDialogCommands&) = delete;

  /// "File" (9003): shows the pop-up at globalPos; 64 runs "My Preset" here. Answers
  /// 10 when the user chose Exit, the id of one of windowItems when the user chose it
  /// (the caller runs it), else 0. windowItems are the main window's own File items
  /// (filter import and export, undo, redo); this layer only shows them.
  [[nodiscard]] int RunFileMenu(QPoint globalPos, const std::vector<SMenuItemSpec>& windowItems = {});
  /// "Config" (9004): shows the pop-up at globalPos; the choice is posted to the owner
  /// as a command.
  void RunConfigMenu(QPoint globalPos);
  /// "Memory" (9005): the device preset dialog.
  void RunDevicePresetDialog();
  /// "My Preset" (File menu item 64).
  void RunMyPresetDialog();
  /// "Advanced" (9002): the delay settings dialog over the stored car record; the
  /// record is stored again when it closes, whichever way.
  void RunDelaySettingsDialog();
  /// 70, 71, 72: the password dialogs; "Device not connected" instead while no box is
  /// connected. Other ids do nothing.
  void OnPasswordCommand(int commandId);

  /// Fills an empty pop-up with the File items: 64 "My Preset", then windowItems (a
  /// separator after them when there are any), then 10 "Exit".
  static void FillFileMenu(SMenu& menu, const std::vector<SMenuItemSpec>& windowItems = {});
  /// Fills an empty pop-up with the Config items; the language item offers the
  /// language that is not current (52 "English" while Chinese, 51 "简体中文" while
  /// English).
  static void FillConfigMenu(SMenu& menu, int language);
  /// The empty pop-up XML_MENUEMPTY; false (logged) when the resource is missing.
  static bool LoadEmptyMenu(SMenu& menu);

  /// Replaces the file dialogs (tests); null restores Qt's.
  void SetFileChooser(ISceneFileChooser* chooser);
  /// The main window's measurements, handed to every dialog in its services (null:
  /// none). The window owns them and outlives these commands.
  void SetMeasurements(CTuneMeasurements* measurements) { m_services.measurements = measurements; }
  /// The settings store the dialogs keep their choices in.
  [[nodiscard]] CSettingsStore* Settings() const { return m_services.settings; }
  [[nodiscard]] CTuneMeasurements* Measurements() const { return m_services.measurements; }
  /// Whether the delay settings dialog could store its record when it last closed;
  /// when it could not, a message box said so.
  [[nodiscard]] bool LastDelayRecordStored() const { return m_delayStored; }

 private:
  SHostWnd* m_pOwner;
  std::unique_ptr<ISceneFileChooser> m_pQtChooser;
  std::unique_ptr<CInputHoldingPump> m_pPump;
  DialogServices m_services;
  ApplyCarDistancesFn m_applyCarDistances;
  bool m_delayStored = true;
};

}  // namespace velmora::ui
