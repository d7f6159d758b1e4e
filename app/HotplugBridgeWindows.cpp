// CHotplugBridge on Windows. Real boxes: the HID device-interface arrival and removal
// notifications (RegisterDeviceNotification, WM_DEVICECHANGE) of a hidden window, read
// by a native event filter; the return from sleep: WM_POWERBROADCAST with
// PBT_APMRESUMEAUTOMATIC, which Windows sends to every top-level window. Virtual boxes:
// the vhid monitor's own thread, whose news is queued to the event loop. Every event
// reaches the sinks from the event loop, never from inside a window procedure, because
// handling an arrival pumps messages while it waits.
#include "app/HotplugBridge.h"

#ifdef _WIN32

#include <windows.h>
#include <dbt.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWindow>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/VhidHotplugMonitor.h"
#include "common/HidDevice/WindowsDevicePath.h"
#include "ui/toolkit/Log.h"

namespace velmora::app {
namespace {

// The HID device-interface class.
constexpr GUID kHidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

std::string Utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

// The hidden window that receives the device and power notifications, and the filter
// that reads them.
class CDeviceMessages final : public QAbstractNativeEventFilter {
 public:
  CDeviceMessages(std::function<void(HotplugEvent)> onEvent, std::function<void()> onResume)
      : m_onEvent(std::move(onEvent)), m_onResume(std::move(onResume)) {
    m_window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_window.create();
    m_hwnd = reinterpret_cast<HWND>(m_window.winId());
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kHidInterfaceClass;
    m_notify = ::RegisterDeviceNotificationW(m_hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~CDeviceMessages() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    if (m_notify != nullptr) ::UnregisterDeviceNotification(m_notify);
  }
  [[nodiscard]] bool WatchesDevices() const { return m_notify != nullptr; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
    if (eventType != "windows_generic_MSG" || message == nullptr) return false;
    const MSG& msg = *static_cast<const MSG*>(message);
    if (msg.message == WM_POWERBROADCAST && msg.hwnd == m_hwnd) {
      if (msg.wParam == PBT_APMRESUMEAUTOMATIC && m_onResume) m_onResume();
      if (result != nullptr) *result = TRUE;
      return true;
    }
    if (msg.message != WM_DEVICECHANGE || msg.hwnd != m_hwnd) return false;
    if (msg.wParam != DBT_DEVICEARRIVAL && msg.wParam != DBT_DEVICEREMOVECOMPLETE) return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg.lParam);
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return false;
    const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    HotplugEvent event;
    event.kind = msg.wParam == DBT_DEVICEARRIVAL ? HotplugEventKind::Arrival : HotplugEventKind::Removal;
    event.path = Utf8(device->dbcc_name);
    // The ids are in the path ("#VID_2B53&PID_0019"); the device manager reads them.
    if (!event.path.empty() && m_onEvent) m_onEvent(std::move(event));
    if (result != nullptr) *result = TRUE;
    return true;
  }

 private:
  std::function<void(HotplugEvent)> m_onEvent;
  std::function<void()> m_onResume;
  QWindow m_window;
  HWND m_hwnd = nullptr;
  HDEVNOTIFY m_notify = nullptr;
};

struct CHotplugBridge::Watch {
  std::unique_ptr<HotplugMonitor> monitor;
  std::unique_ptr<CDeviceMessages> messages;
};

CHotplugBridge::CHotplugBridge(EventSink onEvent, ResumeSink onResume, QObject* parent)
    : QObject(parent), m_onEvent(std::move(onEvent)), m_onResume(std::move(onResume)) {}

CHotplugBridge::CHotplugBridge(CDeviceManager& devices, QObject* parent)
    : CHotplugBridge([&devices](const HotplugEvent& event) { devices.OnDeviceChange(event); },
                     [&devices]() { devices.OnResumeFromSleep(); }, parent) {}

CHotplugBridge::~CHotplugBridge() {
  // The monitors' threads end before the sinks go.
  for (auto& watch : m_watches)
    if (watch->monitor) watch->monitor->Stop();
}

bool CHotplugBridge::AddMonitor(std::unique_ptr<HotplugMonitor> monitor) {
  if (!monitor || !monitor->Open()) return false;
  QPointer<CHotplugBridge> self(this);
  const bool started = monitor->Start([self](const HotplugEvent& event) {
    QMetaObject::invokeMethod(
        self.data(), [self, event] {
          if (self && self->m_onEvent) self->m_onEvent(event);
        },
        Qt::QueuedConnection);
  });
  if (!started) return false;
  auto watch = std::make_unique<Watch>();
  watch->monitor = std::move(monitor);
  m_watches.push_back(std::move(watch));
  return true;
}

void CHotplugBridge::OnReadable(Watch&) {}

int CHotplugBridge::AddSystemMonitors(const QString& vhidFolder) {
  int watching = 0;
  if (WatchResume()) ++watching;
  auto vhid = std::make_unique<VhidHotplugMonitor>(vhidFolder.toStdString());
  if (!vhid->Folder().empty() && AddMonitor(std::move(vhid))) ++watching;
  return watching;
}

bool CHotplugBridge::WatchResume() {
  for (const auto& watch : m_watches)
    if (watch->messages) return true;
  QPointer<CHotplugBridge> self(this);
  auto messages = std::make_unique<CDeviceMessages>(
      [self](HotplugEvent event) {
        QMetaObject::invokeMethod(
            self.data(), [self, event] {
              if (self && self->m_onEvent) self->m_onEvent(event);
            },
            Qt::QueuedConnection);
      },
      [self] {
        QMetaObject::invokeMethod(
            self.data(), [self] {
              if (self && self->m_onResume) self->m_onResume();
            },
            Qt::QueuedConnection);
      });
  static bool reported = false;
  if (!messages->WatchesDevices() && !reported) {
    reported = true;
    ui::ToolkitLog("CHotplugBridge", QStringLiteral("no device notifications: boxes plugged in later are not noticed"));
  }
  auto watch = std::make_unique<Watch>();
  watch->messages = std::move(messages);
  m_watches.push_back(std::move(watch));
  return true;
}

void CHotplugBridge::OnPrepareForSleep(bool sleeping) {
  if (!sleeping && m_onResume) m_onResume();
}

}  // namespace velmora::app

#endif  // _WIN32
