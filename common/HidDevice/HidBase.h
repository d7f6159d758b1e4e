#pragma once
// CHidBase: the lowest layer of the device link. Finds matching HID devices, opens one
// and moves single reports in and out, over the raw HID backends of the process.
//
// A report on the wire is the report id byte followed by the report data; callers of
// Write and Read see only the report data (the box uses report id 0 and 64 data bytes).
//
// The backend connection stands in for both the write handle and the read handle of
// the original transport: HidConnection allows Read on the receive thread while Write
// runs on the connection's owner thread. Writes finish inside Write (the backends write
// synchronously), so two writes never overlap.
//
// Threads: Read runs on the receive thread only; OpenDevice, Write and CloseDevice on the
// thread that owns the connection. SignalReadEvent may be called from any thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/HidDevice/SyncEvent.h"
#include "common/HidDevice/backends/HidBackend.h"

namespace velmora {

class CHidBase {
 public:
  /// Largest report length accepted (report id byte included) and size of each buffer.
  static constexpr int kMaxReportLength = 128;
  /// Number of paths EnumDevices fills.
  static constexpr int kMaxPaths = 10;
  using PathList = std::array<std::string, kMaxPaths>;

  /// backends must outlive the object.
  explicit CHidBase(const HidBackendSet& backends);
  virtual ~CHidBase();
  CHidBase(const CHidBase&) = delete;
  CHidBase& operator=(const CHidBase&) = delete;

  /// Counts the present devices of every backend whose vendor and product id both
  /// match and copies the paths of the first 10 into paths (when not null), in
  /// enumeration order; slots without a match are left as they are. The count can
  /// exceed 10.
  static int EnumDevices(const HidBackendSet& backends, PathList* paths,
                         std::uint16_t vendorId, std::uint16_t productId);
  /// The same over this object's backends.
  int EnumDevices(PathList* paths, std::uint16_t vendorId, std::uint16_t productId) const;

  /// 1 when path was opened, 0 on failure (the object stays closed; one log line,
  /// except when the device cannot be reached at all). Fails while a device is open.
  /// Report lengths below 1 or above 128 are refused.
  [[nodiscard]] int OpenDevice(std::string_view path);

  /// Blocks until one input report arrives or SignalReadEvent wakes it.
  /// Returns 1 with *out (when out is not null) pointing at the report data, the byte
  /// after the report id inside the 128-byte read buffer, valid until the next Read;
  /// a wake-up also returns 1, with a zeroed buffer. Returns 0 when nothing is open or
  /// the device failed or is gone.
  [[nodiscard]] int Read(const std::uint8_t** out);

  /// Writes length bytes of report data (report id 0 is put in front) as one output
  /// report of the device's output report length. 1 on success; 0 when data is null,
  /// length <= 0 or length > output report length - 1, nothing is open or the device
  /// refused the write.
  [[nodiscard]] int Write(const std::uint8_t* data, int length);

  /// Closes the device and zeroes the report lengths. Safe when nothing is open. A Read
  /// still blocked on the device is woken and returns 0 or 1 (never touches freed state).
  void CloseDevice();

  /// Signals the read event: the Read blocked now (or the next one) returns 1 with a
  /// zeroed buffer. Used by the protocol at disconnection.
  void SignalReadEvent();

  [[nodiscard]] bool IsOpen() const;
  /// True once a read found the open device gone (unplugged, or the peer closed the
  /// connection); every later read fails too. Cleared by OpenDevice.
  [[nodiscard]] bool DeviceGone() const { return m_gone.load(); }
  [[nodiscard]] int InputReportLength() const;
  [[nodiscard]] int OutputReportLength() const;
  /// Path of the open device ("" before the first successful open).
  [[nodiscard]] const std::string& DevicePath() const { return m_devicePath; }

 private:
  const HidBackendSet& m_backends;
  std::string m_devicePath;

  // The open connection and its report lengths; guarded by m_connMutex because Read
  // takes a reference to the connection on the receive thread while CloseDevice may
  // drop it on the owner thread.
  mutable std::mutex m_connMutex;
  std::shared_ptr<HidConnection> m_connection;
  int m_inputReportLength = 0;
  int m_outputReportLength = 0;

  std::array<std::uint8_t, kMaxReportLength> m_readBuffer{};
  std::mutex m_writeMutex;  // the write buffer belongs to one writer at a time
  std::array<std::uint8_t, kMaxReportLength> m_writeBuffer{};

  CSyncEvent m_readEvent{CSyncEvent::ResetMode::Manual, true};
  std::atomic<bool> m_gone{false};
};

}  // namespace velmora
