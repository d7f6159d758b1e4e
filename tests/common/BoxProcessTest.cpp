#ifdef _WIN32
#include <gtest/gtest.h>

TEST(BoxProcessTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it starts velmora-boxsim with posix_spawn and ends it with signals"; }
#else
// End to end over vhid: velmora-boxsim runs as its own process, the device manager
// reaches it through the process's real backends, and the inotify monitor reports
// plugging and unplugging.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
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
#include "tools/boxsim/VirtualBox.h"
#include "common/Platform.h"

extern char** environ;

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

const char* const kBoxsim = VELMORA_BINARY_DIR "/tools/boxsim/velmora-boxsim";

// One velmora-boxsim process; ended with SIGTERM (it removes its socket then).
class BoxProcess {
 public:
  BoxProcess(const std::string& dir, const std::string& name) {
    int out[2];
    if (pipe(out) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string dirArg = dir;
    std::string nameArg = name;
    char* argv[] = {const_cast<char*>(kBoxsim), const_cast<char*>("--dir"), dirArg.data(),
                    const_cast<char*>("--name"), nameArg.data(), nullptr};
    const int rc = posix_spawn(&m_pid, kBoxsim, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << kBoxsim << ": " << std::strerror(rc);
      m_pid = -1;
      close(out[0]);
      return;
    }
    m_stdout = fdopen(out[0], "r");
  }
  ~BoxProcess() {
    Terminate();
    if (m_stdout != nullptr) std::fclose(m_stdout);
  }
  /// Blocks until the box says it listens ("ready <socket path>").
  std::string WaitReady() {
    char line[512] = {};
    if (m_stdout == nullptr || std::fgets(line, sizeof line, m_stdout) == nullptr) return {};
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.rfind("ready ", 0) == 0 ? text.substr(6) : std::string();
  }
  void Terminate() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  std::FILE* m_stdout = nullptr;
};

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
  void PostConnectionMessage(unsigned, int) override {}
  std::vector<std::pair<unsigned, int>> sent;
};

// Waits for real: the box needs the time to start listening behind its socket.
class SleepingPump final : public IMessagePump {
 public:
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
  int ConnectHandshake() override {
    Frame request = FrameFromHex("90 00 00 00 01");  // identifiers 0 and 0
    Frame reply{};
    if (!Transact(request, reply)) return 3;
    return reply[4] == 1 ? 0 : 4;
  }
  bool ReadDeviceBlock() override {
    Frame request = FrameFromHex("94");
    Frame reply{};
    if (!Transact(request, reply) || (reply[5] | (reply[6] << 8)) != 1206) return false;
    block.assign(1206, 0);
    for (int chunk = 0; chunk < 21; ++chunk) {
      request = FrameFromHex("96");
      request[2] = static_cast<std::uint8_t>(chunk);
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
    CProtocolDev* protocol = m_manager.Protocol();
    return protocol != nullptr && protocol->SendAndReceive(request, reply, protocol->Tries(), protocol->TimeoutMs());
  }
  CDeviceManager& m_manager;
};

TEST(BoxProcessTest, ConnectsOverVhidFollowsUnplugAndPlug) {
  if (access(kBoxsim, X_OK) != 0) GTEST_SKIP() << kBoxsim << " is not built";
  std::string pattern = (fs::temp_directory_path() / "velmora-vhid-XXXXXX").string();
  ASSERT_NE(velmora::platform::MakeTempDir(pattern.data()), nullptr);
  const std::string dir = pattern;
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
    BoxProcess box1(dir, "box1");
    EXPECT_EQ(box1.WaitReady(), dir + "/box1.sock");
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

    box1.Terminate();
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

  BoxProcess box2(dir, "box2");
  EXPECT_EQ(box2.WaitReady(), dir + "/box2.sock");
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
  box2.Terminate();
  monitor.Stop();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  velmora::platform::UnsetEnv("VELMORA_VHID_DIR");
}

}  // namespace
}  // namespace velmora::test
#endif  // _WIN32
