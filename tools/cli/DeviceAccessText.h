#pragma once
// What velmora-cli says when a box is plugged in but this user may not open it: the
// device layer gives the refused nodes and the udev rule's file name, this the words.

#include <string>
#include <vector>

#include "common/HidDevice/backends/HidrawAccess.h"

namespace velmora {

/// The nodes (in order, comma-separated) and the cause: the udev rule is missing or the
/// user is not logged in on the seat. Empty when no node was refused.
[[nodiscard]] inline std::string DeniedAccessMessage(const std::vector<std::string>& nodes) {
  if (nodes.empty()) return {};
  std::string list;
  for (const std::string& node : nodes) list += (list.empty() ? "" : ", ") + node;
  const std::string rule = kUdevRuleFileName;
  return std::string(nodes.size() == 1 ? "The box's device " : "The box's devices ") + list +
         " cannot be opened: permission denied. The udev rule " + rule +
         " is missing (install the velmora package, or copy res/linux/" + rule +
         " to /etc/udev/rules.d/ and plug the box in again), or this user is not logged in on "
         "the seat (the computer's own screen and keyboard), the only user the rule gives the "
         "box to.";
}

}  // namespace velmora
