// velmora-cli: the command-line front end. Each command family registers its
// subcommands; the chosen one runs after the whole command line has been parsed.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "VelmoraVersion.h"
#include "tools/cli/AutotuneCommand.h"
#include "tools/cli/CliCommon.h"
#include "tools/cli/CliLog.h"
#include "tools/cli/DemoCommand.h"
#include "tools/cli/DeviceCommands.h"
#include "tools/cli/DiffCommand.h"
#include "tools/cli/FileCommands.h"
#include "tools/cli/FilterCommands.h"
#include "tools/cli/MeasureCommands.h"
#include "tools/cli/TuneCommand.h"
#include "tools/cli/PasswordCommands.h"
#include "tools/cli/PresetCommands.h"

namespace {

using namespace velmora::cli;

// The chosen command and its subcommands ("presets list"), and the deepest of them.
std::string CommandWords(const CLI::App& app, const CLI::App** deepest) {
  std::string words;
  const CLI::App* at = &app;
  for (;;) {
    const std::vector<CLI::App*> chosen = at->get_subcommands();
    if (chosen.empty()) break;
    const CLI::App* next = chosen.front();
    if (!words.empty()) words += ' ';
    words += next->get_name();
    at = next;
  }
  if (deepest != nullptr) *deepest = at;
  return words;
}

// A word where a command was expected that names none: "velmora-cli foo" or
// "velmora-cli scene foo" (or an option there that none takes). CLI11 only says that a
// subcommand is required; this names the word the user typed. Answers false when the
// error was something else.
bool ReportUnknownCommand(const CLI::App& app) {
  const CLI::App* deepest = nullptr;
  const std::string words = CommandWords(app, &deepest);
  if (deepest->get_require_subcommand_min() == 0) return false;
  const std::string where = words.empty() ? "velmora-cli" : "velmora-cli " + words;
  for (const CLI::App* at = deepest; at != nullptr; at = at->get_parent()) {
    for (const std::string& word : at->remaining()) {
      if (word.empty()) continue;
      const bool option = word[0] == '-';
      Fail(std::string(option ? "Unknown option '" : "Unknown command '") + word + "' (" +
           where + " --help lists them)");
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"velmora-cli: scene files, PC presets and the box from the command line"};
  app.name("velmora-cli");
  app.require_subcommand(1);
  // Options of the program itself (-q, -v, --version) may also follow the subcommand:
  // every subcommand hands the options it does not know to its parent.
  app.fallthrough();
  app.set_version_flag("--version", std::string("velmora-cli ") + velmora::kVersion,
                       "Print the version and exit");
  bool quiet = false;
  bool verbose = false;
  CLI::Option* quietFlag =
      app.add_flag("-q,--quiet", quiet, "Print errors only (no notes, no success lines)");
  app.add_flag("-v,--verbose", verbose,
               "Also show the box's log lines on stderr (they always go to the log file "
               "velmora-cli.log in the data folder)")
      ->excludes(quietFlag);
  app.footer(
      "Exit codes: 0 done; 1 bad input, an unreadable or broken file, a refusal or a box "
      "that failed; 2 a wrong command line; 130 or 143 after Ctrl-C or SIGTERM.\n"
      "Before or after any command: -q prints errors only, -v also shows the box's log lines.");

  Action action;
  RegisterFileCommands(app, action);
  RegisterPresetCommands(app, action);
  RegisterDeviceCommands(app, action);
  RegisterPasswordCommands(app, action);
  RegisterFilterCommands(app, action);
  RegisterDiffCommand(app, action);
  RegisterDemoCommand(app, action);
  RegisterMeasureCommands(app, action);
  RegisterTuneCommand(app, action);
  RegisterAutotuneCommand(app, action);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version print and succeed; any other parse error is a usage error.
    if (e.get_exit_code() == 0) return app.exit(e);
    if (ReportUnknownCommand(app)) return kExitUsage;
    // CLI11's sentence, in the program's form and with where to read more.
    const std::string words = CommandWords(app, nullptr);
    Fail(std::string(e.what()) + " (velmora-cli " + (words.empty() ? "" : words + " ") +
         "--help explains the command line)");
    return kExitUsage;
  }

  SetVerbosity(quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal);
  const CCliLog log(CurrentVerbosity(), CommandWords(app, nullptr));
  try {
    return action ? action() : kExitUsage;
  } catch (const std::exception& e) {
    return Fail(std::string("Unexpected failure: ") + e.what());
  }
}
