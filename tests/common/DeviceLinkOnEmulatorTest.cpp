// The device link against the box emulator inside this process (emu backend), under
// each of the emulator's faults.
#include <gtest/gtest.h>

#include <cstring>

#include "FakeHid.h"
#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/EmuBackend.h"
#include "emulator/VirtualBox.h"

namespace velmora::test {
namespace {

// Records window messages in two lists, sent and posted, so that a test can tell which way a
// message came. One mutex guards both lists, because a post may arrive from another thread while
// the test thread waits or reads.
class CountingSink final : public IMainWindowSink {
 public:
  void SendConnectionMessage(unsigned wParam, int lParam) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.emplace_back(wParam, lParam);
  }
  void PostConnectionMessage(unsigned wParam, int lParam) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.emplace_back(wParam, lParam);
    m_cv.notify_all();
  }
  // Counts the posts since the sink was made, not since this call, and is satisfied by more than
  // n. Posts that came before the call count at once; at the time-out the answer is false.
  bool WaitPosted(std::size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_posted.size() >= n; });
  }
  std::size_t PostedCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted.size();
  }
  // Answers a copy made under the lock, so the caller can compare it while further messages
  // arrive.
  std::vector<std::pair<unsigned, int>> Sent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::pair<unsigned, int>> m_sent;
  std::vector<std::pair<unsigned, int>> m_posted;
};

class EmuBoxTest : public ::testing::Test {
 protected:
  // The box is registered before the refresh so that it is found as emu:box, and the receive
  // thread runs before the connection's opening exchange. The sink is not cleared afterwards: each
  // test starts with the message {0x100, 1} already in Sent().
  void SetUp() override {
    m_box = std::make_shared<CVirtualBox>();
    ASSERT_TRUE(m_emu.Register("box", m_box));
    m_set.Add(&m_emu);
    m_manager = std::make_unique<CDeviceManager>(m_set);
    m_manager->SetMainWindowSink(&m_sink);
    ASSERT_EQ(m_manager->CreateRecvThread(), 1);
    ASSERT_EQ(m_manager->RefreshDeviceList(), 1);
    ASSERT_EQ(m_manager->FoundPath(0), "emu:box");
    ASSERT_EQ(m_manager->ConnectDevice(0), 1);
    // Drops the lines logged while connecting, so the tests count only what their own requests
    // log.
    m_log.Clear();
  }
  void TearDown() override {
    // The manager goes first: it was given the sink's address and a backend set that points to
    // m_emu.
    m_manager.reset();
    m_emu.Clear();
  }
  // Replaces the box's fault plan and forgets the requests seen so far, so RequestCount starts
  // from 0 here. Call it before the request under test. A failed ASSERT leaves this helper only,
  // with the earlier plan still in force.
  void Plan(const char* text) {
    FaultPlan plan;
    std::string error;
    ASSERT_TRUE(ParseFaultPlan(text, plan, error)) << error;
    m_box->SetFaultPlan(plan);
    m_box->ClearRequests();
  }
  // Needs a live connection, since it dereferences the manager's pointer; SetUp makes one.
  CProtocolDev& Protocol() { return *m_manager->Protocol(); }

  LogCapture m_log;
  EmuBackend m_emu;
  HidBackendSet m_set;
  std::shared_ptr<CVirtualBox> m_box;
  CountingSink m_sink;
  std::unique_ptr<CDeviceManager> m_manager;
};

TEST_F(EmuBoxTest, OpeningExchangeReachesTheBox) {
  // Connecting in SetUp already ran the exchange, so exactly one 0x0E request must have been seen.
  EXPECT_EQ(m_box->RequestCount(0x0E), 1);
  const auto key = m_box->SessionKey();
  for (std::uint32_t value : key) EXPECT_LE(value, 32766u);
  EXPECT_EQ(m_sink.Sent(), (std::vector<std::pair<unsigned, int>>{{0x100, 1}}));
}

