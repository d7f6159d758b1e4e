/*
 * Extracts two 16-bit ids from a device path by fixed offsets from the first "#VID_" marker. The
 * path is first copied to upper case, so the marker search and the digit parser need to know one
 * case only.
 */
#include "common/HidDevice/WindowsDevicePath.h"

#include <string>

namespace velmora {
namespace {

constexpr std::string_view kVidMarker = "#VID_";
// The product id of "#VID_2B53&PID_0019" starts 14 characters after the '#'.
constexpr std::size_t kProductIdOffset = 14;
constexpr std::size_t kIdDigits = 4;

// Changes ASCII letters only, independent of the locale, and keeps the length, so offsets in the
// copy match the original path.
std::string UpperCopy(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly four hexadecimal digits at text[pos..pos+3] (text is upper case).
bool ParseId(const std::string& text, std::size_t pos, std::uint16_t& id) {
  // pos is tested first because size() - pos is unsigned and would wrap for a pos past the end.
  if (pos > text.size() || text.size() - pos < kIdDigits) return false;
  unsigned value = 0;
  for (std::size_t i = 0; i < kIdDigits; ++i) {
    int digit = HexValue(text[pos + i]);
    if (digit < 0) return false;
    // "2B53" runs through 2, 43, 693 and 11091 (0x2B53); four digits cannot exceed 16 bits.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  id = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

bool HasWindowsDeviceIdForm(std::string_view path) {
  return UpperCopy(path).find(kVidMarker) != std::string::npos;
}

bool ParseWindowsDevicePath(std::string_view path, std::uint16_t& vendorId,
                            std::uint16_t& productId) {
  std::string upper = UpperCopy(path);
  std::size_t hash = upper.find(kVidMarker);
  if (hash == std::string::npos) return false;
  // Both ids are parsed into locals, so a failure on the second leaves the caller's variables
  // untouched.
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  if (!ParseId(upper, hash + kVidMarker.size(), vid)) return false;
  if (!ParseId(upper, hash + kProductIdOffset, pid)) return false;
  vendorId = vid;
  productId = pid;
  return true;
}

}  // namespace velmora
