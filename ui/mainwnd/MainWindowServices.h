#pragma once
// What the main window asks of the parts of the program around it. The window itself
// knows only these two interfaces: the application shell (tray icon, autorun, language,
// About, the exit path) and the menus and dialogs that open from its buttons. Either
// may be null (tests, a window without them); the buttons that need it then do nothing.

#include <QPoint>
#include <QtGlobal>

#include <vector>

#include "ui/toolkit/Menu.h"

namespace velmora {
class CSettingsStore;
}

namespace velmora::ui {

/// The application shell as the main window sees it.
class IShellHost {
 public:
  /// Commands 7 (Show), 8 (Run on startup), 10 (Exit from the tray), 51 and 52
  /// (language), 63 (About), all with notification code 0. True when taken.
  virtual bool OnShellCommand(int commandId) = 0;
  /// Message 2125 from the tray icon; mouseAction is the message's lParam.
  virtual void OnTrayNotify(qintptr mouseAction) = 0;
  /// The exit path shared by the close button, the File menu and the tray: asks the
  /// exit question and, on Yes, removes the tip window and the tray icon, clears the
  /// controller's connected flag and releases the single-instance lock. True when the
  /// window should now be destroyed.
  [[nodiscard]] virtual bool ConfirmExit() = 0;

 protected:
  ~IShellHost() = default;
};

/// The menus and dialogs that the main window's buttons open.
class IMainWindowDialogs {
 public:
  /// Button 9003 "File": shows the popup at globalPos with the window's own items
  /// (windowItems: filter import and export, undo, redo) between "My Preset" and
  /// "Exit", and runs "My Preset" (64) itself. Returns 10 when the user chose Exit (the
  /// window then runs the exit path), the id of the window item chosen (the window runs
  /// it), else 0.
  virtual int RunFileMenu(QPoint globalPos, const std::vector<SMenuItemSpec>& windowItems) = 0;
  /// Button 9004 "Config": shows the popup at globalPos; the chosen item arrives later
  /// as a command posted to the main window.
  virtual void RunConfigMenu(QPoint globalPos) = 0;
  /// Button 9005 "Memory": the device preset dialog.
  virtual void RunDevicePresetDialog() = 0;
  /// Button 9002 "Advanced": the delay settings dialog over the car view.
  virtual void RunDelaySettingsDialog() = 0;
  /// Commands 70 (Admin Login), 71 (Change Password), 72 (Delete Password); each says
  /// "Device not connected" instead when no box is connected.
  virtual void OnPasswordCommand(int commandId) = 0;
  /// The settings store where "Measure" keeps the sound cards chosen; null: none.
  [[nodiscard]] virtual CSettingsStore* AudioSettings() { return nullptr; }
  /// True when the window edits the demo box (Measure then offers the simulated car).
  [[nodiscard]] virtual bool DemoBox() const { return false; }

 protected:
  ~IMainWindowDialogs() = default;
};

}  // namespace velmora::ui
