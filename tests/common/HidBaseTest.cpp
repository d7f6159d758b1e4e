// CHidBase over the scripted backend: opening, report lengths, writes, reads, wake-ups.
#include <gtest/gtest.h>

#include <thread>

#include "FakeHid.h"
#include "common/HidDevice/HidBase.h"

namespace velmora::test {
namespace {

class HidBaseTest : public ::testing::Test {
 protected:
  // The backend is registered by address, so m_backend is declared before m_set and outlives it;
  // m_log comes last and puts the old sink back before either goes away.
  HidBaseTest() { m_set.Add(&m_backend); }
  FakeBackend m_backend;
  HidBackendSet m_set;
  LogCapture m_log;
};

TEST_F(HidBaseTest, WriteSendsOneOutputReportWithReportIdZeroFirst) {
  auto box = m_backend.Add("a");
  CHidBase hid(m_set);
  ASSERT_EQ(hid.OpenDevice(box->Path()), 1);
  EXPECT_EQ(hid.InputReportLength(), 65);
  EXPECT_EQ(hid.OutputReportLength(), 65);
  const Frame frame = FrameFromHex("82 00 00 00 11 22");
  ASSERT_EQ(hid.Write(frame.data(), 64), 1);
  const auto written = box->Written();
  ASSERT_EQ(written.size(), 1u);
  // Frame byte n lands at report index n + 1 because index 0 is the report id: the 0x11 at frame
  // byte 4 is expected at 5.
  std::vector<std::uint8_t> expected(65, 0);
  expected[1] = 0x82;
  expected[5] = 0x11;
  expected[6] = 0x22;
  EXPECT_EQ(written[0], expected);
  EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(HidBaseTest, WriteArgumentChecks) {
  // Output report length 64 leaves room for 63 data bytes only.
  auto box = m_backend.Add("short", 0x2B53, 0x0019, 65, 64);
  CHidBase hid(m_set);
  ASSERT_EQ(hid.OpenDevice(box->Path()), 1);
  const Frame frame{};
  struct Case {
    const std::uint8_t* data;
    int length;
    int result;
  } cases[] = {{frame.data(), 64, 0}, {frame.data(), 63, 1}, {frame.data(), 0, 0},
               {frame.data(), -1, 0}, {nullptr, 10, 0}};
  for (const Case& c : cases) {
    // Cleared per case, so the count below belongs to this call alone: one line for a refusal,
    // none for success.
    m_log.Clear();
    EXPECT_EQ(hid.Write(c.data, c.length), c.result) << "length " << c.length;
    EXPECT_EQ(m_log.CountErrors("invalide parameter. CHidBase::Write HidBase.cpp:"), c.result ? 0 : 1)
        << "length " << c.length;
  }
  EXPECT_EQ(box->WriteCount(), 1);
}

TEST_F(HidBaseTest, WriteToAClosedObjectFailsOnTheLengthCheck) {
  CHidBase hid(m_set);
  const Frame frame{};
  EXPECT_EQ(hid.Write(frame.data(), 64), 0);
  // Closed, the output length is 0, so the parameter check refuses first.
  EXPECT_EQ(m_log.CountErrors("invalide parameter."), 1);
}

TEST_F(HidBaseTest, DeviceWriteFailureIsReported) {
  auto box = m_backend.Add("a");
  CHidBase hid(m_set);
  ASSERT_EQ(hid.OpenDevice(box->Path()), 1);
  // Just the next write fails, so the final write shows that a failure leaves the connection
  // usable.
  box->FailWrites(1);
  const Frame frame{};
  EXPECT_EQ(hid.Write(frame.data(), 64), 0);
  EXPECT_EQ(m_log.CountErrors("error code "), 1);
  EXPECT_EQ(hid.Write(frame.data(), 64), 1);
}

struct LengthCase {
  int input;
  int output;
  bool accepted;
};

class HidBaseLengthTest : public HidBaseTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(HidBaseLengthTest, ReportLengthsOutside1To128AreRefused) {
  const LengthCase& c = GetParam();
  auto box = m_backend.Add("a", 0x2B53, 0x0019, c.input, c.output);
  CHidBase hid(m_set);
  EXPECT_EQ(hid.OpenDevice(box->Path()), c.accepted ? 1 : 0);
  EXPECT_EQ(hid.IsOpen(), c.accepted);
  EXPECT_EQ(m_log.CountErrors("invalide device report byte length. CHidBase::OpenDevice"), c.accepted ? 0 : 1);
  if (!c.accepted) {
    EXPECT_EQ(hid.InputReportLength(), 0);
    EXPECT_EQ(hid.OutputReportLength(), 0);
  }
}

// Each refused case breaks one length and keeps the other at 65, so the input and output limits
// are tested separately, just outside 1 and 128; the accepted cases sit on the limits.
INSTANTIATE_TEST_SUITE_P(Lengths, HidBaseLengthTest,
                         ::testing::Values(LengthCase{0, 65, false}, LengthCase{65, 0, false},
                                           LengthCase{129, 65, false}, LengthCase{65, 129, false},
                                           LengthCase{1, 1, true}, LengthCase{128, 128, true}));

TEST_F(HidBaseTest, SecondOpenFailsAndKeepsTheFirstConnection) {
  auto a = m_backend.Add("a");
  auto b = m_backend.Add("b");
  CHidBase hid(m_set);
  ASSERT_EQ(hid.OpenDevice(a->Path()), 1);
  EXPECT_EQ(hid.OpenDevice(b->Path()), 0);
  EXPECT_EQ(m_log.CountErrors("One device is already opened. CHidBase::OpenDevice"), 1);
  EXPECT_EQ(hid.DevicePath(), a->Path());
  const Frame frame{};
  // Checking the path alone would not show that the first connection still works; the write must
  // reach a and not b.
  ASSERT_EQ(hid.Write(frame.data(), 64), 1);
  EXPECT_EQ(a->WriteCount(), 1);
  EXPECT_EQ(b->WriteCount(), 0);
}

TEST_F(HidBaseTest, OpenFailures) {
  auto held = m_backend.Add("held");
  m_backend.SetUnopenable(held->Path(), true);
  CHidBase hid(m_set);
  EXPECT_EQ(hid.OpenDevice(""), 0);
  EXPECT_EQ(m_log.CountErrors("Invalid parameter. CHidBase::OpenDevice"), 1);
  m_log.Clear();
  // Held by another program or gone: refused without a log line.
  EXPECT_EQ(hid.OpenDevice(held->Path()), 0);
  // No entry has this path, but the fake: prefix makes the backend accept it, so Open returns null
  // without failing the test.
  EXPECT_EQ(hid.OpenDevice("fake:absent"), 0);
  EXPECT_TRUE(m_log.Errors().empty());
  EXPECT_FALSE(hid.IsOpen());
}

TEST_F(HidBaseTest, EnumerationCountsEveryMatchAndFillsTenPaths) {
  // Twelve matches exceed the ten path slots: the return value counts all of them while the list
  // takes the first ten in the order they were added. The two other boxes differ in one id each.
  for (int i = 0; i < 12; ++i) m_backend.Add("box" + std::to_string(i));
  m_backend.Add("other", 0x2B53, 0x0020);
  m_backend.Add("other2", 0x2B54, 0x0019);
  CHidBase::PathList paths;
  // A slot that enumeration skips keeps this text and fails the comparison below.
  paths.fill("untouched");
  EXPECT_EQ(CHidBase::EnumDevices(m_set, &paths, 0x2B53, 0x0019), 12);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(paths[static_cast<std::size_t>(i)], "fake:box" + std::to_string(i));
  EXPECT_EQ(CHidBase::EnumDevices(m_set, nullptr, 0x2B53, 0x0019), 12);
  EXPECT_EQ(CHidBase::EnumDevices(m_set, nullptr, 0x1234, 0x0019), 0);
}

TEST_F(HidBaseTest, ReadOnAClosedObjectReturnsAtOnce) {
  CHidBase hid(m_set);
  const std::uint8_t* report = nullptr;
  const auto start = Clock::now();
  EXPECT_EQ(hid.Read(&report), 0);
  EXPECT_LT(ElapsedMs(start), 100);
  EXPECT_EQ(m_log.CountErrors("Please OpenDevice before Read. CHidBase::Read"), 1);
}

TEST_F(HidBaseTest, ReadDeliversTheReportDataAfterTheReportId) {
  auto box = m_backend.Add("a");
  CHidBase hid(m_set);
  ASSERT_EQ(hid.OpenDevice(box->Path()), 1);
  box->Push(FrameFromHex("7E 01 02 03"));
  const std::uint8_t* report = nullptr;
  ASSERT_EQ(hid.Read(&report), 1);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report[0], 0x7E);
  EXPECT_EQ(report[3], 0x03);
  EXPECT_EQ(report[4], 0x00);
}

TEST_F(HidBaseTest, WakeUpReturnsOneWithAnEmptyReport) {
  auto box = m_backend.Add("a");
  CHidBase hid(m_set);
  ASSERT_EQ(hid.OpenDevice(box->Path()), 1);
  std::thread waker([&] {
    // Waiting for the reader first makes the wake-up hit a read that is already blocked; the test
    // after this one covers the opposite order.
    ASSERT_TRUE(box->WaitReaderBlocked(2000));
    hid.SignalReadEvent();
  });
  const std::uint8_t* report = nullptr;
  // The fake's Read returns 0 for a wake-up, yet the caller gets 1, the same as for a report; the
  // zeroed data is what tells the two apart.
  EXPECT_EQ(hid.Read(&report), 1);
  waker.join();
  ASSERT_NE(report, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(report[i], 0) << i;
}

TEST_F(HidBaseTest, WakeUpGivenBeforeTheReadIsNotLost) {
  auto box = m_backend.Add("a");
  CHidBase hid(m_set);
  ASSERT_EQ(hid.OpenDevice(box->Path()), 1);
  // The box keeps the wake-up as a flag until the next Read consumes it. No report is queued, so
  // nothing else could make the read return 1.
  hid.SignalReadEvent();
  const std::uint8_t* report = nullptr;
  EXPECT_EQ(hid.Read(&report), 1);
}

TEST_F(HidBaseTest, ReadOfAnUnpluggedDeviceFails) {
  auto box = m_backend.Add("a");
  CHidBase hid(m_set);
  ASSERT_EQ(hid.OpenDevice(box->Path()), 1);
  // From here the box's Read returns -1, which CHidBase turns into 0, unlike the 1 of a wake-up.
  box->Kill();
  const std::uint8_t* report = nullptr;
  EXPECT_EQ(hid.Read(&report), 0);
}

TEST_F(HidBaseTest, CloseWakesABlockedReadAndIsSafeTwice) {
  auto box = m_backend.Add("a");
  CHidBase hid(m_set);
  ASSERT_EQ(hid.OpenDevice(box->Path()), 1);
  // Starts at a value that neither outcome of Read uses, and is checked only after join, when the
  // reader no longer writes it.
  int result = -1;
  std::thread reader([&] { result = hid.Read(nullptr); });
  ASSERT_TRUE(box->WaitReaderBlocked(2000));
  // No report is queued, so the 1 expected below must come from CloseDevice waking the reader.
  hid.CloseDevice();
  reader.join();
  EXPECT_EQ(result, 1);
  hid.CloseDevice();
  EXPECT_FALSE(hid.IsOpen());
  EXPECT_EQ(hid.InputReportLength(), 0);
  EXPECT_EQ(hid.OutputReportLength(), 0);
  // Closed objects open again.
  EXPECT_EQ(hid.OpenDevice(box->Path()), 1);
}

}  // namespace
}  // namespace velmora::test
