#pragma once
// Importing scene files into the PC preset list: each readable file whose values the
// box may hold becomes a new preset; files whose scene name already exists are imported
// or skipped as the user answers once; the settings file is written once for the whole
// batch; the outcome is one report in the interface language.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "effect/BlockValidation.h"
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
enum class SceneImportOutcome { Imported, ReadFailed, AddFailed, AlreadyExisting, OutOfRange };

struct SceneImportFile {
  std::string path;  ///< as given
  SceneImportOutcome outcome = SceneImportOutcome::Imported;
  std::string name;  ///< the scene's name; empty when the file could not be read
  SceneFileError error = SceneFileError::None;  ///< set for ReadFailed
  std::vector<BlockProblem> problems;  ///< set for OutOfRange (ValidateBlock's list)
};

struct SceneImportResult {
  int imported = 0;
  int read_failures = 0;
  int add_failures = 0;
  int already_existing = 0;
  int out_of_range = 0;
  /// File names (without folder), each followed by one space.
  std::string read_failure_list;
  std::string out_of_range_list;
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

/// An import in steps, so that a window can show its progress and keep painting: each
/// Step reads one file into list (asking the duplicate question when its rules say so);
/// Finish saves the settings file once for all of them and makes the report.
class CSceneImport {
 public:
  /// list must outlive the import. Scenes holding a value outside what the box may
  /// hold (ValidateBlock with limits) are not imported (OutOfRange).
  CSceneImport(PcPresetList& list, std::vector<std::string> paths, DuplicateQuestion ask,
               GainLimits limits = {});

  /// Reads the next file; false (nothing done) when every file has been read.
  bool Step();
  [[nodiscard]] bool AllRead() const { return m_next >= m_paths.size(); }
  [[nodiscard]] std::size_t FilesRead() const { return m_next; }
  [[nodiscard]] std::size_t FileCount() const { return m_paths.size(); }

  /// Reads what is left, then writes the list with everything added through store to
  /// settings_path in one save. When that save fails, every scene added counts as an
  /// add failure and list and store are as they were before the import.
  [[nodiscard]] SceneImportResult Finish(CIniStore& store, const std::string& settings_path);
  /// Stops without saving: list is as it was before the import.
  void Abandon();

 private:
  enum class DuplicatePolicy { NotAsked, Import, Skip };

  PcPresetList& m_list;
  std::vector<std::string> m_paths;
  DuplicateQuestion m_ask;
  GainLimits m_limits;
  std::size_t m_next = 0;
  std::size_t m_listBefore = 0;
  DuplicatePolicy m_policy = DuplicatePolicy::NotAsked;
  std::unordered_set<std::u16string> m_names;  // folded names of list
  SceneImportResult m_result;
};

/// Reads every file of paths in order and appends the scenes to list, then saves the
/// store to settings_path once (CSceneImport run to its end).
[[nodiscard]] SceneImportResult ImportScenes(CIniStore& store, PcPresetList& list,
                                             const std::string& settings_path,
                                             const std::vector<std::string>& paths,
                                             const DuplicateQuestion& ask,
                                             const GainLimits& limits = {});

}  // namespace velmora
