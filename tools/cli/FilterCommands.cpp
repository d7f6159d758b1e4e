/*
 * Carries filters between text files and one channel of an effect block, which comes from a scene
 * file or from the connected box. Registration binds the options to a shared struct and merely
 * stores the chosen command in the action, so parsing the command line touches neither file nor
 * box. An import parses the text, computes a new block from the current one and reports on it; it
 * writes the block back only if the report passes and this is no dry run. An export builds its
 * whole text before it prints or saves any of it.
 */
#include "tools/cli/FilterCommands.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "effect/Channels.h"
#include "effect/EffectController.h"
#include "effect/FilterExport.h"
#include "effect/FilterImport.h"
#include "effect/FilterText.h"
#include "effect/IniStore.h"
#include "effect/SceneFile.h"
#include "settings/SettingsStore.h"
#include "tools/cli/DeviceSession.h"
#include "tools/cli/FileCommands.h"
#include "tools/cli/Output.h"

namespace velmora::cli {
namespace {

// A filter file is a few kilobytes; anything past this is not one, and reading stops
// there so that a huge file cannot take the memory.
constexpr std::size_t kMaxFilterFileBytes = 16u * 1024u * 1024u;

// Which channel a command works on and where its block lives: an empty scenePath means the box. An
// import uses device.files even for a scene, because the gain limits and the report language come
// from the settings.
struct FilterTarget {
  DeviceOptions device;
  std::string scenePath;  ///< --scene: a scene file instead of the box
  std::string channel;
  bool qAsShown = false;
};

// The device options have to be added before the exclusions, since get_option throws for a name
// that is not registered yet. A scene file and a choice of box contradict each other, so CLI11
// rejects the pair during parsing.
void AddTargetOptions(CLI::App& cmd, FilterTarget& t) {
  cmd.add_option("--channel", t.channel, "Channel CH1 .. CH6")->required();
  AddDeviceOptions(cmd, t.device, true, false);
  CLI::Option* scene = cmd.add_option("--scene", t.scenePath, "A scene file (*.ziv) instead of the box");
  for (const char* name : {"--vhid", "--device", "--login"}) scene->excludes(cmd.get_option(name));
  cmd.add_flag("--q-as-shown", t.qAsShown,
               "Take a file's Q as the Q the program shows (band Q = file Q) instead of "
               "matching the drawn response (band Q = 3 x file Q)");
}

// Answers nothing only after the reason has been printed, so a caller just returns its failure
// code.
std::optional<std::string> ReadFilterFile(const std::string& path) {
  // Only a regular file is read, without blocking on a FIFO or a device.
  std::string text;
  const FileReadStatus status = ReadFileLimited(path, kMaxFilterFileBytes, text);
  if (status == FileReadStatus::TooLarge) {
    // The size in this message is written by hand from kMaxFilterFileBytes (16 x 1024 x 1024
    // bytes); the two have to change together.
    Fail(path + ": the file is larger than 16 MiB; it is not a filter file");
    return std::nullopt;
  }
  if (status != FileReadStatus::Ok) {
    Fail(path + ": cannot read the file: " + FileReadProblem(path));
    return std::nullopt;
  }
  return text;
}

// An explicit option wins over the settings file. With no settings path, or settings that do not
// load, the answer is English, so an import does not fail over the language of its report.
int LanguageOf(const std::string& option, const FileOptions& files) {
  if (option == "en") return kLanguageEnglish;
  if (option == "cn" || option == "zh") return kLanguageChinese;
  const std::string path = ResolveSettingsPath(files);
  if (path.empty()) return kLanguageEnglish;
  CSettingsStore store(path);
  if (store.Load() != FileReadStatus::Ok) return kLanguageEnglish;
  WarnIfPresetsKept(store);
  return store.Language();
}

// Returns the code of Fail, so that a caller can refuse and leave in one statement.
int NotEditable(const CEffectController& controller) {
  return Fail("Sorry, you do not have permission to operate. (the current slot " +
              SlotLabel(controller.CurrentDevicePreset()) + " is protected; sign in with --login)");
}

// path is the filter file that is read; the scene file that gets changed is target.scenePath. An
// empty language leaves the choice to LanguageOf.
struct ImportOpts {
  FilterTarget target;
  std::string path;
  bool dryRun = false;
  std::string language;
  std::string apoChannel;
};

// Both targets go through the same steps: get the current block, let ImportFilters compute a
// result from it, report, and store only after a passing report. The filter file is read and
// parsed first, so a bad path fails before a box is opened.
int RunImport(const ImportOpts& o) {
  const std::optional<int> channel = ParseChannelLabel(o.target.channel);
  if (!channel) return Fail("Unknown channel \"" + o.target.channel + "\" (CH1 .. CH6)");
  const std::optional<std::string> text = ReadFilterFile(o.path);
  if (!text) return kExitFailure;
  const FilterFileContent content = ParseFilterText(*text, o.apoChannel);

  FilterImportOptions options;
  options.channel = *channel;
  // Going by the help of --q-as-shown, a file Q of 2 becomes band Q 6 with Response and stays 2
  // with AsShown.
  options.qConvention = o.target.qAsShown ? QConvention::AsShown : QConvention::Response;
  options.limits = GainLimitsOf(LoadTuning(o.target.device.files));
  const int language = LanguageOf(o.language, o.target.device.files);

  // The report is what a dry run is for; otherwise it reports success, which -q drops.
  auto report = [&](const FilterImportResult& r) {
    if (o.dryRun || CurrentVerbosity() != Verbosity::Quiet) {
      std::cout << PrintableText(FormatImportReport(r, language), true);
    }
    // Failures are told even with -q, which drops the report above but not the exit code.
    if (!r.AnythingImported()) return Fail("Nothing was imported");
    const std::vector<BlockProblem> problems = CheckFilterImport(r);
    // Tested in a dry run too, so its exit code tells a script whether the real import would be
    // refused for its values.
    if (!problems.empty()) {
      return Fail("The filters would store values out of range; nothing was changed:\n" +
                  BlockProblemLines(problems, 20, true));
    }
    if (o.dryRun) Note("Dry run: nothing was changed");
    return kExitOk;
  };

  if (!o.target.scenePath.empty()) {
    std::optional<SceneRecord> record = ReadSceneForCommand(o.target.scenePath);
    if (!record) return kExitFailure;
    const FilterImportResult r = ImportFilters(content, record->Block(), options);
    const int code = report(r);
    if (code != kExitOk || o.dryRun) return code;
    // Only the block is replaced; the rest of the record goes back to the file as it was read.
    record->Block() = r.block;
    if (!WriteSceneForCommand(o.target.scenePath, *record)) return kExitFailure;
    Say("Wrote " + o.target.scenePath);
    return kExitOk;
  }

  CDeviceSession session(o.target.device);
  if (!session.Open()) return kExitFailure;
  if (!session.BlockRead()) return session.BlockNotRead();
  CEffectController& controller = session.Controller();
  // A dry run changes nothing, so it may preview an import into a protected slot. A real one is
  // refused here, before any result is computed.
  if (!o.dryRun && !controller.CanEditCurrentPreset()) return NotEditable(controller);
  const FilterImportResult r = ImportFilters(content, controller.Block(), options);
  const int code = report(r);
  if (code != kExitOk || o.dryRun) return code;
  if (!ApplyFilterImport(controller, r)) return Fail("The box did not take the change");
  Say("The box took the filters of " + o.target.channel);
  return kExitOk;
}

struct ExportOpts {
  FilterTarget target;
  std::string format = "rew";
  std::string output;
  bool force = false;
};

// The text is complete before the output file is opened, so a scene or box that cannot be read
// leaves an existing file untouched, even with --force.
int RunExport(const ExportOpts& o) {
  const std::optional<int> channel = ParseChannelLabel(o.target.channel);
  if (!channel) return Fail("Unknown channel \"" + o.target.channel + "\" (CH1 .. CH6)");
  const FilterFileFormat format = o.format == "eqapo" ? FilterFileFormat::EqApo : FilterFileFormat::Rew;
  const QConvention q = o.target.qAsShown ? QConvention::AsShown : QConvention::Response;

  std::string text;
  if (!o.target.scenePath.empty()) {
    const std::optional<SceneRecord> record = ReadSceneForCommand(o.target.scenePath);
    if (!record) return kExitFailure;
    text = ExportFilters(record->Block(), *channel, format, q);
  } else {
    // The session lives in this branch only and has ended before anything is printed or written.
    CDeviceSession session(o.target.device);
    if (!session.Open()) return kExitFailure;
    if (!session.BlockRead()) return session.BlockNotRead();
    text = ExportFilters(session.Controller().Block(), *channel, format, q);
  }
  if (o.output.empty()) {
    std::cout << text;
    return kExitOk;
  }
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as existing and is not
  // written through. A status that cannot be determined is not not_found either, and is refused as
  // well.
  if (!o.force && std::filesystem::symlink_status(o.output, ec).type() !=
                      std::filesystem::file_type::not_found) {
    return Fail(o.output + " exists already (use --force to replace it)");
  }
  std::ofstream out(o.output, std::ios::binary | std::ios::trunc);
  // The flush belongs to the test: small writes stay in the stream's buffer, and a full disk may
  // show up only when they are pushed out.
  if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
    return Fail(o.output + ": cannot write the file: " + FileWriteProblem(o.output));
  }
  Say("Wrote the filters of " + o.target.channel + " to " + o.output);
  return kExitOk;
}

}  // namespace

