#pragma once
// The password commands: changing and deleting the box's password by the password
// dialogs' rules, and configuring the installation's master password in caedata.dat.

#include <CLI/CLI.hpp>

#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterPasswordCommands(CLI::App& app, Action& action);

}  // namespace velmora::cli
