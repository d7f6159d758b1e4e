#pragma once
// Scene files (*.ziv): one SceneRecord as the structure value "data" of section
// "ZIVConfig" in a private-profile INI text. A structure value of n bytes is 2n + 2
// hexadecimal digits: the bytes, high nibble first, then the low 8 bits of their sum.
//
// Reading accepts either letter case, compares section and key names without regard to
// case, ignores spaces and tabs around keys, values and section names, accepts LF or
// CR LF line ends, an UTF-8 byte-order mark and UTF-16LE text with its byte-order mark.
// The first matching section and, inside it, the first matching key count. Writing
// changes one line (or adds one or two) and keeps every other byte of the file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "effect/SceneRecord.h"

namespace velmora {

inline constexpr char kSceneSection[] = "ZIVConfig";
inline constexpr char kSceneKey[] = "data";
/// Scene files above this size are refused unread (a scene file is about 2.6 KB).
inline constexpr std::size_t kMaxSceneFileBytes = 1u << 20;

enum class SceneFileError {
  None,
  CannotOpen,    // missing, unreadable or a folder
  TooLarge,      // over kMaxSceneFileBytes
  NotIniFile,    // no section line at all
  KeyMissing,    // no key "data" in a section "ZIVConfig"
  WrongLength,   // the value is not exactly 2n + 2 characters
  BadDigits,     // a character of the value is not a hexadecimal digit
  BadCheckByte,  // the last digit pair is not the sum of the bytes
  CannotWrite,   // the new file could not be written; the old one is unchanged
};

/// An English sentence for a CLI or a log ("Not an INI file", ...).
[[nodiscard]] const char* SceneFileErrorText(SceneFileError error);

/// 2n + 2 upper-case digits for data.
[[nodiscard]] std::string EncodeProfileStruct(std::span<const std::uint8_t> data);

/// Reads the structure value section/key of an INI text into out (zero on failure).
[[nodiscard]] SceneFileError ReadProfileStruct(std::string_view text, std::string_view section,
                                               std::string_view key,
                                               std::span<std::uint8_t> out);

/// The INI text with section/key set to the structure value of data: the key's line is
/// replaced where it exists, else the key is added after the last line of its section,
/// else the section is added at the end. Lines added use CR LF. A UTF-16LE text (with
/// byte-order mark) stays UTF-16LE.
[[nodiscard]] std::string WriteProfileStruct(std::string_view text, std::string_view section,
                                             std::string_view key,
                                             std::span<const std::uint8_t> data);

struct SceneFileResult {
  SceneFileError error = SceneFileError::None;
  SceneRecord record;
  [[nodiscard]] bool Ok() const { return error == SceneFileError::None; }
};

/// Parses the contents of a scene file.
[[nodiscard]] SceneFileResult ParseSceneText(std::string_view text);
/// Reads the scene file at path.
[[nodiscard]] SceneFileResult ReadSceneFile(const std::string& path);
/// Stores record as "data" of "ZIVConfig" in the file at path, creating it when missing
/// and otherwise keeping its other contents. The file is replaced atomically. Answers
/// None, or CannotOpen / TooLarge when an existing file cannot be read (it is then left
/// alone), or CannotWrite.
[[nodiscard]] SceneFileError WriteSceneFile(const std::string& path, const SceneRecord& record);

}  // namespace velmora
