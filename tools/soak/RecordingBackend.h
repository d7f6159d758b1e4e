#pragma once
// CRecordingBackend: a HID backend in front of another one that notes, for the soak
// run, when each request went out and which block chunks the box sent back. Reports
// pass through unchanged.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/HidDevice/backends/HidBackend.h"

namespace velmora {

class CRecordingBackend final : public HidBackend {
 public:
  using Clock = std::chrono::steady_clock;
  using Frame = std::array<std::uint8_t, 64>;
  static constexpr int kBlockSize = 1206;
  static constexpr int kChunkCount = 21;
  static constexpr int kChunkSize = 59;

  /// One request written to the box.
  struct Write {
    Clock::time_point at;
    Frame frame{};
  };

  /// inner must outlive this object.
  explicit CRecordingBackend(HidBackend& inner) : m_inner(inner) {}

  [[nodiscard]] std::string_view Name() const override { return m_inner.Name(); }
  void Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                 std::vector<HidDeviceEntry>& out) override {
    m_inner.Enumerate(vendorId, productId, out);
  }
  [[nodiscard]] bool Handles(std::string_view path) const override { return m_inner.Handles(path); }
  [[nodiscard]] std::unique_ptr<HidConnection> Open(const std::string& path) override;

  /// Requests written since the last call, oldest first; the record is emptied.
  [[nodiscard]] std::vector<Write> TakeWrites();
  [[nodiscard]] long long WriteCount() const;

  /// Forgets the block chunks received so far.
  void ClearChunks();
  /// The block assembled from the last accepted 0x96 reply (valid check byte, status
  /// 0xFF) of each chunk since ClearChunks; nullopt while a chunk is missing.
  [[nodiscard]] std::optional<std::array<std::uint8_t, kBlockSize>> ReceivedBlock() const;

  // Called by the connections.
  void NoteWrite(const std::uint8_t* report, int length);
  void NoteRead(const std::uint8_t* report, int length);

 private:
  HidBackend& m_inner;
  mutable std::mutex m_mutex;
  std::vector<Write> m_writes;
  long long m_writeCount = 0;
  std::array<std::uint8_t, kBlockSize> m_chunkBytes{};
  std::array<bool, kChunkCount> m_chunkSeen{};
};

}  // namespace velmora
