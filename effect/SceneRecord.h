#pragma once
// One PC preset as it is stored in the settings file and in scene files: a name, the
// effect block and reserved bytes, 1296 bytes in all.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "effect/EffectBlock.h"

namespace velmora {

class SceneRecord {
 public:
  static constexpr std::size_t kNameFieldSize = 64;
  /// UTF-16 code units of a name; the field keeps one more for the terminating 0 unit.
  static constexpr std::size_t kMaxNameUnits = 31;
  static constexpr std::size_t kBlockOffset = kNameFieldSize;
  static constexpr std::size_t kReservedOffset = kBlockOffset + kEffectBlockSize;
  static constexpr std::size_t kReservedSize = 26;
  static constexpr std::size_t kSize = kReservedOffset + kReservedSize;

  using Bytes = std::array<std::uint8_t, kSize>;

  SceneRecord() = default;

  /// The 1296-byte image: name units little-endian with a 0 unit after them and the
  /// rest of the name field zero, the block, 26 zero reserved bytes.
  [[nodiscard]] Bytes ToBytes() const;

  /// Reads an image. The name ends at the first 0 unit and never exceeds 31 units
  /// (an unterminated field is cut there); the reserved bytes are ignored.
  [[nodiscard]] static SceneRecord FromBytes(std::span<const std::uint8_t, kSize> bytes);

  /// The name as UTF-8; an unpaired surrogate becomes U+FFFD.
  [[nodiscard]] std::string Name() const;
  /// Sets the name from UTF-8. Invalid sequences become U+FFFD, a U+0000 ends the name,
  /// and a name longer than 31 UTF-16 units is cut at 31 units without splitting a
  /// surrogate pair.
  void SetName(std::string_view utf8);

  [[nodiscard]] const std::u16string& NameUnits() const { return m_name; }

  [[nodiscard]] EffectBlock& Block() { return m_block; }
  [[nodiscard]] const EffectBlock& Block() const { return m_block; }

  friend bool operator==(const SceneRecord&, const SceneRecord&) = default;

 private:
  std::u16string m_name;
  EffectBlock m_block;
};

/// UTF-8 to UTF-16 (invalid input bytes become U+FFFD).
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view utf8);
/// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view units);
/// The first max_units units of text, one fewer when that would split a surrogate pair.
[[nodiscard]] std::u16string_view CutUtf16(std::u16string_view text, std::size_t max_units);

}  // namespace velmora
