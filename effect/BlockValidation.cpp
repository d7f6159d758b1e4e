#include "effect/BlockValidation.h"

#include <algorithm>
#include <cstdio>

#include "effect/Conversions.h"
#include "effect/ParamDisplay.h"
#include "effect/UserParamNames.h"

namespace velmora {
namespace {

constexpr int kCrossoverSpareBit = 0x20;

// value with at most decimals decimals, trailing zeros removed: 256, -3.5, 1250.021.
std::string Number(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out(text);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out == "-0" ? std::string("0") : out;
}

std::string Hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
  return text;
}

// The user-facing name of a whole parameter, or the stored name where it has none.
std::string NameOf(int index) {
  const std::vector<const UserParam*> users = UserParamNames::OfIndex(index);
  if (users.size() == 1 && users.front()->mask == 0xFFFF) return users.front()->name;
  return std::string(ParamTable::At(index)->name);
}

// The name of the type (bits 7-6) or the slope (bits 4-0) of a crossover byte.
std::string CrossoverPartName(int index, UserField field) {
  for (const UserParam* user : UserParamNames::OfIndex(index)) {
    if (user->field == field) return user->name;
  }
  return std::string(ParamTable::At(index)->name);
}

std::string Hundredths(int stored, const char* unit) { return Number(stored / 100.0, 2) + unit; }

void CheckCrossover(const EffectBlock& block, int index, bool highPass,
                    std::vector<BlockProblem>& out) {
  const int byte = StoredValue(block, index);
  const int type = CrossoverTypeIndex(static_cast<std::uint8_t>(byte));
  const int slope = CrossoverSlopeIndex(static_cast<std::uint8_t>(byte));
  if (type >= kCrossoverTypeCount) {
    out.push_back({index, CrossoverPartName(index, highPass ? UserField::HighPassType : UserField::LowPassType),
                   "type " + std::to_string(type), "Butterworth, Bessel or Linkwitz"});
  }
  if ((byte & kCrossoverSpareBit) != 0) {
    out.push_back({index, std::string(ParamTable::At(index)->name), Hex2(byte),
                   "the bytes with bit 5 clear"});
  }
  if (slope > kSlopeOff) {
    out.push_back({index, CrossoverPartName(index, highPass ? UserField::HighPassSlope : UserField::LowPassSlope),
                   "slope " + std::to_string(slope), "6..48 dB/oct or off"});
  }
}

void CheckParam(const EffectBlock& block, int index, const GainLimits& limits,
                std::vector<BlockProblem>& out) {
  const ParamKind kind = ParamTable::KindOf(index);
  const int value = StoredValue(block, index);
  if (kind == ParamKind::CrossoverType) {
    CheckCrossover(block, index, index < param_index::LowPassType(0), out);
    return;
  }
  if (index == param_index::kResetCtrl) {
    // A request to the box, never a stored value.
    if (value != 0) out.push_back({index, NameOf(index), std::to_string(value), "0 (no reset request)"});
    return;
  }
  if (IsValidParamValue(index, value, limits)) return;

  BlockProblem problem{index, NameOf(index), {}, {}};
  switch (kind) {
    case ParamKind::Mask:
      problem.value = Hex2(value);
      problem.range = "0x00..0x3F (bits 0-5, one per channel)";
      break;
    case ParamKind::Volume:
      problem.value = std::to_string(VolumeDb(value)) + " dB";
      problem.range = "-60..6 dB";
      break;
    case ParamKind::Delay:
      problem.value = Number(DelayMs(value), 3) + " ms";
      problem.range = "0..20 ms";
      break;
    case ParamKind::HighPassFreq:
      problem.value = std::to_string(value) + " Hz";
      problem.range = "20..20000 Hz or off";
      break;
    case ParamKind::LowPassFreq:
    case ParamKind::EqFreq:
      problem.value = std::to_string(value) + " Hz";
      problem.range = "20..20000 Hz";
      break;
    case ParamKind::EqQ:
      problem.value = Number(value / 100.0, 2);
      problem.range = "0.4..128";
      break;
    case ParamKind::EqGain: {
      const ParamRange range = RangeOf(kind, limits);
      problem.value = Hundredths(value, " dB");
      problem.range = Number(range.min / 100.0, 2) + ".." + Number(range.max / 100.0, 2) + " dB";
      break;
    }
    case ParamKind::Threshold:
      problem.value = Hundredths(value, " dBu");
      problem.range = "-30..6 dBu";
      break;
    case ParamKind::Attack:
      problem.value = Hundredths(value, " ms");
      problem.range = "0.3..100 ms";
      break;
    case ParamKind::Release:
      problem.value = std::to_string(value);
      problem.range = "0..5 (Atk*2..Atk*32)";
      break;
    case ParamKind::NoiseGate:
      problem.value = std::to_string(value);
      problem.range = "0..20";
      break;
    case ParamKind::CrossoverType:
      return;  // checked above
  }
  out.push_back(std::move(problem));
}

}  // namespace

std::string BlockProblem::Text() const { return name + ": " + value + " is outside " + range; }

std::vector<BlockProblem> ValidateBlock(const EffectBlock& block, const GainLimits& limits) {
  std::vector<BlockProblem> out;
  for (int index = 0; index < kParamCount; ++index) CheckParam(block, index, limits, out);
  return out;
}

std::vector<BlockProblem> ValidateParams(const EffectBlock& block, const std::vector<int>& indexes,
                                         const GainLimits& limits) {
  std::vector<BlockProblem> out;
  for (int index : indexes) {
    if (index >= 0 && index < kParamCount) CheckParam(block, index, limits, out);
  }
  return out;
}

std::string BlockProblemLines(const std::vector<BlockProblem>& problems, std::size_t maxLines,
                              bool indent) {
  std::string text;
  const std::size_t shown = maxLines == 0 ? problems.size() : std::min(maxLines, problems.size());
  for (std::size_t i = 0; i < shown; ++i) {
    if (!text.empty()) text += '\n';
    if (indent) text += "  ";
    text += problems[i].Text();
  }
  if (shown < problems.size()) {
    text += '\n';
    if (indent) text += "  ";
    text += "... and " + std::to_string(problems.size() - shown) + " more";
  }
  return text;
}

}  // namespace velmora
