#pragma once
// The one check of a whole effect block against what every parameter may hold, made
// before a block goes to the box or into the PC preset list (a scene written to the
// box, a scene imported, a PC preset loaded, a filter import's result).
//
// Every parameter is checked against its range (ParamTable.h's RangeOf, EQ gains against
// the installation's gain limits), the channel masks against their six channel bits,
// ResetCtrl against 0 (a stored block holds no reset request: a written 63 would reset
// every channel), and each crossover byte field by field: the type (bits 7-6, 0..2),
// the unused bit 5, the slope (bits 4-0, 0..8).
//
// A problem names the parameter as the user knows it (CH1.eq1.gain, master; the stored
// name where there is no user-facing one: MuteCtrl, ResetCtrl), its value in its unit
// and the valid values: "CH1.eq1.gain: 256 dB is outside -20..20 dB".

#include <cstddef>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "effect/ParamTable.h"

namespace velmora {

struct BlockProblem {
  int index = 0;      ///< parameter index
  std::string name;   ///< "CH1.eq1.gain", "master", "CH1.hp.slope", "ResetCtrl"
  std::string value;  ///< the value in the parameter's unit: "256 dB", "type 3"
  std::string range;  ///< the valid values: "-20..20 dB", "Butterworth, Bessel or Linkwitz"

  /// "NAME: VALUE is outside RANGE" (the English sentence; the window translates the
  /// pattern "%1: %2 is outside %3").
  [[nodiscard]] std::string Text() const;

  friend bool operator==(const BlockProblem&, const BlockProblem&) = default;
};

/// The English pattern of BlockProblem::Text, with %1 name, %2 value, %3 range.
inline constexpr char kBlockProblemPattern[] = "%1: %2 is outside %3";

/// Every parameter of block that holds a value it may not, in parameter index order
/// (a crossover byte may give two problems: its type and its slope). Empty for a block
/// that may go to the box.
[[nodiscard]] std::vector<BlockProblem> ValidateBlock(const EffectBlock& block,
                                                      const GainLimits& limits = {});

/// Only the problems among the given parameter indexes (ascending or not).
[[nodiscard]] std::vector<BlockProblem> ValidateParams(const EffectBlock& block,
                                                       const std::vector<int>& indexes,
                                                       const GainLimits& limits = {});

/// The problems one per line ("  " before each when indent), at most maxLines of them
/// followed by "... and N more" when there are more; maxLines 0 lists all.
[[nodiscard]] std::string BlockProblemLines(const std::vector<BlockProblem>& problems,
                                            std::size_t maxLines = 0, bool indent = false);

}  // namespace velmora
