#ifdef _WIN32
#include <gtest/gtest.h>

TEST(BoxProcessTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it ends velmora-boxsim with signals and watches its socket with inotify"; }
#else
// End to end over vhid: velmora-boxsim runs as its own process, the device manager
// reaches it through the process's real backends, and the inotify monitor reports
// plugging and unplugging.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "FakeHid.h"
#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/VhidHotplugMonitor.h"
#include "common/HidDevice/backends/DefaultBackends.h"
#include "emulator/VirtualBox.h"
#include "tests/support/BoxsimProcess.h"
#include "common/Platform.h"
#include "tests/support/TempDir.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using velmora::testing::BoxsimPath;
using velmora::testing::CBoxsimProcess;

// One velmora-boxsim process serving box name in dir; it removes its socket when it
// ends. Answers the socket it serves (empty when it did not start).
std::string StartBox(CBoxsimProcess& box, const std::string& dir, const std::string& name) {
  std::string error;
  if (!box.Start({"--dir", dir, "--name", name}, error)) ADD_FAILURE() << error;
  return box.SocketPath();
}

// Hot-plug events handed from the monitor's thread to the test thread, which plays the
// user-interface thread.
class EventQueue {
 public:
  void Push(const HotplugEvent& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    m_cv.notify_all();
  }
  bool Pop(HotplugEvent& event, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is checked before waiting and after each wake-up, so an event pushed earlier
    // is not missed and a wake-up without one goes back to waiting. On time-out event is left
    // untouched.
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_events.empty(); }))
      return false;
    event = m_events.front();
    m_events.pop_front();
    return true;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<HotplugEvent> m_events;
};

class RecordingSink final : public IMainWindowSink {
 public:
  void SendConnectionMessage(unsigned wParam, int lParam) override { sent.emplace_back(wParam, lParam); }
  // Posted messages are dropped; the test compares only those that were sent.
  void PostConnectionMessage(unsigned, int) override {}
  std::vector<std::pair<unsigned, int>> sent;
};

// Waits for real: the box needs the time to start listening behind its socket.
class SleepingPump final : public IMessagePump {
 public:
  // The requested time is ignored: each call sleeps 300 ms and reports just that.
  int WaitPumping(int) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return 300;
  }
};

// The controller's side of a connection: handshake 0x90 and the whole-block read, as
// frames built here.
class BlockReader final : public IEffectConnection {
 public:
  explicit BlockReader(CDeviceManager& manager) : m_manager(manager) {}
  // 0 means accepted, 3 that no reply came, and 4 that the box replied with something other than 1
  // in byte 4.
  int ConnectHandshake() override {
    Frame request = FrameFromHex("90 00 00 00 01");  // identifiers 0 and 0
    Frame reply{};
    if (!Transact(request, reply)) return 3;
    return reply[4] == 1 ? 0 : 4;
  }
  bool ReadDeviceBlock() override {
    Frame request = FrameFromHex("94");
    Frame reply{};
    // The length comes low byte first: 1206 is 0x04B6, so byte 5 must be 0xB6 (182) and byte 6
    // must be 4, as 182 + 4 * 256 = 1206.
    if (!Transact(request, reply) || (reply[5] | (reply[6] << 8)) != 1206) return false;
    block.assign(1206, 0);
    // Twenty chunks of 59 bytes make 1180, and the last one, at offset 1180, brings the remaining
    // 26. Copying 59 there as well would write past the end of block.
    for (int chunk = 0; chunk < 21; ++chunk) {
      request = FrameFromHex("96");
      request[2] = static_cast<std::uint8_t>(chunk);
      // The reply repeats the chunk number, so an answer to another request is not copied to the
      // wrong place.
      if (!Transact(request, reply) || reply[2] != chunk) return false;
      std::memcpy(block.data() + 59 * chunk, reply.data() + 4, chunk < 20 ? 59u : 26u);
    }
    ++blocksRead;
    return true;
  }
  void ConnectionLost() override { ++lost; }

  std::vector<std::uint8_t> block;
  int blocksRead = 0;
  int lost = 0;

