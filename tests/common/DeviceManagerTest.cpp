// CDeviceManager with a fake main window, message pump and effect controller over the
// scripted backend: connecting, disconnecting, hot-plug, resume and unsolicited reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "FakeHid.h"
#include "common/HidDevice/DeviceManager.h"
#include "common/Platform.h"
#include "tests/support/TempDir.h"

namespace velmora::test {
namespace {

using Message = std::pair<unsigned, int>;
// The pairs hold wParam and lParam as literals, so a change of the numbers the manager sends makes
// the comparisons fail.
constexpr Message kConnectedMsg{0x100, 1};
constexpr Message kDisconnectedMsg{0x100, 2};
constexpr Message kBusyMsg{0x100, 4};

// Keeps the manager's messages apart by the way they were delivered. Sent ones arrive during the
// manager call that caused them, so tests read that vector without the lock; posted ones can come
// from the receive thread, so they stay private and are read through WaitPosted and Posted.
class FakeSink final : public IMainWindowSink {
 public:
  explicit FakeSink(CDeviceManager& manager) : m_manager(manager) {}
  void SendConnectionMessage(unsigned wParam, int lParam) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    sent.emplace_back(wParam, lParam);
    // Asked while the message is being delivered: entry i tells whether the manager already
    // counted as connected when sent[i] went out. The mutex is held here and is not recursive, so
    // IsConnected must not lead back into this sink.
    connectedWhenSent.push_back(m_manager.IsConnected());
  }
  void PostConnectionMessage(unsigned wParam, int lParam) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    posted.emplace_back(wParam, lParam);
    m_cv.notify_all();
  }
  bool PostConnectionMessageLater(unsigned wParam, int lParam, int milliseconds) override {
    // Refusing is the default and makes the manager spend the pause after a removal inside
    // OnDeviceChange; accepting lets that call return at once and leaves the rest to
    // OnRemovalPauseEnd.
    if (!canPostLater) return false;
    later.push_back({wParam, lParam, milliseconds});
    return true;
  }
  bool WaitPosted(std::size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before the first wait, so a message posted before this call counts
    // too. False means that fewer than count had arrived when the time ran out.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return posted.size() >= count; });
  }
  // Returns a copy made under the lock, because the receive thread may append while a test
  // compares.
  std::vector<Message> Posted() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return posted;
  }

  // For a removal pause, lParam carries the pause's number, which the window has to give back to
  // OnRemovalPauseEnd.
  struct Later {
    unsigned wParam;
    int lParam;
    int milliseconds;
  };
  std::vector<Message> sent;  // UI thread only
  std::vector<bool> connectedWhenSent;
  bool canPostLater = false;  // a window that delivers messages later (its event loop runs on)
  std::vector<Later> later;

 private:
  CDeviceManager& m_manager;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Message> posted;
};

// Waits take no time here: the requested length is recorded and handed back at once, so the 2000
// ms arrival wait costs a test nothing and can still be checked.
class FakePump final : public IMessagePump {
 public:
  int WaitPumping(int milliseconds) override {
    waits.push_back(milliseconds);
    if (during) {
      // Taken out of the member before it runs, because the callback can enter WaitPumping again
      // through OnDeviceChange. Left in place, it would start itself again without end.
      auto run = std::move(during);
      run();
    }
    return milliseconds;
  }
  std::vector<int> waits;
  std::function<void()> during;  // one nested notification, run inside the wait
};

// Plays the controller and logs the order of the calls it gets. Its handshake does a real
// exchange, so a connection handed over too early fails in each test that reaches it.
class FakeEffect final : public IEffectConnection {
 public:
  explicit FakeEffect(CDeviceManager& manager) : m_manager(manager) {}
  int ConnectHandshake() override {
    calls.push_back("handshake");
    // The new connection must already carry transactions.
    CProtocolDev* protocol = m_manager.Protocol();
    EXPECT_NE(protocol, nullptr);
    if (protocol != nullptr) {
      Frame request{};
      request[0] = 0x90;
      request[4] = 1;
      Frame reply{};
      // This runs while ConnectDevice is still on the stack, so the reply must already be able to
      // come in during the connecting call.
      EXPECT_EQ(protocol->SendAndReceive(request, reply, protocol->Tries(), protocol->TimeoutMs()), 1);
    }
    return handshakeResult;
  }
  bool ReadDeviceBlock() override {
    calls.push_back("read");
    return true;
  }
  void ConnectionLost() override { calls.push_back("lost"); }

