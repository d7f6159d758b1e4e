#pragma once
// CVirtualBox: the box emulator. It answers every command of the box the way the box
// does, over 64-byte frames after report id 0: the opening exchange, device
// information, firmware download, handshake, status, block read and write, parameter
// batches, preset recall and save, and the password. It keeps eleven memory slots, the
// current slot and its block, the password and a received firmware image; it records
// every request and can inject faults into its answers.
//
// Thread-safe: reports may arrive from one thread while a test inspects or changes the
// state from another.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/HidDevice/backends/VirtualHidDevice.h"
#include "emulator/FaultPlan.h"

namespace velmora {

class CVirtualBox final : public VirtualHidDeviceBase {
 public:
  static constexpr std::uint16_t kVendorId = 0x2B53;
  static constexpr std::uint16_t kProductId = 0x0019;
  static constexpr int kFrameSize = 64;
  static constexpr int kReportLength = kFrameSize + 1;  ///< with the report id byte
  static constexpr int kBlockSize = 1206;
  static constexpr int kChunkSize = 59;
  static constexpr int kChunkCount = 21;  ///< 20 chunks of 59 bytes and one of 26
  static constexpr int kSlotCount = 11;
  /// Slots 0..8 hold blocks; 9 and 10 can be made current but hold nothing.
  static constexpr int kStoringSlotCount = 9;
  static constexpr int kPasswordLength = 6;
  static constexpr int kFirmwareMax = 65536;
  static constexpr int kFirmwareChunkSize = 32;
  static constexpr std::uint8_t kStatusAccepted = 0xFF;
  static constexpr std::uint8_t kStatusRefused = 0x00;

  using Frame = std::array<std::uint8_t, kFrameSize>;
  using Block = std::array<std::uint8_t, kBlockSize>;
  using PasswordBytes = std::array<std::uint8_t, kPasswordLength>;

  /// What 0x82 reports. The date is encoded as the box does: year in 12 bits over
  /// bytes 4 and 5, month in the low nibble of byte 5, day in byte 6.
  struct DeviceInfo {
    std::uint16_t year = 2021;
    std::uint8_t month = 3;
    std::uint8_t day = 15;
    std::uint8_t itemA = 1;      ///< byte 7
    std::uint8_t itemB = 6;      ///< byte 8
    std::uint8_t itemC = 31;     ///< byte 9
    std::uint8_t itemD = 4;      ///< byte 10
    std::uint16_t itemE = 0x0102;  ///< bytes 11..12
    std::array<std::uint8_t, 20> record{'B', 'O', 'X', 'S', 'I', 'M', '-', '0', '0', '0', '1'};  ///< bytes 13..32
    std::uint16_t itemF = 0x0019;  ///< bytes 35..36
  };

  /// What survives a restart of a box: the slots, the current slot and the password.
  struct State {
    std::array<Block, kStoringSlotCount> slots{};
    int currentSlot = 0;
    std::optional<PasswordBytes> password;
  };

  /// A box with every storing slot holding the default image, slot 0 current, no
  /// password, identifiers 0 and 0.
  CVirtualBox();

  // IVirtualHidDevice
  [[nodiscard]] std::uint16_t VendorId() const override { return kVendorId; }
  [[nodiscard]] std::uint16_t ProductId() const override { return kProductId; }
  [[nodiscard]] int InputReportLength() const override { return kReportLength; }
  [[nodiscard]] int OutputReportLength() const override { return kReportLength; }
  /// Takes one request (report id 0 and up to 64 frame bytes; missing bytes count as
  /// 0) and sends the reply to the attached hosts. False for an empty report or one
  /// with another report id.
  [[nodiscard]] bool OnOutputReport(std::span<const std::uint8_t> report) override;

  /// The reply the box gives to request as it stands now, without faults or latency;
  /// empty when the box would not answer. Carries the request out like a received one
  /// (but does not record it).
  [[nodiscard]] std::optional<Frame> Process(const Frame& request);

