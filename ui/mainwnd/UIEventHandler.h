#pragma once
// CUIEventHandler: the main window's event router and the owner of its panels and of the
// window's small owners. Every control event reaches OnEvent, and every command of a
// menu reaches OnWindowCommand; both look the (event code, sender or command id) pair up
// in the routing table (BuildRoutes) and hand it to a panel or to an owner: the
// connection indicator (CConnectionIndicator), the history commands (CHistoryCommands:
// undo, redo, A/B), Verify (RunVerify), the permission overlay and the gain alert
// (CPermissionOverlay, CGainAlert). PreTranslateMessage gives the arrow keys their
// meaning, and Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y undo and redo.
//
// What the controls show follows from the controller's notifications: every control is
// bound once (CControlBindings, bound in Init) and every event, command and history
// step is one batch of the bindings, shown when it ends.
//
// Undo: every routed event that edits is one gesture of the edit journal (CTuneHistory),
// named by its route; a drag of a graph thumb or a slider is one gesture from the press
// to the release (CDragGestureFilter). The command buttons bracket their own gestures.

#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "measure/TuneMeasurements.h"
#include "ui/mainwnd/ChannelStripPanel.h"
#include "ui/mainwnd/ConnectionIndicator.h"
#include "ui/mainwnd/ControlBindings.h"
#include "ui/mainwnd/HistoryCommands.h"
#include "ui/mainwnd/MainIds.h"
#include "ui/mainwnd/MeasureCommand.h"
#include "ui/mainwnd/WindowAlerts.h"
#include "ui/mainwnd/CrossoverPanel.h"
#include "ui/mainwnd/DelayPanel.h"
#include "ui/mainwnd/EqPanel.h"
#include "ui/mainwnd/EventRouter.h"
#include "ui/mainwnd/FilterFileCommands.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/MeasureCurves.h"
#include "ui/mainwnd/PanelHost.h"
#include "ui/mainwnd/TuneHistory.h"
#include "ui/toolkit/CommandIds.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/HostWnd.h"

namespace velmora {
class CDeviceManager;
class CEffectController;
class CSettingsStore;
struct TuningValues;
}  // namespace velmora

namespace velmora::ui {

class CDragGestureFilter;
class CTuneNotice;
class IMainWindowDialogs;
class IShellHost;

class CUIEventHandler final : public IMessageFilter, public IPanelHost {
 public:
  /// The gain alert's timer on the main window and the summed level that starts it.
  static constexpr int kGainAlertTimer = id::kIdGainAlertTimer;
  static constexpr double kGainAlertDb = CGainAlert::kGainAlertDb;
  /// While another program holds the box, the window tries it again this often.
  static constexpr int kBoxBusyTimer = id::kIdBoxBusyTimer;
  static constexpr int kBoxBusyRetryMs = CConnectionIndicator::kBoxBusyRetryMs;
  /// The menu bar's A and B tune buttons and "Verify".
  static constexpr int kTuneAButton = id::kIdTuneA;
  static constexpr int kTuneBButton = id::kIdTuneB;
  static constexpr int kVerifyButton = id::kIdVerify;
  /// The routing table's event codes for commands (no control raises them): a command
  /// posted to the window (the tray and Config menus), and the File menu's choice.
  static constexpr int kWindowCommand = 1;
  static constexpr int kFileMenuChoice = 2;

  CUIEventHandler(CEffectController& controller, const TuningValues& tuning);
  ~CUIEventHandler() override;
  CUIEventHandler(const CUIEventHandler&) = delete;
  CUIEventHandler& operator=(const CUIEventHandler&) = delete;

  /// The menus and dialogs behind buttons 9002..9005 and the exit path of the File
  /// menu's Exit; either may be null.
  void SetServices(IShellHost* shell, IMainWindowDialogs* dialogs);
  /// The device link "Verify" reads the box through; null: Verify says the box is not
  /// connected.
  void SetDeviceManager(CDeviceManager* devices) {
    m_pDevices = devices;
    m_connection.SetDeviceManager(devices);
    m_measure.SetDeviceManager(devices);
  }

  /// Finds the controls of host, gives the graph the channels' responses, fills every
  /// control from the mirror and registers the key filter. freqStylePath names the
  /// optional range-label file beside the program ("" for none).
  void Init(SHostWnd& host, const std::string& freqStylePath);
  /// Removes the key filter (before the window goes).
  void Shutdown();

  /// The event router: true when the event was taken.
  bool OnEvent(EventArgs& event);
  /// A command posted to the window (commandId of a menu): routed like an event; false
  /// when no route takes it.
  bool OnWindowCommand(int commandId);
  bool PreTranslateMessage(QWidget* target, QEvent* event) override;

  /// Shows every control from the model (every view of the bindings), the tune notice
  /// and the active tune, at once.
  void RefreshAll();

  // IPanelHost
  void ShowChangesNow() override { m_bindings.ShowPending(); }
  void CheckGainAlert(int channel) override;
  [[nodiscard]] bool IsRefreshing() const override { return m_refreshing != 0; }
  int RunPopupMenu(const QString& menuRef, QWidget* under) override;

