#pragma once
// The autotune command: the 31 bands of each measured channel fitted to a target curve
// (measure/AutoEq.h), written into a scene file or applied to the box as one change.

#include <CLI/CLI.hpp>

#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterAutotuneCommand(CLI::App& app, Action& action);

}  // namespace velmora::cli