  // Configuration
  /// The identifiers 0x90 accepts.
  void SetIdentifiers(std::uint32_t id1, std::uint32_t id2);
  /// Makes slot current and loads its block (as 0x92 does). False for a slot > 10.
  bool SetCurrentSlot(int slot);
  /// Six characters; false (nothing changed) for another length.
  bool SetPassword(std::string_view password);
  void ClearPassword();
  /// Every slot and the current block become FF FF ... (a box with no parameter set).
  void MakeEmpty();
  /// Stores block in a storing slot (0..8); false for another slot.
  bool SetSlotBlock(int slot, const Block& block);
  void SetCurrentBlock(const Block& block);
  void SetDeviceInfo(const DeviceInfo& info);
  /// Added to the delivery of every reply (a slow link).
  void SetLatencyMs(int ms);
  void SetState(const State& state);

  // Faults
  void AddFault(const FaultRule& rule);
  /// Replaces every rule by plan's and reseeds the generator when plan has a seed.
  void SetFaultPlan(const FaultPlan& plan);
  void ClearFaults();
  void SetFaultSeed(std::uint32_t seed);

  /// Sends a report nobody asked for (frame bytes after report id 0). The check byte
  /// is computed over bytes 0..62 unless keepCheckByte is set.
  void SendUnsolicited(const Frame& frame, bool keepCheckByte = false);

  // Inspection
  [[nodiscard]] std::vector<Frame> Requests() const;
  [[nodiscard]] int RequestCount(std::uint8_t command) const;
  void ClearRequests();
  [[nodiscard]] Block CurrentBlock() const;
  [[nodiscard]] std::optional<Block> SlotBlock(int slot) const;
  [[nodiscard]] int CurrentSlot() const;
  [[nodiscard]] std::optional<std::string> Password() const;
  [[nodiscard]] State GetState() const;
  /// Counts changes of what State holds; lets a server save only after a change.
  [[nodiscard]] std::uint64_t StateVersion() const;
  /// The firmware bytes received since the last 0x26 announcement, and whether every
  /// announced chunk has arrived.
  [[nodiscard]] std::vector<std::uint8_t> FirmwareImage() const;
  [[nodiscard]] bool FirmwareComplete() const;
  /// The key values of the last opening exchange (request bytes 6.., 12.., 24.., 32..).
  [[nodiscard]] std::array<std::uint32_t, 4> SessionKey() const;

  /// The default image the slots start from.
  [[nodiscard]] static const Block& DefaultBlock();
  /// The image of a box with no parameter set: all 0xFF.
  [[nodiscard]] static Block EmptyBlock();
  /// Stores the check byte over bytes 0..62 in byte 63.
  static void Seal(Frame& frame);

 private:
  struct Effects;

  std::optional<Frame> ProcessLocked(const Frame& request);
  Effects DrawFaults(std::uint8_t command);
  void LoadCurrentLocked(int slot);
  void ActOnResetRequest();
  static constexpr int kEffectChannels = 6;

  mutable std::mutex m_mutex;
  std::array<Block, kStoringSlotCount> m_slots{};
  Block m_current{};
  int m_currentSlot = 0;
  std::optional<PasswordBytes> m_password;
  std::uint32_t m_id1 = 0;
  std::uint32_t m_id2 = 0;
  DeviceInfo m_info;
  int m_latencyMs = 0;
  std::uint64_t m_stateVersion = 0;
  std::array<std::uint32_t, 4> m_sessionKey{};

  std::vector<std::uint8_t> m_firmware;
  int m_firmwareChunks = 0;
  int m_firmwareSize = 0;
  std::vector<bool> m_firmwareReceived;

  struct RuleState {
    FaultRule rule;
    int seen = 0;
    int fired = 0;
  };
  std::vector<RuleState> m_rules;
  std::mt19937 m_random{1};

  std::vector<Frame> m_requests;
};

}  // namespace velmora
