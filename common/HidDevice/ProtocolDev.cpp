#include "common/HidDevice/ProtocolDev.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

#include "common/HidDevice/Log.h"

namespace velmora {
namespace {

constexpr std::uint8_t kCmdOpeningExchange = 0x0E;
constexpr std::uint8_t kCmdDeviceInfo = 0x82;
constexpr std::uint8_t kCmdFirmwareAnnounce = 0x26;
constexpr std::uint8_t kCmdFirmwareChunk = 0x28;
constexpr int kNotifyPayloadLimit = 59;

// Pseudo-random values 0..32766 for the opening exchange; the generator is seeded once
// per process from the current time in seconds.
std::uint32_t NextOpeningValue() {
  // The generator's state changes with each draw and is shared by every protocol object in the
  // process, so draws are serialised.
  static std::mutex mutex;
  static std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<std::uint32_t>(generator() % 32767u);
}

// The lowest byte goes first: 0x1234 at offset 6 gives 34 12 00 00 in bytes 6 to 9. The caller
// keeps offset + 3 inside the frame.
void PutLe32(Frame& frame, int offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    frame[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t GetLe16(const Frame& frame, int offset) {
  return static_cast<std::uint16_t>(frame[static_cast<std::size_t>(offset)] |
                                    (frame[static_cast<std::size_t>(offset + 1)] << 8));
}

}  // namespace

CProtocolDev::CProtocolDev(const HidBackendSet& backends) : CProtocol(backends) {}

CProtocolDev::~CProtocolDev() { DetachFromRecvThread(); }

int CProtocolDev::OnDeviceNotify(const std::uint8_t* payload, int length) {
  return payload != nullptr && length <= kNotifyPayloadLimit ? 1 : 0;
}

int CProtocolDev::GetDeviceInfo(int kind, void* out, int size) {
  if (out == nullptr) return 0;
  // Exactly the needed bytes are written, so a larger buffer keeps its tail unchanged. Copying
  // bytewise also means out needs no particular alignment.
  auto copyBytes = [&](const void* source, int needed) {
    if (size < needed) return 0;
    std::memcpy(out, source, static_cast<std::size_t>(needed));
    return 1;
  };
  switch (kind) {
    case kDeviceInfoItemB: return copyBytes(&m_deviceInfo.itemB, 1);
    case kDeviceInfoItemA: return copyBytes(&m_deviceInfo.itemA, 1);
    case kDeviceInfoItemC: return copyBytes(&m_deviceInfo.itemC, 1);
    // The date is packed into 12 bits of year, 4 of month and 5 of day. Bytes 7E 85 0C give 2016 |
    // 8 = 2024, month 5, day 12. The month remainder turns 13, 14 and 15 into 0, 1 and 2.
    case kDeviceInfoDate: {
      const unsigned b4 = m_deviceInfo.date[0];
      const unsigned b5 = m_deviceInfo.date[1];
      const unsigned b6 = m_deviceInfo.date[2];
      const std::uint16_t date[3] = {
          static_cast<std::uint16_t>(((b4 * 16) | (b5 >> 4)) % 10000),
          static_cast<std::uint16_t>((b5 & 0x0F) % 13),
          static_cast<std::uint16_t>(b6 & 0x1F),
      };
      return copyBytes(date, static_cast<int>(sizeof date));
    }
    case kDeviceInfoItemD: return copyBytes(&m_deviceInfo.itemD, 1);
    case kDeviceInfoItemE: return copyBytes(&m_deviceInfo.itemE, 2);
    case kDeviceInfoItemF: return copyBytes(&m_deviceInfo.itemF, 2);
    case kDeviceInfoRecord:
      return copyBytes(m_deviceInfo.record.data(), static_cast<int>(m_deviceInfo.record.size()));
    default: return 0;
  }
}

int CProtocolDev::Execute(int operation, const std::uint8_t* data, int size) {
  switch (operation) {
    case kOperationUpdateFirmware:
      return data != nullptr && size > 0 ? UpdateFirmware(data, size) : 0;
    case kOperationUpdateDeviceInfo: return UpdateDeviceInfo();
    default: return 0;
  }
}

int CProtocolDev::OnConnectDevice(int reserved) {
  m_openingUnanswered = false;
  if (!CProtocol::OnConnectDevice(reserved)) return 0;
  Frame request{};
  request[0] = kCmdOpeningExchange;
  for (int offset : {6, 12, 24, 32}) PutLe32(request, offset, NextOpeningValue());
  Frame reply{};
  if (!SendAndReceive(request, reply, m_tries, m_timeoutMs)) {
    VELMORA_TRACE("获取新的加密key失败！！\n");
    m_openingUnanswered = true;
    return 0;
  }
  return 1;
}

int CProtocolDev::UpdateDeviceInfo() {
  Frame request{};
  request[0] = kCmdDeviceInfo;
  Frame reply{};
  if (!SendAndReceive(request, reply, m_tries, m_timeoutMs)) {
    VELMORA_TRACE("CProtocolDev::UpdateDeviceInfo -- 0x82 failed\n");
    return 0;
  }
  // Fields are taken over only after the reply passed its check, so a failed read keeps the
  // previous block.
  m_deviceInfo.itemA = reply[7];
  m_deviceInfo.itemB = reply[8];
  m_deviceInfo.itemC = reply[9];
  m_deviceInfo.date = {reply[4], reply[5], reply[6]};
  std::memcpy(m_deviceInfo.record.data(), reply.data() + 13, m_deviceInfo.record.size());
  m_deviceInfo.itemD = reply[10];
  m_deviceInfo.itemE = GetLe16(reply, 11);
  m_deviceInfo.itemF = GetLe16(reply, 35);
  return 1;
}

int CProtocolDev::UpdateFirmware(const std::uint8_t* data, int size) {
  if (data == nullptr || size <= 0) {
    VELMORA_TRACE("CProtocolDev::UpdateFirmware invalid parameter.\n");
    return 0;
  }
  if (size > kFirmwareLimit) {
    VELMORA_TRACE("CProtocolDev::UpdateFirmware data size is more than 64k\n");
    return 0;
  }
  // Rounds up so that a partial last chunk is counted: 33 bytes give (33 + 31) / 32 = 2 chunks, 64
  // bytes also give 2.
  const int chunks = (size + kFirmwareChunkBytes - 1) / kFirmwareChunkBytes;

  Frame request{};
  Frame reply{};
  request[0] = kCmdFirmwareAnnounce;
  // Both numbers are big-endian. The largest image, 65536 bytes, gives 2048 chunks, sent as 08 00,
  // and the size 01 00 00, which is why the size takes three bytes.
  request[6] = static_cast<std::uint8_t>(chunks >> 8);
  request[7] = static_cast<std::uint8_t>(chunks);
  request[8] = static_cast<std::uint8_t>(size >> 16);
  request[9] = static_cast<std::uint8_t>(size >> 8);
  request[10] = static_cast<std::uint8_t>(size);
  if (!SendAndReceive(request, reply, m_tries, m_timeoutMs)) {
    VELMORA_TRACE("CProtocolDev::UpdateFirmware send cmd-0x26 failed.\n");
    return 0;
  }

  for (int i = 0; i < chunks; ++i) {
    const int offset = i * kFirmwareChunkBytes;
    // For 33 bytes the second chunk starts at 32 and carries the 1 byte left.
    const int bytes = i < chunks - 1 ? kFirmwareChunkBytes : size - offset;
    // Clears the announce fields and the preceding chunk, so a short last chunk is padded with
    // zeros instead of old data.
    request.fill(0);
    request[0] = kCmdFirmwareChunk;
    request[1] = static_cast<std::uint8_t>(i >> 8);
    request[2] = static_cast<std::uint8_t>(i);
    std::memcpy(request.data() + 4, data + offset, static_cast<std::size_t>(bytes));
    if (!SendAndReceive(request, reply, m_tries, m_timeoutMs)) {
      VELMORA_TRACE("CProtocolDev::UpdateFirmware send cmd-0x28 failed. index=%d\n", i);
      return 0;
    }
    // Runs on the calling thread between two transactions, so a slow callback delays the next
    // chunk.
    if (m_firmwareProgress) m_firmwareProgress(i + 1, chunks);
  }
  return 1;
}

}  // namespace velmora
