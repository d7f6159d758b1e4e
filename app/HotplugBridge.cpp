/*
 * Turns readable file descriptors and a D-Bus signal into calls of two sinks. AddMonitor opens a
 * monitor and pairs it with a socket notifier; when the descriptor has data, OnReadable lets the
 * monitor read it and passes each event to the event sink. WatchResume subscribes to the sleep
 * signal, which reaches the resume sink through OnPrepareForSleep. Sinks run inside the event
 * loop, so without a running loop nothing is delivered.
 */
#include "app/HotplugBridge.h"

// The Windows bridge (window messages, no udev or D-Bus) is HotplugBridgeWindows.cpp.
#ifndef _WIN32

#include <QDBusConnection>
#include <QSocketNotifier>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/UdevHotplugMonitor.h"
#include "common/HidDevice/VhidHotplugMonitor.h"
#include "ui/toolkit/Log.h"

namespace velmora::app {

struct CHotplugBridge::Watch {
  // The order matters: members are destroyed in reverse, so the notifier goes before the monitor
  // whose descriptor it watches.
  std::unique_ptr<HotplugMonitor> monitor;
  std::unique_ptr<QSocketNotifier> notifier;
};

CHotplugBridge::CHotplugBridge(EventSink onEvent, ResumeSink onResume, QObject* parent)
    : QObject(parent), m_onEvent(std::move(onEvent)), m_onResume(std::move(onResume)) {}

// Both lambdas keep a reference, so the device manager must outlive the bridge.
CHotplugBridge::CHotplugBridge(CDeviceManager& devices, QObject* parent)
    : CHotplugBridge([&devices](const HotplugEvent& event) { devices.OnDeviceChange(event); },
                     [&devices]() { devices.OnResumeFromSleep(); }, parent) {}

CHotplugBridge::~CHotplugBridge() = default;

bool CHotplugBridge::AddMonitor(std::unique_ptr<HotplugMonitor> monitor) {
  if (!monitor || !monitor->Open() || monitor->Fd() < 0) return false;
  auto watch = std::make_unique<Watch>();
  watch->notifier = std::make_unique<QSocketNotifier>(monitor->Fd(), QSocketNotifier::Read);
  watch->monitor = std::move(monitor);
  // The pointer stays valid as m_watches grows, because the vector moves the owning pointers and
  // not the Watch objects.
  Watch* raw = watch.get();
  connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw]() { OnReadable(*raw); });
  m_watches.push_back(std::move(watch));
  return true;
}

void CHotplugBridge::OnReadable(Watch& watch) {
  // Handling an arrival waits (pumping events) before it connects; the notifier stays
  // off meanwhile so that the next news is read after this one, not inside it.
  watch.notifier->setEnabled(false);
  watch.monitor->Dispatch([this](const HotplugEvent& event) {
    if (m_onEvent) m_onEvent(event);
  });
  watch.notifier->setEnabled(true);
}

int CHotplugBridge::AddSystemMonitors(const QString& vhidFolder) {
  int watching = 0;
  // Static, so the message is logged once per process even with several bridges.
  static bool udevReported = false;
  if (AddMonitor(std::make_unique<UdevHotplugMonitor>())) {
    ++watching;
  } else if (!udevReported) {
    udevReported = true;
    ui::ToolkitLog("CHotplugBridge", QStringLiteral("no udev monitor: boxes plugged in later are not noticed"));
  }
  auto vhid = std::make_unique<VhidHotplugMonitor>(vhidFolder.toStdString());
  if (!vhid->Folder().empty() && AddMonitor(std::move(vhid))) ++watching;
  return watching;
}

bool CHotplugBridge::WatchResume() {
  static bool reported = false;
  QDBusConnection bus = QDBusConnection::systemBus();
  // The signal is connected by name through SLOT, so the slot's name and its bool parameter must
  // match the text given here.
  const bool ok = bus.isConnected() &&
                  bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                              this, SLOT(OnPrepareForSleep(bool)));
  if (!ok && !reported) {
    reported = true;
    ui::ToolkitLog("CHotplugBridge", QStringLiteral("no system bus: the return from sleep is not followed"));
  }
  return ok;
}

void CHotplugBridge::OnPrepareForSleep(bool sleeping) {
  if (!sleeping && m_onResume) m_onResume();
}

}  // namespace velmora::app
#endif  // !_WIN32
