#pragma once
// CDeviceManager: the connection to the box. It finds the box among the HID devices,
// makes one CProtocolDev per connection, keeps the one receive thread, follows plugging,
// unplugging and the PC's return from sleep, and tells the main window when the
// connection changes. The supported vendor and product id live here and nowhere else.
//
// Threads: everything runs on the user-interface thread except OnUnsolicitedReport and
// OnDeviceGone, which run on the receive thread and only post a message, and the send
// thread's notification, which posts kSendDone.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "common/HidDevice/BoxLock.h"
#include "common/HidDevice/HotplugMonitor.h"
#include "common/HidDevice/ProtocolDev.h"
#include "common/HidDevice/SendThread.h"

namespace velmora {

/// The main-window message of connection changes: value, wParam and lParam values.
namespace DeviceConnectionMessage {
inline constexpr unsigned kMessage = 0x464;  ///< first user message + 100
/// wParam: refresh every control from the mirror and the connection state.
inline constexpr unsigned kRefresh = 0x100;
/// wParam: the connected box is gone: its device failed or the peer closed the
/// connection (posted from the receive thread; lParam: the connection's serial, for
/// CDeviceManager::OnConnectionGone).
inline constexpr unsigned kDeviceGone = 0x200;
/// wParam: an unsolicited report starting with 0x7E arrived (posted; no action).
inline constexpr unsigned kDeviceReport = 0x300;
/// wParam: the send thread has outcomes to drain (posted from the send thread; the
/// window hands them to CEffectController::OnSendDone). lParam 0.
inline constexpr unsigned kSendDone = 0x400;
/// wParam: the pause after the connected box went has passed (delivered by the window
/// kRemovalPauseMs after IMainWindowSink::PostConnectionMessageLater; lParam: the pause's
/// number, for CDeviceManager::OnRemovalPauseEnd).
inline constexpr unsigned kRemovalPaused = 0x500;
/// lParam values with kRefresh.
inline constexpr int kRefreshAll = 0;    ///< sent by other layers after their own changes
inline constexpr int kConnected = 1;     ///< a connection was made
inline constexpr int kDisconnected = 2;  ///< the connection was closed
inline constexpr int kBulkChange = 3;    ///< sent by other layers after bulk changes
/// another program holds the box's lock: not connected (CDeviceManager::BoxBusy)
inline constexpr int kBoxBusy = 4;
}  // namespace DeviceConnectionMessage

/// The main window as the device manager sees it.
class IMainWindowSink {
 public:
  /// Delivers DeviceConnectionMessage and returns when the window has handled it.
  /// Called on the user-interface thread.
  virtual void SendConnectionMessage(unsigned wParam, int lParam) = 0;
  /// Queues DeviceConnectionMessage for the window's thread and returns at once.
  /// Called on the receive thread: must be safe from any thread.
  virtual void PostConnectionMessage(unsigned wParam, int lParam) = 0;
  /// Delivers DeviceConnectionMessage on the window's thread once milliseconds have
  /// passed, from its event loop, and returns at once; false when this sink cannot (the
  /// device manager then waits on its caller's thread). Called on the window's thread.
  virtual bool PostConnectionMessageLater(unsigned /*wParam*/, int /*lParam*/, int /*milliseconds*/) {
    return false;
  }

 protected:
  ~IMainWindowSink() = default;
};

/// Waits while keeping the user interface alive.
class IMessagePump {
 public:
  /// Waits at least milliseconds, dispatching pending window messages meanwhile;
  /// returns the elapsed milliseconds.
  virtual int WaitPumping(int milliseconds) = 0;

 protected:
  ~IMessagePump() = default;
};

/// What the device manager needs from the effect controller when a connection is made
/// or lost. Implemented by CEffectController.
class IEffectConnection {
 public:
  /// The 0x90 handshake on the new connection (CEffectController::Connect):
  /// 0 connected, 1 no device, 2 opening failed, 3 not answered, 4 refused.
  virtual int ConnectHandshake() = 0;
  /// The whole-block read 0x94 + 21 x 0x96 into the mirror (CEffectController::ReadBlock);
  /// called only after ConnectHandshake answered 0.
  virtual bool ReadDeviceBlock() = 0;
  /// The connection is gone: clear the connected flag (the mirror stays as it is).
  virtual void ConnectionLost() = 0;

 protected:
  ~IEffectConnection() = default;
};

class CDeviceManager final : public IProtocolOwner {
 public:
  /// The box: the only supported device.
  static constexpr std::uint16_t kVendorId = 0x2B53;
  static constexpr std::uint16_t kProductId = 0x0019;
  static constexpr int kMaxDevices = CHidBase::kMaxPaths;
  /// Pause between the removal of the connected box and the new search: the system's
  /// device list settles meanwhile. A window that can deliver a message later
  /// (IMainWindowSink::PostConnectionMessageLater) goes on running during it and ends it
  /// with OnRemovalPauseEnd; without one the caller's thread sleeps.
  static constexpr int kRemovalPauseMs = 200;
  /// Wait (pumping messages) before connecting to an arriving box.
  static constexpr int kArrivalWaitMs = 2000;

