/*
 * Turns a stored tune into the path of its measurement file, and moves measurements between that
 * path and memory. The preset and window paths build on one folder, so an empty settings path
 * gives an empty path, which keeping, taking and dropping accept as nothing to do. Disk errors
 * come back as results.
 */
#include "measure/PresetMeasurements.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "effect/PcPresetStore.h"
#include "measure/MeasurementFile.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// One FNV-1a step: xor first, then multiply, with the product wrapping at 64 bits. Any change to
// it or to its constants renames the preset files, and measurements already stored are no longer
// found.
void Mix(std::uint64_t& h, std::uint8_t byte) {
  h ^= byte;
  h *= kFnvPrime;
}

}  // namespace

std::string PresetMeasurementFolder(const std::string& settingsPath) {
  if (settingsPath.empty()) return {};
  return (fs::path(settingsPath).parent_path() / "measurements").string();
}

std::string PresetMeasurementPath(const std::string& settingsPath, const SceneRecord& record) {
  const std::string folder = PresetMeasurementFolder(settingsPath);
  if (folder.empty()) return {};
  std::uint64_t h = kFnvOffset;
  for (const char16_t unit : FoldedPresetName(record.Name())) {
    // Low byte first by shifting, so the hash does not depend on the machine's byte order.
    Mix(h, static_cast<std::uint8_t>(unit & 0xFF));
    Mix(h, static_cast<std::uint8_t>(unit >> 8));
  }
  Mix(h, 0);  // the name ends here
  for (const std::uint8_t byte : record.Block().data()) Mix(h, byte);
  char name[40];
  std::snprintf(name, sizeof name, "preset-%016llx.measure", static_cast<unsigned long long>(h));
  return (fs::path(folder) / name).string();
}

std::string WindowMeasurementPath(const std::string& settingsPath) {
  const std::string folder = PresetMeasurementFolder(settingsPath);
  return folder.empty() ? std::string() : (fs::path(folder) / "window.measure").string();
}

std::string SceneMeasurementPath(const std::string& scenePath) { return scenePath + kMeasurementFileSuffix; }

MeasurementKeep KeepMeasurements(const std::string& path, const CTuneMeasurements& measurements) {
  if (path.empty()) return MeasurementKeep::Kept;
  if (measurements.Empty()) {
    DropMeasurements(path);
    // The drop reports nothing, so a file still there afterwards is what tells that it failed.
    std::error_code ec;
    return fs::exists(path, ec) ? MeasurementKeep::Failed : MeasurementKeep::Kept;
  }
  // The error is ignored here: without the folder the save below fails and answers Failed.
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  return SaveMeasurementFile(path, measurements) ? MeasurementKeep::Kept : MeasurementKeep::Failed;
}

MeasurementKeep TakeMeasurements(const std::string& path, CTuneMeasurements& out, std::string* error) {
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return MeasurementKeep::None;
  // Reading empties its target when the text is refused, so it goes into a local first and out
  // changes only on success.
  CTuneMeasurements read;
  const MeasurementFileResult r = ReadMeasurementFile(path, read);
  if (!r.ok) {
    if (error != nullptr) *error = r.error;
    return MeasurementKeep::Failed;
  }
  out.Assign(read);
  return MeasurementKeep::Kept;
}

void DropMeasurements(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace velmora