  // With 0 the manager goes on to ReadDeviceBlock; a refusal such as 4 makes it skip that read but
  // keep the connection.
  int handshakeResult = 0;
  std::vector<std::string> calls;

 private:
  CDeviceManager& m_manager;
};

class DeviceManagerTest : public ::testing::Test {
 protected:
  // The set is still empty when the manager is built on it; the backend joins before a test can
  // refresh the list.
  DeviceManagerTest() : m_manager(m_set), m_sink(m_manager), m_effect(m_manager) {
    m_set.Add(&m_backend);
  }
  void SetUp() override {
    // Without this thread ConnectDevice returns 0, so a failure here stops the test before its
    // body runs.
    ASSERT_EQ(m_manager.CreateRecvThread(), 1);
    m_manager.SetMainWindowSink(&m_sink);
    m_manager.SetMessagePump(&m_pump);
    m_manager.SetEffectConnection(&m_effect);
  }
  void TearDown() override {
    // The fakes go before the manager does.
    m_manager.SetMainWindowSink(nullptr);
    m_manager.SetEffectConnection(nullptr);
    m_manager.SetMessagePump(nullptr);
  }

  // Commands written to box since the start, as command codes.
  static std::vector<int> Commands(const FakeBox& box) {
    std::vector<int> codes;
    // Byte 0 of a written report is the report id, so the command code, byte 0 of the frame, is
    // found at index 1.
    for (const auto& report : box.Written()) codes.push_back(report[1]);
    return codes;
  }

  // The order of these members matters. The backend, the set and the log capture are built before
  // the manager and outlive it, so its destructor can still use the backend and its log lines are
  // still captured. The sink, the pump and the effect are destroyed before it, which is why
  // TearDown takes them away from the manager first.
  FakeBackend m_backend;
  HidBackendSet m_set;
  LogCapture m_log;
  CDeviceManager m_manager;
  FakeSink m_sink;
  FakePump m_pump;
  FakeEffect m_effect;
};

TEST_F(DeviceManagerTest, SupportedIdsAreTheBox) {
  EXPECT_EQ(m_manager.VendorId(), 0x2B53);
  EXPECT_EQ(m_manager.ProductId(), 0x0019);
}

TEST_F(DeviceManagerTest, ConnectsOpensExchangesAndHandsOverToTheController) {
  auto box = m_backend.Add("a");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  EXPECT_EQ(m_manager.FoundPath(0), box->Path());
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  EXPECT_TRUE(m_manager.IsConnected());
  EXPECT_EQ(m_manager.ConnectedPath(), box->Path());
  // 0x0E is the manager's own opening exchange and 0x90 comes from FakeEffect::ConnectHandshake,
  // so the list also shows that the controller is called after the opening exchange.
  EXPECT_EQ(Commands(*box), (std::vector<int>{0x0E, 0x90}));
  EXPECT_EQ(m_effect.calls, (std::vector<std::string>{"handshake", "read"}));
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg}));
  // The window may query the manager from inside the message, so the state has to change before
  // the message is sent.
  EXPECT_EQ(m_sink.connectedWhenSent, (std::vector<bool>{true}));
  EXPECT_EQ(m_manager.Protocol()->Owner(), &m_manager);
}

TEST_F(DeviceManagerTest, RefusedHandshakeSkipsTheBlockReadButStaysConnected) {
  m_backend.Add("a");
  m_effect.handshakeResult = 4;
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  EXPECT_EQ(m_manager.ConnectDevice(0), 1);
  EXPECT_TRUE(m_manager.IsConnected());
  EXPECT_EQ(m_effect.calls, (std::vector<std::string>{"handshake"}));
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg}));
}

TEST_F(DeviceManagerTest, IndexOutsideTheListIsRefused) {
  m_backend.Add("a");
  EXPECT_EQ(m_manager.ConnectDevice(0), 0) << "nothing listed before a refresh";
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  // With one box listed, 0 is the sole valid index: 1 is the first past the end and -1 lies below
  // the range.
  for (int index : {1, -1}) {
    // Cleared in each round, otherwise the trace from index 1 would also satisfy the check for -1.
    m_log.Clear();
    EXPECT_EQ(m_manager.ConnectDevice(index), 0) << index;
    EXPECT_TRUE(m_log.HasTrace("ERROR - CDeviceManager::ConnectDevice invalid parameter.\n"));
  }
  EXPECT_FALSE(m_manager.IsConnected());
  EXPECT_TRUE(m_sink.sent.empty());
  EXPECT_EQ(m_backend.OpenCount(), 0);
}