  /// backends must outlive the manager.
  explicit CDeviceManager(const HidBackendSet& backends);
  /// Disconnects (when connected), stops and deletes the receive thread.
  ~CDeviceManager();
  CDeviceManager(const CDeviceManager&) = delete;
  CDeviceManager& operator=(const CDeviceManager&) = delete;

  /// The main window (not owned; null while there is none: nothing is sent). A box
  /// found gone while there was no window (during the start-up connection) is posted to
  /// the window that comes.
  void SetMainWindowSink(IMainWindowSink* sink);
  /// Message pump of WaitPumping (not owned; null: plain sleeping).
  void SetMessagePump(IMessagePump* pump) { m_pPump = pump; }
  /// The effect controller (not owned; null: connections skip the handshake).
  void SetEffectConnection(IEffectConnection* effect) { m_pEffect = effect; }
  /// Asked by OnDeviceChange, OnConnectionGone and OnResumeFromSleep before they act:
  /// answering true takes the call over (it is made again later through the function
  /// given, typically once the window's transfer with the box has ended); false, or no
  /// function (empty), lets it run now.
  using DeferFunction = std::function<bool(std::function<void()> later)>;
  void SetEventDeferral(DeferFunction defer) { m_defer = std::move(defer); }

  /// Takes the box's exclusive lock (CBoxLock) with every connection and lets it go
  /// with every disconnection, so that no other program changes the box meanwhile. who
  /// describes this program to a waiting one ("velmora"); folder: where the lock files
  /// of boxes without a device node or socket are (empty: the user's runtime folder).
  /// Without this call nothing is locked.
  void UseBoxLock(std::string who, std::string folder = {});
  /// True after a connection found the box held by another program (then BusyHolder
  /// says who, when it is known); false after any other connection or attempt.
  [[nodiscard]] bool BoxBusy() const { return m_boxBusy; }
  [[nodiscard]] const BoxLockHolder& BusyHolder() const { return m_busyHolder; }
  /// True after a connection whose device opened but did not answer the opening
  /// exchange (nothing came, or only replies that failed their checks).
  [[nodiscard]] bool ConnectUnanswered() const { return m_connectUnanswered; }
  /// While the box is busy and nothing is connected: lists the boxes again and tries the
  /// first one (as the start-up connection does). 1 when connected; 0 otherwise, and a
  /// list without a box ends the busy state (sending kRefresh, kDisconnected).
  int RetryBusyBox();

  /// 1 when the receive thread was created and started; 0 when one exists already or
  /// it could not be started (nothing is kept then).
  int CreateRecvThread();
  /// 1 when the send thread was created and started; 0 when one exists already or it
  /// could not be started (nothing is kept then). Its outcomes are announced to the main
  /// window with DeviceConnectionMessage (kSendDone, 0). Every connection's protocol is
  /// forgotten by it before the connection closes.
  int CreateSendThread();
  /// The send thread; null until CreateSendThread.
  [[nodiscard]] CHidSendThread* SendThread() const { return m_pSendThread.get(); }

  /// Clears the found paths, enumerates the box's devices and stores the first 10.
  /// Returns the count, at most 10.
  int RefreshDeviceList();

  /// Connects to found path index (0 <= index < count): disconnects first when
  /// connected, takes the box's lock when UseBoxLock asked for it (a box another program
  /// holds is not opened: 0, and DeviceConnectionMessage (kRefresh, kBoxBusy) is sent),
  /// opens the device, runs the opening exchange, lets the effect controller
  /// run its handshake and, when that succeeds, read the block, and sends
  /// DeviceConnectionMessage (kRefresh, kConnected). 1 when connected, else 0 (a failed
  /// open or opening exchange is disconnected again and reported with kDisconnected).
  int ConnectDevice(int index);
  /// The same for a path that did not come from the list (hot-plug arrival).
  int ConnectDevicePath(std::string_view path);

  /// Closes and deletes the current protocol, lets the box's lock go, clears the effect
  /// controller's connected flag and sends DeviceConnectionMessage (kRefresh,
  /// kDisconnected). Nothing else happens when not connected.
  void DisconnectDevice();

  /// Hot-plug entry (from the main window's thread). Removal of the connected path
  /// (case-insensitive) disconnects, pauses 200 ms and connects to the first box found;
  /// any other removal is ignored. An arrival while not connected whose ids are the
  /// box's waits 2000 ms pumping messages and connects to it; ids are taken from a
  /// Windows "#VID_xxxx&PID_xxxx" path when the path has that form, else from the event;
  /// ids 0/0 (unknown, e.g. a virtual box) are checked by enumerating after the wait.
  /// Always returns 0 (handled).
  int OnDeviceChange(HotplugEventKind kind, std::string_view path, std::uint16_t vendorId,
                     std::uint16_t productId);
  int OnDeviceChange(const HotplugEvent& event) {
    return OnDeviceChange(event.kind, event.path, event.vendorId, event.productId);
  }

