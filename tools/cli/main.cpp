// velmora-cli: the command-line front end. Each command family registers its
// subcommands; the chosen one runs after the whole command line has been parsed.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "VelmoraVersion.h"
#include "tools/cli/AudioCommands.h"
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

// Options that belong to the command but may also come before it, as git takes its own
// (velmora-cli --vhid DIR info, velmora-cli --json set ...): they are moved behind the
// command's words, where the command reads them. -q and -v are the program's own and
// stay where they are. Answers the words to parse, or nothing with the reason in error
// when such an option names no command or one that does not take it.
std::optional<std::vector<std::string>> CommandOptionsBehindCommand(const CLI::App& app, int argc,
                                                                    char** argv, std::string& error) {
  std::vector<std::string> words(argv + 1, argv + argc);
  std::vector<std::string> moved;
  std::vector<std::string> names;  // of the moved options, as typed without a value
  std::size_t at = 0;
  while (at < words.size()) {
    const std::string& word = words[at];
    const auto withValue = [&](const char* name) { return word.rfind(std::string(name) + "=", 0) == 0; };
    if (word == "--vhid" || word == "--device") {
      if (at + 1 >= words.size()) break;  // left for the parser to say what is missing
      names.push_back(word);
      moved.insert(moved.end(), {words[at], words[at + 1]});
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(at),
                  words.begin() + static_cast<std::ptrdiff_t>(at + 2));
    } else if (withValue("--vhid") || withValue("--device") || word == "--json") {
      names.push_back(word.substr(0, word.find('=')));
      moved.push_back(word);
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (word == "-q" || word == "--quiet" || word == "-v" || word == "--verbose") {
      ++at;
    } else {
      break;  // the command, or an option the parser reports
    }
  }
  if (moved.empty()) return words;
  // Behind the command and its subcommands ("presets list"), before its arguments.
  const CLI::App* command = &app;
  std::string commandWords;
  while (at < words.size()) {
    const CLI::App* next = nullptr;
    for (const CLI::App* sub : command->get_subcommands({})) {
      if (sub->check_name(words[at])) next = sub;
    }
    if (next == nullptr) break;
    command = next;
    commandWords += (commandWords.empty() ? "" : " ") + words[at];
    ++at;
  }
  if (command == &app) {
    error = names.front() + " belongs to a command: give the command after it (velmora-cli --help "
            "lists them)";
    return std::nullopt;
  }
  for (const std::string& name : names) {
    if (command->get_option_no_throw(name) == nullptr) {
      error = "velmora-cli " + commandWords + " does not take " + name +
              " (velmora-cli " + commandWords + " --help lists its options)";
      return std::nullopt;
    }
  }
  words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"velmora-cli: scene files, PC presets and the box from the command line"};
  // "/path" is a path on every system, never a Windows-style "/option".
  app.allow_windows_style_options(false);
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
      "Before or after any command: -q prints errors only, -v also shows the box's log lines; "
      "--vhid, --device and --json may also come before the command (velmora-cli --vhid DIR "
      "info).");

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
  RegisterAudioCommands(app, action);

  try {
    std::string misplaced;
    std::optional<std::vector<std::string>> words =
        CommandOptionsBehindCommand(app, argc, argv, misplaced);
    if (!words) {
      Fail(misplaced);
      return kExitUsage;
    }
    // CLI11 takes the words in reverse order.
    std::reverse(words->begin(), words->end());
    app.parse(*words);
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
