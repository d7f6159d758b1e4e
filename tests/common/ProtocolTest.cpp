// Transactions, reply checks, the receive loop and disconnection over the scripted box.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ProtocolFixture.h"

namespace velmora::test {
namespace {

std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", v & 0xFFu);
  return text;
}

// Message part of a log line (before " <operation> <file>:<line>").
std::string MessageOf(const std::string& line, std::string_view operation) {
  const std::size_t at = line.find(std::string(" ") + std::string(operation) + " ");
  return at == std::string::npos ? line : line.substr(0, at);
}

TEST_F(ProtocolTest, RequestGoesOutWithItsCheckByteAndTheReplyComesBack) {
  Frame request = FrameFromHex("82");
  Frame reply{};
  ASSERT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 1);
  EXPECT_EQ(request[63], 0x7D);
  const auto written = m_box->Written();
  ASSERT_EQ(written.size(), 1u);
  std::vector<std::uint8_t> expected(65, 0);
  expected[1] = 0x82;
  expected[64] = 0x7D;
  EXPECT_EQ(written[0], expected);
  EXPECT_EQ(reply, SaneReply(request));
  EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(ProtocolTest, FourDroppedRepliesThenTheFifthTrySucceeds) {
  m_box->SetResponder([](const Frame& request, int n) {
    return n < 4 ? std::vector<ScriptedReport>{} : std::vector<ScriptedReport>{{SaneReply(request)}};
  });
  Frame request = FrameFromHex("94");
  Frame reply{};
  const auto start = Clock::now();
  ASSERT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 1);
  const long long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, 4 * 200 - 20);
  EXPECT_LT(elapsed, 1500);
  EXPECT_EQ(m_box->WriteCount(), 5);
  EXPECT_EQ(reply[0], 0x95);
  const auto errors = m_log.Errors();
  ASSERT_EQ(errors.size(), 4u);
  for (const std::string& line : errors)
    EXPECT_EQ(MessageOf(line, "CProtocol::SendAndReceive"), "WaitTimeout. cmd=0x94") << line;
}

TEST_F(ProtocolTest, FiveBadCheckBytesFailAfterFiveTriesWithTheirLogLines) {
  m_box->SetResponder([](const Frame& request, int) {
    Frame bad = SaneReply(request);
    bad[63] ^= 0x5A;
    return std::vector<ScriptedReport>{{bad}};
  });
  Frame request = FrameFromHex("96 00 07");
  Frame reply{};
  const auto start = Clock::now();
  EXPECT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 0);
  EXPECT_LT(ElapsedMs(start), 1500);
  EXPECT_EQ(m_box->WriteCount(), 5);

  Frame bad = SaneReply(request);
  const std::uint8_t good = bad[63];
  bad[63] ^= 0x5A;
  const std::string crcLine = "CheckReply error: reply crc " + Hex2(bad[63]) + " != " + Hex2(good) + "  cmd=0x97";
  const auto errors = m_log.Errors();
  ASSERT_EQ(errors.size(), 10u);
  for (std::size_t i = 0; i < errors.size(); i += 2) {
    EXPECT_EQ(MessageOf(errors[i], "CProtocol::CheckReply"), crcLine);
    EXPECT_NE(errors[i].find(" CProtocol::CheckReply Protocol.cpp:"), std::string::npos) << errors[i];
    EXPECT_EQ(MessageOf(errors[i + 1], "CProtocol::SendAndReceive"), "WaitTimeout. cmd=0x96");
  }
  // The caller's buffer holds the last rejected reply.
  EXPECT_EQ(reply, bad);
}

struct ReplyCase {
  const char* name;
  const char* hex;  // reply before sealing
  bool seal;
  std::uint8_t expected;
  int result;
  const char* log;  // message, "" for none
};

