#pragma once
// "diff A B": the parameters where two tunes differ, each tune being the box, a scene
// file or a PC preset. Exit code 0 when they are equal, 1 when they differ, 2 on any
// error.

#include <CLI/CLI.hpp>

#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterDiffCommand(CLI::App& app, Action& action);

}  // namespace velmora::cli
