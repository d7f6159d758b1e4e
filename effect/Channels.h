#pragma once
// Channel numbering. Inside the effect block the six output channels are 0..5 (Box0 to
// Box5, bit n of the masks); the interface labels them CH5, CH6, CH1, CH2, CH3, CH4 in
// that block order, so block channel 2 is "CH1". The car view's seats run in label
// order. Linkable pairs are (2, 3) "CH1 - CH2", (4, 5) "CH3 - CH4", (0, 1) "CH5 - CH6".

#include <array>
#include <optional>
#include <string_view>

#include "effect/EffectBlock.h"

namespace velmora {

[[nodiscard]] constexpr bool IsValidChannel(int channel) {
  return channel >= 0 && channel < kChannelCount;
}

/// 1-based label number of a block channel: 2 -> 1 ... 5 -> 4, 0 -> 5, 1 -> 6.
/// 0 for a channel outside 0..5.
[[nodiscard]] constexpr int ChannelLabelNumber(int channel) {
  return IsValidChannel(channel) ? (channel + 4) % kChannelCount + 1 : 0;
}

/// Block channel of label number 1..6 ("CH1" is 2); -1 outside 1..6.
[[nodiscard]] constexpr int ChannelFromLabelNumber(int number) {
  return number >= 1 && number <= kChannelCount ? (number + 1) % kChannelCount : -1;
}

/// "CH1".."CH6" for block channels 0..5; an empty text outside that range.
[[nodiscard]] constexpr std::string_view ChannelLabel(int channel) {
  constexpr std::array<std::string_view, kChannelCount> kLabels = {"CH5", "CH6", "CH1",
                                                                   "CH2", "CH3", "CH4"};
  return IsValidChannel(channel) ? kLabels[static_cast<std::size_t>(channel)]
                                 : std::string_view{};
}

/// Block channel addressed by car-view seat i (0..5, label order): (i + 2) mod 6.
/// -1 for a seat outside 0..5.
[[nodiscard]] constexpr int ChannelOfSeat(int seat) {
  return IsValidChannel(seat) ? (seat + 2) % kChannelCount : -1;
}

/// Car-view seat of a block channel; -1 for a channel outside 0..5.
[[nodiscard]] constexpr int SeatOfChannel(int channel) {
  return IsValidChannel(channel) ? (channel + 4) % kChannelCount : -1;
}

/// The channel that can be linked with channel: 2 <-> 3, 4 <-> 5, 0 <-> 1; -1 outside
/// 0..5.
[[nodiscard]] constexpr int LinkPartner(int channel) {
  return IsValidChannel(channel) ? (channel ^ 1) : -1;
}

/// Index 0..2 of the linkable pair holding channel, in label order: (2, 3) is 0,
/// (4, 5) is 1, (0, 1) is 2. -1 outside 0..5.
[[nodiscard]] constexpr int LinkPairIndex(int channel) {
  return IsValidChannel(channel) ? ((channel / 2) + 2) % 3 : -1;
}

/// The lower block channel of pair index 0..2 (2, 4 or 0); -1 outside 0..2.
[[nodiscard]] constexpr int LinkPairFirstChannel(int pairIndex) {
  return pairIndex >= 0 && pairIndex < 3 ? ((pairIndex + 1) % 3) * 2 : -1;
}

/// "CH1 - CH2", "CH3 - CH4" or "CH5 - CH6" for a channel of the pair; empty outside
/// 0..5.
[[nodiscard]] constexpr std::string_view LinkPairLabel(int channel) {
  constexpr std::array<std::string_view, 3> kPairs = {"CH1 - CH2", "CH3 - CH4",
                                                      "CH5 - CH6"};
  const int pair = LinkPairIndex(channel);
  return pair >= 0 ? kPairs[static_cast<std::size_t>(pair)] : std::string_view{};
}

/// Block channel of a label "CH1".."CH6", letters in any case, no surrounding text.
[[nodiscard]] constexpr std::optional<int> ParseChannelLabel(std::string_view text) {
  if (text.size() != 3) return std::nullopt;
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  if (lower(text[0]) != 'c' || lower(text[1]) != 'h') return std::nullopt;
  if (text[2] < '1' || text[2] > '6') return std::nullopt;
  return ChannelFromLabelNumber(text[2] - '0');
}

}  // namespace velmora
