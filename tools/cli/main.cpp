// velmora-cli: the command-line front end. Each command family registers its
// subcommands; the chosen one runs after the whole command line has been parsed.

#include <exception>
#include <iostream>

#include <CLI/CLI.hpp>

#include "VelmoraVersion.h"
#include "tools/cli/CliCommon.h"
#include "tools/cli/DeviceCommands.h"
#include "tools/cli/DiffCommand.h"
#include "tools/cli/FileCommands.h"
#include "tools/cli/FilterCommands.h"
#include "tools/cli/PasswordCommands.h"
#include "tools/cli/PresetCommands.h"

int main(int argc, char** argv) {
  using namespace velmora::cli;
  CLI::App app{"velmora-cli: scene files, PC presets and the box from the command line"};
  app.name("velmora-cli");
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("velmora-cli ") + velmora::kVersion,
                       "Print the version and exit");
  app.footer(
      "Exit codes: 0 done; 1 bad input, an unreadable or broken file, a refusal or a box "
      "that failed; 2 a wrong command line.");

  Action action;
  RegisterFileCommands(app, action);
  RegisterPresetCommands(app, action);
  RegisterDeviceCommands(app, action);
  RegisterPasswordCommands(app, action);
  RegisterFilterCommands(app, action);
  RegisterDiffCommand(app, action);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help prints and succeeds; any other parse error is a usage error.
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }

  try {
    return action ? action() : kExitUsage;
  } catch (const std::exception& e) {
    return Fail(std::string("Unexpected failure: ") + e.what());
  }
}
