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

/// The message of a failed connect when the box is plugged in but this user may not open
/// it, for one node and for several: %1 the nodes (comma-separated), %2 the udev rule's
/// file name. The window translates them before it fills them in.
inline constexpr const char* kDeniedOneText =
    "The box's device %1 cannot be opened: permission denied. The udev rule %2 is missing "
    "(install the velmora package, or copy res/linux/%2 to /etc/udev/rules.d/ and plug the "
    "box in again), or this user is not logged in on the seat (the computer's own screen "
    "and keyboard), the only user the rule gives the box to.";
inline constexpr const char* kDeniedManyText =
    "The box's devices %1 cannot be opened: permission denied. The udev rule %2 is missing "
    "(install the velmora package, or copy res/linux/%2 to /etc/udev/rules.d/ and plug the "
    "box in again), or this user is not logged in on the seat (the computer's own screen "
    "and keyboard), the only user the rule gives the box to.";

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
