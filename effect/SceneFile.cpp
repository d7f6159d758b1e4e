/*
 * Stores and fetches a run of bytes as one hexadecimal value in an INI text, and wraps that for
 * scene files. Both directions decode the text, cut it into lines and look up section and key by
 * line index. Reading then parses the value into the caller's buffer, while writing splices a new
 * line into a copy and encodes it as the input was. The line records hold offsets and views into
 * the decoded text, so that text must outlive them and stay unchanged while they are in use.
 */
#include "effect/SceneFile.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "effect/IniStore.h"

namespace velmora {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

enum class TextEncoding { Narrow, Utf8Bom, Utf16Le };

struct DecodedText {
  TextEncoding encoding = TextEncoding::Narrow;
  std::string text;  // without byte-order mark; UTF-16 converted to UTF-8
};

DecodedText DecodeFileText(std::string_view bytes) {
  DecodedText out;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    out.encoding = TextEncoding::Utf8Bom;
    out.text = std::string(bytes.substr(3));
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    out.encoding = TextEncoding::Utf16Le;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // Little-endian: the bytes 5B 00 give 0x005B, a '['. The casts to unsigned char matter where
      // plain char is signed, since a byte of 0x80 or more would otherwise set the upper bits of
      // the unit.
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    out.text = Utf16ToUtf8(units);
  } else {
    out.text = std::string(bytes);
  }
  return out;
}

std::string EncodeFileText(const DecodedText& decoded) {
  switch (decoded.encoding) {
    case TextEncoding::Narrow:
      return decoded.text;
    case TextEncoding::Utf8Bom:
      return "\xEF\xBB\xBF" + decoded.text;
    case TextEncoding::Utf16Le: {
      std::string out = "\xFF\xFE";
      for (char16_t u : Utf8ToUtf16(decoded.text)) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
      }
      return out;
    }
  }
  return decoded.text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only A to Z, whatever the locale; bytes of other letters must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so a name that is merely a prefix of the other
  // does not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

enum class LineKind { Other, Section, Value };

// One line of the text: its bytes without the line end, where it starts and where the
// next line starts, and what it says.
struct Line {
  std::size_t begin = 0;
  std::size_t content_end = 0;
  std::size_t next = 0;
  LineKind kind = LineKind::Other;
  std::string_view name;   // section name or key
  std::string_view value;  // value of a value line
};

// The lines cover the text without gaps. For "a=1\r\nb" the first has begin 0, content_end 3 and
// next 5, the second 5, 6 and 6. An empty text gives no lines.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    const std::size_t lf = text.find('\n', pos);
    line.next = lf == std::string_view::npos ? text.size() : lf + 1;
    line.content_end = lf == std::string_view::npos ? text.size() : lf;
    // The line end stays outside the content, so replacing a line up to content_end keeps its own
    // LF or CR LF.
    while (line.content_end > line.begin && text[line.content_end - 1] == '\r') {
      --line.content_end;
    }
    const std::string_view content =
        Trim(text.substr(line.begin, line.content_end - line.begin));
    if (!content.empty() && content.front() == '[') {
      line.kind = LineKind::Section;
      // A header without ']' still counts; its name then runs to the end of the line.
      const std::size_t close = content.find(']');
      line.name = Trim(content.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                           : close - 1));
    } else if (!content.empty() && content.front() != ';') {
      // Only the first '=' splits, so later ones belong to the value. A line without one stays
      // Other, as does a comment starting with ';'.
      const std::size_t eq = content.find('=');
      if (eq != std::string_view::npos) {
        line.kind = LineKind::Value;
        line.name = Trim(content.substr(0, eq));
        line.value = Trim(content.substr(eq + 1));
      }
    }
    lines.push_back(line);
    pos = line.next;
  }
  return lines;
}

struct Location {
  bool has_any_section = false;
  std::optional<std::size_t> section;  // index of the section line
  std::optional<std::size_t> key;      // index of the key line inside it
  std::size_t last_content = 0;        // last non-blank line of the section
};

Location Find(std::string_view text, const std::vector<Line>& lines, std::string_view section,
              std::string_view key) {
  Location loc;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::Section) continue;
    loc.has_any_section = true;
    if (!EqualNoCase(lines[i].name, section)) continue;
    loc.section = i;
    loc.last_content = i;
    for (std::size_t k = i + 1; k < lines.size() && lines[k].kind != LineKind::Section; ++k) {
      // Blank lines do not move last_content, so an added key joins the section's entries instead
      // of landing after the gap: with "[ZIVConfig]", "x=1", "" and "[Other]" it ends at 1.
      // Comment lines do move it.
      if (!Trim(text.substr(lines[k].begin, lines[k].content_end - lines[k].begin)).empty()) {
        loc.last_content = k;
      }
      // The first match is kept, but the loop runs on because last_content needs the whole
      // section.
      if (!loc.key && lines[k].kind == LineKind::Value && EqualNoCase(lines[k].name, key)) {
        loc.key = k;
      }
    }
    // A later section of the same name is not searched, even if only that one holds the key.
    break;
  }
  return loc;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An error found midway leaves out partly filled; ReadProfileStruct clears it.
SceneFileError ParseStructValue(std::string_view value, std::span<std::uint8_t> out) {
  // Must come first: it keeps the indexes below inside value.
  if (value.size() != 2 * out.size() + 2) return SceneFileError::WrongLength;
  unsigned sum = 0;
  // One pass more than out has bytes, for the check byte. With two bytes "01FF00" passes: 01 + FF
  // is 0x100, whose low 8 bits are 00.
  for (std::size_t i = 0; i <= out.size(); ++i) {
    const int hi = HexValue(value[2 * i]);
    const int lo = HexValue(value[2 * i + 1]);
    if (hi < 0 || lo < 0) return SceneFileError::BadDigits;
    const auto b = static_cast<std::uint8_t>(hi << 4 | lo);
    if (i < out.size()) {
      out[i] = b;
      sum += b;
    } else if (b != (sum & 0xFF)) {
      return SceneFileError::BadCheckByte;
    }
  }
  return SceneFileError::None;
}

}  // namespace