TEST_F(EmuBoxTest, WholeBlockReadMatchesTheBoxsBlock) {
  Frame request = FrameFromHex("94");
  Frame reply{};
  ASSERT_EQ(Protocol().SendAndReceive(request, reply, 5, 200), 1);
  EXPECT_EQ(reply[4], 1);  // slot 0 current
  // The size comes low byte first: 0xB6 and 0x04 make 0x04B6, which is 1206.
  EXPECT_EQ(reply[5] | (reply[6] << 8), 1206);

  std::vector<std::uint8_t> block(1206, 0);
  for (int chunk = 0; chunk < 21; ++chunk) {
    request = FrameFromHex("96");
    request[2] = static_cast<std::uint8_t>(chunk);
    ASSERT_EQ(Protocol().SendAndReceive(request, reply, 5, 200), 1) << chunk;
    ASSERT_EQ(reply[2], chunk);
    // Twenty chunks of 59 bytes make 1180, and the last one brings the remaining 26. Chunk 20 is
    // copied to offset 1180 and ends exactly at 1206, so a longer copy would overrun the block.
    const int bytes = chunk < 20 ? 59 : 26;
    std::memcpy(block.data() + 59 * chunk, reply.data() + 4, static_cast<std::size_t>(bytes));
  }
  const CVirtualBox::Block expected = m_box->CurrentBlock();
  EXPECT_TRUE(std::equal(block.begin(), block.end(), expected.begin()));
  EXPECT_TRUE(m_log.Errors().empty());
}

struct FaultCase {
  const char* name;
  const char* plan;
  int result;
  int requests;         // 0x94 requests the box saw
  // A rejected reply counts here too, even when no full wait passed: bad_check expects 5 with a
  // lower time limit of 0.
  int waitTimeouts;     // "WaitTimeout. cmd=0x94" lines
  const char* checkLog; // prefix of the CheckReply line of each rejected reply, or ""
  // The time must be at least minMs and below maxMs. With 200 ms a try, four lost replies take
  // about 800 ms and five about 1000; the limits 780 and 980 leave 20 ms for timer rounding. In
  // late_reply the first try gives up at 200 ms and the second succeeds near 300, hence 280 to
  // 500.
  long long minMs;
  long long maxMs;
};

