#pragma once
// Vendor and product id out of a Windows HID device-interface path such as
// "\\?\HID#VID_2B53&PID_0019#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}".

#include <cstdint>
#include <string_view>

namespace velmora {

/// True when path (compared case-insensitively) contains "#VID_"; the form the parser
/// below applies to.
[[nodiscard]] bool HasWindowsDeviceIdForm(std::string_view path);

/// Finds the first "#VID_" (case-insensitive). The 4 characters after it must all be
/// hexadecimal digits (the vendor id), and so must the 4 characters that start 14
/// characters after the "#" (the product id, after "&PID_"). False when there is no
/// "#VID_", the path is too short or a field is not 4 hexadecimal digits.
[[nodiscard]] bool ParseWindowsDevicePath(std::string_view path, std::uint16_t& vendorId,
                                          std::uint16_t& productId);

}  // namespace velmora
