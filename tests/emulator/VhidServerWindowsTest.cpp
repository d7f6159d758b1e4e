// The vhid transport on Windows (loopback TCP, endpoint file, token): the server with the
// box emulator in a thread, reached through the vhid backend and through raw sockets.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "common/HidDevice/backends/VhidBackend.h"
#include "common/HidDevice/backends/VhidWindows.h"
#include "common/Platform.h"
#include "tests/emulator/BoxTestUtil.h"
#include "emulator/VhidServer.h"
#include "emulator/VirtualBox.h"

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The accepted form is the word VHIDTCP, version 1, a decimal port from 1 to 65535 without leading
// zero, and a 64-character token, with an optional line end. Most refused cases break a single one
// of these rules, so a failure points at the rule that was lost.
TEST(VhidEndpoint, ParsesOnlyTheExactForm) {
  const std::string token(64, 'a');
  struct Case {
    std::string text;
    bool valid;
    std::uint16_t port;
  };
  // 65535 and 65536 sit on both sides of the 16-bit limit; a parser that merely narrowed the
  // number would turn 65536 into port 0. The upper-case token has the right length, so it is
  // refused for its letters alone.
  const Case cases[] = {
      {"VHIDTCP 1 4242 " + token, true, 4242},
      {"VHIDTCP 1 65535 " + token + "\r\n", true, 65535},
      {"VHIDTCP 1 0 " + token, false, 0},
      {"VHIDTCP 1 65536 " + token, false, 0},
      {"VHIDTCP 1 0420 " + token, false, 0},
      {"VHIDTCP 1 -1 " + token, false, 0},
      {"VHIDTCP 2 4242 " + token, false, 0},
      {"VHID 1 4242 " + token, false, 0},
      {"VHIDTCP 1 4242 " + token.substr(1), false, 0},
      {"VHIDTCP 1 4242 " + std::string(64, 'A'), false, 0},
      {"VHIDTCP 1 4242 " + token + " extra", false, 0},
      {"VHIDTCP 1 4242", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    vhidwin::Endpoint endpoint;
    EXPECT_EQ(vhidwin::ParseEndpoint(c.text, endpoint), c.valid) << c.text;
    // After a refusal the endpoint's contents are not looked at. For accepted text the formatted
    // result carries no line end, even when the input had one.
    if (c.valid) {
      EXPECT_EQ(endpoint.port, c.port);
      EXPECT_EQ(endpoint.token, token);
      EXPECT_EQ(vhidwin::FormatEndpoint(endpoint), "VHIDTCP 1 " + std::to_string(c.port) + " " + token);
    }
  }
}

TEST(VhidEndpoint, TokensAreFreshAndCompareWhole) {
  const std::string a = vhidwin::RandomToken();
  const std::string b = vhidwin::RandomToken();
  ASSERT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(vhidwin::SameToken(a, a));
  EXPECT_FALSE(vhidwin::SameToken(a, b));
  // The 63-character prefix agrees in every character it has, so the comparison must also take the
  // length into account.
  EXPECT_FALSE(vhidwin::SameToken(a, a.substr(0, 63)));
}

// Here m_socket names a regular file that holds the port and the token, while the traffic itself
// runs over loopback TCP. Tests that go through m_backend let it read that file; RawConnect reads
// it too but sends no token, so a test can choose the first bytes itself.
class VhidServerWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(::testing::TempDir()) /
            ("vhidwin-" + std::to_string(platform::ProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    // generic_string gives forward slashes. The enumeration test hands the directory to the
    // backend in the same spelling and compares the resulting path as text.
    m_socket = VhidServer::SocketPathFor(m_dir.generic_string(), "box");
  }
  void TearDown() override {
    StopServer();
    fs::remove_all(m_dir);
  }
  void StartServer() {
    std::string error;
    // Listening before the thread starts means the endpoint file exists when this helper returns.
    ASSERT_TRUE(m_server.Listen(m_socket, error)) << error;
    m_thread = std::thread([this] { m_result = m_server.Run(); });
  }
  void StopServer() {
    m_server.Stop();
    // TearDown calls this again after tests that stopped the server themselves, so a thread that
    // is already joined must be skipped.
    if (m_thread.joinable()) m_thread.join();
  }
  // A raw connection to the box's port, with nothing sent yet.
  vhidwin::Socket RawConnect() {
    vhidwin::Endpoint endpoint;
    // A missing or malformed endpoint file and a failed connect both give an empty Socket, which
    // callers detect with valid().
    if (!vhidwin::ReadEndpointFile(m_socket, endpoint)) return {};
    vhidwin::Socket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(endpoint.port);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return {};
    // Switched after connect, so that connecting still waits for completion while the later recv
    // calls cannot block past the deadline in ClosesWithin.
    vhidwin::SetNonBlocking(socket, true);
    return socket;
  }
  // Reads until the peer closes or timeoutMs passes; true when it closed.
  static bool ClosesWithin(const vhidwin::Socket& socket, int timeoutMs, std::string& received) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
      WSAPOLLFD fd{socket.get(), POLLRDNORM, 0};
      // Waiting in slices of 50 ms lets the loop look at the deadline again. A slice without data
      // and a failed poll both just go round once more.
      if (::WSAPoll(&fd, 1, 50) <= 0) continue;
      char buffer[256];
      const int n = ::recv(socket.get(), buffer, sizeof buffer, 0);
      // A recv result of 0 is an orderly close by the peer. Errors other than WSAEWOULDBLOCK, such
      // as a reset, count as closed as well.
      if (n == 0) return true;
      // Bytes that arrive before the close are kept, so the caller can check that the server
      // stayed silent.
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      else if (::WSAGetLastError() != WSAEWOULDBLOCK) return true;
    }
    return false;
  }

  fs::path m_dir;
  std::string m_socket;
  std::shared_ptr<CVirtualBox> m_box = std::make_shared<CVirtualBox>();
  VhidServer m_server{m_box};
  std::thread m_thread;
  int m_result = -1;
  VhidBackend m_backend;
};