class CheckReplyTest : public ProtocolTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(CheckReplyTest, Decides) {
  const ReplyCase& c = GetParam();
  Frame reply = FrameFromHex(c.hex);
  if (c.seal) Seal(reply);
  EXPECT_EQ(m_protocol->CheckReply(reply.data(), c.expected, 63), c.result);
  const auto errors = m_log.Errors();
  if (*c.log == '\0') {
    EXPECT_TRUE(errors.empty());
  } else {
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(MessageOf(errors[0], "CProtocol::CheckReply"), c.log);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckReplyTest,
    ::testing::Values(
        ReplyCase{"accepted", "9D 00 00 FF 01", true, 0x9D, 1, ""},
        ReplyCase{"zero_code_for_FF", "00 00 00 FF", true, 0x00, 1, ""},
        // Check byte left at 0; the right one for these bytes is 0x24.
        ReplyCase{"bad_check_byte", "9D 00 00 FF", false, 0x9D, 0,
                  "CheckReply error: reply crc 0x00 != 0x24  cmd=0x9d"},
        ReplyCase{"request_code_echoed", "9C 00 00 FF", true, 0x9D, 0, "CheckReply error: reply cmd 0x9c != 0x9d"},
        ReplyCase{"refused_flag_00", "9D 00 00 00", true, 0x9D, 0,
                  "CheckReply error: reply falg 0x00 != 0xff  cmd=0x9d"},
        ReplyCase{"refused_flag_FE", "91 00 00 FE 01", true, 0x91, 0,
                  "CheckReply error: reply falg 0xfe != 0xff  cmd=0x91"},
        // The check comes first: a wrong code with a wrong check byte reports the check byte.
        ReplyCase{"check_before_code", "11 00 00 00", false, 0x9D, 0,
                  "CheckReply error: reply crc 0x00 != 0xee  cmd=0x11"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, ReplyCarryingTheRequestCodeNeverWakesTheSender) {
  m_box->SetResponder([](const Frame& request, int) {
    Frame echo = SaneReply(request);
    echo[0] = request[0];
    Seal(echo);
    return std::vector<ScriptedReport>{{echo}};
  });
  Frame request = FrameFromHex("90 00 00 00 01");
  Frame reply{};
  const auto start = Clock::now();
  EXPECT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 0);
  const long long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, 5 * 200 - 20);
  EXPECT_LT(elapsed, 1500);
  EXPECT_EQ(reply, Frame{});
  EXPECT_EQ(m_log.CountErrors("WaitTimeout. cmd=0x90"), 5);
  EXPECT_EQ(m_log.CountErrors("CheckReply"), 0);
  // Every echo went to the owner as an unsolicited report.
  ASSERT_TRUE(m_owner.WaitReports(5, 2000));
  EXPECT_EQ(m_owner.Reports()[0][0], 0x90);
}

TEST_F(ProtocolTest, CommandFFExpectsReplyCode00) {
  Frame request = FrameFromHex("FF");
  Frame reply{};
  ASSERT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 1);
  EXPECT_EQ(reply[0], 0x00);
}

TEST_F(ProtocolTest, RefusedFlagIsRetriedAndFailsAfterFiveRejections) {
  m_box->SetResponder([](const Frame& request, int) {
    Frame refused = SaneReply(request);
    refused[3] = 0x00;
    Seal(refused);
    return std::vector<ScriptedReport>{{refused}};
  });
  Frame request = FrameFromHex("9C");
  Frame reply{};
  EXPECT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 0);
  EXPECT_EQ(m_box->WriteCount(), 5);
  EXPECT_EQ(m_log.CountErrors("CheckReply error: reply falg 0x00 != 0xff  cmd=0x9d"), 5);
  EXPECT_EQ(m_log.CountErrors("WaitTimeout. cmd=0x9c"), 5);
}

TEST_F(ProtocolTest, LateReplyCompletesTheNextTry) {
  // The first reply comes 300 ms late (after its 200 ms try); the second is dropped.
  m_box->SetResponder([](const Frame& request, int n) {
    if (n == 0) return std::vector<ScriptedReport>{{SaneReply(request), std::chrono::milliseconds(300)}};
    return std::vector<ScriptedReport>{};
  });
  Frame request = FrameFromHex("94");
  Frame reply{};
  const auto start = Clock::now();
  ASSERT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 1);
  const long long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, 280);
  EXPECT_LT(elapsed, 400 + 100);
  EXPECT_EQ(m_box->WriteCount(), 2);
  EXPECT_EQ(m_log.CountErrors("WaitTimeout. cmd=0x94"), 1);
}

TEST_F(ProtocolTest, ReplyArrivingAfterTheTransactionIsNotCopiedIntoItsBuffer) {
  // Reply comes after the single try has ended: the caller's buffer stays zero and the
  // report goes to the owner.
  m_box->SetResponder([](const Frame& request, int) {
    return std::vector<ScriptedReport>{{SaneReply(request), std::chrono::milliseconds(150)}};
  });
  Frame request = FrameFromHex("92 00 00 00 03");
  Frame reply{};
  EXPECT_EQ(m_protocol->SendAndReceive(request, reply, 1, 50), 0);
  ASSERT_TRUE(m_owner.WaitReports(1, 2000));
  EXPECT_EQ(m_owner.Reports()[0][0], 0x93);
  EXPECT_EQ(reply, Frame{});
}

