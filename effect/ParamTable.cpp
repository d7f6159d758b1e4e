/*
 * Builds the parameter table of the effect block at compile time and answers lookups on it by
 * index and by name. BuildLayout lists the fields in parameter order into parallel arrays,
 * BuildEntries turns these into entries, and static assertions stop the build when offsets and
 * sizes do not join up. Kind, channel and band are not stored but worked out from the index and
 * the param_index starts, so the order of the Add calls, param_index and KindOf must change
 * together. RangeOf and IsValidParamValue build on the kind to judge stored values.
 */
#include "effect/ParamTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace velmora {
namespace {

// Names are built at compile time into fixed buffers; the entries' views point here.
struct NameBuffer {
  // The longest names, such as "Box0_HFliter_Type_Xoct" with 22 characters, fit. A name over 32
  // would write past the array, which constant evaluation rejects, so the build fails.
  std::array<char, 32> text{};
  std::size_t length = 0;

  constexpr void Append(std::string_view part) {
    for (char c : part) text[length++] = c;
  }
  // Writes the higher digits first by recursion: 12 calls itself with 1, which writes '1', and
  // then adds '2'. The value must not be negative.
  constexpr void AppendNumber(int value) {
    if (value >= 10) AppendNumber(value / 10);
    text[length++] = static_cast<char>('0' + value % 10);
  }
  [[nodiscard]] constexpr std::string_view View() const { return {text.data(), length}; }
};

struct Layout {
  std::array<NameBuffer, kParamCount> names{};
  std::array<std::int32_t, kParamCount> offsets{};
  std::array<SizeKind, kParamCount> sizes{};
  int count = 0;

