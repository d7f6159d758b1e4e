/*
 * Lists, shows, exports, imports and deletes the PC presets of the settings file. Parsing a
 * subcommand only stores a closure in the caller's action; the work is done when that closure
 * runs. Each Run function first calls OpenPresets, which loads the file into a store and a working
 * list, and returns an exit code. Delete saves the changed list through the store and import hands
 * the list to the store's own import, while the other commands leave it unchanged.
 */
#include "tools/cli/PresetCommands.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "settings/SettingsStore.h"
#include "effect/PcPresetStore.h"
#include "effect/SceneFile.h"
#include "effect/SceneImport.h"
#include "tools/cli/FileCommands.h"
#include "tools/cli/Output.h"
#include "tools/cli/Terminal.h"

namespace velmora::cli {
namespace {

// The settings file and its presets, loaded for one command.
struct Presets {
  // The list below was loaded from this store and is saved through it again, so the two have to
  // stay together.
  std::unique_ptr<CSettingsStore> store;
  PcPresetList list;
};

std::string Quoted(std::string_view name) { return "\"" + PrintableText(name) + "\""; }

// One warning per position that does not decode, so that the user learns of it from
// any command; every rewrite keeps its texts in the file.
void WarnDamaged(const std::string& path, const std::vector<DamagedPcPreset>& damaged) {
  for (const DamagedPcPreset& entry : damaged) {
    // The leading space belongs to the optional name, so an entry without one still reads
    // properly: "at position 3 cannot be used".
    const std::string name = entry.name ? " " + Quoted(*entry.name) : std::string();
    Note(path + ": the PC preset at position " + std::to_string(entry.position) + name +
         " cannot be used (" + PcPresetDamageText(entry.damage) +
         "); it is left out and kept in the file as it is");
  }
}

// Loads the settings file. A file that exists but cannot be read is refused: saving
// over it would lose everything it holds.
std::optional<Presets> OpenPresets(const FileOptions& files) {
  const std::string path = ResolveSettingsPath(files);
  if (path.empty()) {
    Fail("The per-user data folder is unknown; name the settings file with --settings FILE");
    return std::nullopt;
  }
  Presets presets{std::make_unique<CSettingsStore>(path), {}};
  const FileReadStatus status = presets.store->Load();
  // Both conditions are needed: a status other than Ok without a kept file does not stop the
  // command, which goes on with the presets the store then gives.
  if (presets.store->IsFileKept() && status != FileReadStatus::Ok) {
    Fail("Cannot read the settings file " + path + " (" + FileReadStatusText(status) +
         "); it is left as it is");
    return std::nullopt;
  }
  WarnIfPresetsKept(*presets.store);
  presets.list = presets.store->LoadPcPresets();
  // Looked up in the raw store because the loaded list no longer holds the damaged entries.
  WarnDamaged(path, FindDamagedPcPresets(presets.store->Store()));
  return presets;
}

int NoSuchPreset(const std::string& name) {
  return Fail("No PC preset named \"" + PrintableText(name) + "\"");
}

int RunList(const FileOptions& files, bool json) {
  const std::optional<Presets> presets = OpenPresets(files);
  if (!presets) return kExitFailure;
  if (json) {
    Json list = Json::array();
    for (std::size_t i = 0; i < presets->list.size(); ++i) {
      Json item;
      // Counts the usable presets from 0. Damaged ones are left out of the list, so this can
      // differ from the position named in a damage warning.
      item["position"] = i;
      // Put into the JSON as stored, whereas the text listing below replaces control characters
      // with '?'.
      item["name"] = presets->list[i].Name();
      list.push_back(std::move(item));
    }
    PrintJson(std::cout, list);
    return kExitOk;
  }
  for (const SceneRecord& record : presets->list) {
    std::cout << PrintableText(record.Name()) << '\n';
  }
  return kExitOk;
}

int RunShow(const FileOptions& files, const std::string& name, bool json, bool raw) {
  const std::optional<Presets> presets = OpenPresets(files);
  if (!presets) return kExitFailure;
  const std::optional<std::size_t> at = FindPcPreset(presets->list, name);
  if (!at) return NoSuchPreset(name);
  // Output uses the record's own name rather than the argument, since the lookup ignores letter
  // case and the two can differ.
  const SceneRecord& record = presets->list[*at];
  const Naming naming = raw ? Naming::Stored : Naming::User;
  if (json) {
    Json doc;
    doc["name"] = record.Name();
    doc["params"] = BlockJson(record.Block(), naming);
    PrintJson(std::cout, doc);
  } else {
    std::cout << "name: " << PrintableText(record.Name()) << '\n';
    PrintBlockText(std::cout, record.Block(), naming);
  }
  return kExitOk;
}

int RunExport(const FileOptions& files, const std::string& name, const std::string& path,
              bool force) {
  const std::optional<Presets> presets = OpenPresets(files);
  if (!presets) return kExitFailure;
  const std::optional<std::size_t> at = FindPcPreset(presets->list, name);
  if (!at) return NoSuchPreset(name);
  const SceneRecord& record = presets->list[*at];
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  // A failed query yields file_type::none, which is not not_found, so the export is refused then
  // too. With --force the query is skipped altogether.
  if (!force && std::filesystem::symlink_status(path, ec).type() !=
                    std::filesystem::file_type::not_found) {
    return Fail(path + " exists already (use --force to replace its scene)");
  }
  const SceneFileError error = WriteSceneFile(path, record);
  if (error != SceneFileError::None) {
    return Fail("Cannot export " + Quoted(record.Name()) + " to " + path + ": " +
                SceneFileErrorText(error));
  }
  Say("Exported " + Quoted(record.Name()) + " to " + path);
  return kExitOk;
}

int RunImport(const FileOptions& files, const std::vector<std::string>& paths,
              bool allowDuplicates) {
  std::optional<Presets> presets = OpenPresets(files);
  if (!presets) return kExitFailure;
  // Comes before the import because the import saves the settings file; a false ends the command
  // before any scene is imported.
  if (!PrepareSettingsFolder(files)) return kExitFailure;
  // --allow-duplicates answers the duplicate question with Yes, otherwise it is No.
  const DuplicateQuestion ask = [allowDuplicates](const std::string&) {
    return allowDuplicates ? DuplicateAnswer::Yes : DuplicateAnswer::No;
  };
  // Scenes are checked against the installation's gain limits, as write checks them.
  const GainLimits limits = GainLimitsOf(LoadTuning(files));
  // The store reports one outcome per file instead of stopping the command here, and the loop
  // below turns each into a message.
  const SceneImportResult result = presets->store->ImportScenes(presets->list, paths, ask, limits);
  for (const SceneImportFile& file : result.files) {
    const std::string where = PrintableText(file.path);
    switch (file.outcome) {
      case SceneImportOutcome::Imported:
        Say("Imported " + Quoted(file.name) + " from " + where);
        break;
      case SceneImportOutcome::ReadFailed:
        // The value returned by Fail is dropped in this loop on purpose: the remaining files still
        // need their lines, and the exit code is worked out from the counters afterwards.
        Fail(where + ": " + SceneFileErrorText(file.error) + "; not imported");
        break;
      case SceneImportOutcome::AddFailed:
        Fail(where + ": cannot save the settings file " + presets->store->Path() +
             "; " + Quoted(file.name) + " was not imported");
        break;
      case SceneImportOutcome::OutOfRange:
        Fail(OutOfRangeText(where, file.problems, "not imported"));
        break;
      case SceneImportOutcome::AlreadyExisting:
        Note(where + ": a PC preset named " + Quoted(file.name) +
             " exists already; skipped (--allow-duplicates imports it anyway)");
        break;
    }
  }
  // One failed file is enough for a failure code, even when others were imported. Skipped
  // duplicates do not count: two files that both exist already give kExitOk.
  return (result.read_failures > 0 || result.add_failures > 0 || result.out_of_range > 0)
             ? kExitFailure
             : kExitOk;
}

int RunDelete(const FileOptions& files, const std::string& name, bool yes) {
  std::optional<Presets> presets = OpenPresets(files);
  if (!presets) return kExitFailure;
  const std::optional<std::size_t> at = FindPcPreset(presets->list, name);
  if (!at) return NoSuchPreset(name);
  // A copy, not a reference: the record is erased before the final message uses its name.
  const std::string found = presets->list[*at].Name();
  // Asked before the list is touched, so a refusal needs no undoing. Without a terminal to ask on,
  // the command refuses rather than taking consent for granted.
  switch (Confirm("Delete the PC preset " + Quoted(found) + "?", yes)) {
    case ConfirmAnswer::Yes: break;
    case ConfirmAnswer::No: return Fail("Nothing was deleted");
    case ConfirmAnswer::NoTerminal:
      return Fail("Deleting needs confirmation: add --yes");
  }
  // Changes only the list in memory; the file follows with SavePcPresets. If saving fails, the
  // shortened list is dropped when the function returns.
  presets->list.erase(presets->list.begin() + static_cast<std::ptrdiff_t>(*at));
  if (!presets->store->SavePcPresets(presets->list)) {
    return Fail("Cannot save the settings file " + presets->store->Path() +
                "; nothing was deleted");
  }
  Say("Deleted the PC preset " + Quoted(found));
  return kExitOk;
}

}  // namespace

// action is captured by reference in the parse callbacks, so it must stay alive until the command
// line has been parsed.
void RegisterPresetCommands(CLI::App& app, Action& action) {
  CLI::App* presets = app.add_subcommand(
      "presets", "The PC presets (My Preset) of the settings file: list, show, export, "
                 "import, delete");
  // Exactly one subcommand is required, so "presets" alone is a parse error rather than a command
  // that does nothing.
  presets->require_subcommand(1);

  // One type serves all the subcommands, but each block below creates its own instance, so fields
  // without an option there keep their defaults.
  struct Opts {
    FileOptions files;
    std::string name;
    std::string path;
    std::vector<std::string> paths;
    bool json = false;
    bool raw = false;
    bool force = false;
    bool allowDuplicates = false;
    bool yes = false;
  };
  {
    // Shared ownership is needed because CLI11 writes into these fields during parsing, after this
    // function has returned. The callback and the stored action each hold a copy of the pointer,
    // which keeps the options alive until the command has run.
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = presets->add_subcommand("list", "Print the names of the PC presets in order");
    cmd->add_flag("--json", o->json, "Print JSON");
    AddSettingsOption(*cmd, o->files);
    cmd->callback([&action, o] { action = [o] { return RunList(o->files, o->json); }; });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = presets->add_subcommand("show", "Print every parameter of a PC preset");
    cmd->add_option("NAME", o->name, "Preset name (letter case is ignored)")->required();
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->add_flag("--raw", o->raw, "Print the stored names and values (Box2_EQ4_Gain -350)");
    AddSettingsOption(*cmd, o->files);
    cmd->callback([&action, o] {
      action = [o] { return RunShow(o->files, o->name, o->json, o->raw); };
    });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = presets->add_subcommand("export", "Write a PC preset to a scene file");
    cmd->add_option("NAME", o->name, "Preset name (letter case is ignored)")->required();
    cmd->add_option("FILE", o->path, "Scene file to write")->required();
    cmd->add_flag("--force", o->force, "Replace the scene of an existing file");
    AddSettingsOption(*cmd, o->files);
    cmd->callback([&action, o] {
      action = [o] { return RunExport(o->files, o->name, o->path, o->force); };
    });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = presets->add_subcommand(
        "import", "Add scene files to the PC presets, one line per file; a scene holding a "
                  "value out of range is not added (velmora-cli scene check lists them)");
    // Binding to a vector lets the one positional take several files; required() asks for at least
    // one.
    cmd->add_option("FILE", o->paths, "Scene files")->required();
    cmd->add_flag("--allow-duplicates", o->allowDuplicates,
                  "Import scenes whose name exists already (answers Yes to the duplicate "
                  "question; otherwise they are skipped)");
    AddSettingsOption(*cmd, o->files);
    // Only import takes this option, since it alone loads the tuning to get the gain limits.
    AddCaedataOption(*cmd, o->files);
    cmd->callback([&action, o] {
      action = [o] { return RunImport(o->files, o->paths, o->allowDuplicates); };
    });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = presets->add_subcommand("delete", "Remove a PC preset");
    cmd->add_option("NAME", o->name, "Preset name (letter case is ignored)")->required();
    cmd->add_flag("-y,--yes", o->yes, "Do not ask for confirmation");
    AddSettingsOption(*cmd, o->files);
    cmd->callback([&action, o] {
      action = [o] { return RunDelete(o->files, o->name, o->yes); };
    });
  }
}

}  // namespace velmora::cli