 private:
  bool Transact(Frame& request, Frame& reply) {
    // The protocol is asked for at each exchange and not kept, so a null one simply makes the
    // exchange fail.
    CProtocolDev* protocol = m_manager.Protocol();
    return protocol != nullptr && protocol->SendAndReceive(request, reply, protocol->Tries(), protocol->TimeoutMs());
  }
  CDeviceManager& m_manager;
};

TEST(BoxProcessTest, ConnectsOverVhidFollowsUnplugAndPlug) {
  if (access(BoxsimPath().c_str(), X_OK) != 0) GTEST_SKIP() << BoxsimPath() << " is not built";
  const ::velmora::testing::CTempDir temp("velmora-vhid");
  const std::string dir = temp.Path();
  // Before any thread of this test runs: the vhid backend reads the folder from here.
  ASSERT_EQ(velmora::platform::SetEnv("VELMORA_VHID_DIR", dir.c_str()), 0);

  LogCapture log;
  EventQueue events;
  VhidHotplugMonitor monitor(dir);
  ASSERT_TRUE(monitor.Start([&](const HotplugEvent& e) { events.Push(e); }));

  CDeviceManager manager(DefaultHidBackends());
  RecordingSink sink;
  SleepingPump pump;
  BlockReader reader(manager);
  manager.SetMainWindowSink(&sink);
  manager.SetMessagePump(&pump);
  manager.SetEffectConnection(&reader);
  ASSERT_EQ(manager.CreateRecvThread(), 1);

  const std::string box1Path = "vhid:" + dir + "/box1.sock";
  const std::string box2Path = "vhid:" + dir + "/box2.sock";
  {
    CBoxsimProcess box1;
    EXPECT_EQ(StartBox(box1, dir, "box1"), dir + "/box1.sock");
    HotplugEvent event;
    ASSERT_TRUE(events.Pop(event, 5000));
    EXPECT_EQ(event.kind, HotplugEventKind::Arrival);
    EXPECT_EQ(event.path, box1Path);
    manager.OnDeviceChange(event);
    ASSERT_TRUE(manager.IsConnected());
    EXPECT_EQ(manager.ConnectedPath(), box1Path);
    EXPECT_EQ(reader.blocksRead, 1);
    const CVirtualBox::Block& expected = CVirtualBox::DefaultBlock();
    EXPECT_TRUE(std::equal(reader.block.begin(), reader.block.end(), expected.begin()));
    EXPECT_EQ(sink.sent, (std::vector<std::pair<unsigned, int>>{{0x100, 1}}));

    (void)box1.Stop();
    ASSERT_TRUE(events.Pop(event, 5000));
    EXPECT_EQ(event.kind, HotplugEventKind::Removal);
    EXPECT_EQ(event.path, box1Path);
    const auto start = Clock::now();
    manager.OnDeviceChange(event);
    // Disconnect, the 200 ms pause and a refresh that finds nothing.
    EXPECT_LT(ElapsedMs(start), 200 + 800);
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_EQ(reader.lost, 1);
    EXPECT_EQ(sink.sent.back(), (std::pair<unsigned, int>{0x100, 2}));
  }

  CBoxsimProcess box2;
  EXPECT_EQ(StartBox(box2, dir, "box2"), dir + "/box2.sock");
  HotplugEvent event;
  ASSERT_TRUE(events.Pop(event, 5000));
  EXPECT_EQ(event.kind, HotplugEventKind::Arrival);
  EXPECT_EQ(event.path, box2Path);
  manager.OnDeviceChange(event);
  EXPECT_TRUE(manager.IsConnected());
  EXPECT_EQ(manager.ConnectedPath(), box2Path);
  EXPECT_EQ(reader.blocksRead, 2);
  EXPECT_EQ(sink.sent.back(), (std::pair<unsigned, int>{0x100, 1}));

  manager.DisconnectDevice();
  (void)box2.Stop();
  monitor.Stop();
  velmora::platform::UnsetEnv("VELMORA_VHID_DIR");
}

}  // namespace
}  // namespace velmora::test
#endif  // _WIN32
