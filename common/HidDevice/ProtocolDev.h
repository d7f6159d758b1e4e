#pragma once
// CProtocolDev: the box's protocol class. It carries the defaults of every transaction
// (5 tries of 200 ms), runs the opening exchange (0x0E) that each connection needs,
// reads the device information block (0x82) and downloads a firmware image
// (0x26 announce + 0x28 chunks of 32 bytes).

#include <atomic>
#include <cstdint>
#include <functional>

#include "common/HidDevice/Protocol.h"

namespace velmora {

/// The device information block, filled from the 0x82 reply (reply byte positions in
/// brackets); all zero until UpdateDeviceInfo succeeds.
struct DeviceInfoBlock {
  std::uint8_t itemA = 0;                 ///< [7]
  std::uint8_t itemB = 0;                 ///< [8]
  std::uint8_t itemC = 0;                 ///< [9]
  std::array<std::uint8_t, 3> date{};     ///< [4], [5], [6]
  std::array<std::uint8_t, 20> record{};  ///< [13..32]
  std::uint8_t itemD = 0;                 ///< [10]
  std::uint16_t itemE = 0;                ///< [11..12], little-endian
  std::uint16_t itemF = 0;                ///< [35..36], little-endian
};

/// Kinds of GetDeviceInfo and the size each needs.
enum DeviceInfoKind : int {
  kDeviceInfoItemB = 2,   ///< 1 byte
  kDeviceInfoItemA = 3,   ///< 1 byte
  kDeviceInfoItemC = 4,   ///< 1 byte
  kDeviceInfoDate = 5,    ///< 3 x uint16_t: year, month, day
  kDeviceInfoItemD = 6,   ///< 1 byte
  kDeviceInfoItemE = 7,   ///< uint16_t
  kDeviceInfoItemF = 8,   ///< uint16_t
  kDeviceInfoRecord = 9,  ///< 20 bytes
};

/// Operations of Execute.
enum DeviceOperation : int {
  kOperationUpdateFirmware = 1,
  kOperationUpdateDeviceInfo = 2,
};

class CProtocolDev : public CProtocol {
 public:
  static constexpr int kDefaultTimeoutMs = 200;
  static constexpr int kDefaultTries = 5;
  static constexpr int kFirmwareLimit = 65536;
  static constexpr int kFirmwareChunkBytes = 32;

  /// Called after each firmware chunk that the box accepted.
  using FirmwareProgress = std::function<void(int chunksDone, int chunksTotal)>;

  /// backends must outlive the object.
  explicit CProtocolDev(const HidBackendSet& backends);
  ~CProtocolDev() override;

  /// 1 when payload is not null and length <= 59; no other effect. The device manager
  /// hands it the payload of every unsolicited report.
  int OnDeviceNotify(const std::uint8_t* payload, int length) override;
  /// Copies one item of the device information block into out (see DeviceInfoKind for
  /// the sizes). 1 when copied; 0 for an unknown kind, null out or too small a size.
  int GetDeviceInfo(int kind, void* out, int size) override;
  /// kOperationUpdateFirmware: UpdateFirmware(data, size) when data is not null and
  /// size > 0; kOperationUpdateDeviceInfo: UpdateDeviceInfo(). Anything else: 0.
  int Execute(int operation, const std::uint8_t* data, int size) override;
  /// Opens the device, hands it to the receive thread and runs the opening exchange
  /// 0x0E. 1 on success; 0 when opening or the exchange failed (the caller then
  /// disconnects).
  int OnConnectDevice(int reserved) override;
  /// After OnConnectDevice answered 0: true when the device opened but the opening
  /// exchange got no valid reply (a box that answers nothing, or only garbage).
  [[nodiscard]] bool OpeningUnanswered() const { return m_openingUnanswered; }

  /// 0x82: reads the device information block. 1 on success; 0 leaves it unchanged.
  int UpdateDeviceInfo();
  /// Downloads a firmware image of 1..65536 bytes: 0x26 announces the chunk count and
  /// size, then one 0x28 per 32-byte chunk. 1 when every chunk was accepted; 0 on bad
  /// arguments (nothing sent) or at the first failed transaction.
  int UpdateFirmware(const std::uint8_t* data, int size);

  /// Which connection of its device manager this is (1, 2, ...; 0: none given).
  void SetConnectionSerial(int serial) { m_connectionSerial.store(serial); }
  [[nodiscard]] int ConnectionSerial() const { return m_connectionSerial.load(); }

  /// Progress of UpdateFirmware (for the command-line front end); empty: none.
  void SetFirmwareProgress(FirmwareProgress progress) { m_firmwareProgress = std::move(progress); }

  /// Reply time-out of one try in milliseconds (200).
  [[nodiscard]] int TimeoutMs() const { return m_timeoutMs; }
  /// Tries of one transaction (5).
  [[nodiscard]] int Tries() const { return m_tries; }
  [[nodiscard]] const DeviceInfoBlock& DeviceInfo() const { return m_deviceInfo; }

 protected:
  int m_timeoutMs = kDefaultTimeoutMs;
  int m_tries = kDefaultTries;
  DeviceInfoBlock m_deviceInfo;

 private:
  FirmwareProgress m_firmwareProgress;
  bool m_openingUnanswered = false;
  std::atomic<int> m_connectionSerial{0};  // read on the receive thread
};

}  // namespace velmora