// Both tries of the first transaction are answered late; the next request of the same
// command is lost on its way. The late second reply is owed to the first transaction and
// never answers the second, which goes out again and gets its own reply.
TEST_F(ProtocolTest, ALateReplyIsOwedAndNeverAnswersTheNextRequest) {
  m_box->SetResponder([](const Frame& request, int n) {
    if (n <= 1) return std::vector<ScriptedReport>{{SaneReply(request), std::chrono::milliseconds(300)}};
    if (n == 2) return std::vector<ScriptedReport>{};
    return std::vector<ScriptedReport>{{SaneReply(request)}};
  });
  Frame first = FrameFromHex("9C 00 01 00 01");
  Frame reply{};
  ASSERT_EQ(m_protocol->SendAndReceive(first, reply, 5, 200), 1);
  EXPECT_EQ(reply[2], 0x01);
  EXPECT_EQ(m_protocol->OwedReplies(), 1);

  Frame second = FrameFromHex("9C 00 02 00 01");
  ASSERT_EQ(m_protocol->SendAndReceive(second, reply, 5, 200), 1);
  EXPECT_EQ(reply[2], 0x02) << "answered by the reply owed to the first request";
  EXPECT_EQ(m_box->Written().size(), 4u);
  EXPECT_EQ(m_protocol->OwedReplies(), 1) << "its first request, for all the sender knows, may still be answered";
  // The owed reply still reached the owner, as a report that answers nothing.
  ASSERT_TRUE(m_owner.WaitReports(1, 2000));
  EXPECT_EQ(m_owner.Reports()[0][2], 0x01);
}

// An owed reply that never comes is waited for until two time-outs after the last write.
TEST_F(ProtocolTest, AnOwedReplyThatNeverComesIsWaitedForAWhileOnly) {
  m_box->SetResponder([](const Frame& request, int n) {
    return n == 0 ? std::vector<ScriptedReport>{} : std::vector<ScriptedReport>{{SaneReply(request)}};
  });
  Frame request = FrameFromHex("9E 00 00 00 01");
  Frame reply{};
  ASSERT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 1);
  const auto secondWrite = Clock::now();  // within a few ms of the retry
  EXPECT_EQ(m_protocol->OwedReplies(), 1);
  ASSERT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 1);
  const double waited = ElapsedMs(secondWrite);
  EXPECT_GE(waited, CProtocol::kOwedReplyFactor * 200 - 20);
  EXPECT_LT(waited, CProtocol::kOwedReplyFactor * 200 + 300);
  EXPECT_EQ(m_protocol->OwedReplies(), 0);
  EXPECT_EQ(m_box->Written().size(), 3u);
}

TEST_F(ProtocolTest, FailedWritesCostATryEach) {
  m_box->FailWrites(2);
  Frame request = FrameFromHex("9E 00 00 00 01");
  Frame reply{};
  ASSERT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 1);
  EXPECT_EQ(m_log.CountErrors("Send failed. cmd=0x9e"), 2);
  EXPECT_EQ(m_log.CountErrors("error code"), 2);

  m_log.Clear();
  m_box->FailWrites(-1);
  const auto start = Clock::now();
  EXPECT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 0);
  EXPECT_LT(ElapsedMs(start), 200);  // nothing to wait for when nothing went out
  EXPECT_EQ(m_log.CountErrors("Send failed. cmd=0x9e"), 5);
}

TEST_F(ProtocolTest, NoTriesSendsNothing) {
  Frame request = FrameFromHex("94");
  Frame reply{};
  EXPECT_EQ(m_protocol->SendAndReceive(request, reply, 0, 200), 0);
  EXPECT_EQ(SendAndReceive(nullptr, request, reply, 5, 200), 0);
  EXPECT_EQ(m_box->WriteCount(), 0);
}

TEST_F(ProtocolTest, SendNotReceiveWritesOnceOrGivesUpAfterFive) {
  Frame request = FrameFromHex("82");
  ASSERT_EQ(m_protocol->SendNotReceive(request), 1);
  EXPECT_EQ(request[63], 0x7D);
  EXPECT_EQ(m_box->WriteCount(), 1);
  // Its reply answers no pending request.
  ASSERT_TRUE(m_owner.WaitReports(1, 2000));

  m_box->FailWrites(-1);
  EXPECT_EQ(m_protocol->SendNotReceive(request), 0);
  EXPECT_EQ(m_log.CountErrors("send failed. cmd=0x82"), 5);
}

