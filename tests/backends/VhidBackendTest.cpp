/*
 * Tests the client side of the vhid transport against scripted boxes on Unix-domain sockets in a
 * folder of the test's own. Opening a path connects to the socket and succeeds only after a valid
 * greeting, which supplies the ids and report lengths. From then on each packet carries one
 * report, and the test plays the box through the descriptor that WaitClient returns. Reads give a
 * length, 0 after a Wake or a time-out, and -1 once the peer has closed. Enumeration goes through
 * the folder named by an environment variable, which TearDown clears again. On Windows one skipped
 * test stands in for the rest.
 */
#ifdef _WIN32
#include <gtest/gtest.h>

TEST(VhidBackendTest, NotOnWindows) { GTEST_SKIP() << "Linux only: its scripted boxes are Unix-domain sequenced-packet sockets, which Windows (and Wine) do not have; the Windows transport is tested by VhidServerWindowsTest and the CLI tests"; }
#else
// The vhid client: greeting, reports, Wake, peer close and the folder listing.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/HidDevice/backends/VhidBackend.h"
#include "tests/backends/VhidTestServer.h"
#include "common/Platform.h"

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

struct GreetingCase {
  const char* text;
  bool ok;
};

class GreetingTest : public ::testing::TestWithParam<GreetingCase> {};

TEST_P(GreetingTest, ParsesOnlyTheExactForm) {
  // Four different start values, with 3 as the input length, so that a refused text which still
  // wrote to that field would be noticed.
  VhidGreeting greeting{1, 2, 3, 4};
  EXPECT_EQ(ParseVhidGreeting(GetParam().text, greeting), GetParam().ok) << GetParam().text;
  if (!GetParam().ok) {
    EXPECT_EQ(greeting.inputLength, 3) << "a refused greeting changes nothing";
  }
}

// The rows pin the limits: lengths run from 1 to 4096, without sign or leading zero, and each id
// has exactly four hex digits in either case. Fields are parted by one space, nothing may follow
// the last one, and only version 1 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, GreetingTest,
    ::testing::Values(GreetingCase{"VHID 1 2B53 0019 65 65", true}, GreetingCase{"VHID 1 2b53 0019 9 4096", true},
                      GreetingCase{"VHID 2 2B53 0019 65 65", false}, GreetingCase{"VHID 1 2B53 0019 65", false},
                      GreetingCase{"VHID 1 2B53 0019 65 65 ", false}, GreetingCase{"VHID 1 2B53 0019 65 65\n", false},
                      GreetingCase{"VHID 1 2B5 0019 65 65", false}, GreetingCase{"VHID 1 2B53X 0019 65 65", false},
                      GreetingCase{"VHID 1 2B53 0019 0 65", false}, GreetingCase{"VHID 1 2B53 0019 65 4097", false},
                      GreetingCase{"VHID 1 2B53 0019 065 65", false}, GreetingCase{"VHID 1 2B53 0019 -5 65", false},
                      GreetingCase{"VHID 1 2B53  0019 65 65", false}, GreetingCase{"vhid 1 2B53 0019 65 65", false},
                      GreetingCase{"", false}));

TEST(VhidGreeting, ReadsEveryField) {
  VhidGreeting greeting;
  // The two lengths differ, 65 and 33, so swapping input and output would fail here.
  ASSERT_TRUE(ParseVhidGreeting("VHID 1 2B53 0019 65 33", greeting));
  EXPECT_EQ(greeting.vendorId, 0x2B53);
  EXPECT_EQ(greeting.productId, 0x0019);
  EXPECT_EQ(greeting.inputLength, 65);
  EXPECT_EQ(greeting.outputLength, 33);
}

class VhidBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs at the same time out of each other's folder.
    // Clearing it first removes sockets left behind by a run that broke off.
    m_dir = std::filesystem::path(::testing::TempDir()) /
            ("vhid-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a value left set would make the next test
    // list boxes from a deleted folder.
    velmora::platform::UnsetEnv(VhidBackend::kDirVariable);
    std::filesystem::remove_all(m_dir);
  }
  std::string SocketPath(const char* name) const { return (m_dir / name).string(); }

  std::filesystem::path m_dir;
  VhidBackend m_backend;
};

TEST_F(VhidBackendTest, ExchangesOneReportPerPacket) {
  VhidTestServer server(SocketPath("box.sock"), "VHID 1 2B53 0019 65 65");
  ASSERT_TRUE(server.ok());
  auto connection = m_backend.Open("vhid:" + SocketPath("box.sock"));
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->InputReportLength(), 65);
  EXPECT_EQ(connection->OutputReportLength(), 65);
  // This is the box's end of the connection: what the client writes is received here, and what is
  // sent here the client reads.
  UniqueFd box = server.WaitClient();
  ASSERT_TRUE(box.valid());

  std::array<std::uint8_t, 65> request{};
  request[1] = 0x94;
  ASSERT_EQ(connection->Write(request.data(), 65), 65);
  std::array<std::uint8_t, 200> received{};
  // The buffer takes 200 bytes, so getting 65 shows that the packet kept the report's own length.
  ASSERT_EQ(::recv(box.get(), received.data(), received.size(), 0), 65);
  EXPECT_EQ(received[1], 0x94);

  std::array<std::uint8_t, 65> reply{};
  reply[1] = 0x95;
  ASSERT_EQ(::send(box.get(), reply.data(), reply.size(), 0), 65);
  std::array<std::uint8_t, 65> buffer{};
  ASSERT_EQ(connection->Read(buffer.data(), 65, 1000), 65);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 0x95);
  EXPECT_EQ(connection->Read(buffer.data(), 65, 20), 0) << "time-out";
  // One byte more than the 65 announced in the greeting is refused.
  EXPECT_EQ(connection->Write(request.data(), 66), -1) << "longer than the output report";
}