class EmuFaultTest : public EmuBoxTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(EmuFaultTest, StatusTransaction) {
  const FaultCase& c = GetParam();
  Plan(c.plan);
  Frame request = FrameFromHex("94");
  Frame reply{};
  const auto start = Clock::now();
  EXPECT_EQ(Protocol().SendAndReceive(request, reply, 5, 200), c.result);
  const long long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, c.minMs);
  EXPECT_LT(elapsed, c.maxMs);
  EXPECT_EQ(m_box->RequestCount(0x94), c.requests);
  EXPECT_EQ(m_log.CountErrors("WaitTimeout. cmd=0x94"), c.waitTimeouts);
  if (*c.checkLog != '\0') {
    EXPECT_EQ(m_log.CountErrors(c.checkLog), c.waitTimeouts);  // one per rejected reply
  }
  // The reply is looked at only after success. Its code is the request's plus one, and byte 3 is
  // the flag that the refused replies carry as 0x00.
  if (c.result) {
    EXPECT_EQ(reply[0], 0x95);
    EXPECT_EQ(reply[3], 0xFF);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EmuFaultTest,
    ::testing::Values(
        FaultCase{"none", "", 1, 1, 0, "", 0, 200},
        FaultCase{"four_dropped", "drop:0x94:count=4", 1, 5, 4, "", 780, 1500},
        FaultCase{"all_dropped", "drop:0x94", 0, 5, 5, "", 980, 1500},
        FaultCase{"bad_check", "badcheck:0x94", 0, 5, 5, "CheckReply error: reply crc ", 0, 1500},
        FaultCase{"refused_twice", "refuse:0x94:count=2", 1, 3, 2, "CheckReply error: reply falg 0x00 != 0xff", 0, 600},
        FaultCase{"wrong_code", "wrongcode:0x94", 0, 5, 5, "", 980, 1500},
        FaultCase{"late_reply", "delay:0x94:ms=300:count=1", 1, 2, 1, "", 280, 500},
        FaultCase{"unsolicited_first", "unsolicited:0x94:code=0x7E", 1, 1, 0, "", 0, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmuBoxTest, UnsolicitedReportIsPostedToTheWindow) {
  Plan("unsolicited:0x94:code=0x7E");
  Frame request = FrameFromHex("94");
  Frame reply{};
  ASSERT_EQ(Protocol().SendAndReceive(request, reply, 5, 200), 1);
  // The post may come after the transaction has returned, so it is waited for.
  ASSERT_TRUE(m_sink.WaitPosted(1, 2000));
}

TEST_F(EmuBoxTest, WrongCodeRepliesGoToTheManagerWithoutAPost) {
  Plan("wrongcode:0x94");
  Frame request = FrameFromHex("94");
  Frame reply{};
  EXPECT_EQ(Protocol().SendAndReceive(request, reply, 5, 200), 0);
  // A 0x94 report is not 0x7E: nothing reaches the window.
  EXPECT_EQ(m_sink.PostedCount(), 0u);
}

TEST_F(EmuBoxTest, WrongChunkPassesTheFrameChecks) {
  // Chunk numbers are the block reader's business; the transaction itself succeeds.
  Plan("wrongchunk:0x96");
  Frame request = FrameFromHex("96 00 05");
  Frame reply{};
  ASSERT_EQ(Protocol().SendAndReceive(request, reply, 5, 200), 1);
  // The request asked for chunk 5 and the answer is numbered 6, yet SendAndReceive accepts it.
  // Whoever reads a block must compare byte 2 itself.
  EXPECT_EQ(reply[2], 6);
}

TEST_F(EmuBoxTest, DeviceInformationAndFirmwareAgainstTheBox) {
  ASSERT_EQ(Protocol().Execute(kOperationUpdateDeviceInfo, nullptr, 0), 1);
  std::uint16_t ymd[3] = {};
  ASSERT_EQ(Protocol().GetDeviceInfo(kDeviceInfoDate, ymd, sizeof ymd), 1);
  EXPECT_EQ(ymd[0], 2021);
  EXPECT_EQ(ymd[1], 3);
  EXPECT_EQ(ymd[2], 15);
  char record[21] = {};
  // Only 20 of the 21 zeroed bytes are offered, so the last one always ends the string for the
  // comparison below.
  ASSERT_EQ(Protocol().GetDeviceInfo(kDeviceInfoRecord, record, 20), 1);
  EXPECT_STREQ(record, "BOXSIM-0001");
  std::uint16_t itemF = 0;
  ASSERT_EQ(Protocol().GetDeviceInfo(kDeviceInfoItemF, &itemF, 2), 1);
  EXPECT_EQ(itemF, 0x0019);

  std::vector<std::uint8_t> image(1000);
  // The pattern repeats only every 256 bytes, so a chunk that is lost or moved by another distance
  // changes the image.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
  ASSERT_EQ(Protocol().Execute(kOperationUpdateFirmware, image.data(), static_cast<int>(image.size())), 1);
  EXPECT_TRUE(m_box->FirmwareComplete());
  EXPECT_EQ(m_box->FirmwareImage(), image);
}

TEST_F(EmuBoxTest, FirmwareChunkLostForGoodStopsTheDownload) {
  // Three 0x28 requests pass, index 0 to 2; without a count every later one is dropped, retries
  // included, so the log names index 3.
  Plan("drop:0x28:skip=3");
  std::vector<std::uint8_t> image(320, 0x5A);
  EXPECT_EQ(Protocol().UpdateFirmware(image.data(), 320), 0);
  EXPECT_TRUE(m_log.HasTrace("CProtocolDev::UpdateFirmware send cmd-0x28 failed. index=3\n"));
  EXPECT_FALSE(m_box->FirmwareComplete());
}

TEST_F(EmuBoxTest, UnplugDuringATransactionFailsItAndTheRemovalDisconnects) {
  Plan("unplug:0x94");
  Frame request = FrameFromHex("94");
  Frame reply{};
  const auto start = Clock::now();
  EXPECT_EQ(Protocol().SendAndReceive(request, reply, 5, 200), 0);
  EXPECT_LT(ElapsedMs(start), 1500);
  // Waits until the read's failure is logged, before the list is refreshed and the removal is
  // reported.
  ASSERT_TRUE(m_log.WaitForError(" CProtocol::DoRecvThreadProc() -- read return 0, ", 2000));
  EXPECT_EQ(m_manager->RefreshDeviceList(), 0);
  const auto removal = Clock::now();
  m_manager->OnDeviceChange(HotplugEventKind::Removal, "emu:box", 0, 0);
  // Allows for the 200 ms pause of a removal plus 500 ms for the rest.
  EXPECT_LT(ElapsedMs(removal), 200 + 500);
  EXPECT_FALSE(m_manager->IsConnected());
  EXPECT_EQ(m_sink.Sent().back(), (std::pair<unsigned, int>{0x100, 2}));
}

TEST_F(EmuBoxTest, DisconnectWhileBlockedInReadIsPrompt) {
  const auto start = Clock::now();
  m_manager->DisconnectDevice();
  // No report is on its way to end the pending read, so the disconnect itself has to end it in
  // time.
  EXPECT_LT(ElapsedMs(start), 500);
  EXPECT_FALSE(m_manager->IsConnected());
  // Reports the box sends now reach nobody.
  m_box->SendUnsolicited(FrameFromHex("7E"));
  // While connected, a 0x7E report is posted to the window, so a count of 0 shows that the
  // disconnect cut the path.
  EXPECT_EQ(m_sink.PostedCount(), 0u);
}

}  // namespace
}  // namespace velmora::test