TEST_F(VhidServerWindowsTest, ListsGreetsAndAnswersThroughTheBackend) {
  StartServer();
  ASSERT_TRUE(fs::is_regular_file(m_socket));
  // Points the backend's search at this test's directory, so boxes in other directories do not end
  // up in the list.
  _putenv_s(VhidBackend::kDirVariable, m_dir.generic_string().c_str());
  std::vector<HidDeviceEntry> found;
  m_backend.Enumerate(0x2B53, 0x0019, found);
  // Cleared before the first assertion that can leave the test, so a failure does not carry the
  // variable over to later tests in the same process.
  platform::UnsetEnv(VhidBackend::kDirVariable);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, "vhid:" + m_socket);

  auto connection = m_backend.Open("vhid:" + m_socket);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->InputReportLength(), 65);
  EXPECT_EQ(connection->OutputReportLength(), 65);
  const auto reply = Exchange(*connection, Request("94"));
  ASSERT_TRUE(reply);
  ExpectFrame(*reply, "95 00 00 FF 01 B6 04", 0xB3);
  EXPECT_EQ(m_box->RequestCount(0x94), 1);
}

TEST_F(VhidServerWindowsTest, WakeEndsAWaitingRead) {
  StartServer();
  auto connection = m_backend.Open("vhid:" + m_socket);
  ASSERT_NE(connection, nullptr);
  std::thread waker([&] {
    // The pause gives the main thread time to be inside Read before the wake arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    connection->Wake();
  });
  std::uint8_t buffer[65];
  const auto start = Clock::now();
  // A woken read returns 0, unlike the -1 of a connection whose server has gone.
  EXPECT_EQ(connection->Read(buffer, sizeof buffer, 5000), 0);
  waker.join();
  // The limit lies well below the 5000 ms read timeout, so passing shows that Wake ended the read
  // and not the timeout.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

TEST_F(VhidServerWindowsTest, AHostWithoutTheTokenIsClosedUnheard) {
  StartServer();
  struct Case {
    const char* name;
    std::string first;  // the first packet's bytes, framed; empty: send nothing
  };
  // It has the length of a real token and ends in a newline, so a check of the shape alone would
  // not refuse it.
  const std::string wrong = std::string(64, '0') + "\n";
  const Case cases[] = {
      {"a wrong token", wrong},
      {"nothing at all", ""},
  };
  for (const Case& c : cases) {
    vhidwin::Socket socket = RawConnect();
    ASSERT_TRUE(socket.valid()) << c.name;
    // In the silent case the server has nothing to judge and must close the connection by its own
    // time limit, within the 5 seconds allowed below.
    if (!c.first.empty()) {
      ASSERT_TRUE(vhidwin::SendPacket(socket, reinterpret_cast<const std::uint8_t*>(c.first.data()), c.first.size()));
    }
    std::string received;
    EXPECT_TRUE(ClosesWithin(socket, 5000, received)) << c.name;
    EXPECT_EQ(received, "") << c.name << ": the box said something before the token";
  }
  EXPECT_EQ(m_box->RequestCount(0x94), 0);
  // The box still serves a host that has the token.
  EXPECT_NE(m_backend.Open("vhid:" + m_socket), nullptr);
}

TEST_F(VhidServerWindowsTest, StopRemovesTheEndpointAndTheHostSeesTheEnd) {
  StartServer();
  auto connection = m_backend.Open("vhid:" + m_socket);
  ASSERT_NE(connection, nullptr);
  StopServer();
  EXPECT_EQ(m_result, 0);
  EXPECT_FALSE(fs::exists(m_socket));
  std::uint8_t buffer[65];
  // The connection outlives the server, and its read reports the end as -1 instead of waiting out
  // the 2000 ms.
  EXPECT_EQ(connection->Read(buffer, sizeof buffer, 2000), -1);
  // With the endpoint file gone there is no port or token to connect with, so Open returns null.
  EXPECT_EQ(m_backend.Open("vhid:" + m_socket), nullptr);
}

TEST_F(VhidServerWindowsTest, ASecondServerOnALiveEndpointIsRefused) {
  StartServer();
  VhidServer other(std::make_shared<CVirtualBox>());
  std::string error;
  // The file alone does not decide this: a well-formed file that nobody serves is replaced, as the
  // next test shows. The refusal depends on the first server still running.
  EXPECT_FALSE(other.Listen(m_socket, error));
  EXPECT_NE(error.find("served by another box"), std::string::npos) << error;
}

TEST_F(VhidServerWindowsTest, AStaleEndpointFileIsReplaced) {
  // The line is well formed, so it cannot be dismissed as garbage. The temporary stream closes at
  // the end of the statement, which puts the text on disk before Listen looks at it.
  std::ofstream(m_socket) << "VHIDTCP 1 9 " << std::string(64, 'b') << "\n";
  StartServer();
  // Opening works only if the file now holds the new server's port and token in place of the old
  // ones.
  EXPECT_NE(m_backend.Open("vhid:" + m_socket), nullptr);
}

}  // namespace
}  // namespace velmora::test