TEST_F(DeviceManagerTest, RefreshClampsToTenAndForgetsOldPaths) {
  // Twelve boxes meet a list of ten: index 9 holds box9, while box10 and box11 are dropped.
  for (int i = 0; i < 12; ++i) m_backend.Add("box" + std::to_string(i));
  EXPECT_EQ(m_manager.RefreshDeviceList(), 10);
  EXPECT_EQ(m_manager.Count(), 10);
  EXPECT_EQ(m_manager.FoundPath(9), "fake:box9");
  // Leaves box0 alone, so slot 1, which held box1 after the first refresh, must not give out its
  // old path.
  for (int i = 1; i < 12; ++i) m_backend.Remove("fake:box" + std::to_string(i));
  EXPECT_EQ(m_manager.RefreshDeviceList(), 1);
  EXPECT_EQ(m_manager.FoundPath(1), "");
}

TEST_F(DeviceManagerTest, BoxThatCannotBeOpenedLeavesTheManagerDisconnectedAndSaysSo) {
  auto box = m_backend.Add("a");
  m_backend.SetUnopenable(box->Path(), true);
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  const auto start = Clock::now();
  EXPECT_EQ(m_manager.ConnectDevice(0), 0);
  EXPECT_LT(ElapsedMs(start), 1000) << "no receive loop ran, so there is none to wait for";
  EXPECT_FALSE(m_manager.IsConnected());
  EXPECT_TRUE(m_log.HasTrace("ERROR - OnConnectDevice failed.\n"));
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kDisconnectedMsg}));
  // The controller hears of the loss even though its handshake was never reached.
  EXPECT_EQ(m_effect.calls, (std::vector<std::string>{"lost"}));
}

TEST_F(DeviceManagerTest, UnansweredOpeningExchangeFailsTheConnection) {
  auto box = m_backend.Add("a");
  // The writes succeed but no reply ever comes, so the exchange ends by running out of tries and
  // not by a write error.
  box->SetResponder([](const Frame&, int) { return std::vector<ScriptedReport>{}; });
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  EXPECT_EQ(m_manager.ConnectDevice(0), 0);
  EXPECT_FALSE(m_manager.IsConnected());
  EXPECT_TRUE(m_log.HasTrace("获取新的加密key失败！！\n"));
  EXPECT_TRUE(m_log.HasTrace("ERROR - OnConnectDevice failed.\n"));
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kDisconnectedMsg}));
  // Parentheses give five elements of 0x0E, one for each try; braces would make a vector of the
  // two numbers 5 and 0x0E. No 0x90 follows, so the controller's handshake was not started.
  EXPECT_EQ(Commands(*box), std::vector<int>(5, 0x0E));
}

TEST_F(DeviceManagerTest, DisconnectReportsOnceAndConnectingAgainReplacesTheProtocol) {
  m_backend.Add("a");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);  // disconnects first
  m_manager.DisconnectDevice();
  m_manager.DisconnectDevice();  // nothing to do
  EXPECT_FALSE(m_manager.IsConnected());
  // The first connect gives one message, the second a disconnect and a connect, and the first
  // DisconnectDevice the last one; the second DisconnectDevice adds nothing.
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg, kDisconnectedMsg, kConnectedMsg, kDisconnectedMsg}));
  EXPECT_EQ(m_sink.connectedWhenSent, (std::vector<bool>{true, false, true, false}));
}

TEST_F(DeviceManagerTest, RemovalOfTheConnectedBoxMovesToTheNextOne) {
  auto a = m_backend.Add("a");
  auto b = m_backend.Add("b");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 2);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  ASSERT_EQ(m_manager.ConnectedPath(), a->Path());
  // A second box plugged in while one is connected is ignored.
  EXPECT_EQ(m_manager.OnDeviceChange(HotplugEventKind::Arrival, b->Path(), 0x2B53, 0x0019), 0);
  // An empty list shows that the arrival was turned down before the wait, not after it.
  EXPECT_TRUE(m_pump.waits.empty());
  EXPECT_EQ(m_manager.ConnectedPath(), a->Path());

  // A real unplug does both: the box leaves the enumeration and its reads fail. Without Remove,
  // the search after the pause could still find it.
  m_backend.Remove(a->Path());
  a->Kill();
  const auto start = Clock::now();
  // Path comparison ignores case.
  EXPECT_EQ(m_manager.OnDeviceChange(HotplugEventKind::Removal, "FAKE:A", 0, 0), 0);
  // The sink does not accept delayed messages here, so the pause passes inside the call. It is
  // measured on the clock because FakePump would not use up any time.
  EXPECT_GE(ElapsedMs(start), 200);
  EXPECT_TRUE(m_manager.IsConnected());
  EXPECT_EQ(m_manager.ConnectedPath(), b->Path());
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg, kDisconnectedMsg, kConnectedMsg}));
}

