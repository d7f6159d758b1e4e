#pragma once
// velmora-cli demo: a virtual box to try the other commands on, without hardware.

#include <CLI/CLI.hpp>

#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterDemoCommand(CLI::App& app, Action& action);

}  // namespace velmora::cli