TEST_F(ProtocolTest, ReportsThatAnswerNothingGoToHandleReportThenTheOwner) {
  m_protocol->consumeCode = 0x55;
  m_box->Push(FrameFromHex("55 01"));
  m_box->Push(FrameFromHex("7E 02"));
  ASSERT_TRUE(m_owner.WaitReports(1, 2000));
  const auto reports = m_owner.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], FrameFromHex("7E 02"));
  EXPECT_EQ(m_protocol->delivered.load(), 2);
}

// A reply taken by the waiting transaction (accepted, or matched and then rejected by
// CheckReply) is the transaction's alone: neither HandleReport nor the owner sees it.
// A marker report sent afterwards shows that the receive loop went on.
TEST_F(ProtocolTest, RepliesTakenByATransactionNeverReachTheUnsolicitedHandler) {
  m_box->SetResponder([](const Frame& request, int n) {
    Frame reply = SaneReply(request);
    if (n == 0) reply[3] = 0x00;  // matched, then refused by CheckReply
    return std::vector<ScriptedReport>{{reply}};
  });
  m_protocol->consumeCode = -1;
  Frame request = FrameFromHex("94");
  Frame reply{};
  ASSERT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 1);
  EXPECT_EQ(m_box->WriteCount(), 2);
  m_box->Push(FrameFromHex("7E 09"));
  ASSERT_TRUE(m_owner.WaitReports(1, 2000));
  EXPECT_EQ(m_owner.Reports(), (std::vector<Frame>{FrameFromHex("7E 09")}));
  EXPECT_EQ(m_protocol->delivered.load(), 3);
}

TEST_F(ProtocolTest, DisconnectWhileBlockedInReadReturnsPromptly) {
  ASSERT_TRUE(m_box->WaitReaderBlocked(2000));
  const auto start = Clock::now();
  m_protocol->OnDisconnectDevice();
  EXPECT_LT(ElapsedMs(start), 3000);
  EXPECT_LT(ElapsedMs(start), 500) << "one read wake-up should be enough";
  EXPECT_TRUE(m_protocol->WaitLoopStopped(0));
  EXPECT_FALSE(m_protocol->Transport().IsOpen());
  EXPECT_EQ(m_protocol->delivered.load(), 0);
  EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(ProtocolTest, NoReportIsDeliveredAfterRunningIsCleared) {
  // The box floods the link while the connection is closed.
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    while (flooding.load()) {
      m_box->Push(FrameFromHex("7E"));
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(m_owner.WaitReports(10, 2000));
  const auto start = Clock::now();
  m_protocol->OnDisconnectDevice();
  EXPECT_LT(ElapsedMs(start), 3000);
  const int deliveredAtReturn = m_protocol->delivered.load();
  // Keep flooding until the thread is back on its work event.
  ASSERT_TRUE(m_protocol->WaitLoopStopped(0));
  flooding = false;
  flood.join();
  EXPECT_EQ(m_protocol->deliveredAfterStop.load(), 0);
  EXPECT_EQ(m_protocol->delivered.load(), deliveredAtReturn);
}

TEST_F(ProtocolTest, UnpluggedDeviceIsLoggedOnceAndDisconnectCutsThePauseShort) {
  m_box->Kill();
  ASSERT_TRUE(m_log.WaitForError(" CProtocol::DoRecvThreadProc() -- read return 0, ", 2000));
  ASSERT_TRUE(m_box->WaitReadCalls(4, 3000));  // several failed reads, 200 ms apart
  EXPECT_EQ(m_log.CountErrors(" CProtocol::DoRecvThreadProc() -- read return 0, "), 1);
  const auto start = Clock::now();
  m_protocol->OnDisconnectDevice();
  EXPECT_LT(ElapsedMs(start), 150);
}

TEST_F(ProtocolTest, TransactionAfterDisconnectFailsWithoutBlocking) {
  m_protocol->OnDisconnectDevice();
  Frame request = FrameFromHex("94");
  Frame reply{};
  const auto start = Clock::now();
  EXPECT_EQ(m_protocol->SendAndReceive(request, reply, 5, 200), 0);
  EXPECT_LT(ElapsedMs(start), 200);
  EXPECT_EQ(m_log.CountErrors("Send failed. cmd=0x94"), 5);
}

TEST_F(ProtocolTest, DeletingAServedProtocolWaitsForItsLoopToEnd) {
  ASSERT_TRUE(m_box->WaitReaderBlocked(2000));
  m_protocol.reset();  // no OnDisconnectDevice
  EXPECT_FALSE(m_owner.Thread().IsServing());
  EXPECT_EQ(m_owner.Thread().CurrentProtocol(), nullptr);
}

TEST_F(ProtocolTest, InitClosesAndStoresIdsAndPath) {
  ASSERT_EQ(m_protocol->Init(0x1111, 0x2222, "fake:b"), 1);
  EXPECT_FALSE(m_protocol->IsRunning());
  EXPECT_FALSE(m_protocol->Transport().IsOpen());
  EXPECT_EQ(m_protocol->VendorId(), 0x1111);
  EXPECT_EQ(m_protocol->ProductId(), 0x2222);
  EXPECT_EQ(m_protocol->DevicePath(), "fake:b");
}

// Receive thread

TEST(RecvThreadTest, StartsOnceStopsAndStartsAgain) {
  LogCapture log;
  CHidRecvThread thread;
  EXPECT_FALSE(thread.IsRunning());
  ASSERT_EQ(thread.Start(), 1);
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.Start(), 0);
  const auto start = Clock::now();
  thread.Stop();
  EXPECT_LT(ElapsedMs(start), 500);
  EXPECT_FALSE(thread.IsRunning());
  thread.Stop();  // not running: nothing
  ASSERT_EQ(thread.Start(), 1);
  EXPECT_TRUE(log.Errors().empty());
}

#ifdef __linux__
// The signal mask of each thread but the calling one, from /proc (bit n-1: signal n).
std::vector<unsigned long long> OtherThreadsBlockedSignals() {
  std::vector<unsigned long long> masks;
  const std::string self = std::to_string(::gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) == 0) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
    }
  }
  return masks;
}

