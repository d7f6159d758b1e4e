/*
 * Turns one stored parameter of an EffectBlock into display text. StoredValue widens the raw 16
 * bits with the sign that the parameter's kind calls for, and FormatParamValue then chooses a
 * formatter by the same kind. Masks and crossover bytes are put together by the local helpers. An
 * index unknown to ParamTable yields 0 or an empty string.
 */
#include "effect/ParamDisplay.h"

#include <cstdio>

#include "effect/Channels.h"
#include "effect/Conversions.h"
#include "effect/ParamTable.h"

namespace velmora {
namespace {

// Labels of the set channel bits in label order (CH1 first); bits 6 and 7 name no
// channel and are shown as a hexadecimal remainder.
std::string MaskText(int mask) {
  std::string text;
  for (int number = 1; number <= kChannelCount; ++number) {
    // The loop counts labels while the mask is indexed by channel, so each number is translated
    // before its bit is tested.
    const int channel = ChannelFromLabelNumber(number);
    if ((mask & (1 << channel)) == 0) continue;
    if (!text.empty()) text += ' ';
    text += ChannelLabel(channel);
  }
  // A mask of 0x40 alone reads "+0x40", and a mask of 0 reads "none".
  if ((mask & 0xC0) != 0) {
    char extra[16];
    std::snprintf(extra, sizeof extra, "+0x%02X", mask & 0xC0);
    if (!text.empty()) text += ' ';
    text += extra;
  }
  return text.empty() ? std::string("none") : text;
}

std::string CrossoverText(int byte) {
  const int type = CrossoverTypeIndex(static_cast<std::uint8_t>(byte));
  const int slope = CrossoverSlopeIndex(static_cast<std::uint8_t>(byte));
  std::string text(CrossoverTypeText(type));
  // A type or slope without a name keeps its number in the text, so an unusual byte can still be
  // identified.
  if (text.empty()) text = "type " + std::to_string(type);
  const std::string_view slopeText = CrossoverSlopeText(slope);
  text += ' ';
  if (slopeText.empty()) {
    text += "OFF (slope " + std::to_string(slope) + ")";
  } else {
    text += slopeText;
  }
  return text;
}

}  // namespace

int StoredValue(const EffectBlock& block, int index) {
  if (ParamTable::At(index) == nullptr) return 0;
  const std::uint16_t raw = block.ParamValue(index);
  const ParamKind kind = ParamTable::KindOf(index);
  // For a signed kind, raw 0xFF38 becomes -200 instead of 65336; as an EqGain value, -200 prints
  // as "-2.00dB".
  if (RangeOf(kind).isSigned) return static_cast<std::int16_t>(raw);
  return raw;
}

std::string FormatParamValue(const EffectBlock& block, int index) {
  if (ParamTable::At(index) == nullptr) return {};
  const int value = StoredValue(block, index);
  switch (ParamTable::KindOf(index)) {
    case ParamKind::Mask: return MaskText(value);
    case ParamKind::Volume: return VolumeText(value);
    case ParamKind::Delay: return DelayText(value, DelayUnit::Ms) + "ms";
    case ParamKind::CrossoverType: return CrossoverText(value);
    case ParamKind::HighPassFreq: return HighPassText(value);
    case ParamKind::LowPassFreq:
    case ParamKind::EqFreq: return FrequencyText(value);
    case ParamKind::EqQ: return QText(value);
    case ParamKind::EqGain: {
      char text[32];
      std::snprintf(text, sizeof text, "%0.02fdB", value / 100.0);
      return text;
    }
    case ParamKind::Threshold: return ThresholdText(static_cast<std::int16_t>(value));
    case ParamKind::Attack: return AttackText(value);
    case ParamKind::Release: {
      const std::string_view text = ReleaseText(value);
      return text.empty() ? "release " + std::to_string(value) : std::string(text);
    }
    case ParamKind::NoiseGate: return NoiseGateText(value);
  }
  return std::to_string(value);
}

}  // namespace velmora
