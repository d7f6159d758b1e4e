// Hot-plug of virtual boxes on Windows: the folder's endpoint files (*.sock, see
// backends/VhidWindows.h) are compared with the last look's. A file that appeared is an
// arrival, one that went away a removal, as inotify reports them on Linux.
#include "common/HidDevice/VhidHotplugMonitor.h"

#ifdef _WIN32

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/HidDevice/Log.h"

namespace velmora {
namespace {

constexpr std::string_view kVhidPrefix = "vhid:";

std::set<std::string> EndpointFiles(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const auto& path = entry.path();
    if (path.extension() == ".sock" && entry.is_regular_file(ec)) names.insert(path.filename().string());
  }
  return names;
}

}  // namespace

VhidHotplugMonitor::VhidHotplugMonitor(std::string folder) : m_folder(std::move(folder)) {
  if (m_folder.empty()) {
    if (const char* dir = std::getenv("VELMORA_VHID_DIR")) m_folder = dir;
  }
  m_folder = std::filesystem::path(m_folder).generic_string();
  while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
}

VhidHotplugMonitor::~VhidHotplugMonitor() { Stop(); }

bool VhidHotplugMonitor::Open() {
  if (m_fd >= 0) return true;
  if (m_folder.empty()) {
    VELMORA_LOG_ERROR("no vhid folder (VELMORA_VHID_DIR is not set).");
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(m_folder, ec)) {
    VELMORA_LOG_ERROR("vhid folder %s cannot be watched: not a folder.", m_folder.c_str());
    return false;
  }
  m_known = EndpointFiles(m_folder);
  m_fd = 0;
  return true;
}

void VhidHotplugMonitor::Dispatch(const Callback& callback) {
  if (m_fd < 0) return;
  const std::set<std::string> now = EndpointFiles(m_folder);
  auto report = [&](HotplugEventKind kind, const std::string& name) {
    HotplugEvent hotplug;
    hotplug.kind = kind;
    hotplug.path.append(kVhidPrefix).append(m_folder).append("/").append(name);
    if (callback) callback(hotplug);
  };
  for (const std::string& name : m_known)
    if (!now.contains(name)) report(HotplugEventKind::Removal, name);
  for (const std::string& name : now)
    if (!m_known.contains(name)) report(HotplugEventKind::Arrival, name);
  m_known = now;
}

}  // namespace velmora

#endif  // _WIN32
