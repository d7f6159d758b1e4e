#pragma once
// The settings file's text form of a byte buffer: two upper-case hexadecimal digits per
// byte, high nibble first, then two more digits for the frame check byte computed over
// the encoded bytes. PC preset blocks and the car geometry are stored this way.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

class HexCrcText {
 public:
  /// Text of data: 2 * data.size() + 2 characters, digits 0-9 and A-F only.
  [[nodiscard]] static std::string Encode(std::span<const std::uint8_t> data);

  /// Decodes text into target. Accepted: digits 0-9 and upper-case A-F only, an even
  /// length of at least 2 and at most 2 * target.size() + 2 characters, and a last pair
  /// equal to the check byte of the bytes before it. A text carrying fewer bytes than
  /// the target fills its start and leaves the rest zero. On refusal target is all
  /// zero and the answer is false.
  [[nodiscard]] static bool Decode(std::string_view text, std::span<std::uint8_t> target);

  /// Encoded length for a buffer of the given size.
  [[nodiscard]] static constexpr std::size_t EncodedLength(std::size_t bytes) {
    return 2 * bytes + 2;
  }
};

}  // namespace velmora