const char* SceneFileErrorText(SceneFileError error) {
  switch (error) {
    case SceneFileError::None:
      return "OK";
    case SceneFileError::CannotOpen:
      return "Cannot open the file";
    case SceneFileError::TooLarge:
      return "The file is too large for a scene file";
    case SceneFileError::NotIniFile:
      return "Not an INI file";
    case SceneFileError::KeyMissing:
      return "No key \"data\" in section [ZIVConfig]";
    case SceneFileError::WrongLength:
      return "The scene data has the wrong length";
    case SceneFileError::BadDigits:
      return "The scene data holds a character that is not a hexadecimal digit";
    case SceneFileError::BadCheckByte:
      return "The scene data fails its check byte";
    case SceneFileError::CannotWrite:
      return "Cannot write the file";
  }
  return "Unknown error";
}

std::string EncodeProfileStruct(std::span<const std::uint8_t> data) {
  std::string out;
  out.reserve(2 * data.size() + 2);
  unsigned sum = 0;
  for (std::uint8_t b : data) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
    sum += b;
  }
  // Two FF bytes sum to 0x1FE; the masks keep FE, giving "FFFFFE".
  out.push_back(kDigits[(sum >> 4) & 0x0F]);
  out.push_back(kDigits[sum & 0x0F]);
  return out;
}

SceneFileError ReadProfileStruct(std::string_view text, std::string_view section,
                                 std::string_view key, std::span<std::uint8_t> out) {
  // Cleared up front so that the early returns below also leave zeros.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  const DecodedText decoded = DecodeFileText(text);
  const std::vector<Line> lines = SplitLines(decoded.text);
  const Location loc = Find(decoded.text, lines, section, key);
  if (!loc.has_any_section) return SceneFileError::NotIniFile;
  if (!loc.key) return SceneFileError::KeyMissing;
  const SceneFileError error = ParseStructValue(lines[*loc.key].value, out);
  if (error != SceneFileError::None) std::fill(out.begin(), out.end(), std::uint8_t{0});
  return error;
}

std::string WriteProfileStruct(std::string_view text, std::string_view section,
                               std::string_view key, std::span<const std::uint8_t> data) {
  DecodedText decoded = DecodeFileText(text);
  const std::string& t = decoded.text;
  const std::vector<Line> lines = SplitLines(t);
  const Location loc = Find(t, lines, section, key);
  const std::string key_line = std::string(key) + "=" + EncodeProfileStruct(data);

  std::string out;
  // The added punctuation needs at most 8: two brackets and three CR LF pairs.
  out.reserve(t.size() + key_line.size() + section.size() + 8);
  if (loc.key) {
    const Line& line = lines[*loc.key];
    // The old line's whole content goes, including its indentation and the letter case of its key.
    out.append(t, 0, line.begin);
    out += key_line;
    out.append(t, line.content_end);
  } else if (loc.section) {
    const Line& last = lines[loc.last_content];
    out.append(t, 0, last.next);
    // The section's last line may also end the text. "[ZIVConfig]" alone gets a CR LF first, or
    // the key would be glued to the header.
    if (last.next == 0 || t[last.next - 1] != '\n') out += "\r\n";  // no line end yet
    out += key_line + "\r\n";
    out.append(t, last.next);
  } else {
    out = t;
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out += "[" + std::string(section) + "]\r\n" + key_line + "\r\n";
  }
  // t refers to decoded.text and lines point into it, so the result is moved in only after their
  // last use.
  decoded.text = std::move(out);
  return EncodeFileText(decoded);
}

SceneFileResult ParseSceneText(std::string_view text) {
  SceneFileResult result;
  // The size of this array fixes the length the value must have. On an error the record keeps its
  // default.
  SceneRecord::Bytes bytes{};
  result.error = ReadProfileStruct(text, kSceneSection, kSceneKey, bytes);
  if (result.Ok()) result.record = SceneRecord::FromBytes(bytes);
  return result;
}

SceneFileResult ReadSceneFile(const std::string& path) {
  std::string text;
  switch (ReadFileLimited(path, kMaxSceneFileBytes, text)) {
    case FileReadStatus::Ok:
      return ParseSceneText(text);
    case FileReadStatus::TooLarge:
      return {SceneFileError::TooLarge, {}};
    case FileReadStatus::Missing:
    case FileReadStatus::Unreadable:
      break;
  }
  return {SceneFileError::CannotOpen, {}};
}

SceneFileError WriteSceneFile(const std::string& path, const SceneRecord& record) {
  std::string text;
  switch (ReadFileLimited(path, kMaxSceneFileBytes, text)) {
    case FileReadStatus::Ok:
    // A missing file goes on to the write, which creates it. One that exists but cannot be read
    // stops below, or its other contents would be lost.
    case FileReadStatus::Missing:
      break;
    case FileReadStatus::TooLarge:
      return SceneFileError::TooLarge;
    case FileReadStatus::Unreadable:
      return SceneFileError::CannotOpen;
  }
  const SceneRecord::Bytes bytes = record.ToBytes();
  const std::string updated = WriteProfileStruct(text, kSceneSection, kSceneKey, bytes);
  return WriteFileAtomically(path, updated) ? SceneFileError::None : SceneFileError::CannotWrite;
}

}  // namespace velmora
