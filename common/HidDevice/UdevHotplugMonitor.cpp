#include "common/HidDevice/UdevHotplugMonitor.h"

#ifndef _WIN32
#include <libudev.h>
#endif

#include <cstdlib>
#include <cstring>

#include "common/HidDevice/Log.h"

namespace velmora {
namespace {

// One hexadecimal field of HID_ID, up to the next ':' or the end.
bool ParseHexField(const char*& cursor, unsigned long& value) {
  const char* start = cursor;
  value = 0;
  int digits = 0;
  for (; *cursor != '\0' && *cursor != ':'; ++cursor) {
    const char c = *cursor;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // Eight digits keep the value within 32 bits, which unsigned long can hold. Leading zeros
    // count towards the limit.
    if (digit < 0 || ++digits > 8) return false;
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  return cursor != start;
}

}  // namespace

bool ParseHidIdProperty(const char* value, std::uint16_t& vendorId, std::uint16_t& productId) {
  if (value == nullptr) return false;
  const char* cursor = value;
  unsigned long bus = 0, vid = 0, pid = 0;
  if (!ParseHexField(cursor, bus) || *cursor++ != ':') return false;
  if (!ParseHexField(cursor, vid) || *cursor++ != ':') return false;
  if (!ParseHexField(cursor, pid) || *cursor != '\0') return false;
  if (vid > 0xFFFF || pid > 0xFFFF) return false;
  vendorId = static_cast<std::uint16_t>(vid);
  productId = static_cast<std::uint16_t>(pid);
  return true;
}

// Only the HID_ID parser is built for Windows: udev is Linux's.
#ifndef _WIN32
UdevHotplugMonitor::~UdevHotplugMonitor() {
  Stop();
  if (m_monitor != nullptr) udev_monitor_unref(m_monitor);
  if (m_udev != nullptr) udev_unref(m_udev);
}

bool UdevHotplugMonitor::Open() {
  if (m_monitor != nullptr) return true;
  m_udev = udev_new();
  if (m_udev == nullptr) {
    VELMORA_LOG_ERROR("udev_new failed.");
    return false;
  }
  // The "udev" source delivers events after the udev daemon has processed its rules, unlike the
  // raw "kernel" source.
  m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
  if (m_monitor == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(m_monitor) < 0) {
    VELMORA_LOG_ERROR("udev monitor for hidraw failed.");
    if (m_monitor != nullptr) udev_monitor_unref(m_monitor);
    // Both handles go back to null so that a later Open starts afresh and the destructor doesn't
    // release them a second time.
    m_monitor = nullptr;
    udev_unref(m_udev);
    m_udev = nullptr;
    return false;
  }
  return true;
}

int UdevHotplugMonitor::Fd() const {
  return m_monitor != nullptr ? udev_monitor_get_fd(m_monitor) : -1;
}

void UdevHotplugMonitor::Dispatch(const Callback& callback) {
  if (m_monitor == nullptr) return;
  // The monitor's socket is non-blocking: receive_device returns null when drained.
  while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    HotplugEvent event;
    bool report = node != nullptr && action != nullptr;
    if (report && std::strcmp(action, "add") == 0) {
      event.kind = HotplugEventKind::Arrival;
    } else if (report && std::strcmp(action, "remove") == 0) {
      event.kind = HotplugEventKind::Removal;
    } else {
      report = false;
    }
    if (report) {
      event.path = node;
      if (udev_device* parent = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr))
        (void)ParseHidIdProperty(udev_device_get_property_value(parent, "HID_ID"), event.vendorId,
                                 event.productId);
      if (callback) callback(event);
    }
    udev_device_unref(device);
  }
}

#endif  // !_WIN32

}  // namespace velmora