TEST_F(VhidBackendTest, BadOrMissingGreetingIsRefused) {
  VhidTestServer wrong(SocketPath("wrong.sock"), "VHID 1 2B53 0019 65");
  VhidTestServer silent(SocketPath("silent.sock"), "");
  ASSERT_TRUE(wrong.ok());
  ASSERT_TRUE(silent.ok());
  EXPECT_EQ(m_backend.Open("vhid:" + SocketPath("wrong.sock")), nullptr);
  EXPECT_EQ(m_backend.Open("vhid:" + SocketPath("silent.sock")), nullptr);
  // Nobody listens under this name, so the connection itself fails; the server named wrong does
  // accept but leaves out one length.
  EXPECT_EQ(m_backend.Open("vhid:" + SocketPath("nobody.sock")), nullptr);
  EXPECT_EQ(m_backend.Open("vhid:"), nullptr);
  // A Unix-domain socket address on Linux holds 108 bytes of path, so 200 letters cannot fit and
  // the path must be refused, not cut short.
  EXPECT_EQ(m_backend.Open("vhid:/" + std::string(200, 'x') + ".sock"), nullptr);
}

TEST_F(VhidBackendTest, WakeEndsABlockedReadPromptly) {
  VhidTestServer server(SocketPath("box.sock"), "VHID 1 2B53 0019 65 65");
  auto connection = m_backend.Open("vhid:" + SocketPath("box.sock"));
  ASSERT_NE(connection, nullptr);
  std::array<std::uint8_t, 65> buffer{};
  int result = 99;
  Clock::time_point woken;
  std::thread reader([&] {
    result = connection->Read(buffer.data(), 65, -1);
    // Taken in the reader's own thread, so the time measured ends when Read returns and leaves out
    // the join.
    woken = Clock::now();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Read just before the Wake, so the 50 ms of sleep do not count towards the limit of 100 ms.
  const auto wakeAt = Clock::now();
  connection->Wake();
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(woken - wakeAt, std::chrono::milliseconds(100));
  // A Wake with no Read waiting ends the next Read, once.
  connection->Wake();
  EXPECT_EQ(connection->Read(buffer.data(), 65, -1), 0);
  // The Wake is used up by now, so this Read needs a time-out of its own; with -1 it would never
  // return.
  EXPECT_EQ(connection->Read(buffer.data(), 65, 10), 0);
}

TEST_F(VhidBackendTest, PeerCloseFailsBlockedAndLaterReads) {
  VhidTestServer server(SocketPath("box.sock"), "VHID 1 2B53 0019 65 65");
  auto connection = m_backend.Open("vhid:" + SocketPath("box.sock"));
  ASSERT_NE(connection, nullptr);
  UniqueFd box = server.WaitClient();
  ASSERT_TRUE(box.valid());
  std::array<std::uint8_t, 65> buffer{};
  int result = 99;
  std::thread reader([&] { result = connection->Read(buffer.data(), 65, -1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Closes the box's end while the reader is blocked. No Wake is sent, so the close alone has to
  // end the Read.
  box.Reset();
  reader.join();
  EXPECT_EQ(result, -1);
  // The loss is lasting: even a Read that does not wait gives -1 instead of the 0 of an idle
  // connection.
  EXPECT_EQ(connection->Read(buffer.data(), 65, 0), -1);
  EXPECT_EQ(connection->Write(buffer.data(), 65), -1);
}

TEST_F(VhidBackendTest, ListsTheBoxesOfTheFolder) {
  // Started as b before a, while the list must give a first, so the order comes from the path and
  // not from the time of creation.
  VhidTestServer b(SocketPath("b.sock"), "VHID 1 2B53 0019 65 65");
  VhidTestServer a(SocketPath("a.sock"), "VHID 1 2B53 0019 65 65");
  VhidTestServer other(SocketPath("c.sock"), "VHID 1 1234 0019 65 65");
  VhidTestServer notSock(SocketPath("d.socket"), "VHID 1 2B53 0019 65 65");
  VhidTestServer broken(SocketPath("e.sock"), "hello");
  std::ofstream(SocketPath("f.sock")) << "a plain file";
  ASSERT_TRUE(a.ok() && b.ok() && other.ok() && notSock.ok() && broken.ok());

  std::vector<HidDeviceEntry> found;
  // The variable is not set yet, so the boxes already running are not found.
  m_backend.Enumerate(0x2B53, 0x0019, found);
  EXPECT_TRUE(found.empty()) << "no folder, no virtual boxes";

  velmora::platform::SetEnv(VhidBackend::kDirVariable, m_dir.c_str());
  m_backend.Enumerate(0x2B53, 0x0019, found);
  // Only a and b remain: c has another vendor, d.socket has the wrong ending, e sends no valid
  // greeting and f is a plain file. None of these may stop the search or hide the two good boxes.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, "vhid:" + SocketPath("a.sock"));
  EXPECT_EQ(found[1].path, "vhid:" + SocketPath("b.sock"));
  EXPECT_EQ(found[0].vendorId, 0x2B53);
  EXPECT_EQ(found[0].productId, 0x0019);
}

// Judged by the prefix alone, as no socket exists at the accepted path.
TEST_F(VhidBackendTest, HandlesOnlyItsPathForm) {
  EXPECT_TRUE(m_backend.Handles("vhid:/x.sock"));
  EXPECT_FALSE(m_backend.Handles("emu:box"));
  EXPECT_FALSE(m_backend.Handles("/dev/hidraw0"));
}

}  // namespace
}  // namespace velmora::test
#endif  // _WIN32
