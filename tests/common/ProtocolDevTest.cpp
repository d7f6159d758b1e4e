// CProtocolDev: the opening exchange, the device information block and the firmware
// download, over the scripted box.
#include <gtest/gtest.h>

#include <cstring>

#include "ProtocolFixture.h"
#include "common/HidDevice/ProtocolDev.h"

namespace velmora::test {
namespace {

// Drives CProtocolDev against a scripted box. A test connects, installs a responder that answers,
// refuses or stays silent, runs an operation and checks its result, the frames written and the
// log. Connect notes how many reports the opening exchange wrote, so that Requests returns only
// the later ones. A reply is filled in first and sealed last, because the check byte is computed
// from the bytes before it.
Frame DeviceInfoReply() {
  // [4..6] date 0x7E 0x4C 0x15, [7] A, [8] B, [9] C, [10] D, [11..12] E, [13..32] record,
  // [35..36] F.
  Frame reply = FrameFromHex(
      "83 00 00 FF 7E 4C 15 A1 B2 C3 D4 34 12"
      "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14"
      "EE EE 78 56");
  Seal(reply);
  return reply;
}

// m_protocol is declared last of the objects it works with, so it is destroyed before the owner's
// receive thread, the box and the backend.
class ProtocolDevTest : public ::testing::Test {
 protected:
  // Stops short of connecting, so a test can first install a responder that makes the opening
  // exchange fail.
  void SetUp() override {
    m_set.Add(&m_backend);
    m_box = m_backend.Add("a");
    m_protocol = std::make_unique<CProtocolDev>(m_set);
    m_protocol->SetOwner(&m_owner);
    ASSERT_EQ(m_protocol->Init(0x2B53, 0x0019, m_box->Path()), 1);
  }
  void TearDown() override {
    if (m_protocol) m_protocol->OnDisconnectDevice();
  }
  void Connect() {
    ASSERT_EQ(m_protocol->OnConnectDevice(0), 1);
    m_written = m_box->WriteCount();
  }
  // Requests written after the opening exchange, as frames.
  std::vector<Frame> Requests() const {
    std::vector<Frame> frames;
    const auto written = m_box->Written();
    for (std::size_t i = static_cast<std::size_t>(m_written); i < written.size(); ++i) {
      Frame frame{};
      // A written report is 65 bytes, the report id and then the 64-byte frame, so the copy starts
      // at byte 1.
      std::memcpy(frame.data(), written[i].data() + 1, 64);
      frames.push_back(frame);
    }
    return frames;
  }

