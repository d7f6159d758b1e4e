#include "common/HidDevice/backends/VhidGreeting.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace velmora {
namespace {

bool ParseHex4(std::string_view text, std::uint16_t& value) {
  if (text.size() != 4) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + 4, value, 16);
  return ec == std::errc() && end == text.data() + 4;
}

bool ParseLength(std::string_view text, int& value) {
  if (text.empty() || text.size() > 4 || text[0] < '1' || text[0] > '9') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 1 &&
         value <= kVhidMaxReportLength;
}

}  // namespace

bool ParseVhidGreeting(std::string_view text, VhidGreeting& out) {
  constexpr std::string_view kHead = "VHID 1 ";
  if (!text.starts_with(kHead)) return false;
  text.remove_prefix(kHead.size());
  std::string_view fields[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t space = text.find(' ');
    if (i < 3) {
      if (space == std::string_view::npos) return false;
      fields[i] = text.substr(0, space);
      text.remove_prefix(space + 1);
    } else {
      if (space != std::string_view::npos) return false;
      fields[i] = text;
    }
  }
  VhidGreeting greeting;
  if (!ParseHex4(fields[0], greeting.vendorId) || !ParseHex4(fields[1], greeting.productId) ||
      !ParseLength(fields[2], greeting.inputLength) || !ParseLength(fields[3], greeting.outputLength))
    return false;
  out = greeting;
  return true;
}

}  // namespace velmora
