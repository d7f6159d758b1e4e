#pragma once
// CMainDlg: the program's one main window, built from layout "XML_MAINWND". It runs the
// effect controller's flush timer (1012), the start-up topmost timer (1011) and the gain
// alert (1014), receives the device link's connection message (0x464) and the tray
// icon's (2125), and hands every control event to its CUIEventHandler. While it waits
// for the box during a transfer (CTransferWait) it keeps painting: what arrives then is
// deferred until the transfer has ended, and control events are refused.

#include <array>
#include <string>

#include "common/HidDevice/DeviceManager.h"
#include "effect/TimerHost.h"
#include "ui/mainwnd/TransferWait.h"
#include "ui/mainwnd/UIEventHandler.h"
#include "ui/toolkit/HostWnd.h"

namespace velmora {
class CEffectController;
struct TuningValues;
}  // namespace velmora

namespace velmora::ui {

class IMainWindowDialogs;
class IShellHost;

class CMainDlg final : public SHostWnd, public ITimerHost, public IMainWindowSink {
  Q_OBJECT

 public:
  static constexpr int kTopmostTimer = id::kIdTopmostTimer;
  static constexpr int kTopmostMs = 500;
  static constexpr int kTrayMessage = 2125;

  /// devices may be null (no device link: the window then only mirrors the controller).
  /// shell and dialogs may be null. freqStylePath: the optional range-label file
  /// ("" for none; the program passes freqstyle.xml beside itself).
  CMainDlg(CEffectController& controller, CDeviceManager* devices, const TuningValues& tuning,
           IShellHost* shell, IMainWindowDialogs* dialogs, std::string freqStylePath = {},
           QWidget* parent = nullptr);
  ~CMainDlg() override;

  /// Shows the window once it is built: hidden leaves only the tray icon; otherwise it
  /// shows normally and stays on top for 500 ms so that it comes to the front once.
  void ShowAtStartup(bool hidden);
  void RefreshAll() { m_handler.RefreshAll(); }
  /// The delay settings dialog's distances (mm, CH1..CH6).
  void ApplyCarDistances(const std::array<double, 6>& delayMm) { m_handler.ApplyCarDistances(delayMm); }
  [[nodiscard]] CUIEventHandler& Handler() { return m_handler; }
  /// The measurements of the tune this window edits (the dialogs get them in their
  /// services).
  [[nodiscard]] CTuneMeasurements& Measurements() { return m_handler.Measurements(); }
  /// How the window waits for the box during a transfer (see CTransferWait).
  [[nodiscard]] CTransferWait& TransferWait() { return m_transferWait; }

  // ITimerHost (the controller's flush timer)
  using SHostWnd::SetTimer;
  bool SetTimer(int id, unsigned intervalMs) override;
  void KillTimer(int id) override;

  // IMainWindowSink
  void SendConnectionMessage(unsigned wParam, int lParam) override;
  void PostConnectionMessage(unsigned wParam, int lParam) override;
  bool PostConnectionMessageLater(unsigned wParam, int lParam, int milliseconds) override;

 protected:
  void OnInitDialog() override;
  bool OnEvent(EventArgs& event) override;
  void OnTimer(int id) override;
  qintptr OnWindowMessage(int message, qintptr wParam, qintptr lParam, bool& handled) override;
  void OnCommand(int commandId, int notifyCode) override;
  bool OnCloseRequest() override;

 private:
  CEffectController& m_controller;
  CDeviceManager* m_pDevices;
  const TuningValues& m_tuning;
  IShellHost* m_pShell;
  std::string m_freqStylePath;
  CUIEventHandler m_handler;
  CTransferWait m_transferWait;
  bool m_closing = false;
};

}  // namespace velmora::ui
