// The in-process backend: registry, enumeration, the report queue, Wake and unplugging.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/HidDevice/backends/EmuBackend.h"
#include "common/HidDevice/backends/VirtualHidDevice.h"

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

/// Answers every output report with the same bytes plus one in byte 1, after delayMs.
class EchoDevice final : public VirtualHidDeviceBase {
 public:
  // The default ids are the ones the tests enumerate; other ids make a device that the search has
  // to pass over.
  explicit EchoDevice(std::uint16_t vid = 0x2B53, std::uint16_t pid = 0x0019) : m_vid(vid), m_pid(pid) {}
  std::uint16_t VendorId() const override { return m_vid; }
  std::uint16_t ProductId() const override { return m_pid; }
  int InputReportLength() const override { return 65; }
  int OutputReportLength() const override { return 65; }
  bool OnOutputReport(std::span<const std::uint8_t> report) override {
    // Refusing before any reply is queued lets a test see the failure as a Write that returns -1.
    if (refuse) return false;
    std::vector<std::uint8_t> reply(report.begin(), report.end());
    // A one-byte report has no byte 1 and goes back unchanged. Otherwise 0x94 in byte 1 returns as
    // 0x95, so a reader can tell the reply from its own request.
    if (reply.size() > 1) ++reply[1];
    SendInputReport(reply, delayMs);
    return true;
  }
  // Sends a report the host did not ask for and keeps it in order: it waits behind earlier
  // in-order reports, even with no delay of its own.
  void Push(std::vector<std::uint8_t> report, int delay = 0) { SendInputReport(report, delay); }
  void PushLate(std::vector<std::uint8_t> report, int delay) { SendLateInputReport(report, delay); }

  int delayMs = 0;
  bool refuse = false;

 private:
  std::uint16_t m_vid;
  std::uint16_t m_pid;
};

class EmuBackendTest : public ::testing::Test {
 protected:
  EmuBackend m_backend;
  // Shared with the backend on registration, so a test can still push reports, refuse writes or
  // unplug after handing the device over.
  std::shared_ptr<EchoDevice> m_device = std::make_shared<EchoDevice>();
};

TEST_F(EmuBackendTest, ListsMatchingPresentDevicesInRegistrationOrder) {
  ASSERT_TRUE(m_backend.Register("box-b", m_device));
  ASSERT_TRUE(m_backend.Register("other", std::make_shared<EchoDevice>(0x1234, 0x0019)));
  auto second = std::make_shared<EchoDevice>();
  ASSERT_TRUE(m_backend.Register("box-a", second));
  // The refused calls must leave the registry as it was: the search below still finds two devices,
  // and box-a is still the second one.
  EXPECT_FALSE(m_backend.Register("box-a", m_device)) << "names are unique";
  EXPECT_FALSE(m_backend.Register("", m_device));
  EXPECT_FALSE(m_backend.Register("null", nullptr));

  std::vector<HidDeviceEntry> found;
  // The device "other" has the right product but vendor 0x1234, so it stays out. Finding box-b
  // ahead of box-a shows registration order, as sorting by name would swap them.
  m_backend.Enumerate(0x2B53, 0x0019, found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, "emu:box-b");
  EXPECT_EQ(found[1].path, "emu:box-a");
  EXPECT_EQ(found[1].vendorId, 0x2B53);

  second->Unplug();
  // Emptied first, so that the count of 1 comes from this call alone.
  found.clear();
  m_backend.Enumerate(0x2B53, 0x0019, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(m_backend.Open("emu:box-a"), nullptr) << "an unplugged device cannot be opened";
}

TEST_F(EmuBackendTest, HandlesOnlyItsPathForm) {
  EXPECT_TRUE(m_backend.Handles("emu:x"));
  EXPECT_FALSE(m_backend.Handles("vhid:/tmp/x.sock"));
  EXPECT_FALSE(m_backend.Handles("/dev/hidraw0"));
  EXPECT_EQ(m_backend.Open("emu:missing"), nullptr);
  // A path of another form gives null just like an unknown name, so Open may be called without
  // asking Handles first.
  EXPECT_EQ(m_backend.Open("/dev/hidraw0"), nullptr);
}

TEST_F(EmuBackendTest, WriteReachesTheDeviceAndItsReplyIsRead) {
  ASSERT_TRUE(m_backend.Register("box", m_device));
  auto connection = m_backend.Open("emu:box");
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->InputReportLength(), 65);
  EXPECT_EQ(connection->OutputReportLength(), 65);
  std::array<std::uint8_t, 65> report{};
  report[1] = 0x94;
  EXPECT_EQ(connection->Write(report.data(), 65), 65);
  std::array<std::uint8_t, 128> buffer{};
  // The buffer has room for 128 bytes, so the 65 is the length of the report and not that of the
  // buffer.
  EXPECT_EQ(connection->Read(buffer.data(), 128, 1000), 65);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0x95);
  // A smaller buffer gets the leading bytes.
  EXPECT_EQ(connection->Write(report.data(), 65), 65);
  EXPECT_EQ(connection->Read(buffer.data(), 2, 1000), 2);
  // Nothing more: a time-out gives 0.
  EXPECT_EQ(connection->Read(buffer.data(), 128, 20), 0);
}

