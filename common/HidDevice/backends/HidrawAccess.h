#pragma once
// Why a box that is plugged in cannot be opened: on Linux a hidraw node belongs to root
// unless a udev rule gives it to the user at the seat (70-velmora.rules, TAG+="uaccess").
// hidapi lists such a node but cannot open it; this finds the box's nodes through sysfs
// and tries each one, so that the window and velmora-cli can say which node is refused
// and why, instead of a bare "Fail to connect device!" (each in its own words: this
// layer gives the nodes and the rule's file name, no sentence).

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

/// The name of the udev rule file the package installs in /usr/lib/udev/rules.d.
inline constexpr char kUdevRuleFileName[] = "70-velmora.rules";

/// One hidraw node of a matching HID device and what opening it gave.
struct HidrawNodeAccess {
  std::string node;  ///< <devRoot>/hidrawN
  int error = 0;     ///< errno of the open for reading and writing; 0 when it opened

  /// True when the node exists but this user may not open it.
  [[nodiscard]] bool Denied() const;
};

/// The vendor and product id of a hidraw node's uevent text ("HID_ID=0003:00002B53:
/// 00000019" among its lines). False when the text has no well-formed HID_ID line.
[[nodiscard]] bool ParseHidIdFromUevent(const std::string& uevent, std::uint16_t& vendorId,
                                        std::uint16_t& productId);

/// Every hidraw node whose device has both ids, in the order of the node numbers: the
/// devices are read from <sysfsRoot>/class/hidraw/hidrawN/device/uevent, the nodes are
/// <devRoot>/hidrawN, each opened (without blocking) and closed again at once.
/// Nothing when the folder does not exist (not Linux, or no HID devices).
[[nodiscard]] std::vector<HidrawNodeAccess> ProbeHidrawAccess(std::uint16_t vendorId,
                                                              std::uint16_t productId,
                                                              const std::string& sysfsRoot = "/sys",
                                                              const std::string& devRoot = "/dev");

/// The denied nodes' names, in order.
[[nodiscard]] std::vector<std::string> DeniedNodes(const std::vector<HidrawNodeAccess>& nodes);

}  // namespace velmora
