#pragma once
// "firmware FILE": sends a firmware image to the box after asking, with progress on
// stderr; the transfer is never cut short by a signal.

#include <string>

#include "tools/cli/DeviceSession.h"

namespace velmora::cli {

/// Sends the image in path to the box (yes: without asking; json: the report as JSON).
/// Answers the exit code.
[[nodiscard]] int RunFirmware(const DeviceOptions& options, const std::string& path, bool yes,
                              bool json);

}  // namespace velmora::cli
