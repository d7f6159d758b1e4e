/*
 * Implements the commands that work without a box: listing the parameter names, showing, checking,
 * creating and changing scene files, and printing a channel's response curve. Registration binds
 * each command's options to a closure, parsing stores the chosen closure in the action, and the
 * Run function it calls returns the exit code. Commands that judge or describe values first load
 * the tuning values, because the gain limits come from there. Scene files mostly pass through the
 * read and write helpers near the end, which print the reason for a failure themselves, so callers
 * only return.
 */
#include "tools/cli/FileCommands.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "effect/Channels.h"
#include "effect/FilterResponse.h"
#include "effect/ParamTable.h"
#include "effect/PcPresetStore.h"
#include "effect/SceneFile.h"
#include "effect/UserParamNames.h"
#include "tools/cli/Output.h"

namespace velmora::cli {
namespace {

// The grid start of the main window's EQ graph.
constexpr double kGraphStartHz = 17.0;
// pi as the response grid takes it, so that frequencies match the grid exactly.
constexpr double kGridPi = 3.14159265358979;

// Lists the table as it is stored, so it needs no tuning values and RunParams can call it before
// loading any.
int RunRawParams(bool json) {
  if (json) {
    Json list = Json::array();
    for (const ParamEntry& entry : ParamTable::Entries()) {
      Json item;
      item["index"] = entry.id;
      item["offset"] = entry.offset;
      item["size"] = static_cast<int>(entry.sizeKind);
      item["name"] = std::string(entry.name);
      list.push_back(std::move(item));
    }
    PrintJson(std::cout, list);
    return kExitOk;
  }
  for (const ParamEntry& entry : ParamTable::Entries()) {
    char line[64];
    std::snprintf(line, sizeof line, "%3d %4d %d %.*s", entry.id, entry.offset,
                  static_cast<int>(entry.sizeKind), static_cast<int>(entry.name.size()),
                  entry.name.data());
    std::cout << line << '\n';
  }
  return kExitOk;
}

// The stored parameter a user-facing name sets, with the bits when it sets only some:
// "MuteCtrl bit 2", "Box2_HFliter_Type_Xoct bits 7-6".
std::string StoredPart(const UserParam& param) {
  // The index is looked up without a check, so every user-facing parameter must refer to an
  // existing table entry.
  std::string text(ParamTable::At(param.index)->name);
  // A full mask means that the name sets the whole stored value, so there are no bits to mention.
  if (param.mask == 0xFFFF) return text;
  // A crossover's type and slope share one stored value, the type in the top two bits and the
  // slope in the low five. The other partial fields are described as a single bit whose number is
  // the block's channel number: channel 2, labelled CH1, gives "MuteCtrl bit 2". A new field that
  // covers several bits needs a case of its own here.
  switch (param.field) {
    case UserField::HighPassType:
    case UserField::LowPassType: return text + " bits 7-6";
    case UserField::HighPassSlope:
    case UserField::LowPassSlope: return text + " bits 4-0";
    default: return text + " bit " + std::to_string(param.channel);
  }
}

Json NumberJson(double value) {
  if (value == std::trunc(value)) return static_cast<long long>(value);
  return value;
}

int RunParams(bool json, bool raw, const FileOptions& files) {
  if (raw) return RunRawParams(json);
  const GainLimits limits = GainLimitsOf(LoadTuning(files));
  if (json) {
    Json list = Json::array();
    for (const UserParam& param : UserParamNames::All()) {
      Json item;
      item["name"] = param.name;
      item["unit"] = std::string(UserUnit(param.field));
      item["values"] = UserRangeText(param, limits);
      // A parameter without a numeric range gets neither "min" nor "max", so readers of the JSON
      // must treat both keys as optional; "values" is present in every item.
      if (const std::optional<UserNumberRange> range = UserRangeOf(param, limits)) {
        item["min"] = NumberJson(range->min);
        item["max"] = NumberJson(range->max);
      }
      item["stored_name"] = std::string(ParamTable::At(param.index)->name);
      item["index"] = param.index;
      // Written only for a name that sets part of the stored value; an item without "mask" sets
      // all of it.
      if (param.mask != 0xFFFF) item["mask"] = param.mask;
      list.push_back(std::move(item));
    }
    PrintJson(std::cout, list);
    return kExitOk;
  }
  for (const UserParam& param : UserParamNames::All()) {
    char line[160];
    std::snprintf(line, sizeof line, "%-16s %-31s %s", param.name.c_str(), StoredPart(param).c_str(),
                  UserRangeText(param, limits).c_str());
    std::cout << line << '\n';
  }
  return kExitOk;
}

// The text after params --help's options: how the names map and what the units are.
std::string ParamsHelpFooter() {
  // Built from the channel functions so that the help follows their numbering. Label number 1 is
  // the block's channel 2, so the text begins with "CH1 = Box2".
  std::string mapping;
  for (int number = 1; number <= kChannelCount; ++number) {
    const int n = ChannelFromLabelNumber(number);
    if (!mapping.empty()) mapping += ", ";
    mapping += std::string(ChannelLabel(n)) + " = Box" + std::to_string(n);
  }
  // Apart from the mapping, the ranges and rounding rules are typed out and must be kept in step
  // with the parser by hand. The three delay limits describe one distance: 692 cm in 20 ms is 346
  // m/s, and 692 / 2.54 is 272.44 inches, so they change together.
  return "Columns: user-facing name, the stored parameter it sets, its values.\n"
         "\n"
         "Channels are named as in the window (CH1..CH6). The stored names number the\n"
         "block's channels differently:\n"
         "  " + mapping + "\n"
         "(so Volume_2 and Delay_2 are CH1, bit 2 of MuteCtrl is CH1.mute). EQ bands\n"
         "eq1..eq31 are EQ0..EQ30: CH1.eq5.gain is Box2_EQ4_Gain. Names ignore letter case.\n"
         "\n"
         "Units (a bare number takes the first one):\n"
         "  master, CHn.volume   dB, -60..6, or off\n"
         "  CHn.eqK.gain         dB, within the installation's gain limits (caedata.dat)\n"
         "  CHn.eqK.freq         Hz or kHz, 20..20000\n"
         "  CHn.eqK.q            0.4..128\n"
         "  CHn.hp, CHn.lp       Hz or kHz, 20..20000 (CHn.hp also off)\n"
         "  CHn.hp.slope         dB/oct, 6..48 in steps of 6, or off (also .lp.slope)\n"
         "  CHn.hp.type          Butterworth, Bessel or Linkwitz (also .lp.type)\n"
         "  CHn.delay            ms, cm or in: 0..20ms = 0..692cm = 0..272.44in\n"
         "  CHn.mute, CHn.eq.bypass   on or off (also yes/no, 1/0, true/false)\n"
         "  CHn.phase            0 or 180 (normal or inverted; also off or on)\n"
         "  CHn.threshold        dBu, -30..6; CHn.attack ms, 0.3..100\n"
         "  CHn.release          Atk*2 .. Atk*32; noisegate 0..20\n"
         "A value is converted as the window's entry converts it (whole dB volumes, whole\n"
         "Hz, 0.01 dB gains, delays in 48 kHz samples); a value outside its range is\n"
         "refused, and one stored other than typed is reported on stderr.\n"
         "\n"
         "Examples:\n"
         "  velmora-cli set CH1.eq5.gain=-3.5dB CH1.eq5.freq=63Hz CH1.eq5.q=4.3\n"
         "  velmora-cli set CH3.delay=42.5cm CH2.hp=80Hz CH2.hp.slope=24 CH5.mute=on master=-10dB\n"
         "  velmora-cli get CH1.eq5.gain Box2_EQ4_Gain\n"
         "  velmora-cli dump --raw        (stored names and values)";
}

void PrintScene(const SceneRecord& record, bool json, Naming naming) {
  if (json) {
    Json doc;
    doc["name"] = record.Name();
    doc["params"] = BlockJson(record.Block(), naming);
    PrintJson(std::cout, doc);
    return;
  }
  // Only the text form passes the name through PrintableText; the JSON form carries it as the
  // record returns it.
  std::cout << "name: " << PrintableText(record.Name()) << '\n';
  PrintBlockText(std::cout, record.Block(), naming);
}

int RunSceneShow(const std::string& path, bool json, bool raw, const FileOptions& files) {
  const std::optional<SceneRecord> record = ReadSceneForCommand(path);
  if (!record) return kExitFailure;
  PrintScene(*record, json, raw ? Naming::Stored : Naming::User);
  // Shown all the same, so that the file can be looked at and mended.
  const std::vector<BlockProblem> problems =
      ValidateBlock(record->Block(), GainLimitsOf(LoadTuning(files)));
  // Values out of range cause only a warning and the exit code stays kExitOk. A script that needs
  // a verdict has to use scene check, whose exit code reports them.
  if (!problems.empty()) {
    Note("warning: " + OutOfRangeText(path, problems, "the box and the PC presets refuse it"));
  }
  return kExitOk;
}

// scene check: the problems of every file, exit 1 when a file has any or cannot be read.
int RunSceneCheck(const std::vector<std::string>& paths, bool json, const FileOptions& files) {
  const GainLimits limits = GainLimitsOf(LoadTuning(files));
  // Only ever changes from true to false: a bad file does not stop the loop, so one run reports on
  // every path and the exit code covers them all.
  bool allGood = true;
  // JSON items are collected and printed once after the loop, so that the output is a single
  // array; the text form prints each file as it is checked.
  Json list = Json::array();
  for (const std::string& path : paths) {
    // Read directly and not through ReadSceneForCommand, because an unreadable file is one of the
    // findings here and belongs in the report beside the others.
    const SceneFileResult scene = ReadSceneFile(path);
    Json item;
    item["file"] = path;
    if (!scene.Ok()) {
      allGood = false;
      const std::string reason = SceneFileProblem(path, scene.error);
      if (json) {
        // An unreadable file's item has "error" but no "name", "ok" or "problems", so "readable"
        // has to be looked at first.
        item["readable"] = false;
        item["error"] = reason;
        list.push_back(std::move(item));
      } else {
        std::cout << PrintableText(path) << ": cannot be read: " << reason << '\n';
      }
      continue;
    }
    const std::vector<BlockProblem> problems = ValidateBlock(scene.record.Block(), limits);
    if (!problems.empty()) allGood = false;
    if (json) {
      item["readable"] = true;
      item["name"] = scene.record.Name();
      item["ok"] = problems.empty();
      Json found = Json::array();
      for (const BlockProblem& p : problems) {
        found.push_back({{"index", p.index},
                         {"stored_name", std::string(ParamTable::At(p.index)->name)},
                         {"name", p.name},
                         {"value", p.value},
                         {"range", p.range},
                         {"text", p.Text()}});
      }
      item["problems"] = std::move(found);
      list.push_back(std::move(item));
    } else if (problems.empty()) {
      std::cout << PrintableText(path) << ": ok\n";
    } else {
      // The 0 stands where OutOfRangeText passes its limit of 20. That message sends the user to
      // this command for the complete list, so the list must not be shortened here.
      std::cout << PrintableText(path) << ": " << problems.size()
                << (problems.size() == 1 ? " value" : " values") << " out of range\n"
                << BlockProblemLines(problems, 0, true) << '\n';
    }
  }
  if (json) PrintJson(std::cout, list);
  return allGood ? kExitOk : kExitFailure;
}

int RunSceneNew(const std::string& rawName, const std::string& path, bool force) {
  // Scene names follow the rules for new PC presets. The empty list leaves no existing name to
  // clash with, so only the name itself is judged.
  const NewPresetName name = CheckNewPresetName(rawName, PcPresetList{});
  if (name.status != NewPresetNameStatus::Ok) return Fail(NewPresetNameMessage(name.status));
  // Compared with the trimmed input, so that dropped outer spaces are not reported as a cut: "
  // Rock " becomes "Rock" without a note, while a name of 25 characters gets one.
  if (name.name != TrimPresetName(rawName)) {
    Note("The name was cut to 20 characters: \"" + PrintableText(name.name) + "\"");
  }
  if (!force && PathExists(path)) {
    return Fail(path + " exists already (use --force to replace its scene)");
  }
  SceneRecord record;
  record.SetName(name.name);
  record.Block() = kDefaultEffectBlock;
  if (!WriteSceneForCommand(path, record)) return kExitFailure;
  Say("Wrote the scene \"" + PrintableText(name.name) + "\" to " + path);
  return kExitOk;
}

int RunSceneSet(const std::string& path, const std::vector<std::string>& assignments,
                const FileOptions& files) {
  std::optional<SceneRecord> record = ReadSceneForCommand(path);
  if (!record) return kExitFailure;
  const GainLimits limits = GainLimitsOf(LoadTuning(files));
  // Every assignment is checked before anything changes: one bad value leaves the file
  // as it was.
  const std::optional<std::vector<Assignment>> parsed = ParseAssignments(assignments, limits);
  if (!parsed) return Fail(path + " was not changed");
  for (const Assignment& a : *parsed) {
    // Each assignment starts from the value the earlier ones left, so names that share a stored
    // value can be set together: CH2.hp.slope=24 followed by CH2.hp.type=Bessel changes different
    // bits of the same parameter. Reading all the old values before the loop would lose the first
    // change.
    record->Block().SetParamValue(a.index, AssignedBits(a, record->Block().ParamValue(a.index)));
  }
  // Written before anything is reported, so the lines below appear only for changes that reached
  // the file.
  if (!WriteSceneForCommand(path, *record)) return kExitFailure;
  // What the file holds now, one line per change: a success report (-q drops it).
  for (const Assignment& a : *parsed) Say(AssignmentLine(record->Block(), a));
  return kExitOk;
}

int RunCurve(const std::string& path, const std::string& channelLabel, bool csv) {
  // The label is turned into the block's own channel number, which the band and crossover
  // functions below expect: CH1 becomes 2.
  const std::optional<int> channel = ParseChannelLabel(channelLabel);
  if (!channel) return Fail("Unknown channel \"" + channelLabel + "\" (CH1 .. CH6)");
  const std::optional<SceneRecord> record = ReadSceneForCommand(path);
  if (!record) return kExitFailure;
  const EffectBlock& block = record->Block();

  // The controller's order: bands, both crossovers, then the graph's first recompute,
  // which builds the grid.
  ChannelResponse response;
  const auto bands = ChannelBands(block, *channel);
  if (!InitChannelResponse(response, bands)) return Fail("Out of memory computing the curve");
  UpdateHighPass(response, HighPassArgs(block, *channel));
  UpdateLowPass(response, LowPassArgs(block, *channel));
  RecomputeChannel(response, kGraphStartHz);

  // Fetched only after RecomputeChannel, which builds the grid on first use.
  const ResponseGrid& grid = SharedResponseGrid();
  if (csv) std::cout << "frequency_hz,db\n";
  char line[64];
  for (int i = 0; i < kResponsePoints; ++i) {
    const auto at = static_cast<std::size_t>(i);
    // omega is an angle per sample that reaches pi at half the sample rate, so an omega of kGridPi
    // / 2 comes out as a quarter of the sample rate.
    const double hz = grid.omega[at] * (kResponseSampleRate / 2.0) / kGridPi;
    double db = response.curve[at];
    // The threshold is half of the last printed decimal: -0.00004 would print as "-0.0000", while
    // -0.00006 rounds to -0.0001 and is kept.
    if (std::fabs(db) < 0.00005) db = 0.0;  // no "-0.0000" for a flat point
    std::snprintf(line, sizeof line, csv ? "%.3f,%.4f" : "%.3f %.4f", hz, db);
    std::cout << line << '\n';
  }
  return kExitOk;
}

}  // namespace

// Failures to open or write depend on the path, so their reason is worked out from it; for the
// other errors the code alone selects the text.
std::string SceneFileProblem(const std::string& path, SceneFileError error) {
  switch (error) {
    case SceneFileError::CannotOpen: return FileReadProblem(path);
    case SceneFileError::CannotWrite: return FileWriteProblem(path);
    default: return SceneFileErrorText(error);
  }
}

// An empty result means that the reason has already been printed, so callers return their failure
// code without a second message.
std::optional<SceneRecord> ReadSceneForCommand(const std::string& path) {
  SceneFileResult result = ReadSceneFile(path);
  if (!result.Ok()) {
    Fail(path + ": " + SceneFileProblem(path, result.error));
    return std::nullopt;
  }
  // The record is a member of the local result, which a plain return would copy; the explicit move
  // avoids that.
  return std::move(result.record);
}

// The consequence is set between the count and the list, so it should be a clause without a final
// stop: "a.ziv holds 2 values out of range; the box and the PC presets refuse it:".
std::string OutOfRangeText(const std::string& path, const std::vector<BlockProblem>& problems,
                           const std::string& consequence) {
  constexpr std::size_t kListed = 20;
  std::string text = path + " holds " + std::to_string(problems.size()) +
                     (problems.size() == 1 ? " value" : " values") + " out of range; " + consequence +
                     ":\n" + BlockProblemLines(problems, kListed, true);
  // Exactly 20 problems are all listed and need no pointer; the hint starts with the 21st.
  if (problems.size() > kListed) text += " (velmora-cli scene check " + path + " lists them all)";
  return text;
}

bool WriteSceneForCommand(const std::string& path, const SceneRecord& record) {
  const SceneFileError error = WriteSceneFile(path, record);
  if (error == SceneFileError::None) return true;
  Fail(path + ": " + SceneFileProblem(path, error));
  return false;
}

// Each command has its own block and local Opts type, so the names can repeat without clashing.
// The options live in a shared pointer captured by the closures, because CLI11 fills them during
// parsing, after this function has returned.
void RegisterFileCommands(CLI::App& app, Action& action) {
  {
    struct Opts {
      bool json = false;
      bool raw = false;
      FileOptions files;
    };
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand(
        "params", "List the parameter names (CH1.eq5.gain ...) with their values and units");
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->add_flag("--raw", o->raw,
                  "List the stored parameter table instead: index, offset, size kind (1 byte, "
                  "2 word), name");
    AddCaedataOption(*cmd, o->files);
    // The program's footer is read at this moment, so it must be set before this function is
    // called or the params help will lack it.
    cmd->footer(ParamsHelpFooter() + "\n\n" + app.get_footer());
    cmd->callback([&action, o] { action = [o] { return RunParams(o->json, o->raw, o->files); }; });
  }

  CLI::App* scene = app.add_subcommand("scene", "Read, create and change scene files (*.ziv)");
  // Exactly one subcommand must follow, so "scene" alone is refused while parsing and never leaves
  // the action unset.
  scene->require_subcommand(1);
  {
    struct Opts {
      std::string path;
      bool json = false;
      bool raw = false;
      FileOptions files;
    };
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = scene->add_subcommand(
        "show", "Print a scene's name and every parameter (CH1.eq5.gain -3.5dB ...); values "
                "out of range are shown as they are, with a warning on stderr");
    cmd->add_option("FILE", o->path, "Scene file")->required();
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->add_flag("--raw", o->raw, "Print the stored names and values (Box2_EQ4_Gain -350)");
    AddCaedataOption(*cmd, o->files);
    cmd->callback([&action, o] {
      action = [o] { return RunSceneShow(o->path, o->json, o->raw, o->files); };
    });
  }
  {
    struct Opts {
      std::vector<std::string> paths;
      bool json = false;
      FileOptions files;
    };
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = scene->add_subcommand(
        "check", "Check that every value of scene files is one the box may hold (the check "
                 "write and presets import make): \"FILE: ok\", or each value out of range "
                 "with its range. Exit 1 when a file has one or cannot be read");
    cmd->add_option("FILE", o->paths, "Scene files")->required();
    cmd->add_flag("--json", o->json, "Print JSON");
    AddCaedataOption(*cmd, o->files);
    cmd->callback([&action, o] {
      action = [o] { return RunSceneCheck(o->paths, o->json, o->files); };
    });
  }
  {
    struct Opts {
      std::string name;
      std::string path;
      bool force = false;
    };
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = scene->add_subcommand("new", "Write a scene holding the default parameters");
    cmd->add_option("NAME", o->name, "Scene name (at most 20 characters)")->required();
    cmd->add_option("-o,--output", o->path, "Scene file to write")->required();
    cmd->add_flag("--force", o->force, "Replace the scene of an existing file");
    cmd->callback([&action, o] {
      action = [o] { return RunSceneNew(o->name, o->path, o->force); };
    });
  }
  {
    struct Opts {
      std::string path;
      std::vector<std::string> assignments;
      FileOptions files;
    };
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = scene->add_subcommand(
        "set", "Set parameters by name (CH1.eq5.gain=-3.5dB, or stored Box2_EQ4_Gain=-350) "
               "and write the file back");
    // Added before the assignments because positional arguments are filled in order: in "scene set
    // a.ziv CH1.mute=on CH2.hp=80Hz" the first goes to FILE and the other two to the list.
    cmd->add_option("FILE", o->path, "Scene file")->required();
    cmd->add_option("NAME=VALUE", o->assignments,
                    "Name and value: user-facing with a unit, or stored (velmora-cli params)")
        ->required();
    AddCaedataOption(*cmd, o->files);
    cmd->callback([&action, o] {
      action = [o] { return RunSceneSet(o->path, o->assignments, o->files); };
    });
  }
  {
    struct Opts {
      std::string path;
      std::string channel;
      bool csv = false;
    };
    // There is no --caedata option because RunCurve computes from the stored values as they are
    // and checks no gain limits.
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand(
        "curve", "Print a channel's summed response: frequency in Hz and level in dB per "
                 "grid point");
    cmd->add_option("FILE", o->path, "Scene file")->required();
    cmd->add_option("--channel", o->channel, "Channel CH1 .. CH6")->required();
    cmd->add_flag("--csv", o->csv, "Print CSV with a header line");
    cmd->callback([&action, o] {
      action = [o] { return RunCurve(o->path, o->channel, o->csv); };
    });
  }
}

}  // namespace velmora::cli
