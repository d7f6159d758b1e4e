// Decodes arbitrary text as HexCrcText into targets of the sizes the settings file
// uses; an accepted text must encode back to itself (encode . decode = identity), and
// the input's bytes, encoded, must decode back to themselves (decode . encode =
// identity).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "effect/HexCrcText.h"

namespace {

template <std::size_t N>
void Check(std::string_view text) {
  std::array<std::uint8_t, N> target{};
  if (!velmora::HexCrcText::Decode(text, target)) {
    for (std::uint8_t b : target) {
      if (b != 0) std::abort();
    }
    return;
  }
  const std::size_t count = (text.size() - 2) / 2;
  if (velmora::HexCrcText::Encode(std::span(target).first(count)) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check<4>(text);
  Check<232>(text);
  Check<1206>(text);

  const std::span<const std::uint8_t> bytes(data, std::min<std::size_t>(size, 1206));
  const std::string encoded = velmora::HexCrcText::Encode(bytes);
  if (encoded.size() != velmora::HexCrcText::EncodedLength(bytes.size())) std::abort();
  std::array<std::uint8_t, 1206> decoded{};
  if (!velmora::HexCrcText::Decode(encoded, decoded)) std::abort();
  if (!std::equal(bytes.begin(), bytes.end(), decoded.begin())) std::abort();
  for (std::size_t i = bytes.size(); i < decoded.size(); ++i) {
    if (decoded[i] != 0) std::abort();
  }
  return 0;
}
