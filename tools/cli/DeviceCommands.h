#pragma once
// The commands on a box: devices, info, dump, get, set, read, write, backup, recall,
// save and firmware. Each runs the program's start-up connection, does its work
// through the effect controller and the device link, and disconnects. backup and
// firmware run in BackupCommand and FirmwareCommand; all are registered here, in the
// order --help lists them.

#include <CLI/CLI.hpp>

#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterDeviceCommands(CLI::App& app, Action& action);

}  // namespace velmora::cli
