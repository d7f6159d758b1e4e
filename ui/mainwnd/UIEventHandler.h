#pragma once
// CUIEventHandler: the main window's event router and the owner of its panels. Every
// control event reaches OnEvent, which looks the (event code, sender id) pair up in the
// routing table and hands it to a panel; the window's own concerns (channel selection,
// the connection button, the connection state, the permission overlay, the gain alert)
// are handled here. PreTranslateMessage gives the arrow keys their meaning,
// and Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y undo and redo.
//
// Undo: every routed event that edits is one gesture of the edit journal (CTuneHistory),
// named by its route; a drag of a graph thumb or a slider is one gesture from the press
// to the release (CDragGestureFilter). The command buttons bracket their own gestures.

#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/mainwnd/ChannelStripPanel.h"
#include "ui/mainwnd/CrossoverPanel.h"
#include "ui/mainwnd/DelayPanel.h"
#include "ui/mainwnd/EqPanel.h"
#include "ui/mainwnd/EventRouter.h"
#include "ui/mainwnd/FilterFileCommands.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/PanelHost.h"
#include "ui/mainwnd/TuneHistory.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/HostWnd.h"

namespace velmora {
class CDeviceManager;
class CEffectController;
struct TuningValues;
}  // namespace velmora

namespace velmora::ui {

class CDragGestureFilter;
class CTuneNotice;
class IMainWindowDialogs;
class IShellHost;

/// The main window's own items of the File menu.
inline constexpr int kCmdImportFilters = 80;
inline constexpr int kCmdExportFilters = 81;
inline constexpr int kCmdUndo = 82;
inline constexpr int kCmdRedo = 83;
inline constexpr int kCmdCopyAToB = 84;
inline constexpr int kCmdCopyBToA = 85;

/// The connection button's tip (and the message of a click) while another program holds
/// the box: %1 the program and command ("velmora-cli backup"), %2 its process id.
inline constexpr const char* kBoxBusyText =
    "The box is in use by %1 (process %2). The window connects to it as soon as it is free.";
inline constexpr const char* kBoxBusyUnknownText =
    "The box is in use by another program. The window connects to it as soon as it is free.";

class CUIEventHandler final : public IMessageFilter, public IPanelHost {
 public:
  /// The gain alert's timer on the main window and the summed level that starts it.
  static constexpr int kGainAlertTimer = 1014;
  static constexpr double kGainAlertDb = 25.5;
  /// While another program holds the box, the window tries it again this often.
  static constexpr int kBoxBusyTimer = 1015;
  static constexpr int kBoxBusyRetryMs = 1000;
  /// The menu bar's A and B tune buttons and "Verify".
  static constexpr int kTuneAButton = 9006;
  static constexpr int kTuneBButton = 9007;
  static constexpr int kVerifyButton = 9008;

  CUIEventHandler(CEffectController& controller, const TuningValues& tuning);
  ~CUIEventHandler() override;
  CUIEventHandler(const CUIEventHandler&) = delete;
  CUIEventHandler& operator=(const CUIEventHandler&) = delete;

  /// The menus and dialogs behind buttons 9002..9005 and the exit path of the File
  /// menu's Exit; either may be null.
  void SetServices(IShellHost* shell, IMainWindowDialogs* dialogs);
  /// The device link "Verify" reads the box through; null: Verify says the box is not
  /// connected.
  void SetDeviceManager(CDeviceManager* devices) { m_pDevices = devices; }

  /// Finds the controls of host, gives the graph the channels' responses, fills every
  /// control from the mirror and registers the key filter. freqStylePath names the
  /// optional range-label file beside the program ("" for none).
  void Init(SHostWnd& host, const std::string& freqStylePath);
  /// Removes the key filter (before the window goes).
  void Shutdown();

  /// The event router: true when the event was taken.
  bool OnEvent(EventArgs& event);
  bool PreTranslateMessage(QWidget* target, QEvent* event) override;