  FakeBackend m_backend;
  HidBackendSet m_set;
  LogCapture m_log;
  TestOwner m_owner;
  std::shared_ptr<FakeBox> m_box;
  std::unique_ptr<CProtocolDev> m_protocol;
  int m_written = 0;
};

TEST_F(ProtocolDevTest, DefaultsAreFiveTriesOf200Ms) {
  EXPECT_EQ(m_protocol->Tries(), 5);
  EXPECT_EQ(m_protocol->TimeoutMs(), 200);
}

TEST_F(ProtocolDevTest, OpeningExchangeSendsFourSmallRandomValues) {
  Connect();
  const auto written = m_box->Written();
  ASSERT_EQ(written.size(), 1u);
  const std::vector<std::uint8_t>& report = written[0];
  ASSERT_EQ(report.size(), 65u);
  EXPECT_EQ(report[0], 0x00);  // report id
  const std::uint8_t* frame = report.data() + 1;
  EXPECT_EQ(frame[0], 0x0E);
  bool inValue[64] = {};
  for (int offset : {6, 12, 24, 32}) {
    // The values are little-endian. The two upper bytes are widened to unsigned before the shift,
    // since a byte of 0x80 or more shifted by 24 would overflow a signed int.
    const std::uint32_t value = frame[offset] | (frame[offset + 1] << 8) |
                                (static_cast<std::uint32_t>(frame[offset + 2]) << 16) |
                                (static_cast<std::uint32_t>(frame[offset + 3]) << 24);
    EXPECT_LE(value, 32766u) << "offset " << offset;
    for (int i = 0; i < 4; ++i) inValue[offset + i] = true;
  }
  // Byte 0 is the command and byte 63 the check byte; what lies between them outside the four
  // values must be zero.
  for (int i = 1; i < 63; ++i)
    if (!inValue[i]) {
      EXPECT_EQ(frame[i], 0) << "byte " << i;
    }
  EXPECT_EQ(frame[63], ComputeCheckByte(frame, 63));
}

TEST_F(ProtocolDevTest, UnansweredOpeningExchangeFailsTheConnection) {
  m_box->SetResponder([](const Frame&, int) { return std::vector<ScriptedReport>{}; });
  const auto start = Clock::now();
  EXPECT_EQ(m_protocol->OnConnectDevice(0), 0);
  // Five tries of 200 ms take about 1000 ms; the rest is allowance for a slow machine.
  EXPECT_LT(ElapsedMs(start), 1500);
  EXPECT_EQ(m_box->WriteCount(), 5);
  EXPECT_TRUE(m_log.HasTrace("获取新的加密key失败！！\n"));
}

TEST_F(ProtocolDevTest, DeviceInformationIsReadAndCopiedByKind) {
  Connect();
  m_box->SetResponder([](const Frame& request, int) {
    return std::vector<ScriptedReport>{{request[0] == 0x82 ? DeviceInfoReply() : SaneReply(request)}};
  });
  // Preset to a value other than zero, so that reading 0 proves the call wrote to the buffer.
  std::uint8_t byte = 0xAA;
  ASSERT_EQ(m_protocol->GetDeviceInfo(kDeviceInfoItemA, &byte, 1), 1);
  EXPECT_EQ(byte, 0) << "zero before the first read";

  ASSERT_EQ(m_protocol->UpdateDeviceInfo(), 1);
  ASSERT_EQ(Requests().size(), 1u);
  Frame expected = FrameFromHex("82");
  // Written out and not computed with Seal, so the check byte is tested against a fixed value.
  expected[63] = 0x7D;
  EXPECT_EQ(Requests()[0], expected);

  struct Case {
    int kind;
    int size;
    std::vector<std::uint8_t> bytes;
  };
  // Gives the number's bytes as they lie in this machine's memory. The reply bytes 34 12 must
  // therefore come out as the number 0x1234.
  auto le16 = [](std::uint16_t v) {
    std::vector<std::uint8_t> b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
  };
  std::vector<std::uint8_t> date(6);
  // From the reply bytes 7E 4C 15: year 0x7E * 16 + 4 = 2020, month 0xC = 12, day 0x15 = 21.
  const std::uint16_t ymd[3] = {2020, 12, 21};
  std::memcpy(date.data(), ymd, 6);
  std::vector<std::uint8_t> record;
  for (int i = 1; i <= 20; ++i) record.push_back(static_cast<std::uint8_t>(i));
  const Case cases[] = {
      {kDeviceInfoItemB, 1, {0xB2}}, {kDeviceInfoItemA, 1, {0xA1}},     {kDeviceInfoItemC, 1, {0xC3}},
      {kDeviceInfoDate, 6, date},    {kDeviceInfoItemD, 1, {0xD4}},     {kDeviceInfoItemE, 2, le16(0x1234)},
      {kDeviceInfoItemF, 2, le16(0x5678)}, {kDeviceInfoRecord, 20, record},
  };
  for (const Case& c : cases) {
    // Four spare bytes of 0xEE follow the item, so a write past its size shows in the first of
    // them.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.size) + 4, 0xEE);
    ASSERT_EQ(m_protocol->GetDeviceInfo(c.kind, out.data(), c.size), 1) << "kind " << c.kind;
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + c.size), c.bytes) << "kind " << c.kind;
    EXPECT_EQ(out[static_cast<std::size_t>(c.size)], 0xEE) << "kind " << c.kind << " wrote past its size";
    // A buffer one byte too small is refused outright and not filled in part.
    EXPECT_EQ(m_protocol->GetDeviceInfo(c.kind, out.data(), c.size - 1), 0) << "kind " << c.kind;
    EXPECT_EQ(m_protocol->GetDeviceInfo(c.kind, nullptr, c.size), 0) << "kind " << c.kind;
  }
  std::uint8_t big[64];
  // The buffer is large enough for the items above, so it is the unknown kind that gets refused.
  for (int kind : {0, 1, 10, -1}) EXPECT_EQ(m_protocol->GetDeviceInfo(kind, big, 64), 0) << kind;
}