  /// "Connected" / "Not connect" on the connection button, with its colour and check;
  /// while another program holds the box, its tip says who and the retry timer runs.
  void ShowConnectionState() { m_connection.Show(); }
  /// ShowConnectionState when the button does not show whether changes are unconfirmed
  /// as the controller has it (after the send thread's answers came back).
  void ShowUnconfirmedState() {
    if (m_connection.IsStale()) m_connection.Show();
  }
  /// kBoxBusyTimer: tries the busy box again (the device manager connects once it is
  /// free), and stops when there is nothing to wait for.
  void OnBoxBusyTimer() { m_connection.OnBusyTimer(); }
  /// Re-derives the texts the program set (connection state, channel label) after the
  /// window was translated anew.
  void OnLanguageChanged();
  void ApplyCarDistances(const std::array<double, 6>& delayMm) { m_delay.ApplyCarDistances(delayMm); }
  /// Commands 70..72 of the Config menu. When one of them opens the protected slot the
  /// box is in (a sign-in, a deleted password), the slot's block is read and shown, so
  /// that the window (and a PC preset saved from it) holds what the box holds.
  void OnPasswordCommand(int commandId);

  /// Undo / redo the last step and show the restored values, with the channel (and
  /// band) the step changed selected when the shown channel is not among them. False
  /// when there was nothing to undo (redo) or a gesture is still open.
  bool Undo();
  bool Redo();
  /// DeviceConnectionMessage (kRefresh, lParam): after a connection's block read that
  /// replaced the window's tune, the read is one undoable step and the notice says so;
  /// then every control is refreshed.
  void OnConnectionRefresh(int lParam);
  /// The notice that a connection replaced the window's tune (hidden when there is none).
  [[nodiscard]] CTuneNotice* TuneNotice() const { return m_historyCommands.Notice(); }
  /// The window's own File items: import, export, undo and redo with what they undo,
  /// and the copies between the A and B tunes.
  [[nodiscard]] std::vector<SMenuItemSpec> FileMenuItems() const;
  /// Runs one of the window's File items (80..85); false for other ids.
  bool RunFileMenuItem(int commandId);
  /// Button 9006 / 9007: makes tune A (B) active.
  void OnTuneButton(CAbCompare::Slot slot) {
    CControlBindings::Batch batch(m_bindings);
    m_historyCommands.SwitchTune(slot);
    // The clicked button toggled itself: it shows the active tune again, switched or not.
    m_bindings.Touch(CControlBindings::View::kTune);
  }

  [[nodiscard]] const CEventRouter& Router() const { return m_router; }
  [[nodiscard]] CMainControls& Controls() { return m_controls; }
  [[nodiscard]] CEqPanel& Eq() { return m_eq; }
  [[nodiscard]] CDelayPanel& Delay() { return m_delay; }
  [[nodiscard]] CTuneHistory& History() { return m_history; }
  [[nodiscard]] CFilterFileCommands& FilterFiles() { return m_filterFiles; }
  /// What was measured in the car for the tune being edited: the EQ graph draws it, the
  /// dialogs fill it (through DialogServices::measurements).
  [[nodiscard]] CTuneMeasurements& Measurements() { return m_measurements; }
  /// "Measure": the measurement dialog and the auto-tune.
  [[nodiscard]] CMeasureCommand& Measure() { return m_measure; }
  [[nodiscard]] CMeasureCurves& Curves() { return m_curves; }
  /// The settings the window keeps its view choices in (the measurement curves shown);
  /// null: none.
  void SetSettings(CSettingsStore* settings) { m_curves.SetSettings(settings); }

 private:
  void BuildRoutes();
  /// Binds every control to what it shows.
  void BindControls();
  /// The File button: the menu, then its choice through the table.
  void OnFileButton();
  /// Runs a dialog of the command buttons as one undo step named label.
  void RunAsStep(const char* label, void (IMainWindowDialogs::*run)());
  /// After a history command: the tune notice, the selected band in the graph and the
  /// gain alert of the current channel.
  void ShowHistoryChange();
  /// Ends a drag whose release never came before a command runs.
  void EndStaleDrag();
  /// The label of the gesture a drag on control starts (its route's description).
  [[nodiscard]] std::string DragLabel(QWidget* control) const;

  CEffectController& m_controller;
  const TuningValues& m_tuning;
  SHostWnd* m_host = nullptr;
  IShellHost* m_shell = nullptr;
  IMainWindowDialogs* m_dialogs = nullptr;
  CDeviceManager* m_pDevices = nullptr;
  int m_refreshing = 0;

  // Before the panels: the EQ panel listens to it for as long as it lives.
  CTuneMeasurements m_measurements;
  CMainControls m_controls;
  CControlBindings m_bindings;
  CChannelStripPanel m_strip;
  CEqPanel m_eq;
  CMeasureCurves m_curves;
  CCrossoverPanel m_crossover;
  CDelayPanel m_delay;
  CEventRouter m_router;
  CTuneHistory m_history;
  CFilterFileCommands m_filterFiles;
  CConnectionIndicator m_connection;
  CHistoryCommands m_historyCommands;
  CPermissionOverlay m_permission;
  CGainAlert m_gainAlert;
  CMeasureCommand m_measure;
  std::unique_ptr<CDragGestureFilter> m_pDragGestures;
};

}  // namespace velmora::ui
