/*
 * Converts a byte buffer to hex text closed by a check byte, and back. Both directions compute the
 * check over the raw bytes, not over their digits, so Decode accepts what Encode wrote whenever
 * the target is large enough.
 */
#include "effect/HexCrcText.h"

#include <algorithm>

#include "common/HidDevice/CheckByte.h"

namespace velmora {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Value of one upper-case hexadecimal digit, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendByte(std::string& out, std::uint8_t b) {
  out.push_back(kDigits[b >> 4]);
  out.push_back(kDigits[b & 0x0F]);
}

}  // namespace

std::string HexCrcText::Encode(std::span<const std::uint8_t> data) {
  std::string out;
  out.reserve(EncodedLength(data.size()));
  for (std::uint8_t b : data) AppendByte(out, b);
  AppendByte(out, ComputeCheckByte(data));
  return out;
}

bool HexCrcText::Decode(std::string_view text, std::span<std::uint8_t> target) {
  std::fill(target.begin(), target.end(), std::uint8_t{0});
  if (text.size() < 2 || text.size() % 2 != 0) return false;
  // This bound keeps count within target.size(), which target[i] and first(count) rely on.
  if (text.size() > EncodedLength(target.size())) return false;

  const std::size_t count = (text.size() - 2) / 2;
  std::uint8_t check = 0;
  // Runs one pair past count, because the last pair is the check byte: 6 characters give count 2,
  // and i = 2 reads the check.
  for (std::size_t i = 0; i <= count; ++i) {
    const int hi = DigitValue(text[2 * i]);
    const int lo = DigitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      std::fill(target.begin(), target.end(), std::uint8_t{0});
      return false;
    }
    const auto value = static_cast<std::uint8_t>(hi << 4 | lo);
    if (i < count) {
      target[i] = value;
    } else {
      check = value;
    }
  }
  if (ComputeCheckByte(target.first(count)) != check) {
    std::fill(target.begin(), target.end(), std::uint8_t{0});
    return false;
  }
  return true;
}

}  // namespace velmora
