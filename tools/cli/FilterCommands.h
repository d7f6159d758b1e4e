#pragma once
// The filter commands: "filters import" (a REW or Equalizer APO filter file into a
// channel of the box or of a scene file, with the import report) and "filters export"
// (a channel's filters as REW or Equalizer APO text).

#include <CLI/CLI.hpp>

#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterFilterCommands(CLI::App& app, Action& action);

}  // namespace velmora::cli