// A window that delivers a message later: the removal returns at once, not connected,
// and the search for a box follows the window's answer to that message; what happened
// meanwhile decides whether it still runs.
TEST_F(DeviceManagerTest, AWindowGoesOnDuringThePauseAfterARemovalAndItsAnswerEndsIt) {
  // One course of events during the pause. run gets three fresh boxes with a connected, and the
  // other fields give what must have come of it.
  struct Row {
    const char* name;
    // Makes the connected box a go away, then answers the pause.
    std::function<void(FakeBox& a, FakeBox& b, FakeBox& c)> run;
    std::vector<Message> sent;  // after the first connection's
    const char* connected;      // the path connected in the end ("": none)
  };
  // Takes the box off the list before the notification, so that the search at the end of the pause
  // cannot find it.
  const auto remove = [this](FakeBox& box) {
    m_backend.Remove(box.Path());
    box.Kill();
    m_manager.OnDeviceChange(HotplugEventKind::Removal, box.Path(), 0, 0);
  };
  // The number of the latest pause, or 0 if none was announced, so that a failing row reports its
  // mismatch without reading an empty vector.
  const auto pause = [this] { return m_sink.later.empty() ? 0 : m_sink.later.back().lParam; };
  const std::vector<Row> rows = {
      {"hot-plug removal: the first box listed after the pause",
       [&](FakeBox& a, FakeBox&, FakeBox&) {
         remove(a);
         EXPECT_FALSE(m_manager.IsConnected());
         EXPECT_TRUE(m_manager.RemovalPausePending());
         EXPECT_EQ(m_manager.OnRemovalPauseEnd(pause() + 1), 0);  // not this pause's number
         EXPECT_FALSE(m_manager.IsConnected());
         // The wrong number above must have left the pause running, otherwise this right answer
         // could no longer connect b.
         EXPECT_EQ(m_manager.OnRemovalPauseEnd(pause()), 0);
         EXPECT_FALSE(m_manager.RemovalPausePending());
       },
       {kDisconnectedMsg, kConnectedMsg}, "fake:b"},
      {"box gone: the gone box, still listed, is not opened again",
       [&](FakeBox& a, FakeBox&, FakeBox&) {
         // Read while still connected, since OnConnectionGone acts just on the serial of the
         // current connection.
         const int serial = m_manager.Protocol()->ConnectionSerial();
         // Killed but not removed: a stays first in the enumeration, so ending up on b proves that
         // the search passes over the box that failed.
         a.Kill();
         EXPECT_EQ(m_manager.OnConnectionGone(serial), 0);
         EXPECT_FALSE(m_manager.IsConnected());
         EXPECT_EQ(m_manager.OnRemovalPauseEnd(pause()), 0);
       },
       {kDisconnectedMsg, kConnectedMsg}, "fake:b"},
      {"a connection made during the pause stays",
       [&](FakeBox& a, FakeBox&, FakeBox& c) {
         remove(a);
         EXPECT_EQ(m_manager.ConnectDevicePath(c.Path()), 1);  // the connection button
         EXPECT_FALSE(m_manager.RemovalPausePending());
         // The pause is already over, so its late answer must not move the connection from c to b,
         // which is listed before it.
         EXPECT_EQ(m_manager.OnRemovalPauseEnd(pause()), 0);
       },
       {kDisconnectedMsg, kConnectedMsg}, "fake:c"},
      {"a connection tried and refused during the pause ends it too",
       [&](FakeBox& a, FakeBox&, FakeBox&) {
         remove(a);
         // No box has this path, so the attempt fails and sends a second disconnected message. It
         // still counts as the user's choice: the late answer must not connect b, although b is
         // present.
         EXPECT_EQ(m_manager.ConnectDevicePath("fake:nothing"), 0);
         EXPECT_EQ(m_manager.OnRemovalPauseEnd(pause()), 0);
       },
       {kDisconnectedMsg, kDisconnectedMsg}, ""},
      {"the answer for an earlier pause is ignored",
       [&](FakeBox& a, FakeBox& b, FakeBox&) {
         remove(a);
         const int first = pause();
         // Traced through: the first answer connects b, and removing b starts a pause with a new
         // number. The old number then does nothing, and the new one connects c, the last box
         // left.
         EXPECT_EQ(m_manager.OnRemovalPauseEnd(first), 0);  // connects b
         remove(b);
         EXPECT_NE(pause(), first);
         EXPECT_EQ(m_manager.OnRemovalPauseEnd(first), 0);
         EXPECT_FALSE(m_manager.IsConnected());
         EXPECT_EQ(m_manager.OnRemovalPauseEnd(pause()), 0);
       },
       {kDisconnectedMsg, kConnectedMsg, kDisconnectedMsg, kConnectedMsg}, "fake:c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one manager, so what the previous row left connected or listed is cleared
    // first. The boxes are added anew because a killed box does not come back to life.
    if (m_manager.IsConnected()) m_manager.DisconnectDevice();
    for (const char* path : {"fake:a", "fake:b", "fake:c"}) m_backend.Remove(path);
    auto a = m_backend.Add("a");
    auto b = m_backend.Add("b");
    auto c = m_backend.Add("c");
    ASSERT_EQ(m_manager.RefreshDeviceList(), 3);
    ASSERT_EQ(m_manager.ConnectDevice(0), 1);
    // Drops the messages of the clean-up and of the first connection, so that row.sent starts with
    // the removal.
    m_sink.sent.clear();
    m_sink.later.clear();
    m_sink.canPostLater = true;
    row.run(*a, *b, *c);
    m_sink.canPostLater = false;
    EXPECT_EQ(m_manager.IsConnected() ? m_manager.ConnectedPath() : std::string(), row.connected);
    EXPECT_EQ(m_sink.sent, row.sent);
    // Without an announced pause the loop below would check nothing and the row could pass for the
    // wrong reason.
    ASSERT_FALSE(m_sink.later.empty());
    for (const FakeSink::Later& later : m_sink.later) {
      EXPECT_EQ(later.wParam, DeviceConnectionMessage::kRemovalPaused);
      EXPECT_EQ(later.milliseconds, CDeviceManager::kRemovalPauseMs);
    }
  }
}

TEST_F(DeviceManagerTest, RemovalOfAnotherDeviceChangesNothing) {
  auto a = m_backend.Add("a");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  // The ids are those of the box but the path is not: a removal is matched by path, so the
  // connection stays.
  EXPECT_EQ(m_manager.OnDeviceChange(HotplugEventKind::Removal, "fake:other", 0x2B53, 0x0019), 0);
  EXPECT_EQ(m_manager.OnDeviceChange(HotplugEventKind::Removal, "", 0, 0), 0);
  EXPECT_TRUE(m_manager.IsConnected());
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg}));
}

