#pragma once
// Report lengths from a HID report descriptor, the way the operating system's HID
// capabilities give them: the largest report of each kind in bytes, plus one for the
// report id byte (so the box's 64-byte reports give 65).

#include <cstdint>
#include <span>
#include <string>

namespace velmora {

struct ReportLengths {
  int input = 0;    ///< 0 when the device has no input report
  int output = 0;   ///< 0 when the device has no output report
  int feature = 0;  ///< 0 when the device has no feature report
  /// True when the reports carry report ids (Report ID items); the id byte is then part
  /// of what the device sends, not added by the host.
  bool numbered = false;

  friend bool operator==(const ReportLengths&, const ReportLengths&) = default;
};

/// What a device without a readable descriptor is taken to have: the box's 64-byte
/// reports after report id 0.
inline constexpr ReportLengths kFallbackReportLengths{65, 65, 0, false};

/// Parses descriptor strictly. Returns false for malformed data: an item running past
/// the end, a reserved item type, a Report ID of 0 or above 255, Push/Pop with data or
/// a Pop without Push (or pushes nested deeper than 64), unbalanced collections, main
/// items both before and after the first Report ID, or a report above 65535 bytes.
/// Long items are skipped. On failure out is left unchanged and, when error is not
/// null, it names the fault and its byte offset.
[[nodiscard]] bool ParseReportDescriptor(std::span<const std::uint8_t> descriptor, ReportLengths& out,
                                         std::string* error = nullptr);

}  // namespace velmora
