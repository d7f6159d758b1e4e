#ifdef _WIN32
#include <gtest/gtest.h>

TEST(HotplugMonitorTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it needs udev, inotify and Unix-domain sockets"; }
#else
// The hot-plug monitors: inotify on a vhid folder, and the udev monitor's set-up.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/HidDevice/UdevHotplugMonitor.h"
#include "common/HidDevice/VhidHotplugMonitor.h"
#include "FakeHid.h"
#include "common/Platform.h"
#include "tests/support/TempDir.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Runs the hot-plug monitors against the real system: files and sockets in a throwaway folder for
// the vhid monitor, and the machine's netlink for the udev one. A monitor is driven either by
// Start and Stop, when the test must wait for its events, or by Open and Dispatch on the test's
// own thread. EventSink collects events under a mutex so that a test can wait for a count and then
// read a copy. It goes in through std::ref, because a class holding a mutex cannot be copied.
class EventSink {
 public:
  void operator()(const HotplugEvent& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    m_cv.notify_all();
  }
  // Returns true once at least count events have come, so a surplus passes here and the exact
  // number has to be checked afterwards.
  bool Wait(std::size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_events.size() >= count; });
  }
  std::vector<HotplugEvent> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<HotplugEvent> m_events;
};

class TempFolder {
 public:
  const fs::path& Path() const { return m_path; }

 private:
  ::velmora::testing::CTempDir m_dir{"velmora-hotplug"};
  fs::path m_path{m_dir.Path()};
};

// A listening Unix socket at path, as a virtual box creates it.
int BindSocket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed struct and the copy stopping one byte short keep sun_path terminated; a longer path
  // would be cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // bind is what makes the file appear in the folder. Closing the descriptor does not remove it,
  // so the caller deletes the path itself.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  return fd;
}

TEST(VhidHotplugMonitorTest, ReportsSocketsCreatedAndRemoved) {
  TempFolder folder;
  VhidHotplugMonitor monitor(folder.Path().string() + "/");
  EventSink sink;
  ASSERT_TRUE(monitor.Start(std::ref(sink)));
  EXPECT_FALSE(monitor.Start(std::ref(sink))) << "already running";

  // Made before the socket: if it were reported, it would be the first event and the checks on
  // events[0] would fail.
  std::ofstream(folder.Path() / "notes.txt") << "not a box";
  const int fd = BindSocket(folder.Path() / "box1.sock");
  ASSERT_TRUE(sink.Wait(1, 3000));
  fs::remove(folder.Path() / "box1.sock");
  close(fd);
  ASSERT_TRUE(sink.Wait(2, 3000));
  monitor.Stop();

  const auto events = sink.Events();
  ASSERT_EQ(events.size(), 2u);
  const std::string expectedPath = "vhid:" + (folder.Path() / "box1.sock").string();
  EXPECT_EQ(events[0].kind, HotplugEventKind::Arrival);
  EXPECT_EQ(events[0].path, expectedPath);
  EXPECT_EQ(events[0].vendorId, 0);
  EXPECT_EQ(events[0].productId, 0);
  EXPECT_EQ(events[1].kind, HotplugEventKind::Removal);
  EXPECT_EQ(events[1].path, expectedPath);
}

TEST(VhidHotplugMonitorTest, DispatchWithoutAThread) {
  TempFolder folder;
  // No trailing slash here, unlike the test above, yet the expected paths again have a single
  // separator before the file name.
  VhidHotplugMonitor monitor(folder.Path().string());
  ASSERT_TRUE(monitor.Open());
  ASSERT_GE(monitor.Fd(), 0);
  std::vector<HotplugEvent> events;
  auto collect = [&](const HotplugEvent& e) { events.push_back(e); };
  monitor.Dispatch(collect);  // nothing pending: returns at once
  EXPECT_TRUE(events.empty());
  // A regular file is enough for an arrival here. The temporary stream is closed at the end of the
  // statement, before the rename.
  std::ofstream(folder.Path() / "b.sock") << "";
  // One rename counts as two events, the old name leaving and then the new one arriving, which
  // makes three with the creation.
  fs::rename(folder.Path() / "b.sock", folder.Path() / "c.sock");
  monitor.Dispatch(collect);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, HotplugEventKind::Arrival);
  EXPECT_EQ(events[1].kind, HotplugEventKind::Removal);
  EXPECT_EQ(events[1].path, "vhid:" + (folder.Path() / "b.sock").string());
  EXPECT_EQ(events[2].kind, HotplugEventKind::Arrival);
  EXPECT_EQ(events[2].path, "vhid:" + (folder.Path() / "c.sock").string());
}

TEST(VhidHotplugMonitorTest, NoFolderCannotWatch) {
  LogCapture log;
  VhidHotplugMonitor missing("/nonexistent/velmora-vhid");
  EXPECT_FALSE(missing.Open());
  EventSink sink;
  EXPECT_FALSE(missing.Start(std::ref(sink)));
  // At least one and not exactly one, since both Open and Start were tried on the missing folder.
  EXPECT_GE(log.CountErrors("inotify_add_watch /nonexistent/velmora-vhid failed."), 1);
}

TEST(UdevHotplugMonitorTest, StartsAndStopsOnTheHidrawSubsystem) {
  UdevHotplugMonitor monitor;
  LogCapture log;
  if (!monitor.Open()) GTEST_SKIP() << "this machine gives no udev netlink monitor";
  EXPECT_GE(monitor.Fd(), 0);
  EventSink sink;
  // Start has to work on a monitor that Open has already set up.
  ASSERT_TRUE(monitor.Start(std::ref(sink)));
  monitor.Stop();
  EXPECT_FALSE(monitor.IsStarted());
}

}  // namespace
}  // namespace velmora::test
#endif  // _WIN32
