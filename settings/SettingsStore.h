#pragma once
// CSettingsStore: the application's one settings store (config_4x6_31.ini). Loaded
// once at start; every change is written back at once with a full, atomic save whose
// result the caller gets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "effect/IniStore.h"
#include "effect/PcPresetStore.h"
#include "effect/SceneImport.h"

namespace velmora {

inline constexpr char kConfigSection[] = "Config";
inline constexpr char kLangKey[] = "Lang";
inline constexpr char kDelayKey[] = "Delay";
inline constexpr char kLastFolderKey[] = "LastFolder";
/// "EqCurves" of "Config": which of the EQ graph's measurement curves are shown, one
/// bit each (1 measured, 2 predicted, 4 target); absent: all of them.
inline constexpr char kEqCurvesKey[] = "EqCurves";
inline constexpr unsigned kAllEqCurves = 7u;
/// The sound cards chosen for measuring: section "Audio", keys "Input" and "Output",
/// each the device's name as the device list shows it ("ALSA: USB Audio Device: -
/// (hw:2,0)"), since device numbers change when cards come and go.
inline constexpr char kAudioSection[] = "Audio";
inline constexpr char kAudioInputKey[] = "Input";
inline constexpr char kAudioOutputKey[] = "Output";
/// Interface language: 0 Chinese (translator "cn"), 1 English (translator "en").
inline constexpr int kLanguageChinese = 0;
inline constexpr int kLanguageEnglish = 1;
/// Size of the delay settings dialog's car geometry record.
inline constexpr std::size_t kCarDelayRecordSize = 232;

using CarDelayBytes = std::array<std::uint8_t, kCarDelayRecordSize>;

/// Shown when a change cannot be saved because the settings file is kept as it is.
inline constexpr char kMsgSettingsFileKept[] =
    "The settings file cannot be read. It is kept as it is, and nothing was saved.";
/// The same when the file was read but its PC presets cannot be (see KeptReason).
inline constexpr char kMsgPcPresetsKept[] =
    "The PC presets in the settings file cannot be read. The file is kept as it is, and "
    "nothing was saved.";

class CSettingsStore {
 public:
  /// path empty: a store that lives in memory only (every save answers false).
  explicit CSettingsStore(std::string path);

  /// Reads the settings file. Missing (first run) or unreadable files leave the store
  /// empty; the answer tells which. A file that exists but could not be read or parsed
  /// (Unreadable, TooLarge) is never written over afterwards: every save answers false
  /// and the file keeps what it holds, since the empty store would replace all of it.
  FileReadStatus Load();
  [[nodiscard]] const std::string& Path() const { return m_path; }
  /// The answer of the last Load (Missing before any).
  [[nodiscard]] FileReadStatus LoadStatus() const { return m_loadStatus; }
  /// True when Load found a file it could not read, or one whose PC presets cannot be
  /// read (UTF-16 or binary data, a damaged Count): saves are refused, since a rewrite
  /// would drop what the file holds.
  [[nodiscard]] bool IsFileKept() const;
  /// What is wrong with a kept file, as an English phrase ("its Count is \"-1\", not a
  /// number of presets", "it is UTF-16 text, not UTF-8"); empty when it is not kept.
  [[nodiscard]] std::string KeptReason() const;
  /// The window's message for a change that was not saved because the file is kept:
  /// kMsgSettingsFileKept or kMsgPcPresetsKept (source texts, translated by the window).
  [[nodiscard]] const char* KeptMessage() const;

  /// Integer "Lang" of "Config", 1 (English) when absent or not a number.
  [[nodiscard]] int Language() const;
  /// Sets "Lang" and saves; false when the save failed (the value stays in memory).
  [[nodiscard]] bool SetLanguage(int language);

  /// The car geometry stored as "Delay": a HexCrcText of at most 232 bytes (a shorter
  /// text fills the start of a zeroed record). Nothing when absent, in lower-case
  /// digits, of odd length, too long or failing its check byte.
  [[nodiscard]] std::optional<CarDelayBytes> DelayRecord() const;
  /// Stores the geometry as "Delay" and saves; false when the save failed.
  [[nodiscard]] bool SetDelayRecord(std::span<const std::uint8_t, kCarDelayRecordSize> record);

  /// "LastFolder" of "Config": the folder the user last chose a file in (import,
  /// export), as UTF-8 text; empty when absent.
  [[nodiscard]] std::string LastFolder() const;
  /// Stores the folder and saves; false when the save failed or the text cannot be
  /// stored (a line break in it).
  [[nodiscard]] bool SetLastFolder(std::string_view folder);

  /// The EQ graph's measurement curves shown (kEqCurvesKey bits); kAllEqCurves when
  /// absent or not a number of those bits.
  [[nodiscard]] unsigned ShownEqCurves() const;
  /// Keeps them and saves; nothing is written while they are what is stored (or, with
  /// nothing stored, all of them). False when the save failed.
  [[nodiscard]] bool SetShownEqCurves(unsigned curves);

  /// The measuring input and output devices kept by SetAudioDevices; empty when none.
  [[nodiscard]] std::string AudioInput() const;
  [[nodiscard]] std::string AudioOutput() const;
  /// Keeps both device names (an empty one: none chosen) and saves; false when the
  /// save failed or a name cannot be stored (a line break in it).
  [[nodiscard]] bool SetAudioDevices(std::string_view input, std::string_view output);

  [[nodiscard]] PcPresetList LoadPcPresets() const;
  [[nodiscard]] bool SavePcPresets(const PcPresetList& list);
  /// New position, or -1 when the save failed (list unchanged).
  [[nodiscard]] int AppendPcPreset(PcPresetList& list, const SceneRecord& record);
  /// Imports scene files into list (see ImportScenes), saving once for all of them.
  /// While the file is kept every scene counts as not added.
  [[nodiscard]] SceneImportResult ImportScenes(PcPresetList& list,
                                               const std::vector<std::string>& paths,
                                               const DuplicateQuestion& ask,
                                               const GainLimits& limits = {});
  /// Ends a stepwise import (CSceneImport::Finish) with this store and its file.
  [[nodiscard]] SceneImportResult FinishImport(CSceneImport& import);

  /// Full save of the store; false (nothing written) while the file is kept.
  [[nodiscard]] bool Save() const;
  [[nodiscard]] CIniStore& Store() { return m_store; }
  [[nodiscard]] const CIniStore& Store() const { return m_store; }

 private:
  // Where saves go: m_path, or "" (every save fails) while the file is kept.
  [[nodiscard]] const std::string& SavePath() const;

  std::string m_path;
  CIniStore m_store;
  FileReadStatus m_loadStatus = FileReadStatus::Missing;
  // Set by Load for a file that was read but whose presets cannot be.
  std::string m_presetProblem;
};

}  // namespace velmora
