#pragma once
// PC presets ("My Preset", called scenes in messages): named effect blocks kept in the
// settings file, and the name rules shared by the preset dialog and the command line.
//
// Storage: section "PCMode" holds "Count" and, under keys "0", "1", .., each record's
// block as HexCrcText; section "PCModeName" holds the names under the same keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effect/IniStore.h"
#include "effect/SceneRecord.h"

namespace velmora {

using PcPresetList = std::vector<SceneRecord>;

inline constexpr char kPcModeSection[] = "PCMode";
inline constexpr char kPcModeNameSection[] = "PCModeName";
inline constexpr char kPcModeCountKey[] = "Count";

/// The records of the store in key order. A position without a name, or whose block
/// text is missing or fails HexCrcText decoding, is left out (see FindDamagedPcPresets);
/// positions from Count on are ignored; a text of fewer than 1206 bytes leaves the rest
/// of the block zero. A name longer than 31 UTF-16 units is cut to 31 (the record keeps
/// its block).
[[nodiscard]] PcPresetList LoadPcPresets(const CIniStore& store);

/// Why LoadPcPresets leaves a position out.
enum class PcPresetDamage {
  NoName,       ///< a block text without a name
  NoBlockText,  ///< a name without a block text
  BadBlockText, ///< a block text that fails HexCrcText decoding
};

/// A position below Count that holds a name or a block text but no usable record. Its
/// raw texts are kept in the file through every rewrite, so that nothing the user
/// stored is lost because it no longer decodes (it may be mended by hand).
struct DamagedPcPreset {
  long position = 0;                ///< its key in the file
  std::optional<std::string> name;  ///< as stored under PCModeName
  std::optional<std::string> text;  ///< as stored under PCMode
  PcPresetDamage damage = PcPresetDamage::BadBlockText;

  friend bool operator==(const DamagedPcPreset&, const DamagedPcPreset&) = default;
};

/// The damaged positions of the store in key order.
[[nodiscard]] std::vector<DamagedPcPreset> FindDamagedPcPresets(const CIniStore& store);

/// Why the preset sections as a whole cannot be read, so that rewriting them would lose
/// presets: a Count that is not a number of presets ("-1", "x"), presets without a
/// Count, or presets at positions from Count on. An English phrase for a CLI or a log
/// ("its Count is \"-1\", not a number of presets"); nothing when the sections are
/// whole (or absent).
[[nodiscard]] std::optional<std::string> PcPresetSectionProblem(const CIniStore& store);

/// An English phrase for a CLI or a log: "it has no name", ...
[[nodiscard]] const char* PcPresetDamageText(PcPresetDamage damage);

/// Rewrites both sections in memory: Count first, then the records of list under
/// contiguous keys from 0, then the damaged positions that the sections held (their
/// raw texts unchanged, in their old order) under the keys that follow. Count covers
/// both, so the damaged ones stay positions that loading leaves out. Answers the number
/// of records of list written.
std::size_t WritePcPresets(CIniStore& store, const PcPresetList& list);

/// WritePcPresets, then a full save of the store to path. False when not every record
/// could be written or the file could not be saved (the old file then stays).
[[nodiscard]] bool SavePcPresets(CIniStore& store, const PcPresetList& list,
                                 const std::string& path);

/// Appends record to list and saves. Answers the new position, or -1 when the save
/// failed; list and store are then as they were before.
[[nodiscard]] int AppendPcPreset(CIniStore& store, PcPresetList& list, const SceneRecord& record,
                                 const std::string& path);

/// Case-insensitive comparison of two names by simple case folding of ASCII, Latin-1,
/// Latin Extended-A, basic Greek and Cyrillic and the full-width Latin letters; other
/// characters compare exactly.
[[nodiscard]] bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);
/// name with every UTF-16 unit case-folded as NamesEqualIgnoringCase folds it: two names
/// are equal ignoring case exactly when their folded names are equal.
[[nodiscard]] std::u16string FoldedPresetName(std::string_view name);
/// Position of the first record whose name equals name ignoring case, or nothing.
[[nodiscard]] std::optional<std::size_t> FindPcPreset(const PcPresetList& list,
                                                      std::string_view name);

// Rules for the name of a new preset (the preset dialog and the command line).

inline constexpr std::size_t kMaxNewPresetNameUnits = 20;
inline constexpr char kMsgNameEmpty[] = "Name cannot be empty";
inline constexpr char kMsgNameExists[] = "A scene with the same name already exists";

/// name without leading and trailing spaces, tabs, CR and LF.
[[nodiscard]] std::string TrimPresetName(std::string_view name);
/// The first 20 characters (UTF-16 units; a surrogate pair is never split).
[[nodiscard]] std::string CutPresetName(std::string_view name);

enum class NewPresetNameStatus { Ok, Empty, Exists };

struct NewPresetName {
  NewPresetNameStatus status = NewPresetNameStatus::Empty;
  std::string name;  // trimmed and cut; valid whatever the status
};

/// Trims, refuses an empty name, cuts to 20 characters and refuses a name that the list
/// already holds (ignoring case), in that order.
[[nodiscard]] NewPresetName CheckNewPresetName(std::string_view raw, const PcPresetList& list);
/// The name an imported scene is stored under: its name trimmed as Save trims a typed
/// name (and as the settings file gives it back after a restart); a name of nothing but
/// spaces becomes the scene file's name without its folder and ".ziv", trimmed, or
/// "Scene" when that is blank too. Names are not cut: a scene keeps what its record
/// holds.
[[nodiscard]] std::string ImportedPresetName(std::string_view stored, std::string_view path);

/// "Name cannot be empty", "A scene with the same name already exists", or "" for Ok.
[[nodiscard]] const char* NewPresetNameMessage(NewPresetNameStatus status);

}  // namespace velmora
