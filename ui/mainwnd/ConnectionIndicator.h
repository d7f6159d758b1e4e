#pragma once
// CConnectionIndicator: the connection button in the menu bar. It shows whether the box
// is connected and whether changes are still unconfirmed, says who holds a busy box and
// retries it on a timer, and connects or disconnects on a click.

#include <QString>

#include <functional>
#include <string>

namespace velmora {
class CDeviceManager;
class CEffectController;
}  // namespace velmora

namespace velmora::ui {

class SHostWnd;
struct CMainControls;

/// The connection button's tip (and the message of a click) while another program holds
/// the box: %1 the program and command ("velmora-cli backup"), %2 its process id.
inline constexpr const char* kBoxBusyText =
    "The box is in use by %1 (process %2). The window connects to it as soon as it is free.";
inline constexpr const char* kBoxBusyUnknownText =
    "The box is in use by another program. The window connects to it as soon as it is free.";

class CConnectionIndicator {
 public:
  /// While another program holds the box, the window tries it again this often.
  static constexpr int kBoxBusyRetryMs = 1000;

  CConnectionIndicator(CEffectController& controller, const CMainControls& controls);

  void SetHost(SHostWnd* host) { m_host = host; }
  void SetDeviceManager(CDeviceManager* devices) { m_pDevices = devices; }

  /// "Connected" / "Not connect" on the button, with its colour and check; while
  /// another program holds the box, its tip says who and the retry timer runs.
  void Show();
  /// True when the unconfirmed state shown is no longer the controller's.
  [[nodiscard]] bool IsStale() const;
  /// The retry timer: tries the busy box again, and stops when there is nothing to wait for.
  void OnBusyTimer();
  /// A click: disconnects, or connects and calls connected (after the block read).
  void OnClick(const std::function<void()>& connected);

 private:
  void ShowConnectFailure(const QString& text, const std::string& path);
  [[nodiscard]] QString BoxBusyText() const;

  CEffectController& m_controller;
  const CMainControls& m_controls;
  SHostWnd* m_host = nullptr;
  CDeviceManager* m_pDevices = nullptr;
  bool m_shownUnconfirmed = false;
};

}  // namespace velmora::ui
