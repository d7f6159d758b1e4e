#pragma once
// velmora-cli tune: the closed loop. Measure the channels with their bands flat and
// their EQ on (crossovers kept), set delays, polarity, levels and the fitted bands,
// write them, measure again and report the measured response against the predicted.

#include <CLI/CLI.hpp>

#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterTuneCommand(CLI::App& app, Action& action);

}  // namespace velmora::cli
