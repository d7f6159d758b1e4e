#pragma once
// The in-process backend: virtual devices registered by name and opened as
// "emu:<name>". Tests and the demo mode put a box emulator behind the same interface a
// real box uses, without sockets or threads of their own: a write hands the report to
// the device at once, and the device's input reports wait in the connection's queue for
// the reader.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/HidDevice/backends/HidBackend.h"
#include "common/HidDevice/backends/VirtualHidDevice.h"

namespace velmora {

class EmuBackend final : public HidBackend {
 public:
  static constexpr std::string_view kPathPrefix = "emu:";

  EmuBackend();
  ~EmuBackend() override;
  EmuBackend(const EmuBackend&) = delete;
  EmuBackend& operator=(const EmuBackend&) = delete;

  /// Plugs device in under name (path "emu:<name>"). False when name is empty, taken,
  /// or device is null.
  [[nodiscard]] bool Register(const std::string& name, std::shared_ptr<IVirtualHidDevice> device);
  /// Unplugs the device registered under name: it disappears from the list and its open
  /// connections fail from now on. False when no device has that name.
  bool Unregister(const std::string& name);
  /// Unregisters every device.
  void Clear();

  [[nodiscard]] static std::string PathFor(std::string_view name);

  [[nodiscard]] std::string_view Name() const override { return "emu"; }
  /// Lists present devices in the order they were registered.
  void Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                 std::vector<HidDeviceEntry>& out) override;
  [[nodiscard]] bool Handles(std::string_view path) const override;
  /// Null for an unknown name or a device that is not present.
  [[nodiscard]] std::unique_ptr<HidConnection> Open(const std::string& path) override;

 private:
  struct Entry;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<Entry>> m_entries;
};

}  // namespace velmora
