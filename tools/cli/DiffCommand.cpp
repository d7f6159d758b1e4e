/*
 * Loads two tunes as parameter blocks and lists the values that differ, under user-facing or
 * stored names, as text or JSON. Parsing only records the work; when it runs, RunDiff turns the
 * first source and then the second into a block through LoadSource, and a failure in either ends
 * the run before anything is compared. A device session, when one source is the box, belongs to
 * RunDiff and so lasts until the result is printed.
 */
#include "tools/cli/DiffCommand.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "effect/BlockDiff.h"
#include "effect/PcPresetStore.h"
#include "settings/SettingsStore.h"
#include "tools/cli/DeviceSession.h"
#include "tools/cli/FileCommands.h"
#include "tools/cli/Output.h"

namespace velmora::cli {
namespace {

// A difference is a result here, not a failure, so errors need a code of their own; RunDiff
// returns kExitError itself and ignores what Fail returns.
constexpr int kExitEqual = 0;
constexpr int kExitDiffer = 1;
constexpr int kExitError = 2;
constexpr std::string_view kPresetPrefix = "preset:";

struct DiffOpts {
  std::string a, b;
  DeviceOptions device;
  bool json = false;
  bool raw = false;
};

// The block a source names: "box", "preset:NAME" or a scene file.
std::optional<EffectBlock> LoadSource(const std::string& source, const DiffOpts& o,
                                      std::unique_ptr<CDeviceSession>& session) {
  // The special forms are tested before file names and in exact letter case, so a scene file
  // called box has to be given as ./box.
  if (source == "box") {
    session = std::make_unique<CDeviceSession>(o.device);
    if (!session->Open()) return std::nullopt;
    // Open can succeed without a block, for a locked slot or a failed read, and the mirror must
    // not be compared then.
    if (!session->BlockRead()) {
      (void)session->BlockNotRead();
      return std::nullopt;
    }
    return session->Controller().Block();
  }
  // A backward search from position 0 can match only at the very start: "preset:Rock" gives the
  // name Rock, while "my preset:Rock" is taken as a file name.
  if (source.rfind(kPresetPrefix, 0) == 0) {
    const std::string name = source.substr(kPresetPrefix.size());
    const std::string path = ResolveSettingsPath(o.device.files);
    if (path.empty()) {
      Fail("The per-user data folder is unknown; name the settings file with --settings FILE");
      return std::nullopt;
    }
    CSettingsStore store(path);
    const FileReadStatus status = store.Load();
    if (status == FileReadStatus::Unreadable) {
      Fail(path + ": cannot read the settings file: " + FileReadProblem(path));
      return std::nullopt;
    }
    // A missing settings file is let through: the run goes on to the lookup by name, which reports
    // a preset it cannot find.
    if (status != FileReadStatus::Ok && status != FileReadStatus::Missing) {
      Fail(path + ": " + FileReadStatusText(status));
      return std::nullopt;
    }
    WarnIfPresetsKept(store);
    const PcPresetList list = store.LoadPcPresets();
    const std::optional<std::size_t> at = FindPcPreset(list, name);
    if (!at) {
      Fail("No PC preset named \"" + PrintableText(name) + "\"");
      return std::nullopt;
    }
    return list[*at].Block();
  }
  const std::optional<SceneRecord> record = ReadSceneForCommand(source);
  if (!record) return std::nullopt;
  return record->Block();
}

// The stored names and values, as the parameter table has them (--raw).
void PrintRawDifferences(const DiffOpts& o, const std::vector<ParamDifference>& differences) {
  if (o.json) {
    Json doc;
    doc["a"] = o.a;
    doc["b"] = o.b;
    doc["equal"] = differences.empty();
    Json list = Json::array();
    for (const ParamDifference& d : differences) {
      Json item;
      item["index"] = d.index;
      item["name"] = std::string(d.name);
      item["a"] = {{"value", d.valueA}, {"text", d.textA}};
      item["b"] = {{"value", d.valueB}, {"text", d.textB}};
      list.push_back(std::move(item));
    }
    doc["differences"] = std::move(list);
    PrintJson(std::cout, doc);
    return;
  }
  for (const ParamDifference& d : differences) {
    char line[160];
    // The name is passed with its length as the precision because a view need not end in a zero
    // byte. A line longer than 159 characters is cut, not written past the buffer.
    std::snprintf(line, sizeof line, "%-24.*s %14s  %s", static_cast<int>(d.name.size()),
                  d.name.data(), d.textA.c_str(), d.textB.c_str());
    std::cout << line << '\n';
  }
  if (differences.empty()) std::cout << "equal\n";
  else std::cout << differences.size() << " parameters differ\n";
}

int RunDiff(const DiffOpts& o) {
  // Refused before anything is opened, which also means that at most one of the two LoadSource
  // calls below fills the session pointer.
  if (o.a == "box" && o.b == "box") {
    Fail("Compare the box with a scene file or a PC preset, not with itself");
    return kExitError;
  }
  std::unique_ptr<CDeviceSession> session;
  const std::optional<EffectBlock> a = LoadSource(o.a, o, session);
  if (!a) return kExitError;
  const std::optional<EffectBlock> b = LoadSource(o.b, o, session);
  if (!b) return kExitError;
  // One stored value can hold several user-facing settings, as MuteCtrl holds a mute bit per
  // channel, so the two forms may list different numbers of differences for the same pair of
  // tunes.
  if (o.raw) {
    const std::vector<ParamDifference> differences = DiffBlocks(*a, *b);
    PrintRawDifferences(o, differences);
    return differences.empty() ? kExitEqual : kExitDiffer;
  }
  const std::vector<NamedDifference> differences = DiffBlocksByUserNames(*a, *b);
  if (o.json) {
    Json doc;
    doc["a"] = o.a;
    doc["b"] = o.b;
    doc["equal"] = differences.empty();
    Json list = Json::array();
    for (const NamedDifference& d : differences) {
      Json item;
      item["name"] = d.name;
      item["stored_name"] = std::string(d.storedName);
      item["index"] = d.index;
      item["a"] = {{"stored", d.valueA}, {"text", d.textA}};
      item["b"] = {{"stored", d.valueB}, {"text", d.textB}};
      list.push_back(std::move(item));
    }
    doc["differences"] = std::move(list);
    PrintJson(std::cout, doc);
  } else {
    for (const NamedDifference& d : differences) {
      char line[160];
      std::snprintf(line, sizeof line, "%-24s %14s  %s", d.name.c_str(), d.textA.c_str(),
                    d.textB.c_str());
      std::cout << line << '\n';
    }
    if (differences.empty()) std::cout << "equal\n";
    else std::cout << differences.size() << (differences.size() == 1 ? " value differs\n" : " values differ\n");
  }
  return differences.empty() ? kExitEqual : kExitDiffer;
}

}  // namespace

void RegisterDiffCommand(CLI::App& app, Action& action) {
  auto o = std::make_shared<DiffOpts>();
  CLI::App* cmd = app.add_subcommand(
      "diff", "List every parameter where two tunes differ, with both values as the program "
              "shows them. A tune is \"box\", \"preset:NAME\" (a PC preset) or a scene file. "
              "Exit code 0 equal, 1 different, 2 error");
  cmd->add_option("A", o->a, "First tune: box, preset:NAME or FILE.ziv")->required();
  cmd->add_option("B", o->b, "Second tune: box, preset:NAME or FILE.ziv")->required();
  AddDeviceOptions(*cmd, o->device, true, false);
  o->device.lock = BoxLockMode::Shared;
  AddSettingsOption(*cmd, o->device.files);
  cmd->add_flag("--json", o->json, "Print JSON");
  cmd->add_flag("--raw", o->raw,
                "Compare by stored names and values (Box2_EQ4_Gain) instead of the "
                "user-facing names (CH1.eq5.gain)");
  // Both closures hold the shared pointer, so the options that parsing fills in outlive this
  // function. The action is held by reference and must itself outlive the parse.
  cmd->callback([&action, o] {
    action = [o] {
      // An escaping exception must end as 2, since a script would read 1 as "the tunes differ".
      try {
        return RunDiff(*o);
      } catch (const std::exception& e) {
        Fail(std::string("Unexpected failure: ") + e.what());
        return kExitError;
      }
    };
  });
}

}  // namespace velmora::cli
