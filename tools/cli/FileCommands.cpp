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
#include "tools/cli/Output.h"

namespace velmora::cli {
namespace {

// The grid start of the main window's EQ graph.
constexpr double kGraphStartHz = 17.0;
// pi as the response grid takes it, so that frequencies match the grid exactly.
constexpr double kGridPi = 3.14159265358979;

bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

int RunParams(bool json) {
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

void PrintScene(const SceneRecord& record, bool json) {
  if (json) {
    Json doc;
    doc["name"] = record.Name();
    doc["params"] = BlockJson(record.Block());
    PrintJson(std::cout, doc);
    return;
  }
  std::cout << "name: " << PrintableText(record.Name()) << '\n';
  PrintBlockText(std::cout, record.Block());
}

int RunSceneShow(const std::string& path, bool json) {
  const std::optional<SceneRecord> record = ReadSceneForCommand(path);
  if (!record) return kExitFailure;
  PrintScene(*record, json);
  return kExitOk;
}

int RunSceneNew(const std::string& rawName, const std::string& path, bool force) {
  const NewPresetName name = CheckNewPresetName(rawName, PcPresetList{});
  if (name.status != NewPresetNameStatus::Ok) return Fail(NewPresetNameMessage(name.status));
  if (name.name != TrimPresetName(rawName)) {
    Note("The name was cut to 20 characters: \"" + PrintableText(name.name) + "\"");
  }
  if (!force && PathExists(path)) {
    return Fail(path + " exists already (use --force to replace its scene)");
  }
  SceneRecord record;
  record.SetName(name.name);
  record.Block() = kDefaultEffectBlock;
  const SceneFileError error = WriteSceneFile(path, record);
  if (error != SceneFileError::None) return Fail(path + ": " + SceneFileErrorText(error));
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
  for (const Assignment& a : *parsed) record->Block().SetParamValue(a.index, StoredBits(a.value));
  const SceneFileError error = WriteSceneFile(path, *record);
  if (error != SceneFileError::None) return Fail(path + ": " + SceneFileErrorText(error));
  for (const Assignment& a : *parsed) std::cout << ParamLine(record->Block(), a.index) << '\n';
  return kExitOk;
}

int RunCurve(const std::string& path, const std::string& channelLabel, bool csv) {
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

  const ResponseGrid& grid = SharedResponseGrid();
  if (csv) std::cout << "frequency_hz,db\n";
  char line[64];
  for (int i = 0; i < kResponsePoints; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const double hz = grid.omega[at] * (kResponseSampleRate / 2.0) / kGridPi;
    double db = response.curve[at];
    if (std::fabs(db) < 0.00005) db = 0.0;  // no "-0.0000" for a flat point
    std::snprintf(line, sizeof line, csv ? "%.3f,%.4f" : "%.3f %.4f", hz, db);
    std::cout << line << '\n';
  }
  return kExitOk;
}

}  // namespace

std::optional<SceneRecord> ReadSceneForCommand(const std::string& path) {
  SceneFileResult result = ReadSceneFile(path);
  if (!result.Ok()) {
    Fail(path + ": " + SceneFileErrorText(result.error));
    return std::nullopt;
  }
  return std::move(result.record);
}

void RegisterFileCommands(CLI::App& app, Action& action) {
  {
    auto json = std::make_shared<bool>(false);
    CLI::App* cmd = app.add_subcommand(
        "params", "List the parameter table: index, offset, size kind (1 byte, 2 word), name");
    cmd->add_flag("--json", *json, "Print JSON");
    cmd->callback([&action, json] { action = [json] { return RunParams(*json); }; });
  }

  CLI::App* scene = app.add_subcommand("scene", "Read, create and change scene files (*.ziv)");
  scene->require_subcommand(1);
  {
    struct Opts {
      std::string path;
      bool json = false;
    };
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = scene->add_subcommand(
        "show", "Print a scene's name and every parameter: stored value and shown value");
    cmd->add_option("FILE", o->path, "Scene file")->required();
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([&action, o] { action = [o] { return RunSceneShow(o->path, o->json); }; });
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
        "set", "Set stored parameter values by name (e.g. Box2_EQ4_Gain=-350) and write the "
               "file back");
    cmd->add_option("FILE", o->path, "Scene file")->required();
    cmd->add_option("NAME=VALUE", o->assignments, "Parameter name and stored value")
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
