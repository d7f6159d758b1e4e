// The hot-plug bridge on the event loop: a virtual box appearing in the watched vhid
// folder and disappearing again reaches the handler on this thread, and the device
// manager behind the bridge connects and disconnects; the resume signal; the message
// pump keeps the loop running while it waits.

// The emulator's headers use "slots" as a name: they come before Qt's keywords.
#include "emulator/VhidServer.h"
#include "emulator/VirtualBox.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

#include "app/HotplugBridge.h"
#include "app/LiveEventPump.h"
#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/VhidHotplugMonitor.h"
#include "common/HidDevice/backends/VhidBackend.h"

namespace velmora::app {
namespace {

// A virtual box served on a vhid socket by a thread of its own.
class ServedBox {
 public:
  explicit ServedBox(const QString& dir) : m_server(std::make_shared<CVirtualBox>()) {
    m_path = VhidServer::SocketPathFor(dir.toStdString(), "box");
  }
  ~ServedBox() { Unplug(); }
  bool Plug() {
    std::string error;
    if (!m_server.Listen(m_path, error)) return false;
    m_thread = std::thread([this]() { m_server.Run(); });
    return true;
  }
  void Unplug() {
    if (!m_thread.joinable()) return;
    m_server.Stop();
    m_thread.join();
  }
  [[nodiscard]] std::string DevicePath() const { return "vhid:" + m_path; }

 private:
  VhidServer m_server;
  std::string m_path;
  std::thread m_thread;
};

class EnvVar {
 public:
  EnvVar(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
  }
  ~EnvVar() {
    if (m_had) {
      qputenv(m_name, m_old);
    } else {
      qunsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  QByteArray m_old;
  bool m_had;
};

TEST(HotplugBridgeTest, VirtualBoxArrivalAndRemovalReachTheHandlerOnThisThread) {
  QTemporaryDir dir;
  std::vector<HotplugEvent> events;
  std::vector<bool> onThisThread;
  const std::thread::id self = std::this_thread::get_id();
  CHotplugBridge bridge(
      [&](const HotplugEvent& event) {
        events.push_back(event);
        onThisThread.push_back(std::this_thread::get_id() == self);
      },
      nullptr);
  ASSERT_TRUE(bridge.AddMonitor(std::make_unique<VhidHotplugMonitor>(dir.path().toStdString())));
  EXPECT_EQ(bridge.MonitorCount(), 1);

  ServedBox box(dir.path());
  ASSERT_TRUE(box.Plug());
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !events.empty(); }, 3000));
  EXPECT_EQ(events[0].kind, HotplugEventKind::Arrival);
  EXPECT_EQ(events[0].path, box.DevicePath());

  box.Unplug();
  ASSERT_TRUE(QTest::qWaitFor([&]() { return events.size() >= 2; }, 3000));
  EXPECT_EQ(events.back().kind, HotplugEventKind::Removal);
  EXPECT_EQ(events.back().path, box.DevicePath());
  for (bool here : onThisThread) EXPECT_TRUE(here);
}

TEST(HotplugBridgeTest, TheDeviceManagerBehindTheBridgeFollowsPlugAndUnplug) {
  QTemporaryDir dir;
  EnvVar vhidDir("VELMORA_VHID_DIR", dir.path().toLocal8Bit());
  VhidBackend vhid;
  HidBackendSet backends;
  backends.Add(&vhid);
  CDeviceManager devices(backends);
  ASSERT_EQ(devices.CreateRecvThread(), 1);
  CLiveEventPump pump;
  devices.SetMessagePump(&pump);
  CHotplugBridge bridge(devices);
  ASSERT_EQ(bridge.AddSystemMonitors(dir.path()) >= 1, true);

  ServedBox box(dir.path());
  ASSERT_TRUE(box.Plug());
  // The manager waits 2 s (pumping) before it connects to an arriving box.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return devices.IsConnected(); }, 8000));
  EXPECT_EQ(devices.ConnectedPath(), box.DevicePath());

  box.Unplug();
  EXPECT_TRUE(QTest::qWaitFor([&]() { return !devices.IsConnected(); }, 5000));
  devices.SetMessagePump(nullptr);
}

TEST(HotplugBridgeTest, OnlyTheReturnFromSleepCallsTheResumeHandler) {
  int resumes = 0;
  CHotplugBridge bridge(nullptr, [&]() { ++resumes; });
  bridge.OnPrepareForSleep(true);
  EXPECT_EQ(resumes, 0);
  bridge.OnPrepareForSleep(false);
  EXPECT_EQ(resumes, 1);
  // Without a system bus (containers) this only logs; either way it must not fail.
  (void)bridge.WatchResume();
}

TEST(HotplugBridgeTest, AMonitorThatCannotWatchIsLeftOut) {
  CHotplugBridge bridge(nullptr, nullptr);
  EXPECT_FALSE(bridge.AddMonitor(std::make_unique<VhidHotplugMonitor>("/nonexistent/velmora-vhid-folder")));
  EXPECT_FALSE(bridge.AddMonitor(nullptr));
  EXPECT_EQ(bridge.MonitorCount(), 0);
}

TEST(MessagePumpTest, WaitKeepsTimersRunningAndLastsAtLeastItsTime) {
  CLiveEventPump pump;
  int fired = 0;
  QTimer::singleShot(10, [&]() { ++fired; });
  const int elapsed = pump.WaitPumping(80);
  EXPECT_GE(elapsed, 80);
  EXPECT_LT(elapsed, 2000);
  EXPECT_EQ(fired, 1);
  EXPECT_GE(pump.WaitPumping(0), 0);
}

}  // namespace
}  // namespace velmora::app