  /// The main window's answer to (kDeviceGone, serial): when serial is the current
  /// connection's, the box is treated as removed at once (a box whose process ended
  /// without a goodbye leaves no removal behind): disconnect, pause 200 ms and connect to
  /// the first other box found; the gone one is not opened again until it arrives anew
  /// or the user connects. A serial of an earlier connection is ignored. Returns 0.
  int OnConnectionGone(int serial);

  /// The main window's answer to (kRemovalPaused, pause): the pause after a removal has
  /// passed; the search for a box that follows it runs now. Any connection made during
  /// the pause (the connection button, an arrival, the return from sleep) ends the
  /// pause: its search does not run then, nor for the number of an earlier pause.
  /// Returns 0.
  int OnRemovalPauseEnd(int pause);
  /// True from the removal of the connected box until its pause has ended or a
  /// connection was made.
  [[nodiscard]] bool RemovalPausePending() const { return m_pendingPause != 0; }

  /// The PC resumed from sleep: disconnect, refresh, connect to the first box found.
  /// Returns 1.
  int OnResumeFromSleep();

  /// When a box is plugged in but this user may not open it (a hidraw node without the
  /// udev rule's access, kUdevRuleFileName): the nodes refused, in order; empty
  /// otherwise. path empty: any of the box's nodes; else only that one (a path that
  /// failed to connect). The window and velmora-cli word it in their own language,
  /// instead of "No device detected!" or "Fail to connect device!".
  [[nodiscard]] std::vector<std::string> AccessDeniedNodes(std::string_view path = {}) const;
  /// Where AccessDeniedNodes looks: the sysfs and device folders ("/sys", "/dev"; tests
  /// give a fake tree).
  void SetHidrawRoots(std::string sysfsRoot, std::string devRoot) {
    m_sysfsRoot = std::move(sysfsRoot);
    m_devRoot = std::move(devRoot);
  }

  /// True while a protocol is open (m_pProtocol not null).
  [[nodiscard]] bool IsConnected() const { return m_pProtocol != nullptr; }
  /// The current protocol; null while not connected.
  [[nodiscard]] CProtocolDev* Protocol() const { return m_pProtocol.get(); }
  [[nodiscard]] int Count() const { return m_count; }
  [[nodiscard]] const std::string& FoundPath(int index) const { return m_foundPaths.at(static_cast<std::size_t>(index)); }
  [[nodiscard]] const std::string& ConnectedPath() const { return m_connectedPath; }
  [[nodiscard]] std::uint16_t VendorId() const { return m_vendorId; }
  [[nodiscard]] std::uint16_t ProductId() const { return m_productId; }
  [[nodiscard]] const HidBackendSet& Backends() const { return m_backends; }

  // IProtocolOwner
  CHidRecvThread* RecvThread() override { return m_pRecvThread.get(); }
  /// Receive thread: hands the payload to the protocol's OnDeviceNotify and posts
  /// (kDeviceReport, 0) for a report starting with 0x7E.
  void OnUnsolicitedReport(CProtocol& source, const std::uint8_t* report) override;
  /// Receive thread: posts (kDeviceGone, the connection's serial).
  void OnDeviceGone(CProtocol& source) override;

 private:
  int ConnectPath(const std::string& path);
  /// After the connected box went: pauses (gone: the path not to open again; empty: any
  /// box), then ConnectAfterRemoval.
  void PauseAfterRemoval(std::string gone);
  void ConnectAfterRemoval(const std::string& gone);
  bool CreateDeviceProtocol();
  int WaitPumping(int milliseconds);
  void Send(unsigned wParam, int lParam);

  const HidBackendSet& m_backends;
  int m_count = 0;
  CHidBase::PathList m_foundPaths;
  std::uint16_t m_vendorId = kVendorId;
  std::uint16_t m_productId = kProductId;
  std::string m_connectedPath;
  std::string m_sysfsRoot = "/sys";
  std::string m_devRoot = "/dev";
  std::unique_ptr<CProtocolDev> m_pProtocol;
  int m_lastSerial = 0;  // serial of the newest connection (CProtocolDev::ConnectionSerial)
  int m_lastPause = 0;     // number of the newest pause after a removal
  int m_pendingPause = 0;  // the pause the window will end (0: none)
  std::string m_pauseGone;  // its path not to open again
  std::unique_ptr<CHidRecvThread> m_pRecvThread;
  std::unique_ptr<CHidSendThread> m_pSendThread;
  bool m_useLock = false;
  std::string m_lockWho;
  CBoxLock m_lock;
  bool m_boxBusy = false;
  bool m_connectUnanswered = false;
  BoxLockHolder m_busyHolder;

  std::atomic<IMainWindowSink*> m_pSink{nullptr};
  std::mutex m_sinkMutex;  // a post from the send thread never overlaps a change of sink
  std::atomic<int> m_goneSerial{0};  // the connection the receive thread found gone
  IMessagePump* m_pPump = nullptr;
  IEffectConnection* m_pEffect = nullptr;
  DeferFunction m_defer;
};

}  // namespace velmora
