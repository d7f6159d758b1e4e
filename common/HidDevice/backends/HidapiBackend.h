#pragma once
// Real HID devices through hidapi (hidraw on Linux). Paths are the platform's device
// paths as hidapi gives them ("/dev/hidraw3" on Linux).

#include <string>
#include <string_view>

#include "common/HidDevice/backends/HidBackend.h"
#include "common/HidDevice/backends/ReportDescriptor.h"

namespace velmora {

class HidapiBackend final : public HidBackend {
 public:
  /// Length of one hid_read_timeout wait: the longest a Wake waits to be noticed.
  static constexpr int kReadSliceMs = 50;

  [[nodiscard]] std::string_view Name() const override { return "hidapi"; }
  /// Lists hidapi's devices with both ids; nothing when hidapi cannot be initialised.
  void Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                 std::vector<HidDeviceEntry>& out) override;
  /// Every path that is not of another backend's form ("emu:", "vhid:").
  [[nodiscard]] bool Handles(std::string_view path) const override;
  /// Opens the device; report lengths come from its report descriptor
  /// (ReportLengthsForPath). Null when hidapi cannot open it.
  [[nodiscard]] std::unique_ptr<HidConnection> Open(const std::string& path) override;

  /// Where the kernel publishes the report descriptor of a hidraw node:
  /// "/dev/hidraw3" -> "/sys/class/hidraw/hidraw3/device/report_descriptor"; empty for
  /// a path that is not a hidraw node.
  [[nodiscard]] static std::string DescriptorPathFor(std::string_view devicePath);

  /// Report lengths read from the descriptor file; kFallbackReportLengths when the file
  /// cannot be read or does not parse.
  [[nodiscard]] static ReportLengths ReportLengthsFromFile(const std::string& descriptorPath);
};

}  // namespace velmora