TEST(RecvThreadTest, TheThreadNeverTakesTheTerminationSignals) {
  if (!std::filesystem::exists("/proc/self/task")) GTEST_SKIP() << "no /proc/self/task to read masks from";
  constexpr unsigned long long kTermination =
      (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
  CHidRecvThread thread;
  // Started twice: a restart (as a hand-over does) keeps them blocked too.
  for (int start = 0; start < 2; ++start) {
    ASSERT_EQ(thread.Start(), 1);
    // Every other thread: the receive thread, and a sanitizer's own thread if any.
    const auto masks = OtherThreadsBlockedSignals();
    ASSERT_FALSE(masks.empty());
    for (unsigned long long mask : masks) EXPECT_EQ(mask & kTermination, kTermination);
    thread.Stop();
  }
  // The starting thread takes them as before.
  sigset_t mine;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &mine), 0);
  EXPECT_FALSE(sigismember(&mine, SIGINT));
  EXPECT_FALSE(sigismember(&mine, SIGTERM));
}
#endif

TEST(RecvThreadTest, ConnectingWhileTheThreadServesAnotherProtocolRestartsIt) {
  FakeBackend backend;
  HidBackendSet set;
  set.Add(&backend);
  auto boxA = backend.Add("a");
  auto boxB = backend.Add("b");
  LogCapture log;
  TestOwner owner;
  TestProtocol a(set);
  TestProtocol b(set);
  for (auto [protocol, box] : {std::pair{&a, boxA}, std::pair{&b, boxB}}) {
    protocol->SetOwner(&owner);
    ASSERT_EQ(protocol->Init(0x2B53, 0x0019, box->Path()), 1);
  }
  ASSERT_EQ(a.OnConnectDevice(0), 1);
  ASSERT_TRUE(boxA->WaitReaderBlocked(2000));

  // a is never disconnected: b's hand-over finds the thread busy, stops it (which has
  // to end a's loop) and starts it again.
  const auto start = Clock::now();
  ASSERT_EQ(b.OnConnectDevice(0), 1);
  const long long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, 2000 + 2000 + 800 - 50);
  EXPECT_LT(elapsed, 7000);
  EXPECT_TRUE(a.WaitLoopStopped(0));
  EXPECT_FALSE(a.IsRunning());
  EXPECT_GE(log.CountErrors("receive thread did not end within 2000 ms"), 1);

  Frame request = FrameFromHex("94");
  Frame reply{};
  EXPECT_EQ(b.SendAndReceive(request, reply, 5, 200), 1);
  b.OnDisconnectDevice();
  a.OnDisconnectDevice();
}

