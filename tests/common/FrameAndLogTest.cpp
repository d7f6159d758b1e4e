// The frame check byte, the log line format and the event object.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "FakeHid.h"
#include "common/HidDevice/CheckByte.h"
#include "common/HidDevice/Log.h"
#include "common/HidDevice/SyncEvent.h"
#include "common/Platform.h"

namespace velmora::test {
namespace {

struct CheckCase {
  const char* name;
  std::vector<std::uint8_t> data;
  std::uint8_t expected;
};

class CheckByteTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckByteTest, MatchesKnownValue) {
  const CheckCase& c = GetParam();
  EXPECT_EQ(ComputeCheckByte(c.data.data(), c.data.size()), c.expected) << c.name;
}

// 63 bytes, not 64, because byte 63 of a frame holds the check byte itself.
std::vector<std::uint8_t> Request82() {
  std::vector<std::uint8_t> v(63, 0);
  v[0] = 0x82;
  return v;
}

// The one-byte case expects 0x88 ^ 0xFF = 0x77, where 0x88 is the entry for 8 that the table test
// below derives from bit 3.
INSTANTIATE_TEST_SUITE_P(Frames, CheckByteTest,
                         ::testing::Values(CheckCase{"abc", {'a', 'b', 'c'}, 0xB9},
                                           CheckCase{"request 0x82", Request82(), 0x7D},
                                           CheckCase{"empty", {}, 0xFF},
                                           // Entry 8 differs from CRC-8/0x31 (0xB9): one byte 0x08.
                                           CheckCase{"byte 8", {0x08}, static_cast<std::uint8_t>(0x88 ^ 0xFF)}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "request 0x82" becomes request_0x82; case names must stay distinct
                           // after this change.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Each entry is the XOR of the entries of its index's set bits: index 5 has bits 0 and 2, so 0x31
// ^ 0xC4 = 0xF5. Eight values thus fix all 256 entries, and a single mistyped entry is reported by
// its index.
TEST(CheckTableTest, IsLinearAndFixedByPowersOfTwo) {
  const std::uint8_t powers[8] = {0x31, 0x62, 0xC4, 0x88, 0x21, 0x73, 0xE6, 0xCC};
  static_assert(CheckTable[0] == 0);
  for (int a = 0; a < 256; ++a) {
    std::uint8_t expected = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (a & (1 << bit)) expected ^= powers[bit];
    ASSERT_EQ(CheckTable[static_cast<std::size_t>(a)], expected) << "entry " << a;
  }
}

TEST(CheckByteTest, FrameSealedByItsOwnCheckVerifies) {
  Frame frame = FrameFromHex("9D 00 00 FF 01 02 03");
  Seal(frame);
  EXPECT_EQ(frame[63], ComputeCheckByte(frame.data(), 63));
  frame[5] ^= 0x01;
  EXPECT_NE(frame[63], ComputeCheckByte(frame.data(), 63));
}

TEST(LogTest, ErrorLineHasMessageOperationFileAndLine) {
  LogCapture capture;
  // The log call must stay on the line right after this one, since the expected text ends in its
  // line number.
  const int line = __LINE__ + 1;
  VELMORA_LOG_ERROR("Send failed. cmd=0x%02x", 0x9c);
  ASSERT_EQ(capture.Errors().size(), 1u);
  // The class name is the one GoogleTest builds from suite and test name, so renaming the test
  // changes this text.
  EXPECT_EQ(capture.Errors()[0],
            "Send failed. cmd=0x9c LogTest_ErrorLineHasMessageOperationFileAndLine_Test::TestBody "
            "FrameAndLogTest.cpp:" + std::to_string(line) + "\n");
}

// The table covers text that misleads a simple search: a :: inside the return type, commas and
// spaces in template arguments, and a parenthesis that opens an anonymous namespace, not the
// parameters.
TEST(LogTest, QualifiedNameDropsReturnTypeNamespaceAndParameters) {
  struct Case {
    const char* pretty;
    const char* name;
  } cases[] = {
      {"int velmora::CHidBase::OpenDevice(std::string_view)", "CHidBase::OpenDevice"},
      {"virtual int velmora::CProtocol::CheckReply(const uint8_t*, uint8_t, int)", "CProtocol::CheckReply"},
      {"velmora::CProtocol::~CProtocol()", "CProtocol::~CProtocol"},
      {"void velmora::CHidRecvThread::Stop()", "CHidRecvThread::Stop"},
      {"std::vector<std::basic_string<char> > velmora::Foo<int, char>::Bar(int)", "Foo<int, char>::Bar"},
      {"void Free()", "Free"},
      // Clang's spelling of an anonymous namespace.
      {"virtual void velmora::test::(anonymous namespace)::Foo_Test::TestBody()", "Foo_Test::TestBody"},
      {"int velmora::(anonymous namespace)::Helper(int)", "Helper"},
  };
  for (const Case& c : cases) EXPECT_EQ(QualifiedOperationName(c.pretty), c.name) << c.pretty;
}

TEST(LogTest, MessageIsCutAt10240Characters) {
  LogCapture capture;
  const std::string longText(20000, 'x');
  VELMORA_LOG_ERROR("%s", longText.c_str());
  ASSERT_EQ(capture.Errors().size(), 1u);
  const std::string line = capture.Errors()[0];
  // The first character that is not x marks where the message was cut; the space shows that the
  // rest of the line still follows.
  EXPECT_EQ(line.find_first_not_of('x'), static_cast<std::size_t>(kLogMessageLimit));
  EXPECT_EQ(line[kLogMessageLimit], ' ');
}

TEST(LogTest, TraceTextsReachTheSinkUnchanged) {
  LogCapture capture;
  VELMORA_TRACE("CProtocolDev::UpdateFirmware send cmd-0x28 failed. index=%d\n", 7);
  EXPECT_TRUE(capture.HasTrace("CProtocolDev::UpdateFirmware send cmd-0x28 failed. index=7\n"));
  EXPECT_TRUE(capture.Errors().empty());
}

// Reads everything written to stderr while body runs.
template <typename Body>
std::string CaptureStderr(Body body) {
  // Text buffered earlier belongs to the real stderr and must leave before the redirection; the
  // flush after body likewise brings its output into the file before the switch back.
  std::fflush(stderr);
  char name[] = "/tmp/velmora-stderr-XXXXXX";
  const int file = mkstemp(name);
  const int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  body();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char buffer[4096];
  // The duplicated descriptor shares its file offset, which stands at the end after the writes, so
  // reading needs a rewind.
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(file);
  unlink(name);
  return text;
}

TEST(LogTest, DefaultSinkWritesErrorsToStderrAndTheLogFileAndDropsTraces) {
  const char* trace = std::getenv("VELMORA_TRACE");
  if (trace != nullptr && std::string(trace) == "1") GTEST_SKIP() << "VELMORA_TRACE=1 is set for this run";
  char logName[] = "/tmp/velmora-log-XXXXXX";
  close(mkstemp(logName));
  velmora::platform::SetEnv("VELMORA_LOG", logName);
  LogSink previous = SetLogSink({});
  const std::string written = CaptureStderr([] {
    VELMORA_LOG_ERROR("CreateFile for write error.");
    VELMORA_TRACE("ERROR - OnConnectDevice failed.\n");
  });
  SetLogSink(std::move(previous));
  velmora::platform::UnsetEnv("VELMORA_LOG");

  EXPECT_EQ(written.rfind("CreateFile for write error. ", 0), 0u) << written;
  EXPECT_NE(written.find(" FrameAndLogTest.cpp:"), std::string::npos);
  EXPECT_EQ(written.find("OnConnectDevice"), std::string::npos) << "traces are silent by default";
  std::ifstream file(logName);
  std::string fileText((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(fileText, written);
  unlink(logName);
}

TEST(SyncEventTest, AutoResetLetsOneWaitThroughPerSet) {
  CSyncEvent event(CSyncEvent::ResetMode::Auto, true);
  EXPECT_EQ(event.Wait(0), CSyncEvent::WaitResult::Signalled);
  EXPECT_EQ(event.Wait(0), CSyncEvent::WaitResult::Timeout);
  event.Set();
  // The second Set finds the event already signalled and adds nothing: the event is a flag, not a
  // counter, so the next wait passes and the one after it times out.
  event.Set();
  EXPECT_EQ(event.Wait(0), CSyncEvent::WaitResult::Signalled);
  EXPECT_EQ(event.Wait(10), CSyncEvent::WaitResult::Timeout);
}

TEST(SyncEventTest, ManualResetStaysSignalledUntilReset) {
  CSyncEvent event(CSyncEvent::ResetMode::Manual, false);
  EXPECT_EQ(event.Wait(0), CSyncEvent::WaitResult::Timeout);
  event.Set();
  EXPECT_EQ(event.Wait(0), CSyncEvent::WaitResult::Signalled);
  // Had the wait before consumed the signal, this one would hang instead of returning.
  EXPECT_EQ(event.Wait(CSyncEvent::kInfinite), CSyncEvent::WaitResult::Signalled);
  event.Reset();
  EXPECT_FALSE(event.IsSet());
}

TEST(SyncEventTest, TimedWaitEndsAfterTheTimeAndSetFromAnotherThreadWakes) {
  CSyncEvent event(CSyncEvent::ResetMode::Auto, false);
  const auto start = Clock::now();
  EXPECT_EQ(event.Wait(50), CSyncEvent::WaitResult::Timeout);
  // ElapsedMs drops fractions, so a wait measured as 49.9 ms reads as 49.
  EXPECT_GE(ElapsedMs(start), 49);

  // Set may run before or during the wait; the event keeps the signal, so both orders end it. The
  // thread is joined before the event it refers to goes out of scope.
  std::thread setter([&] { event.Set(); });
  EXPECT_EQ(event.Wait(CSyncEvent::kInfinite), CSyncEvent::WaitResult::Signalled);
  setter.join();
}

}  // namespace
}  // namespace velmora::test