TEST_F(EmuBackendTest, WriteFailures) {
  ASSERT_TRUE(m_backend.Register("box", m_device));
  auto connection = m_backend.Open("emu:box");
  ASSERT_NE(connection, nullptr);
  std::array<std::uint8_t, 66> report{};
  // The array really holds 66 bytes, so the length alone is the reason for the refusal.
  EXPECT_EQ(connection->Write(report.data(), 66), -1) << "longer than the output report";
  EXPECT_EQ(connection->Write(report.data(), 0), -1);
  EXPECT_EQ(connection->Write(nullptr, 65), -1);
  // A refusal by the device reaches the writer as the same -1 that bad arguments give.
  m_device->refuse = true;
  EXPECT_EQ(connection->Write(report.data(), 65), -1);
}

TEST_F(EmuBackendTest, DelayedReportsKeepTheirOrder) {
  ASSERT_TRUE(m_backend.Register("box", m_device));
  auto connection = m_backend.Open("emu:box");
  ASSERT_NE(connection, nullptr);
  m_device->Push({0, 1}, 80);
  m_device->Push({0, 2}, 0);
  std::array<std::uint8_t, 65> buffer{};
  // The second report has no delay, yet this Read finds nothing within 10 ms, because the first
  // one, due at 80 ms, holds it back.
  EXPECT_EQ(connection->Read(buffer.data(), 65, 10), 0) << "the first report is not due yet";
  const auto start = Clock::now();
  ASSERT_EQ(connection->Read(buffer.data(), 65, 2000), 2);
  EXPECT_EQ(buffer[1], 1);
  // About 70 of the 80 ms are left when the clock starts; the bound of 50 ms leaves room for the
  // time already spent.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
  // A time-out of 0 is enough: the second report was only waiting for the first.
  ASSERT_EQ(connection->Read(buffer.data(), 65, 0), 2);
  EXPECT_EQ(buffer[1], 2) << "a later report never overtakes a delayed one";
}

// A late report is due at its own time: what comes after it goes first, and in-order
// reports still keep their order among themselves.
TEST_F(EmuBackendTest, ALateReportIsOvertakenByLaterOnes) {
  ASSERT_TRUE(m_backend.Register("box", m_device));
  auto connection = m_backend.Open("emu:box");
  ASSERT_NE(connection, nullptr);
  // Report 1 is late and due at 80 ms. Report 2 is due at once, 3 at 20 ms, and 4 has no delay but
  // stays behind 3. The reads therefore give 2, 3, 4, 1.
  m_device->PushLate({0, 1}, 80);
  m_device->Push({0, 2}, 0);
  m_device->Push({0, 3}, 20);
  m_device->Push({0, 4}, 0);
  std::array<std::uint8_t, 65> buffer{};
  std::vector<int> order;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(connection->Read(buffer.data(), 65, 2000), 2);
    order.push_back(buffer[1]);
  }
  EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 1}));
}

