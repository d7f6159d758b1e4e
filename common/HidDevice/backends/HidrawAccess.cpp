#include "common/HidDevice/backends/HidrawAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace velmora {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Windows has no hidraw nodes and no /sys; only a tree given by a caller is probed.
constexpr int kProbeFlags = O_RDWR | O_BINARY;
#else
// The same access hidapi asks for; non-blocking so that nothing waits here.
constexpr int kProbeFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;
#endif

/// One hexadecimal field of HID_ID, whole, fitting 32 bits.
bool ParseHexField(std::string_view text, std::uint32_t& value) {
  // Eight hexadecimal digits are the most that fit 32 bits. from_chars stops quietly at the first
  // foreign character, so comparing end with the end of the text is what rejects a field such as
  // "12G4".
  if (text.empty() || text.size() > 8) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

/// The number of "hidrawN", or -1 for any other name.
int NodeNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "hidraw";
  // The bare prefix is refused here because there would be no digits to parse; "hidraw12" goes on
  // and gives 12.
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) return -1;
  int number = 0;
  const char* first = name.data() + kPrefix.size();
  const auto [end, ec] = std::from_chars(first, name.data() + name.size(), number);
  if (ec != std::errc() || end != name.data() + name.size()) return -1;
  return number;
}

std::string ReadSmallFile(const fs::path& path) {
  std::ifstream file(path);
  // An unreadable file becomes empty text, in which ParseHidIdFromUevent finds no id, so the
  // caller simply passes over that node.
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

bool HidrawNodeAccess::Denied() const { return error == EACCES || error == EPERM; }

bool ParseHidIdFromUevent(const std::string& uevent, std::uint16_t& vendorId,
                          std::uint16_t& productId) {
  constexpr std::string_view kKey = "HID_ID=";
  std::istringstream lines(uevent);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first HID_ID line decides: if it is malformed the function returns false and does not
    // look at later lines.
    if (!line.starts_with(kKey)) continue;
    // bus:vendor:product, each in hexadecimal (the kernel writes 4:8:8 digits).
    const std::string_view value = std::string_view(line).substr(kKey.size());
    const std::size_t first = value.find(':');
    const std::size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    std::uint32_t bus = 0, vendor = 0, product = 0;
    // For "0003:00002B53:00000019" first is 4 and second is 13, giving vendor 0x2B53 and product
    // 0x19. Ids above 0xFFFF are refused, since the casts below would cut them down to a
    // different, possibly matching id.
    if (!ParseHexField(value.substr(0, first), bus) ||
        !ParseHexField(value.substr(first + 1, second - first - 1), vendor) ||
        !ParseHexField(value.substr(second + 1), product) || vendor > 0xFFFF || product > 0xFFFF)
      return false;
    vendorId = static_cast<std::uint16_t>(vendor);
    productId = static_cast<std::uint16_t>(product);
    return true;
  }
  return false;
}

std::vector<HidrawNodeAccess> ProbeHidrawAccess(std::uint16_t vendorId, std::uint16_t productId,
                                                const std::string& sysfsRoot,
                                                const std::string& devRoot) {
  std::vector<std::pair<int, std::string>> names;
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(sysfsRoot) / "class" / "hidraw", ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const int number = NodeNumber(name);
    if (number < 0) continue;
    std::uint16_t vendor = 0, product = 0;
    if (!ParseHidIdFromUevent(ReadSmallFile(it->path() / "device" / "uevent"), vendor, product)) continue;
    if (vendor == vendorId && product == productId) names.emplace_back(number, name);
  }
  std::sort(names.begin(), names.end());

  std::vector<HidrawNodeAccess> nodes;
  for (const auto& [number, name] : names) {
    HidrawNodeAccess access;
    access.node = (fs::path(devRoot) / name).string();
    const int fd = ::open(access.node.c_str(), kProbeFlags);
    if (fd >= 0) {
      ::close(fd);
    } else {
      access.error = errno;
    }
    nodes.push_back(std::move(access));
  }
  return nodes;
}

std::vector<std::string> DeniedNodes(const std::vector<HidrawNodeAccess>& nodes) {
  std::vector<std::string> denied;
  for (const HidrawNodeAccess& access : nodes) {
    if (access.Denied()) denied.push_back(access.node);
  }
  return denied;
}

}  // namespace velmora