TEST_F(ProtocolDevTest, DateFieldsAreReducedToTheirRanges) {
  Connect();
  m_box->SetResponder([](const Frame& request, int) {
    Frame reply = SaneReply(request);
    reply[4] = 0xFF;  // year (0xFF * 16 | 0xF) = 4095
    reply[5] = 0xFF;  // month 15 % 13 = 2
    reply[6] = 0xFF;  // day 0x1F = 31
    Seal(reply);
    return std::vector<ScriptedReport>{{reply}};
  });
  // Goes through Execute, which takes no data for this operation, to cover that route to the same
  // read.
  ASSERT_EQ(m_protocol->Execute(kOperationUpdateDeviceInfo, nullptr, 0), 1);
  std::uint16_t ymd[3] = {};
  ASSERT_EQ(m_protocol->GetDeviceInfo(kDeviceInfoDate, ymd, sizeof ymd), 1);
  EXPECT_EQ(ymd[0], 4095);
  EXPECT_EQ(ymd[1], 2);
  EXPECT_EQ(ymd[2], 31);
}

TEST_F(ProtocolDevTest, FailedDeviceInfoReadLeavesTheBlockUnchanged) {
  Connect();
  m_box->SetResponder([](const Frame& request, int) {
    return std::vector<ScriptedReport>{{request[0] == 0x82 ? DeviceInfoReply() : SaneReply(request)}};
  });
  ASSERT_EQ(m_protocol->UpdateDeviceInfo(), 1);
  // The box falls silent only after one good read, so there is a block that the failed read could
  // spoil.
  m_box->SetResponder([](const Frame&, int) { return std::vector<ScriptedReport>{}; });
  EXPECT_EQ(m_protocol->UpdateDeviceInfo(), 0);
  EXPECT_TRUE(m_log.HasTrace("CProtocolDev::UpdateDeviceInfo -- 0x82 failed\n"));
  EXPECT_EQ(m_protocol->DeviceInfo().itemE, 0x1234);
}

TEST_F(ProtocolDevTest, OnDeviceNotifyAcceptsUpTo59Bytes) {
  std::uint8_t payload[60] = {};
  // 59 bytes is the most accepted and an empty payload passes; 60 bytes or a null pointer with a
  // length is refused.
  EXPECT_EQ(m_protocol->OnDeviceNotify(payload, 59), 1);
  EXPECT_EQ(m_protocol->OnDeviceNotify(payload, 0), 1);
  EXPECT_EQ(m_protocol->OnDeviceNotify(payload, 60), 0);
  EXPECT_EQ(m_protocol->OnDeviceNotify(nullptr, 10), 0);
}

TEST_F(ProtocolDevTest, ExecuteDispatchesByOperation) {
  Connect();
  const std::uint8_t image[3] = {1, 2, 3};
  EXPECT_EQ(m_protocol->Execute(kOperationUpdateFirmware, image, 3), 1);
  EXPECT_EQ(Requests().size(), 2u);  // announce + one chunk
  EXPECT_EQ(m_protocol->Execute(kOperationUpdateFirmware, nullptr, 3), 0);
  EXPECT_EQ(m_protocol->Execute(kOperationUpdateFirmware, image, 0), 0);
  EXPECT_EQ(m_protocol->Execute(3, image, 3), 0);
  EXPECT_EQ(m_protocol->Execute(0, image, 3), 0);
  // Still the two requests of the first call: the refused calls sent nothing.
  EXPECT_EQ(Requests().size(), 2u);
}

// One image size with its expected outcome. The trace is compared only when chunks is -1, the case
// where the size is refused.
struct FirmwareCase {
  int size;
  int result;
  int chunks;  // 0x28 requests; -1: nothing sent at all
  const char* trace;
};

class FirmwareTest : public ProtocolDevTest, public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareTest, SplitsTheImageInto32ByteChunks) {
  const FirmwareCase& c = GetParam();
  Connect();
  // At least one element, so data() points at real memory for sizes 0 and -5 too and the refusal
  // comes from the size.
  std::vector<std::uint8_t> image(static_cast<std::size_t>(std::max(c.size, 1)));
  // Neighbouring chunks differ, chunk 0 starting with 1 and chunk 1 with 32 * 7 + 1 = 225, so
  // chunks sent in the wrong order would show.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::vector<std::pair<int, int>> progress;
  m_protocol->SetFirmwareProgress([&](int done, int total) { progress.emplace_back(done, total); });