// A transport whose read ignores the wake-up must not hold the owner for good, and what
// the blocked thread still reads into must not be freed under it.
TEST(RecvThreadTest, ReleasedProtocolBlockedInADeafReadIsDeletedByTheThreadLater) {
  FakeBackend backend;
  HidBackendSet set;
  set.Add(&backend);
  auto box = backend.Add("a");
  // On the heap: ThreadSanitizer does not see a stack mutex die, and one at an address
  // an earlier test's connection mutex used would look like a lock-order inversion.
  const auto log = std::make_unique<LogCapture>();
  TestOwner owner;
  CSyncEvent destroyed{CSyncEvent::ResetMode::Manual, false};
  auto protocol = std::make_unique<TestProtocol>(set);
  protocol->destroyed = &destroyed;
  protocol->SetOwner(&owner);
  ASSERT_EQ(protocol->Init(0x2B53, 0x0019, box->Path()), 1);
  ASSERT_EQ(protocol->OnConnectDevice(0), 1);
  ASSERT_TRUE(box->WaitReaderBlocked(2000));
  box->SetDeaf(true);

  const auto start = Clock::now();
  owner.Thread().Release(std::move(protocol));
  const long long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, CHidRecvThread::kStopLimitMs - 50);
  EXPECT_LT(elapsed, CHidRecvThread::kStopLimitMs + 1000);
  EXPECT_EQ(log->CountErrors("receive loop of fake:a still blocked in a read"), 1);
  EXPECT_FALSE(destroyed.IsSet()) << "the thread still reads into it";
  EXPECT_EQ(owner.Thread().RetiredCount(), 1);
  EXPECT_TRUE(owner.Thread().IsServing());

  // The read returns at last: the loop sees that it was stopped, delivers nothing and
  // the thread deletes the protocol, then serves the next one.
  box->SetDeaf(false);
  ASSERT_EQ(destroyed.Wait(2000), CSyncEvent::WaitResult::Signalled);
  EXPECT_EQ(owner.Thread().RetiredCount(), 0);
  TestProtocol next(set);
  next.SetOwner(&owner);
  ASSERT_EQ(next.Init(0x2B53, 0x0019, box->Path()), 1);
  ASSERT_EQ(next.OnConnectDevice(0), 1);
  Frame request = FrameFromHex("94");
  Frame reply{};
  EXPECT_EQ(next.SendAndReceive(request, reply, 5, 200), 1);
  next.OnDisconnectDevice();
}

TEST(RecvThreadTest, StopGivesUpOnAThreadBlockedInADeafReadAndEndsItLater) {
  FakeBackend backend;
  HidBackendSet set;
  set.Add(&backend);
  auto box = backend.Add("a");
  // On the heap: ThreadSanitizer does not see a stack mutex die, and one at an address
  // an earlier test's connection mutex used would look like a lock-order inversion.
  const auto log = std::make_unique<LogCapture>();
  TestOwner owner;
  TestProtocol protocol(set);
  protocol.SetOwner(&owner);
  ASSERT_EQ(protocol.Init(0x2B53, 0x0019, box->Path()), 1);
  ASSERT_EQ(protocol.OnConnectDevice(0), 1);
  ASSERT_TRUE(box->WaitReaderBlocked(2000));
  box->SetDeaf(true);

  const auto start = Clock::now();
  EXPECT_FALSE(owner.Thread().Stop());
  const long long elapsed = ElapsedMs(start);
  EXPECT_GE(elapsed, CHidRecvThread::kStopLimitMs + CHidRecvThread::kStopGraceMs - 50);
  EXPECT_LT(elapsed, CHidRecvThread::kStopLimitMs + CHidRecvThread::kStopGraceMs + 1000);
  EXPECT_EQ(log->CountErrors("receive thread still blocked in a read after 500 ms more"), 1);
  EXPECT_TRUE(owner.Thread().IsRunning());
  EXPECT_FALSE(protocol.IsRunning()) << "its loop was asked to end";

  box->SetDeaf(false);
  EXPECT_TRUE(owner.Thread().Stop());
  EXPECT_FALSE(owner.Thread().IsRunning());
  EXPECT_EQ(protocol.deliveredAfterStop.load(), 0);
  protocol.OnDisconnectDevice();
}

}  // namespace
}  // namespace velmora::test
