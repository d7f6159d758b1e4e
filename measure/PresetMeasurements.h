#pragma once
// Where the measurements of a stored tune are kept: a measurement file (MeasurementFile.h)
// beside what stores the tune, never inside it, so that the settings file and scene
// files stay as older programs and the box know them.
//   - A PC preset (a record of the settings file): "measurements/preset-<hash>.measure"
//     in the settings file's folder; the hash is of the preset's name (folded as preset
//     names compare) and of its block, so that the file follows the preset and no other.
//   - A scene file: "<scene file>.measure" beside it.
//   - The tune the window edits: "measurements/window.measure", so that what was
//     measured is there again at the next start.
// The names come from the program alone: nothing read from a file steers where the
// program writes.

#include <string>

#include "effect/SceneRecord.h"
#include "measure/TuneMeasurements.h"

namespace velmora {

/// The folder of the PC presets' measurements; empty for an empty settings path (a
/// settings store in memory keeps none).
[[nodiscard]] std::string PresetMeasurementFolder(const std::string& settingsPath);
/// The measurement file of record; empty when the folder is.
[[nodiscard]] std::string PresetMeasurementPath(const std::string& settingsPath, const SceneRecord& record);
/// The measurements of the tune the window edits, kept between runs of the program
/// ("measurements/window.measure" beside the settings file); empty when the folder is.
[[nodiscard]] std::string WindowMeasurementPath(const std::string& settingsPath);
/// The measurement file beside a scene file.
[[nodiscard]] std::string SceneMeasurementPath(const std::string& scenePath);

/// What keeping or taking measurements came to.
enum class MeasurementKeep {
  Kept,     ///< written, or there was nothing to keep and no file is left
  None,     ///< (Take) no file: nothing was measured with that tune
  Failed,   ///< the file could not be written, or read (error says why)
};

/// Writes measurements to path (creating its folder); empty measurements remove the file
/// instead, so that a tune stored again without them leaves no stale file.
[[nodiscard]] MeasurementKeep KeepMeasurements(const std::string& path, const CTuneMeasurements& measurements);
/// Reads path into out when it exists (out untouched when it does not: None). A file
/// that cannot be read leaves out untouched too and answers Failed with the reason.
[[nodiscard]] MeasurementKeep TakeMeasurements(const std::string& path, CTuneMeasurements& out, std::string* error);
/// Removes the file at path if there is one.
void DropMeasurements(const std::string& path);

}  // namespace velmora