  EXPECT_EQ(m_protocol->UpdateFirmware(image.data(), c.size), c.result);
  const std::vector<Frame> requests = Requests();
  if (c.chunks < 0) {
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(m_log.HasTrace(c.trace));
    return;
  }
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.chunks) + 1);
  Frame announce = FrameFromHex("26");
  // Chunk count and size go out high byte first. For 65536 bytes these are 08 00 for 2048 chunks
  // and 01 00 00 for the size, the one case here that needs the third size byte.
  announce[6] = static_cast<std::uint8_t>(c.chunks >> 8);
  announce[7] = static_cast<std::uint8_t>(c.chunks);
  announce[8] = static_cast<std::uint8_t>(c.size >> 16);
  announce[9] = static_cast<std::uint8_t>(c.size >> 8);
  announce[10] = static_cast<std::uint8_t>(c.size);
  Seal(announce);
  EXPECT_EQ(requests[0], announce);
  for (int i = 0; i < c.chunks; ++i) {
    Frame chunk = FrameFromHex("28");
    chunk[1] = static_cast<std::uint8_t>(i >> 8);
    chunk[2] = static_cast<std::uint8_t>(i);
    // The last chunk may be short: with 33 bytes, chunk 1 carries min(32, 33 - 32) = 1 byte.
    const int bytes = std::min(32, c.size - 32 * i);
    std::memcpy(chunk.data() + 4, image.data() + 32 * i, static_cast<std::size_t>(bytes));
    Seal(chunk);
    ASSERT_EQ(requests[static_cast<std::size_t>(i) + 1], chunk) << "chunk " << i;
  }
  // Progress is reported once for each chunk and not for the announce, and it ends with done equal
  // to total.
  ASSERT_EQ(progress.size(), static_cast<std::size_t>(c.chunks));
  EXPECT_EQ(progress.back(), std::make_pair(c.chunks, c.chunks));
}

// The sizes sit on the edges: 65536 is the largest accepted and 65537 is refused, 32 fills one
// chunk exactly and 33 spills into a second, 1 is the smallest, and zero or less is invalid.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FirmwareTest,
    ::testing::Values(FirmwareCase{65536, 1, 2048, ""}, FirmwareCase{33, 1, 2, ""}, FirmwareCase{32, 1, 1, ""},
                      FirmwareCase{1, 1, 1, ""},
                      FirmwareCase{65537, 0, -1, "CProtocolDev::UpdateFirmware data size is more than 64k\n"},
                      FirmwareCase{0, 0, -1, "CProtocolDev::UpdateFirmware invalid parameter.\n"},
                      FirmwareCase{-5, 0, -1, "CProtocolDev::UpdateFirmware invalid parameter.\n"}));

TEST_F(ProtocolDevTest, FirmwareStopsAtTheFirstUnansweredChunk) {
  Connect();
  m_box->SetResponder([](const Frame& request, int) {
    // Byte 2 is the low byte of the chunk index. 200 bytes make seven chunks, so index 3 fails
    // midway and chunks 4 to 6 must never be sent.
    if (request[0] == 0x28 && request[2] == 3) return std::vector<ScriptedReport>{};
    return std::vector<ScriptedReport>{{SaneReply(request)}};
  });
  std::vector<std::uint8_t> image(200, 0x42);
  EXPECT_EQ(m_protocol->UpdateFirmware(image.data(), 200), 0);
  EXPECT_TRUE(m_log.HasTrace("CProtocolDev::UpdateFirmware send cmd-0x28 failed. index=3\n"));
  // announce, chunks 0..2 and five tries of chunk 3
  EXPECT_EQ(Requests().size(), 1u + 3u + 5u);
}

TEST_F(ProtocolDevTest, FirmwareStopsWhenTheAnnounceIsRefused) {
  Connect();
  m_box->SetResponder([](const Frame& request, int) {
    Frame reply = SaneReply(request);
    // Any flag but 0xFF in byte 3 is a refusal. The reply is sealed again afterwards, so it is
    // rejected for the flag and not for its check byte.
    reply[3] = 0x01;
    Seal(reply);
    return std::vector<ScriptedReport>{{reply}};
  });
  std::vector<std::uint8_t> image(64, 0x42);
  EXPECT_EQ(m_protocol->UpdateFirmware(image.data(), 64), 0);
  EXPECT_TRUE(m_log.HasTrace("CProtocolDev::UpdateFirmware send cmd-0x26 failed.\n"));
  // Five tries of the announce and no chunk after them.
  EXPECT_EQ(Requests().size(), 5u);
}

}  // namespace
}  // namespace velmora::test
