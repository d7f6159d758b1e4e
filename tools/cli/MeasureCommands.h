#pragma once
// velmora-cli measure: analyze impulse responses, measure the car through the box
// (`measure run`), identify the box's Q and slope convention (`measure identify`).

#include <CLI/CLI.hpp>

#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterMeasureCommands(CLI::App& app, Action& action);

}  // namespace velmora::cli
