/*
 * Wraps each connection the inner backend opens and notes the traffic passing through it. Writes
 * are noted before they are forwarded and reads after they return; FrameOf turns both into fixed
 * frames. The notes live in the backend under one mutex, so connections and the code collecting
 * results may run on different threads.
 */
#include "tools/soak/RecordingBackend.h"

#include <algorithm>
#include <cstring>

#include "common/HidDevice/CheckByte.h"

namespace velmora {
namespace {

class CRecordingConnection final : public HidConnection {
 public:
  CRecordingConnection(std::unique_ptr<HidConnection> inner, CRecordingBackend& record)
      : m_pInner(std::move(inner)), m_record(record) {}
  [[nodiscard]] int InputReportLength() const override { return m_pInner->InputReportLength(); }
  [[nodiscard]] int OutputReportLength() const override { return m_pInner->OutputReportLength(); }
  int Read(std::uint8_t* buffer, int capacity, int timeoutMs) override {
    const int n = m_pInner->Read(buffer, capacity, timeoutMs);
    if (n > 0) m_record.NoteRead(buffer, n);
    return n;
  }
  int Write(const std::uint8_t* report, int length) override {
    // Noted first, so the time stamp precedes the transfer and a write that fails is recorded too.
    m_record.NoteWrite(report, length);
    return m_pInner->Write(report, length);
  }
  void Wake() override { m_pInner->Wake(); }

 private:
  std::unique_ptr<HidConnection> m_pInner;
  // Only a reference, so the backend must outlive its connections.
  CRecordingBackend& m_record;
};

/// The 64-byte frame after report id 0; false for another report.
bool FrameOf(const std::uint8_t* report, int length, CRecordingBackend::Frame& frame) {
  if (length < 2 || report[0] != 0) return false;
  frame.fill(0);
  // A 65-byte report fills the frame; a shorter one leaves zeros at its end.
  std::memcpy(frame.data(), report + 1, static_cast<std::size_t>(std::min(length - 1, 64)));
  return true;
}

}  // namespace

std::unique_ptr<HidConnection> CRecordingBackend::Open(const std::string& path) {
  std::unique_ptr<HidConnection> inner = m_inner.Open(path);
  if (!inner) return nullptr;
  return std::make_unique<CRecordingConnection>(std::move(inner), *this);
}

void CRecordingBackend::NoteWrite(const std::uint8_t* report, int length) {
  Write write;
  write.at = Clock::now();
  if (!FrameOf(report, length, write.frame)) return;
  std::lock_guard lock(m_mutex);
  m_writes.push_back(write);
  ++m_writeCount;
}

void CRecordingBackend::NoteRead(const std::uint8_t* report, int length) {
  Frame frame;
  if (!FrameOf(report, length, frame)) return;
  if (frame[0] != 0x97 || frame[3] != 0xFF) return;
  if (ComputeCheckByte(frame.data(), 63) != frame[63]) return;
  // The chunk number has its high byte first: 0x00 0x14 is 20, the last one accepted.
  const int chunk = (frame[1] << 8) | frame[2];
  if (chunk >= kChunkCount) return;
  const int offset = chunk * kChunkSize;
  // Chunk 20 starts at 20 x 59 = 1180, which leaves 26 of the 1206 bytes; the others are full.
  const int n = std::min(kChunkSize, kBlockSize - offset);
  std::lock_guard lock(m_mutex);
  // A chunk that arrives twice overwrites its earlier bytes.
  std::memcpy(m_chunkBytes.data() + offset, frame.data() + 4, static_cast<std::size_t>(n));
  m_chunkSeen[static_cast<std::size_t>(chunk)] = true;
}

std::vector<CRecordingBackend::Write> CRecordingBackend::TakeWrites() {
  std::lock_guard lock(m_mutex);
  std::vector<Write> out;
  // The swap empties the list but leaves m_writeCount running as a total.
  out.swap(m_writes);
  return out;
}

long long CRecordingBackend::WriteCount() const {
  std::lock_guard lock(m_mutex);
  return m_writeCount;
}

void CRecordingBackend::ClearChunks() {
  std::lock_guard lock(m_mutex);
  // The old bytes stay, but ReceivedBlock withholds them until every chunk has arrived again.
  m_chunkSeen.fill(false);
}

std::optional<std::array<std::uint8_t, CRecordingBackend::kBlockSize>> CRecordingBackend::ReceivedBlock() const {
  std::lock_guard lock(m_mutex);
  if (!std::all_of(m_chunkSeen.begin(), m_chunkSeen.end(), [](bool seen) { return seen; }))
    return std::nullopt;
  return m_chunkBytes;
}

}  // namespace velmora
