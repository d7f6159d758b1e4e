#include "common/HidDevice/VhidHotplugMonitor.h"

// The Windows monitor is VhidHotplugMonitorWindows.cpp.
#ifndef _WIN32

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/HidDevice/Log.h"

namespace velmora {
namespace {

constexpr std::string_view kSocketSuffix = ".sock";
constexpr std::string_view kVhidPrefix = "vhid:";

bool IsSocketName(std::string_view name) {
  // The strict comparison rejects a file named just ".sock" and keeps the subtraction from
  // wrapping for shorter names.
  return name.size() > kSocketSuffix.size() &&
         name.substr(name.size() - kSocketSuffix.size()) == kSocketSuffix;
}

}  // namespace

// Trailing slashes go because Dispatch adds its own separator: "/run/vhid//" becomes "/run/vhid",
// while "/" alone stays.
VhidHotplugMonitor::VhidHotplugMonitor(std::string folder) : m_folder(std::move(folder)) {
  if (m_folder.empty()) {
    if (const char* dir = std::getenv("VELMORA_VHID_DIR")) m_folder = dir;
  }
  while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
}

VhidHotplugMonitor::~VhidHotplugMonitor() {
  Stop();
  if (m_fd >= 0) close(m_fd);
}

bool VhidHotplugMonitor::Open() {
  if (m_fd >= 0) return true;
  if (m_folder.empty()) {
    VELMORA_LOG_ERROR("no vhid folder (VELMORA_VHID_DIR is not set).");
    return false;
  }
  m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_fd < 0) {
    VELMORA_LOG_ERROR("inotify_init1 failed. error=%d", errno);
    return false;
  }
  // Creating a socket is plugging a virtual box in; removing it (or moving it away)
  // is unplugging it.
  m_watch = inotify_add_watch(m_fd, m_folder.c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                  IN_MOVE_SELF | IN_ONLYDIR);
  if (m_watch < 0) {
    VELMORA_LOG_ERROR("inotify_add_watch %s failed. error=%d", m_folder.c_str(), errno);
    // Closing here matters because m_fd >= 0 would make the next Open report success without a
    // watch.
    close(m_fd);
    m_fd = -1;
    return false;
  }
  return true;
}

void VhidHotplugMonitor::Dispatch(const Callback& callback) {
  if (m_fd < 0) return;
  // Records are read in place, hence the alignment. 4096 bytes hold several of them, as one takes
  // at most the header plus a 256-byte name field.
  alignas(inotify_event) std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t n = read(m_fd, buffer.data(), buffer.size());
    if (n <= 0) return;  // drained (EAGAIN) or failed
    for (ssize_t offset = 0; offset < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
      // Records vary in length, so the step is taken from len, and before the continue statements
      // below, which would otherwise loop on the same record.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0) continue;  // the folder itself
      // len counts padding NULs too; building the view from the C string stops at the first one,
      // so the suffix test sees the real end of the name.
      const std::string_view name(event->name);
      if (!IsSocketName(name)) continue;
      HotplugEvent hotplug;
      // A rename inside the folder arrives as two events: "a.sock" to "b.sock" gives a removal and
      // then an arrival, "a.tmp" to "a.sock" just an arrival.
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0)
        hotplug.kind = HotplugEventKind::Arrival;
      else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
        hotplug.kind = HotplugEventKind::Removal;
      else
        continue;
      hotplug.path.reserve(kVhidPrefix.size() + m_folder.size() + 1 + name.size());
      hotplug.path.append(kVhidPrefix).append(m_folder).append("/").append(name);
      if (callback) callback(hotplug);
    }
  }
}

}  // namespace velmora
#endif  // !_WIN32