TEST_F(DeviceManagerTest, RemovalWithNoOtherBoxLeavesTheManagerDisconnected) {
  auto a = m_backend.Add("a");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  m_backend.Remove(a->Path());
  a->Kill();
  m_manager.OnDeviceChange(HotplugEventKind::Removal, a->Path(), 0, 0);
  EXPECT_FALSE(m_manager.IsConnected());
  // The list had one entry before, so 0 shows that the removal brought it up to date as well.
  EXPECT_EQ(m_manager.Count(), 0);
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg, kDisconnectedMsg}));
}

// A box whose peer closed the connection (its process ended without a goodbye) leaves no
// removal behind: the receive thread says so, and the window's answer removes it at once.
TEST_F(DeviceManagerTest, ABoxThatIsGoneIsPostedOnceAndItsAnswerRemovesIt) {
  auto a = m_backend.Add("a");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  const int serial = m_manager.Protocol()->ConnectionSerial();
  EXPECT_GT(serial, 0);
  a->Kill();  // every read fails from now on; the path stays listed
  // The receive thread finds the failure by itself, so the test has to wait for the post before it
  // compares.
  ASSERT_TRUE(m_sink.WaitPosted(1, 2000));
  EXPECT_EQ(m_sink.Posted(), (std::vector<Message>{{0x200, serial}}));

  // An answer for an earlier connection changes nothing.
  EXPECT_EQ(m_manager.OnConnectionGone(serial + 1), 0);
  EXPECT_TRUE(m_manager.IsConnected());
  // Still listed, the failed box is not opened again at once.
  EXPECT_EQ(m_manager.OnConnectionGone(serial), 0);
  EXPECT_FALSE(m_manager.IsConnected());
  // The box is still counted, so staying disconnected was a decision and not the result of an
  // empty list.
  EXPECT_EQ(m_manager.Count(), 1);
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg, kDisconnectedMsg}));
  EXPECT_EQ(m_log.CountErrors("the box closed the connection"), 1);
  // Told once per connection, however often the loop read in vain.
  EXPECT_EQ(m_sink.Posted().size(), 1u);

  // The next connection has a serial of its own; a late answer for the old one is ignored.
  m_backend.Remove(a->Path());
  auto b = m_backend.Add("b");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  const int second = m_manager.Protocol()->ConnectionSerial();
  EXPECT_NE(second, serial);
  EXPECT_EQ(m_manager.OnConnectionGone(serial), 0);
  EXPECT_TRUE(m_manager.IsConnected());

  // Gone while another box is plugged in: that one takes over.
  auto c = m_backend.Add("c");
  b->Kill();
  // c was plugged in after the last refresh, so the manager has to enumerate again to find it; b
  // is still listed too and must be passed over.
  EXPECT_EQ(m_manager.OnConnectionGone(second), 0);
  EXPECT_TRUE(m_manager.IsConnected());
  EXPECT_EQ(m_manager.ConnectedPath(), c->Path());
}

