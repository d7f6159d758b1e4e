/*
 * Runs the vhid server with an emulated box on a background thread and checks what hosts see
 * through a Unix-domain socket; a Windows build gets a single skipped test instead. The fixture
 * gives every test its own directory and socket path. StartServer listens on the test's thread and
 * only then starts Run, so a host can connect as soon as it returns. Tests open connections
 * through the backend and exchange 65-byte reports, while faults, latency and request counts go
 * straight to the shared box object. Run's result is read after the server thread has been joined.
 */
#ifdef _WIN32
#include <gtest/gtest.h>

TEST(VhidServerTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it talks to the server over Unix-domain sockets; the Windows server is tested by VhidServerWindowsTest and the CLI tests"; }
#else
// The vhid server with the box emulator, in a thread, reached through the vhid backend.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "common/HidDevice/backends/VhidBackend.h"
#include "tests/emulator/BoxTestUtil.h"
#include "emulator/VhidServer.h"
#include "emulator/VirtualBox.h"

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

class VhidServerTest : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart, and removing the directory first clears
  // what an earlier run with the same id may have left.
  void SetUp() override {
    m_dir = std::filesystem::path(::testing::TempDir()) /
            ("vhidsrv-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    m_socket = VhidServer::SocketPathFor(m_dir.string(), "box");
  }
  void TearDown() override {
    // The server thread has to end before its directory is deleted, because ending Run also
    // removes the socket file.
    StopServer();
    std::filesystem::remove_all(m_dir);
  }

  void StartServer() {
    std::string error;
    ASSERT_TRUE(m_server.Listen(m_socket, error)) << error;
    m_thread = std::thread([this] { m_result = m_server.Run(); });
  }
  void StopServer() {
    m_server.Stop();
    // Joining twice would throw, and some tests have already joined the thread or never started it
    // by the time TearDown gets here.
    if (m_thread.joinable()) m_thread.join();
  }

  std::filesystem::path m_dir;
  std::string m_socket;
  std::shared_ptr<CVirtualBox> m_box = std::make_shared<CVirtualBox>();
  // Members are built in declaration order, so m_box has to stay above the server that is
  // constructed from it.
  VhidServer m_server{m_box};
  std::thread m_thread;
  // Written by the server thread. The start value -1 differs from both results the tests expect, 0
  // after Stop and 1 after an unplug.
  int m_result = -1;
  VhidBackend m_backend;
};

TEST_F(VhidServerTest, GreetsAndAnswers) {
  // The closing 65 65 matches the report lengths: one report id byte and a 64-byte frame.
  EXPECT_EQ(VhidServer::GreetingFor(*m_box), "VHID 1 2B53 0019 65 65");
  StartServer();
  auto connection = m_backend.Open("vhid:" + m_socket);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->InputReportLength(), 65);
  const auto reply = Exchange(*connection, Request("94"));
  ASSERT_TRUE(reply);
  // B6 04 is low byte first, 0x04B6 = 1206, the size of the effect block.
  ExpectFrame(*reply, "95 00 00 FF 01 B6 04", 0xB3);
  EXPECT_EQ(m_box->RequestCount(0x94), 1);

  // A second host is served too. As with a HID device opened twice, every input
  // report reaches both: the first host sees the second one's reply, then the
  // unsolicited report.
  auto second = m_backend.Open("vhid:" + m_socket);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(Exchange(*second, Request("0E")));
  m_box->SendUnsolicited(FrameFromHex("7E"));
  std::array<std::uint8_t, 65> buffer{};
  // The first host has already consumed its own 0x95 reply, so the next report waiting for it is
  // the 0x0F that answered the second host.
  ASSERT_EQ(connection->Read(buffer.data(), 65, 2000), 65);
  EXPECT_EQ(buffer[1], 0x0F);
  for (HidConnection* c : {connection.get(), second.get()}) {
    ASSERT_EQ(c->Read(buffer.data(), 65, 2000), 65);
    EXPECT_EQ(buffer[1], 0x7E);
  }
}

TEST_F(VhidServerTest, LatencyDelaysEveryReply) {
  m_box->SetLatencyMs(60);
  StartServer();
  auto connection = m_backend.Open("vhid:" + m_socket);
  ASSERT_NE(connection, nullptr);
  const auto start = Clock::now();
  ASSERT_TRUE(Exchange(*connection, Request("94")));
  // The limit is 5 ms under the configured 60 to leave room for timer rounding.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(55));
}

TEST_F(VhidServerTest, UnplugRemovesTheSocketAndFailsTheHost) {
  FaultRule unplug;
  unplug.kind = FaultKind::Unplug;
  unplug.command = 0x96;
  // The first two 0x96 requests are answered and the third triggers the fault.
  unplug.skip = 2;
  m_box->AddFault(unplug);
  StartServer();
  auto connection = m_backend.Open("vhid:" + m_socket);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(Exchange(*connection, Request("96 00 00")));
  ASSERT_TRUE(Exchange(*connection, Request("96 00 01")));
  EXPECT_FALSE(Exchange(*connection, Request("96 00 02")));
  std::array<std::uint8_t, 65> buffer{};
  EXPECT_EQ(connection->Read(buffer.data(), 65, 1000), -1);
  // Joined without calling Stop, which shows that the unplug alone makes Run return.
  m_thread.join();
  EXPECT_EQ(m_result, 1);
  EXPECT_FALSE(std::filesystem::exists(m_socket));
}

TEST_F(VhidServerTest, StopEndsRunClosesHostsAndRemovesTheSocket) {
  StartServer();
  auto connection = m_backend.Open("vhid:" + m_socket);
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(std::filesystem::exists(m_socket));
  StopServer();
  EXPECT_EQ(m_result, 0);
  EXPECT_FALSE(std::filesystem::exists(m_socket));
  std::array<std::uint8_t, 65> buffer{};
  EXPECT_EQ(connection->Read(buffer.data(), 65, 1000), -1);
}

TEST_F(VhidServerTest, ListenRefusesLiveSocketsAndOtherFilesButReplacesStaleOnes) {
  StartServer();
  VhidServer rival(std::make_shared<CVirtualBox>());
  std::string error;
  EXPECT_FALSE(rival.Listen(m_socket, error));
  EXPECT_NE(error.find("another box"), std::string::npos) << error;
  StopServer();

  // A socket file nobody listens on is left over from a crash: replaced.
  const std::string stale = VhidServer::SocketPathFor(m_dir.string(), "stale");
  {
    // The socket is bound but never listened on. Closing it at the end of the scope leaves the
    // file on disk, which is the stale state wanted here.
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, stale.data(), stale.size());
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  }
  VhidServer replacing(std::make_shared<CVirtualBox>());
  EXPECT_TRUE(replacing.Listen(stale, error)) << error;

  const std::string plain = (m_dir / "plain.sock").string();
  std::ofstream(plain) << "not a socket";
  VhidServer refusing(std::make_shared<CVirtualBox>());
  EXPECT_FALSE(refusing.Listen(plain, error));
  EXPECT_TRUE(std::filesystem::exists(plain)) << "a file that is not a socket is never removed";
  // The path is 156 characters long, more than the 108 bytes Linux has in sun_path.
  EXPECT_FALSE(refusing.Listen("/" + std::string(150, 'x') + ".sock", error));
}

}  // namespace
}  // namespace velmora::test
#endif  // _WIN32
