#pragma once
// The text packet a virtual box sends first when a host connects, on either transport
// (a Unix-domain socket, or the loopback connection on Windows): "VHID 1 <vid hex4>
// <pid hex4> <input length> <output length>", the lengths with the report id byte.

#include <cstdint>
#include <string_view>

namespace velmora {

/// What a virtual box announces when a host connects.
struct VhidGreeting {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  int inputLength = 0;
  int outputLength = 0;
};

/// How long a host waits for a box's greeting.
inline constexpr int kVhidGreetingTimeoutMs = 1000;
/// Largest report length a greeting may announce.
inline constexpr int kVhidMaxReportLength = 4096;

/// Strict parse of a greeting: exactly "VHID 1 " followed by four hexadecimal digits,
/// a space, four hexadecimal digits, a space and two decimal lengths 1..4096 separated
/// by one space, nothing else.
[[nodiscard]] bool ParseVhidGreeting(std::string_view text, VhidGreeting& out);

}  // namespace velmora