  // IPanelHost
  void RefreshAll() override;
  void RefreshSelection() override;
  void RefreshChannelPanel() override;
  void ShowChannelVolume(int channel, int volume) override;
  void CheckGainAlert(int channel) override;
  [[nodiscard]] bool IsRefreshing() const override { return m_refreshing != 0; }
  int RunPopupMenu(const QString& menuRef, QWidget* under) override;

  /// "Connected" / "Not connect" on the connection button, with its colour and check;
  /// while another program holds the box, its tip says who and the retry timer runs.
  void ShowConnectionState();
  /// ShowConnectionState when the button does not show whether changes are unconfirmed
  /// as the controller has it (after the send thread's answers came back).
  void ShowUnconfirmedState();
  /// kBoxBusyTimer: tries the busy box again (the device manager connects once it is
  /// free), and stops when there is nothing to wait for.
  void OnBoxBusyTimer();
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
  [[nodiscard]] CTuneNotice* TuneNotice() const { return m_pNotice; }
  /// The window's own File items: import, export, undo and redo with what they undo,
  /// and the copies between the A and B tunes.
  [[nodiscard]] std::vector<SMenuItemSpec> FileMenuItems() const;
  /// Runs one of the window's File items (80..85); false for other ids.
  bool RunFileMenuItem(int commandId);
  /// Button 9006 / 9007: makes tune A (B) active.
  void OnTuneButton(CAbCompare::Slot slot);
  /// "Verify": compares the box's block with the mirror and offers to make them equal.
  void OnVerify();

  [[nodiscard]] const CEventRouter& Router() const { return m_router; }
  [[nodiscard]] CMainControls& Controls() { return m_controls; }
  [[nodiscard]] CEqPanel& Eq() { return m_eq; }
  [[nodiscard]] CDelayPanel& Delay() { return m_delay; }
  [[nodiscard]] CTuneHistory& History() { return m_history; }
  [[nodiscard]] CFilterFileCommands& FilterFiles() { return m_filterFiles; }

 private:
  void BuildRoutes();
  void OnChannelButton(int i, bool delayMark);
  void OnConnectionButton();
  /// The connect failure's message box: text, or the reason a plugged-in box may not be
  /// opened by this user when the device manager finds one (path: the device that
  /// failed; empty: any of the box's devices).
  void ShowConnectFailure(const QString& text, const std::string& path);
  // The reason in the window's language while another program holds the box.
  [[nodiscard]] QString BoxBusyText() const;
  void OnCommandButton(int id);
  void ShowPermissionOverlay();
  void ShowActiveTune();
  /// After a connection's block read: the read becomes a step when it replaced the
  /// window's tune, and the notice shows.
  void TakeConnectionRead();
  /// Hides the notice once its step is no longer the last one (or the box is gone).
  void UpdateTuneNotice();
  /// The notice's button: the window's tune goes back to the window and the box.
  void SendWindowTune();
  /// Selects the channel (and band) step changed, unless the shown channel is among them.
  void SelectWhatStepChanged(const JournalStep* step);
  /// The label of the gesture a drag on control starts (its route's description).
  [[nodiscard]] std::string DragLabel(QWidget* control) const;

  CEffectController& m_controller;
  const TuningValues& m_tuning;
  SHostWnd* m_host = nullptr;
  IShellHost* m_shell = nullptr;
  IMainWindowDialogs* m_dialogs = nullptr;
  CDeviceManager* m_pDevices = nullptr;
  int m_refreshing = 0;
  bool m_shownUnconfirmed = false;  // the connection button shows unconfirmed changes

  CMainControls m_controls;
  CChannelStripPanel m_strip;
  CEqPanel m_eq;
  CCrossoverPanel m_crossover;
  CDelayPanel m_delay;
  CEventRouter m_router;
  CTuneHistory m_history;
  CFilterFileCommands m_filterFiles;
  std::unique_ptr<CDragGestureFilter> m_pDragGestures;
  CTuneNotice* m_pNotice = nullptr;  // a child of the host window
};

}  // namespace velmora::ui
