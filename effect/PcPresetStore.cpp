#include "effect/PcPresetStore.h"

#include <algorithm>
#include <charconv>

#include "effect/HexCrcText.h"

namespace velmora {
namespace {

// Index named by a key written as plain decimal ("0", "17"; not "01", "+1", " 1").
std::optional<long> CanonicalIndex(std::string_view key) {
  // The length test lets "0" itself through while refusing "01".
  if (key.empty() || key[0] < '0' || key[0] > '9' || (key.size() > 1 && key[0] == '0')) {
    return std::nullopt;  // also "-0", which from_chars reads as 0
  }
  long value = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  // "12a" parses as 12 but stops before the end, and a number too big for long sets ec; both are
  // refused.
  if (ec != std::errc() || end != key.data() + key.size() || value < 0) return std::nullopt;
  return value;
}

// Names go into the file as one line each; a CR or LF would end the value there.
std::string StorableName(const SceneRecord& record) {
  std::string name = record.Name();
  std::replace(name.begin(), name.end(), '\r', ' ');
  std::replace(name.begin(), name.end(), '\n', ' ');
  return name;
}

// Folds one UTF-16 unit to one unit. Surrogate halves fall through to the last return unchanged,
// so characters outside the basic plane compare exactly.
char16_t FoldCase(char16_t u) {
  if (u < 0x80) return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 0x20) : u;
  // 0xD7 is the multiplication sign; adding 0x20 would make it equal to the division sign at 0xF7.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char16_t>(u + 0x20);
  if (u == 0xB5) return 0x3BC;  // micro sign folds to Greek mu
  if (u >= 0x100 && u <= 0x17F) {
    const bool even = u % 2 == 0;
    // In these stretches the capital is even and its small letter follows, as 0x100 and 0x101; in
    // the stretches tested next the capital is odd, as 0x139 and 0x13A. 0x130, 0x131 and 0x138 lie
    // outside both and stay as they are.
    if ((u <= 0x12F || (u >= 0x132 && u <= 0x137) || (u >= 0x14A && u <= 0x177)) && even) {
      return static_cast<char16_t>(u + 1);
    }
    if (((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) && !even) {
      return static_cast<char16_t>(u + 1);
    }
    if (u == 0x178) return 0xFF;
    if (u == 0x17F) return u's';
    return u;
  }
  if (u >= 0x386 && u <= 0x3AB) {
    if (u == 0x386) return 0x3AC;
    if (u >= 0x388 && u <= 0x38A) return static_cast<char16_t>(u + 0x25);
    if (u == 0x38C) return 0x3CC;
    if (u == 0x38E || u == 0x38F) return static_cast<char16_t>(u + 0x3F);
    // 0x3A2 is unassigned, the gap opposite the final sigma 0x3C2.
    if (u >= 0x391 && u != 0x3A2) return static_cast<char16_t>(u + 0x20);
    return u;
  }
  // Capital sigma 0x3A3 folds to 0x3C3 above, so all three forms of the letter compare equal.
  if (u == 0x3C2) return 0x3C3;  // final sigma
  if (u >= 0x400 && u <= 0x40F) return static_cast<char16_t>(u + 0x50);
  if (u >= 0x410 && u <= 0x42F) return static_cast<char16_t>(u + 0x20);
  if (u >= 0xFF21 && u <= 0xFF3A) return static_cast<char16_t>(u + 0x20);
  return u;
}

// Positions below Count that hold a name or a block text, in ascending order. Only keys
// that are present can hold anything, so the keys are walked instead of every number
// up to a Count that may be huge.
std::vector<long> StoredPositions(const CIniStore& store) {
  const long count = store.GetInteger(kPcModeSection, kPcModeCountKey, 0);
  std::vector<long> positions;
  if (count <= 0) return positions;
  for (const char* section : {kPcModeNameSection, kPcModeSection}) {
    for (const std::string& key : store.Keys(section)) {
      // "Count" lies in the same section as the block texts and is dropped here, since it does not
      // start with a digit.
      const std::optional<long> index = CanonicalIndex(key);
      if (index && *index < count) positions.push_back(*index);
    }
  }
  // A complete preset has its key in both sections and is found twice. Sorting by number puts 10
  // after 9, which a sort of the key texts would not, and brings the duplicates together for
  // unique.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

bool IsNameSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

PcPresetList LoadPcPresets(const CIniStore& store) {
  PcPresetList list;
  // Skipped positions close up in the list: with keys 0, 1 and 2 and a damaged 1, key 2 becomes
  // list index 1. A list index is therefore not a key in the file.
  for (long i : StoredPositions(store)) {
    const std::string key = std::to_string(i);
    const std::optional<std::string> name = store.GetText(kPcModeNameSection, key);
    if (!name) continue;
    SceneRecord record;
    record.SetName(*name);
    const std::optional<std::string> text = store.GetText(kPcModeSection, key);
    if (!text || !HexCrcText::Decode(*text, record.Block().data())) continue;
    list.push_back(std::move(record));
  }
  return list;
}

std::vector<DamagedPcPreset> FindDamagedPcPresets(const CIniStore& store) {
  std::vector<DamagedPcPreset> damaged;
  for (long i : StoredPositions(store)) {
    const std::string key = std::to_string(i);
    DamagedPcPreset entry;
    entry.position = i;
    entry.name = store.GetText(kPcModeNameSection, key);
    entry.text = store.GetText(kPcModeSection, key);
    if (!entry.name && !entry.text) continue;  // nothing stored there
    if (!entry.name) {
      entry.damage = PcPresetDamage::NoName;
    } else if (!entry.text) {
      entry.damage = PcPresetDamage::NoBlockText;
    } else {
      EffectBlock block;
      // The decoded block is thrown away; only whether the text passes matters here. The test must
      // stay the same as in LoadPcPresets, or a position could be in both results or in neither.
      if (HexCrcText::Decode(*entry.text, block.data())) continue;
      entry.damage = PcPresetDamage::BadBlockText;
    }
    damaged.push_back(std::move(entry));
  }
  return damaged;
}

std::optional<std::string> PcPresetSectionProblem(const CIniStore& store) {
  const std::optional<std::string> countText = store.GetText(kPcModeSection, kPcModeCountKey);
  // The highest position a record is stored under, of either section.
  std::optional<long> highest;
  for (const char* section : {kPcModeNameSection, kPcModeSection}) {
    for (const std::string& key : store.Keys(section)) {
      const std::optional<long> index = CanonicalIndex(key);
      if (index && (!highest || *index > *highest)) highest = index;
    }
  }
  if (!countText) {
    if (highest) return std::string("it holds presets but no Count");
    return std::nullopt;
  }
  const std::optional<long> count = CanonicalIndex(*countText);
  if (!count) return "its Count is \"" + *countText + "\", not a number of presets";
  if (highest && *highest >= *count) {
    return "it holds presets beyond its Count of " + std::to_string(*count) + " (up to position " +
           std::to_string(*highest) + ")";
  }
  return std::nullopt;
}

const char* PcPresetDamageText(PcPresetDamage damage) {
  switch (damage) {
    case PcPresetDamage::NoName:
      return "it has no name";
    case PcPresetDamage::NoBlockText:
      return "it has no stored parameters";
    case PcPresetDamage::BadBlockText:
      return "its stored parameters fail their check";
  }
  return "it cannot be read";
}

std::size_t WritePcPresets(CIniStore& store, const PcPresetList& list) {
  // Must run before the sections are deleted, because the raw texts of damaged positions exist
  // only there.
  const std::vector<DamagedPcPreset> damaged = FindDamagedPcPresets(store);
  store.DeleteSection(kPcModeSection);
  store.DeleteSection(kPcModeNameSection);
  store.SetInteger(kPcModeSection, kPcModeCountKey,
                   static_cast<long>(list.size() + damaged.size()));
  std::size_t j = 0;
  for (const SceneRecord& record : list) {
    const std::string key = std::to_string(j);
    // The key advances only when both texts were stored, so a record that fails leaves no gap and
    // the next entry takes its key.
    if (store.SetText(kPcModeSection, key, HexCrcText::Encode(record.Block().data())) &&
        store.SetText(kPcModeNameSection, key, StorableName(record))) {
      ++j;
    }
  }
  // Taken before the damaged entries move j on, so the answer counts records of the list only.
  const std::size_t written = j;
  // The texts came from the file, one line each, so they go back as they were.
  for (const DamagedPcPreset& entry : damaged) {
    const std::string key = std::to_string(j);
    bool kept = true;
    if (entry.name) kept = store.SetText(kPcModeNameSection, key, *entry.name);
    if (kept && entry.text) kept = store.SetText(kPcModeSection, key, *entry.text);
    if (kept) ++j;
  }
  // Count was set for the case that everything fits. With 3 records and 1 damaged entry it starts
  // at 4; if one record is refused, j ends at 3 and Count is lowered to match.
  if (j != list.size() + damaged.size()) {
    store.SetInteger(kPcModeSection, kPcModeCountKey, static_cast<long>(j));
  }
  return written;
}

bool SavePcPresets(CIniStore& store, const PcPresetList& list, const std::string& path) {
  const std::size_t written = WritePcPresets(store, list);
  // The file is saved even when a record was refused, so false does not prove that the file is
  // unchanged.
  const bool saved = store.Save(path);
  return saved && written == list.size();
}

int AppendPcPreset(CIniStore& store, PcPresetList& list, const SceneRecord& record,
                   const std::string& path) {
  list.push_back(record);
  if (!SavePcPresets(store, list, path)) {
    // Takes the record out again and rebuilds the sections from the shorter list. The damaged
    // entries survive this too, as WritePcPresets picks them up from the store once more.
    list.pop_back();
    WritePcPresets(store, list);
    return -1;
  }
  return static_cast<int>(list.size() - 1);
}

std::u16string FoldedPresetName(std::string_view name) {
  std::u16string units = Utf8ToUtf16(name);
  for (char16_t& u : units) u = FoldCase(u);
  return units;
}

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
  const std::u16string ua = Utf8ToUtf16(a);
  const std::u16string ub = Utf8ToUtf16(b);
  // The form with both ends also compares the lengths. As folding never changes the number of
  // units, "ß" does not equal "ss".
  return std::equal(ua.begin(), ua.end(), ub.begin(), ub.end(),
                    [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

std::optional<std::size_t> FindPcPreset(const PcPresetList& list, std::string_view name) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (NamesEqualIgnoringCase(list[i].Name(), name)) return i;
  }
  return std::nullopt;
}

std::string TrimPresetName(std::string_view name) {
  std::size_t begin = 0;
  std::size_t end = name.size();
  while (begin < end && IsNameSpace(name[begin])) ++begin;
  while (end > begin && IsNameSpace(name[end - 1])) --end;
  return std::string(name.substr(begin, end - begin));
}

std::string CutPresetName(std::string_view name) {
  const std::u16string units = Utf8ToUtf16(name);
  // A name that fits is returned byte for byte, without a round trip through UTF-16.
  if (units.size() <= kMaxNewPresetNameUnits) return std::string(name);
  return Utf16ToUtf8(CutUtf16(units, kMaxNewPresetNameUnits));
}

NewPresetName CheckNewPresetName(std::string_view raw, const PcPresetList& list) {
  NewPresetName out;
  out.name = TrimPresetName(raw);
  if (out.name.empty()) {
    out.status = NewPresetNameStatus::Empty;
    return out;
  }
  out.name = CutPresetName(out.name);
  // The cut name is the one compared, so two long inputs that share their first 20 units count as
  // the same name.
  out.status = FindPcPreset(list, out.name) ? NewPresetNameStatus::Exists : NewPresetNameStatus::Ok;
  return out;
}

std::string ImportedPresetName(std::string_view stored, std::string_view path) {
  std::string name = TrimPresetName(stored);
  if (!name.empty()) return name;
  const std::size_t slash = path.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  constexpr std::string_view kExtension = ".ziv";
  if (file.size() >= kExtension.size() &&
      NamesEqualIgnoringCase(file.substr(file.size() - kExtension.size()), kExtension)) {
    file.remove_suffix(kExtension.size());
  }
  name = TrimPresetName(file);
  return name.empty() ? std::string("Scene") : name;
}

const char* NewPresetNameMessage(NewPresetNameStatus status) {
  switch (status) {
    case NewPresetNameStatus::Empty:
      return kMsgNameEmpty;
    case NewPresetNameStatus::Exists:
      return kMsgNameExists;
    case NewPresetNameStatus::Ok:
      break;
  }
  return "";
}

}  // namespace velmora
