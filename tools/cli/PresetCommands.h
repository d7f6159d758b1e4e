#pragma once
// The PC preset commands ("My Preset" in the settings file): list, show, export to a
// scene file, import scene files, delete. They follow the preset dialog's rules and
// messages; the import report comes in the interface language of the settings file.

#include <CLI/CLI.hpp>

#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterPresetCommands(CLI::App& app, Action& action);

}  // namespace velmora::cli
