#pragma once
// CHotplugBridge: brings the system's news about boxes into the Qt event loop. The
// hot-plug monitors (udev on hidraw for real boxes, inotify on the vhid folder for
// virtual ones) are watched with socket notifiers, so their events are handled on the
// user-interface thread; logind's PrepareForSleep(false) on the system bus reports the
// PC's return from sleep. A monitor or bus that is not there (containers, CI) is
// logged once and otherwise left out.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "common/HidDevice/HotplugMonitor.h"

class QSocketNotifier;

namespace velmora {
class CDeviceManager;
}

namespace velmora::app {

class CHotplugBridge : public QObject {
  Q_OBJECT

 public:
  using EventSink = std::function<void(const HotplugEvent&)>;
  using ResumeSink = std::function<void()>;

  /// Events go to onEvent, resumes to onResume, on the thread that runs the event loop.
  CHotplugBridge(EventSink onEvent, ResumeSink onResume, QObject* parent = nullptr);
  /// Delivers to the device manager's OnDeviceChange and OnResumeFromSleep.
  explicit CHotplugBridge(CDeviceManager& devices, QObject* parent = nullptr);
  ~CHotplugBridge() override;

  /// Adds a monitor (opened here). False when it cannot watch; it is then dropped.
  bool AddMonitor(std::unique_ptr<HotplugMonitor> monitor);
  /// The monitors of this platform: udev for real boxes and, when vhidFolder (or
  /// VELMORA_VHID_DIR) names a folder, the vhid folder. Answers how many watch.
  int AddSystemMonitors(const QString& vhidFolder = {});
  /// Follows logind's sleep signal. False when there is no system bus or logind.
  bool WatchResume();

  [[nodiscard]] int MonitorCount() const { return static_cast<int>(m_watches.size()); }

 public slots:
  /// logind's PrepareForSleep: false means the PC has resumed.
  void OnPrepareForSleep(bool sleeping);

 private:
  struct Watch;
  void OnReadable(Watch& watch);

  EventSink m_onEvent;
  ResumeSink m_onResume;
  std::vector<std::unique_ptr<Watch>> m_watches;
};

}  // namespace velmora::app
