/*
 * Converts a preset between its fixed byte image and its in-memory form, and names between UTF-8
 * and UTF-16. Names from SetName and from FromBytes both pass through CleanName, which keeps
 * m_name at 31 units or fewer with no 0 unit inside. ToBytes relies on that limit and does not
 * check it again. Malformed text never fails a conversion; it turns into U+FFFD.
 */
#include "effect/SceneRecord.h"

#include <algorithm>

namespace velmora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// cp must be at most 0x10FFFF and no surrogate. U+1F600 leaves 0xF600 after the subtraction, whose
// upper ten bits give D83D and lower ten bits DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// The lead byte carries the top bits and each following byte six more: U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Name units up to the first 0 unit, cut to the record's limit.
std::u16string CleanName(std::u16string_view units) {
  // A 0 unit marks the end of the name in the image, so anything after it would be lost on the
  // next read.
  const std::size_t end = units.find(u'\0');
  if (end != std::u16string_view::npos) units = units.substr(0, end);
  return std::u16string(CutUtf16(units, SceneRecord::kMaxNameUnits));
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // No UTF-8 sequence yields more units than it has bytes, so this is enough room.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // len stays 0 for bytes that cannot start a sequence: 80 to C1 and F5 to FF.
    if (b0 < 0x80) {
      len = 1;
      cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
      min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
      min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
      min = 0x10000;
    }
    // The length test comes first so that the loop never reads past the end. A text ending in the
    // cut-off sequence E2 82 yields two U+FFFD, one per byte.
    bool valid = len != 0 && i + len <= utf8.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    // min rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800. ED A0 80 decodes to the
    // surrogate D800 and is rejected as well.
    if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      valid = false;
    }
    if (valid) {
      AppendUtf16(out, cp);
      i += len;
    } else {
      // One replacement per offending byte; the next byte starts afresh.
      AppendUtf16(out, kReplacement);
      i += 1;
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  // Three bytes per unit is the worst case; a surrogate pair needs four for its two units.
  out.reserve(units.size() * 3);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      // Reverses the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// The result points into text, which must outlive it. If units 31 and 32 form a pair, a limit of
// 31 keeps 30.
std::u16string_view CutUtf16(std::u16string_view text, std::size_t max_units) {
  if (text.size() <= max_units) return text;
  std::size_t n = max_units;
  if (n > 0 && IsHighSurrogate(text[n - 1]) && IsLowSurrogate(text[n])) --n;
  return text.substr(0, n);
}

SceneRecord::Bytes SceneRecord::ToBytes() const {
  // Zero-filled first, which supplies the name's terminator, its padding and the reserved bytes. A
  // full name of 31 units ends at byte 61.
  Bytes out{};
  for (std::size_t i = 0; i < m_name.size(); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(m_name[i] & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(m_name[i] >> 8);
  }
  std::copy(m_block.bytes().begin(), m_block.bytes().end(), out.begin() + kBlockOffset);
  return out;
}

SceneRecord SceneRecord::FromBytes(std::span<const std::uint8_t, kSize> bytes) {
  SceneRecord record;
  std::u16string units;
  for (std::size_t i = 0; i < kNameFieldSize / 2; ++i) {
    // Low byte first: 2D 4E reads as 0x4E2D.
    units.push_back(static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
  }
  record.m_name = CleanName(units);
  std::copy_n(bytes.begin() + kBlockOffset, kEffectBlockSize, record.m_block.data().begin());
  return record;
}

std::string SceneRecord::Name() const { return Utf16ToUtf8(m_name); }

// Converted before cutting, because the limit counts UTF-16 units, not UTF-8 bytes.
void SceneRecord::SetName(std::string_view utf8) { m_name = CleanName(Utf8ToUtf16(utf8)); }

}  // namespace velmora