TEST_F(EmuBackendTest, WakeEndsABlockedReadAndIsRememberedOtherwise) {
  ASSERT_TRUE(m_backend.Register("box", m_device));
  auto connection = m_backend.Open("emu:box");
  ASSERT_NE(connection, nullptr);
  std::array<std::uint8_t, 65> buffer{};

  connection->Wake();
  // A time-out of -1 waits without limit, so only the remembered Wake can end this Read; if it
  // were lost, the test would hang.
  EXPECT_EQ(connection->Read(buffer.data(), 65, -1), 0) << "a Wake before the Read ends it at once";

  // Read cannot return 99 into a 65-byte buffer, so the value shows whether the thread has stored
  // a result.
  int result = 99;
  const auto start = Clock::now();
  std::thread reader([&] { result = connection->Read(buffer.data(), 65, -1); });
  // Gives the reader time to block. Should it start later than that, the Wake is remembered and
  // the Read still ends with 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  connection->Wake();
  // The join must come before result is looked at, since the other thread writes it.
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST_F(EmuBackendTest, UnplugFailsBlockedAndLaterReadsAndWrites) {
  ASSERT_TRUE(m_backend.Register("box", m_device));
  auto connection = m_backend.Open("emu:box");
  ASSERT_NE(connection, nullptr);
  std::array<std::uint8_t, 65> buffer{};
  int result = 99;
  std::thread reader([&] { result = connection->Read(buffer.data(), 65, -1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  m_device->Unplug();
  reader.join();
  // The -1 sets a lost device apart from the 0 that a Wake or a time-out gives, so a reading loop
  // knows when to stop.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(connection->Read(buffer.data(), 65, 0), -1);
  EXPECT_EQ(connection->Write(buffer.data(), 65), -1);
}

TEST_F(EmuBackendTest, UnregisterDisconnectsOpenConnections) {
  ASSERT_TRUE(m_backend.Register("box", m_device));
  auto connection = m_backend.Open("emu:box");
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(m_backend.Unregister("box"));
  EXPECT_FALSE(m_backend.Unregister("box"));
  std::array<std::uint8_t, 65> buffer{};
  // With a time-out of 0 an idle connection would give 0; the -1 shows that removing the name cut
  // the connection, although the test still holds the device.
  EXPECT_EQ(connection->Read(buffer.data(), 65, 0), -1);
  std::vector<HidDeviceEntry> found;
  m_backend.Enumerate(0x2B53, 0x0019, found);
  EXPECT_TRUE(found.empty());
  // The name is free again.
  EXPECT_TRUE(m_backend.Register("box", std::make_shared<EchoDevice>()));
}

TEST_F(EmuBackendTest, EveryOpenConnectionGetsEveryInputReport) {
  ASSERT_TRUE(m_backend.Register("box", m_device));
  auto first = m_backend.Open("emu:box");
  auto second = m_backend.Open("emu:box");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(m_device->HostCount(), 2);
  // One push must serve both connections: the first Read takes its own copy and leaves the second
  // connection's report in place.
  m_device->Push({0, 7});
  std::array<std::uint8_t, 65> buffer{};
  EXPECT_EQ(first->Read(buffer.data(), 65, 100), 2);
  EXPECT_EQ(second->Read(buffer.data(), 65, 100), 2);
  // Destroying the connection is the only step here, so the count falls without any call on the
  // device.
  second.reset();
  EXPECT_EQ(m_device->HostCount(), 1) << "closing a connection detaches it";
}

}  // namespace
}  // namespace velmora::test
