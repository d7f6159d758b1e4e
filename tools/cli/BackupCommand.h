#pragma once
// "backup DIR": every slot of the box (USER-1..USER-8, FACTORY) as a scene file in a
// folder. The box is switched through its slots and then put back on the slot that was
// current with its unsaved parameters, also when a signal ends the walk early.

#include <string>

#include "tools/cli/DeviceSession.h"

namespace velmora::cli {

/// Backs the box's slots up into folder (force: replace existing files; json: the
/// report as JSON). Answers the exit code.
[[nodiscard]] int RunBackup(const DeviceOptions& options, const std::string& folder, bool force,
                            bool json);

}  // namespace velmora::cli