// Gone during the start-up connection, before there is a window: the window that comes
// is told.
TEST_F(DeviceManagerTest, ABoxGoneBeforeTheWindowCameIsPostedToTheWindow) {
  m_manager.SetMainWindowSink(nullptr);
  auto a = m_backend.Add("a");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  const int serial = m_manager.Protocol()->ConnectionSerial();
  a->Kill();
  // Waits until the receive thread has run into the dead box while there is no window. Setting the
  // sink earlier would test the ordinary posting instead.
  ASSERT_TRUE(m_log.WaitForError(" CProtocol::DoRecvThreadProc() -- read return", 2000));
  m_manager.SetMainWindowSink(&m_sink);
  ASSERT_TRUE(m_sink.WaitPosted(1, 2000));
  EXPECT_EQ(m_sink.Posted().front(), (Message{0x200, serial}));
}

// An arrival and its expected outcome. Event ids of 0 and 0 stand for a notification that does not
// know them.
struct ArrivalCase {
  const char* name;
  const char* path;  // the box is registered at this path
  std::uint16_t eventVid;
  std::uint16_t eventPid;
  bool connects;
};

class ArrivalTest : public DeviceManagerTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(ArrivalTest, ConnectsOnlyToTheBox) {
  const ArrivalCase& c = GetParam();
  // Registered with the box's own ids in every case, so a refusal comes from the path or the
  // event's ids and not from a box missing in the enumeration.
  m_backend.AddPath(c.path);
  EXPECT_EQ(m_manager.OnDeviceChange(HotplugEventKind::Arrival, c.path, c.eventVid, c.eventPid), 0);
  EXPECT_EQ(m_manager.IsConnected(), c.connects);
  if (c.connects) {
    EXPECT_EQ(m_pump.waits, (std::vector<int>{2000}));
    EXPECT_EQ(m_manager.ConnectedPath(), c.path);
    EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg}));
  } else {
    // Not opened at all, which is stricter than opened and closed again.
    EXPECT_EQ(m_backend.OpenCount(), 0);
    EXPECT_TRUE(m_sink.sent.empty());
  }
}

