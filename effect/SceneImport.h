#pragma once
// Importing scene files into the PC preset list: each readable file becomes a new
// preset; files whose scene name already exists are imported or skipped as the user
// answers once; the outcome is one report in the interface language.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "effect/IniStore.h"
#include "effect/PcPresetStore.h"
#include "effect/SceneFile.h"

namespace velmora {

inline constexpr char kMsgImportDuplicateQuestion[] =
    "A scenario with the same name already exists,Do you want to continue importing?";

enum class DuplicateAnswer { Yes, No, Other };

/// Asked at most until the user answers Yes or No; gets the file's path.
using DuplicateQuestion = std::function<DuplicateAnswer(const std::string& path)>;

/// What became of one file of an import.
enum class SceneImportOutcome { Imported, ReadFailed, AddFailed, AlreadyExisting };

struct SceneImportFile {
  std::string path;  ///< as given
  SceneImportOutcome outcome = SceneImportOutcome::Imported;
  std::string name;  ///< the scene's name; empty when the file could not be read
  SceneFileError error = SceneFileError::None;  ///< set for ReadFailed
};

struct SceneImportResult {
  int imported = 0;
  int read_failures = 0;
  int add_failures = 0;
  int already_existing = 0;
  /// File names (without folder), each followed by one space.
  std::string read_failure_list;
  std::string add_failure_list;
  std::string already_existing_list;
  /// Why each unreadable file failed, in file order (for a CLI or a log).
  std::vector<std::pair<std::string, SceneFileError>> read_errors;
  /// Every file of the import in order, with its outcome (for a CLI or a log).
  std::vector<SceneImportFile> files;
  /// Position in the list of every imported record, in order.
  std::vector<int> added_positions;
  /// The position to select: set when exactly one file was imported.
  std::optional<int> select_position;
  std::string report_en;
  std::string report_cn;

  /// The report in the interface language: 0 Chinese, anything else English.
  [[nodiscard]] const std::string& Report(int language) const {
    return language == 0 ? report_cn : report_en;
  }
};

/// Reads every file of paths in order and appends the scenes to list through
/// AppendPcPreset (which saves the store to settings_path after each one).
[[nodiscard]] SceneImportResult ImportScenes(CIniStore& store, PcPresetList& list,
                                             const std::string& settings_path,
                                             const std::vector<std::string>& paths,
                                             const DuplicateQuestion& ask);

}  // namespace velmora