// CLI11 keeps references into each options struct, so the struct lives in a shared_ptr that the
// callback and then the action hold on to; a plain local would be gone before parsing begins.
// action itself is captured by reference and must outlive the parsing.
void RegisterFilterCommands(CLI::App& app, Action& action) {
  CLI::App* filters = app.add_subcommand(
      "filters", "Import filter files of Room EQ Wizard or Equalizer APO into a channel, or "
                 "export a channel's filters");
  filters->require_subcommand(1);
  {
    auto o = std::make_shared<ImportOpts>();
    CLI::App* cmd = filters->add_subcommand(
        "import", "Set a channel's bands and crossovers from a filter file and print what "
                  "each filter became");
    cmd->add_option("FILE", o->path, "REW filter settings or Equalizer APO configuration text")
        ->required();
    AddTargetOptions(*cmd, o->target);
    // An import computes the new block from the one it read and then writes it, so it asks for the
    // box alone; the export below only reads and can share it.
    o->target.device.lock = BoxLockMode::Exclusive;
    AddSettingsOption(*cmd, o->target.device.files);
    cmd->add_flag("--dry-run", o->dryRun, "Print the report only; change nothing");
    cmd->add_option("--language", o->language,
                    "Report language: en or cn (default: the program's language setting)")
        ->check(CLI::IsMember({"en", "cn", "zh"}));
    cmd->add_option("--apo-channel", o->apoChannel,
                    "Equalizer APO: also take the \"Channel:\" section that names this channel "
                    "(L, R, C, SUB, 1, ...); without it only the filters for every channel are "
                    "taken, and the report names the sections skipped");
    cmd->callback([&action, o] { action = [o] { return RunImport(*o); }; });
  }
  {
    auto o = std::make_shared<ExportOpts>();
    CLI::App* cmd = filters->add_subcommand(
        "export", "Print a channel's active bands and crossovers as filter text");
    AddTargetOptions(*cmd, o->target);
    o->target.device.lock = BoxLockMode::Shared;
    cmd->add_option("--format", o->format, "rew (default) or eqapo")
        ->check(CLI::IsMember({"rew", "eqapo"}));
    cmd->add_option("-o,--output", o->output, "Write to this file instead of standard output");
    cmd->add_flag("--force", o->force, "Replace an existing output file");
    cmd->callback([&action, o] { action = [o] { return RunExport(*o); }; });
  }
}

}  // namespace velmora::cli