// The raw strings keep the backslashes of the Windows paths as they are. In windows_short_vid and
// windows_bad_pid the event's ids would match, yet a malformed id in the path is still a refusal.
// The lambda makes each case's name part of its test name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, ArrivalTest,
    ::testing::Values(
        ArrivalCase{"windows_path", R"(\\?\HID#VID_2B53&PID_0019#7&1a2b&0&0000#{4d1e55b2})", 0, 0, true},
        ArrivalCase{"windows_lower_case", R"(\\?\hid#vid_2b53&pid_0019#7&1a2b&0&0000#{4d1e55b2})", 0, 0, true},
        // The path's ids win over the event's on Windows paths.
        ArrivalCase{"windows_other_product", R"(\\?\HID#VID_2B53&PID_0020#7&1a2b)", 0x2B53, 0x0019, false},
        ArrivalCase{"windows_short_vid", R"(\\?\HID#VID_2B5&PID_0019#7&1a2b)", 0x2B53, 0x0019, false},
        ArrivalCase{"windows_bad_pid", R"(\\?\HID#VID_2B53&PID_00X9#7&1a2b)", 0x2B53, 0x0019, false},
        ArrivalCase{"event_ids", "fake:hidraw3", 0x2B53, 0x0019, true},
        ArrivalCase{"event_other_vendor", "fake:hidraw3", 0x2B54, 0x0019, false},
        ArrivalCase{"event_other_product", "fake:hidraw3", 0x2B53, 0x0018, false},
        // Unknown ids: the box is present in the enumeration, so it is the box.
        ArrivalCase{"unknown_ids_listed", "fake:vhid-box.sock", 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceManagerTest, ArrivalWithUnknownIdsThatIsNoBoxIsIgnored) {
  // Present in the enumeration but under other ids, so looking up the path among the boxes finds
  // nothing.
  m_backend.AddPath("fake:mouse", 0x046D, 0xC52B);
  m_manager.OnDeviceChange(HotplugEventKind::Arrival, "fake:mouse", 0, 0);
  EXPECT_FALSE(m_manager.IsConnected());
  EXPECT_EQ(m_backend.OpenCount(), 0);
}

TEST_F(DeviceManagerTest, ArrivalConnectedMeanwhileByAnotherNotificationIsNotReconnected) {
  auto a = m_backend.Add("a");
  auto b = m_backend.Add("b");
  // While the first arrival waits, the second one's wait runs and connects b.
  m_pump.during = [&] { m_manager.OnDeviceChange(HotplugEventKind::Arrival, b->Path(), 0x2B53, 0x0019); };
  // The wait for a runs the callback, whose own wait ends at once and connects b. Back in the call
  // for a, the manager finds itself connected and leaves it so: two waits, one connected message.
  m_manager.OnDeviceChange(HotplugEventKind::Arrival, a->Path(), 0x2B53, 0x0019);
  EXPECT_EQ(m_pump.waits.size(), 2u);
  EXPECT_EQ(m_manager.ConnectedPath(), b->Path());
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg}));
}

TEST_F(DeviceManagerTest, ResumeFromSleepReconnects) {
  auto a = m_backend.Add("a");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  EXPECT_EQ(m_manager.OnResumeFromSleep(), 1);
  EXPECT_TRUE(m_log.HasTrace("休眠唤醒"));
  EXPECT_TRUE(m_manager.IsConnected());
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kConnectedMsg, kDisconnectedMsg, kConnectedMsg}));
  // The whole opening is repeated after a resume: exchange and handshake, not just a new open.
  EXPECT_EQ(Commands(*a), (std::vector<int>{0x0E, 0x90, 0x0E, 0x90}));

  m_backend.Remove(a->Path());
  // The result is 1 even with no box left to connect, so callers have to ask IsConnected.
  EXPECT_EQ(m_manager.OnResumeFromSleep(), 1);
  EXPECT_FALSE(m_manager.IsConnected());
}

TEST_F(DeviceManagerTest, UnsolicitedReport7EIsPostedOthersAreNot) {
  auto a = m_backend.Add("a");
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager.ConnectDevice(0), 1);
  // Pushed first on purpose: once the 0x7E report has been posted, the absence of a message for
  // 0x55 means that it was ignored, not that it is still on its way.
  a->Push(FrameFromHex("55 01 02"));
  a->Push(FrameFromHex("7E 01 02"));
  ASSERT_TRUE(m_sink.WaitPosted(1, 2000));
  // Both reports were read in order, so the 0x55 one has been handled by now.
  EXPECT_EQ(m_sink.Posted(), (std::vector<Message>{{0x300, 0}}));
  // Without a main window nothing is posted.
  m_manager.SetMainWindowSink(nullptr);
  a->Push(FrameFromHex("7E"));
  a->Push(FrameFromHex("7E"));
  Frame request = FrameFromHex("94");
  Frame reply{};
  // Serves as a barrier: the reply is queued behind both 0x7E reports, so when it arrives they
  // have been handled without a window.
  ASSERT_EQ(m_manager.Protocol()->SendAndReceive(request, reply, 5, 200), 1);  // after the pushes
  m_manager.SetMainWindowSink(&m_sink);
  // Reports that came while there was no window are not made up for later, unlike the loss of a
  // box.
  EXPECT_EQ(m_sink.Posted().size(), 1u);
}