  constexpr NameBuffer& Add(int offset, SizeKind size) {
    offsets[static_cast<std::size_t>(count)] = offset;
    sizes[static_cast<std::size_t>(count)] = size;
    // The slot is picked before count moves on, so offsets, sizes and names share one index, which
    // becomes the parameter's id. The caller still has to append the name to the returned buffer.
    return names[static_cast<std::size_t>(count++)];
  }
  constexpr void Add(int offset, SizeKind size, std::string_view name) {
    Add(offset, size).Append(name);
  }
  // "<prefix><n><suffix>", e.g. "Volume_" 3 "" or "Box" 2 "_HFliter_Freq".
  constexpr void Add(int offset, SizeKind size, std::string_view prefix, int n,
                     std::string_view suffix) {
    NameBuffer& name = Add(offset, size);
    name.Append(prefix);
    name.AppendNumber(n);
    name.Append(suffix);
  }
};

// Walks the block layout in parameter order.
constexpr Layout BuildLayout() {
  namespace off = block_offset;
  constexpr SizeKind kByte = SizeKind::Byte;
  constexpr SizeKind kWord = SizeKind::Word;
  Layout l;
  l.Add(off::kMuteCtrl, kByte, "MuteCtrl");
  l.Add(off::kPassCtrl, kByte, "PassCtrl");
  l.Add(off::kPhaseCtrl, kByte, "PhaseCtrl");
  l.Add(off::kResetCtrl, kByte, "ResetCtrl");
  l.Add(off::kMainVol, kByte, "MainVol");
  for (int n = 0; n < kChannelCount; ++n) l.Add(off::Volume(n), kByte, "Volume_", n, "");
  for (int n = 0; n < kChannelCount; ++n) l.Add(off::Delay(n), kWord, "Delay_", n, "");
  for (int n = 0; n < kChannelCount; ++n) {
    // Type and corner alternate within each channel, which is why KindOf and ChannelOf work in
    // steps of 2 here.
    l.Add(off::HighPassType(n), kByte, "Box", n, "_HFliter_Type_Xoct");
    l.Add(off::HighPassFreq(n), kWord, "Box", n, "_HFliter_Freq");
  }
  for (int n = 0; n < kChannelCount; ++n) {
    l.Add(off::LowPassType(n), kByte, "Box", n, "_LFliter_Type_Xoct");
    l.Add(off::LowPassFreq(n), kWord, "Box", n, "_LFliter_Freq");
  }
  for (int n = 0; n < kChannelCount; ++n) {
    for (int k = 0; k < kEqBandCount; ++k) {
      constexpr std::array<std::string_view, 3> kFields = {"_Freq", "_Q", "_Gain"};
      // Offsets and suffixes pair up by position. The order frequency, Q, gain must also match
      // param_index and the kEq array in KindOf.
      const std::array<int, 3> offsets = {off::EqFreq(n, k), off::EqQ(n, k),
                                          off::EqGain(n, k)};
      for (std::size_t f = 0; f < kFields.size(); ++f) {
        NameBuffer& name = l.Add(offsets[f], kWord);
        name.Append("Box");
        name.AppendNumber(n);
        name.Append("_EQ");
        name.AppendNumber(k);
        name.Append(kFields[f]);
      }
    }
  }
  for (int n = 0; n < kChannelCount; ++n) {
    l.Add(off::Threshold(n), kWord, "Box", n, "_Param_Threshold");
    l.Add(off::Attack(n), kWord, "Box", n, "_Param_Attack");
    l.Add(off::Release(n), kByte, "Box", n, "_Param_Release");
  }
  l.Add(off::kNoiseGate, kByte, "NoiseGate");
  return l;
}

// Needs static storage, since the name views in kEntries point into its buffers for the whole run.
constexpr Layout kLayout = BuildLayout();

constexpr std::array<ParamEntry, kParamCount> BuildEntries() {
  std::array<ParamEntry, kParamCount> entries{};
  for (int i = 0; i < kParamCount; ++i) {
    const auto at = static_cast<std::size_t>(i);
    entries[at] = ParamEntry{i, kLayout.offsets[at], kLayout.sizes[at], kLayout.names[at].View()};
  }
  return entries;
}

constexpr std::array<ParamEntry, kParamCount> kEntries = BuildEntries();

// The layout must produce exactly the table and tile the block.
constexpr bool TilesBlock() {
  if (kLayout.count != kParamCount) return false;
  int next = 0;
  for (const ParamEntry& e : kEntries) {
    // Each entry must start where the one before it ended: Delay_0 is a word at offset 11, so
    // Delay_1 must be at 13. A gap, an overlap or two swapped fields stops the build.
    if (e.offset != next) return false;
    next += static_cast<int>(e.sizeKind);
  }
  return next == static_cast<int>(kEffectBlockSize);
}
static_assert(TilesBlock(), "parameter table must tile the effect block");
// The tiling test does not look at param_index, so these spot checks tie its formulas to the
// table: EqGain(2, 4) is 41 + 186 + 12 + 2 = 241.
static_assert(kEntries[param_index::EqGain(2, 4)].offset == block_offset::EqGain(2, 4));
static_assert(kEntries[param_index::kNoiseGate].offset == block_offset::kNoiseGate);

constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

std::span<const ParamEntry> ParamTable::Entries() { return kEntries; }

const ParamEntry* ParamTable::At(int index) {
  if (index < 0 || index >= kParamCount) return nullptr;
  return &kEntries[static_cast<std::size_t>(index)];
}

std::optional<int> ParamTable::Find(std::string_view name) {
  for (const ParamEntry& e : kEntries)
    if (e.name == name) return e.id;
  return std::nullopt;
}

std::optional<int> ParamTable::FindIgnoringCase(std::string_view name) {
  for (const ParamEntry& e : kEntries)
    if (EqualIgnoringCase(e.name, name)) return e.id;
  return std::nullopt;
}

ParamKind ParamTable::KindOf(int index) {
  namespace pi = param_index;
  if (index < 0 || index >= kParamCount || index < pi::kMainVol) return ParamKind::Mask;
  if (index < pi::Delay(0)) return ParamKind::Volume;  // MainVol and Volume_n
  if (index < pi::HighPassType(0)) return ParamKind::Delay;
  // Each test relies on those above having ruled out the lower indexes. Even distances from the
  // start are types: 19 - 17 = 2 is the type of channel 1, and 20 - 17 = 3 is its corner.
  if (index < pi::LowPassType(0))
    return (index - pi::HighPassType(0)) % 2 == 0 ? ParamKind::CrossoverType
                                                  : ParamKind::HighPassFreq;
  if (index < pi::EqFreq(0, 0))
    return (index - pi::LowPassType(0)) % 2 == 0 ? ParamKind::CrossoverType
                                                 : ParamKind::LowPassFreq;
  if (index < pi::Threshold(0)) {
    constexpr std::array<ParamKind, 3> kEq = {ParamKind::EqFreq, ParamKind::EqQ, ParamKind::EqGain};
    return kEq[static_cast<std::size_t>((index - pi::EqFreq(0, 0)) % 3)];
  }
  if (index < pi::kNoiseGate) {
    constexpr std::array<ParamKind, 3> kDyn = {ParamKind::Threshold, ParamKind::Attack,
                                               ParamKind::Release};
    // Index 604 gives 604 - 599 = 5 and 5 % 3 = 2, a release.
    return kDyn[static_cast<std::size_t>((index - pi::Threshold(0)) % 3)];
  }
  return ParamKind::NoiseGate;
}

int ParamTable::ChannelOf(int index) {
  namespace pi = param_index;
  if (index < pi::Volume(0) || index >= pi::kNoiseGate) return -1;
  if (index < pi::Delay(0)) return index - pi::Volume(0);
  if (index < pi::HighPassType(0)) return index - pi::Delay(0);
  if (index < pi::LowPassType(0)) return (index - pi::HighPassType(0)) / 2;
  if (index < pi::EqFreq(0, 0)) return (index - pi::LowPassType(0)) / 2;
  // One channel takes 3 * 31 = 93 EQ indexes: 241 gives 200 / 93 = 2, so channel 2.
  if (index < pi::Threshold(0)) return (index - pi::EqFreq(0, 0)) / (3 * kEqBandCount);
  return (index - pi::Threshold(0)) / 3;
}

int ParamTable::BandOf(int index) {
  namespace pi = param_index;
  if (index < pi::EqFreq(0, 0) || index >= pi::Threshold(0)) return -1;
  // The remainder drops the channels before this one and the division drops the field within the
  // band: 241 gives 200 % 93 = 14, then 14 / 3 = 4.
  return ((index - pi::EqFreq(0, 0)) % (3 * kEqBandCount)) / 3;
}

ParamRange RangeOf(ParamKind kind, const GainLimits& limits) {
  switch (kind) {
    case ParamKind::Mask: return {0, 0x3F, false};
    case ParamKind::Volume: return {0, 66, false};
    // 960 samples at 48 kHz are 20 ms.
    case ParamKind::Delay: return {0, 960, false};
    case ParamKind::CrossoverType: return {0, 0xFF, false};
    case ParamKind::HighPassFreq: return {0, 20000, false};
    case ParamKind::LowPassFreq: return {20, 20000, false};
    case ParamKind::EqFreq: return {20, 20000, false};
    case ParamKind::EqQ: return {40, 12800, false};
    case ParamKind::EqGain: {
      // Whole 0.01 dB inside the limits, within what a signed word holds.
      const double lo = std::clamp(limits.minDb * 100.0, -32768.0, 32767.0);
      // Clamping comes before the conversion to int, which could not hold a huge limit. Rounding
      // goes inward: limits of -2.125 and 2.125 dB give -212..212. A minimum above the maximum
      // leaves no valid value.
      const double hi = std::clamp(limits.maxDb * 100.0, -32768.0, 32767.0);
      return {static_cast<int>(std::ceil(lo)), static_cast<int>(std::floor(hi)), true};
    }
    case ParamKind::Threshold: return {-3000, 600, true};
    case ParamKind::Attack: return {30, 10000, false};
    case ParamKind::Release: return {0, 5, false};
    case ParamKind::NoiseGate: return {0, 20, false};
  }
  return {0, 0, false};
}

bool IsValidParamValue(int index, int value, const GainLimits& limits) {
  if (index < 0 || index >= kParamCount) return false;
  const ParamKind kind = ParamTable::KindOf(index);
  const ParamRange range = RangeOf(kind, limits);
  if (value < range.min || value > range.max) return false;
  switch (kind) {
    case ParamKind::CrossoverType:
      // The range test has already limited value to one byte, so the shift gives 0..3. 0x48 is
      // type 1 with slope 8 and passes; 0x49 has slope 9 and 0xC0 has type 3, so both fail.
      return (value & 0x20) == 0 && (value >> 6) <= 2 && (value & 0x1F) <= 8;
    // A single range cannot express the gap 1..19 between off and the lowest corner.
    case ParamKind::HighPassFreq: return value == 0 || value >= 20;
    default: return true;
  }
}

}  // namespace velmora