TEST_F(DeviceManagerTest, NoReceiveThreadMeansNoConnection) {
  // Has no sink, pump or effect, so the last call also shows that connecting works without them.
  CDeviceManager bare(m_set);
  m_backend.Add("a");
  ASSERT_EQ(bare.RefreshDeviceList(), 1);
  EXPECT_EQ(bare.ConnectDevice(0), 0);
  EXPECT_FALSE(bare.IsConnected());
  EXPECT_EQ(bare.CreateRecvThread(), 1);
  // A second thread is refused with 0, and the first one goes on serving the connection made next.
  EXPECT_EQ(bare.CreateRecvThread(), 0);
  EXPECT_EQ(bare.ConnectDevice(0), 1);
}

TEST_F(DeviceManagerTest, TeardownWhileConnectedClosesEverything) {
  auto a = m_backend.Add("a");
  {
    CDeviceManager manager(m_set);
    ASSERT_EQ(manager.CreateRecvThread(), 1);
    ASSERT_EQ(manager.RefreshDeviceList(), 1);
    ASSERT_EQ(manager.ConnectDevice(0), 1);
    // Makes sure that the receive thread is inside Read when the scope ends, so the destructor has
    // to get it out of a blocking call.
    ASSERT_TRUE(a->WaitReaderBlocked(2000));
  }
  a->Push(FrameFromHex("7E"));  // nobody reads any more; nothing breaks
  EXPECT_EQ(m_log.CountErrors(""), 0);
}

// The window's side of one writer per box: the manager holds the box's lock while it is
// connected, opens nothing another program holds, and connects once the box is free.
TEST_F(DeviceManagerTest, ABoxAnotherProgramHoldsIsNotOpenedAndConnectsOnceItIsFree) {
  const ::velmora::testing::CTempDir temp("velmora-manager-lock");
  const std::string folder = temp.Path();
  m_manager.UseBoxLock("velmora", folder);
  auto a = m_backend.Add("a");
  CBoxLock other;
  // Both sides must use the same folder, otherwise they would not see each other's lock.
  other.SetFolder(folder);
  ASSERT_EQ(other.Acquire(a->Path(), BoxLockMode::Exclusive, 0, "velmora-cli backup"), BoxLockResult::Acquired);

  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  EXPECT_EQ(m_manager.ConnectDevice(0), 0);
  EXPECT_FALSE(m_manager.IsConnected());
  EXPECT_TRUE(m_manager.BoxBusy());
  EXPECT_EQ(m_manager.BusyHolder().description, "velmora-cli backup");
  // Both holders live in this process, so the lock has to keep two owners apart even within one
  // process.
  EXPECT_EQ(m_manager.BusyHolder().pid, ::getpid());
  EXPECT_EQ(m_backend.OpenCount(), 0);
  // Busy is reported in place of disconnected, and the controller is not told of a loss, since
  // nothing had been connected.
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kBusyMsg}));
  EXPECT_TRUE(m_effect.calls.empty());
  EXPECT_EQ(m_manager.RetryBusyBox(), 0);  // still held

  other.Release();
  // No refresh and no index are needed: the manager remembers which box it was refused.
  EXPECT_EQ(m_manager.RetryBusyBox(), 1);
  EXPECT_TRUE(m_manager.IsConnected());
  EXPECT_FALSE(m_manager.BoxBusy());
  EXPECT_EQ(m_manager.RetryBusyBox(), 0);  // nothing to retry
  // Connected, the window holds the box and says so.
  EXPECT_EQ(other.Acquire(a->Path(), BoxLockMode::Shared, 0, "velmora-cli get"), BoxLockResult::Busy);
  EXPECT_EQ(other.Holder().description, "velmora");

  // Disconnected, the box is free for another program.
  m_manager.DisconnectDevice();
  ASSERT_EQ(other.Acquire(a->Path(), BoxLockMode::Exclusive, 0, "velmora-cli set"), BoxLockResult::Acquired);

  // Unplugged while busy: no box to wait for any more.
  ASSERT_EQ(m_manager.RefreshDeviceList(), 1);
  EXPECT_EQ(m_manager.ConnectDevice(0), 0);
  EXPECT_TRUE(m_manager.BoxBusy());
  m_backend.Remove(a->Path());
  // Leaves out the earlier messages, so the one below must come from the retry.
  m_sink.sent.clear();
  // The box has left the enumeration, so the retry gives up the busy state and reports
  // disconnected instead of waiting on.
  EXPECT_EQ(m_manager.RetryBusyBox(), 0);
  EXPECT_FALSE(m_manager.BoxBusy());
  EXPECT_EQ(m_sink.sent, (std::vector<Message>{kDisconnectedMsg}));
  std::error_code ec;
  // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace velmora::test
