#pragma once
// Comparing two effect blocks parameter by parameter (the box's block with the mirror,
// a scene with a PC preset, the A and B tunes), and bringing the mirror to another
// block through SetParam so that only the differing parameters go to the box.

#include <string>
#include <string_view>
#include <vector>

#include "effect/EffectBlock.h"

namespace velmora {

class CEffectController;

/// One parameter where two blocks differ.
struct ParamDifference {
  int index = 0;
  std::string_view name;  ///< the parameter's name (static storage)
  int valueA = 0;         ///< stored values (signed for EQ gains and thresholds)
  int valueB = 0;
  std::string textA;      ///< as the program shows them
  std::string textB;
};

/// Every parameter where a and b differ, in index order.
[[nodiscard]] std::vector<ParamDifference> DiffBlocks(const EffectBlock& a, const EffectBlock& b);

/// One difference as the user names it: a user-facing name ("CH1.eq5.gain", "CH3.mute",
/// "CH1.hp.slope") with both values in its unit ("-3.5dB", "on"); the stored name and
/// the program's display text where no user-facing name covers the bits that differ
/// (ResetCtrl, the unused bits of a mask).
struct NamedDifference {
  int index = 0;           ///< parameter index
  std::string name;        ///< user-facing name, or the stored one
  std::string_view storedName;
  int valueA = 0;          ///< stored values of the whole parameter
  int valueB = 0;
  std::string textA;
  std::string textB;
};

/// Every name whose value differs between a and b, in index order and, within one
/// parameter, in listing order (one name per differing mask bit, the type and slope of
/// a crossover byte separately).
[[nodiscard]] std::vector<NamedDifference> DiffBlocksByUserNames(const EffectBlock& a,
                                                                const EffectBlock& b);

struct BlockApplyResult {
  int changed = 0;  ///< parameters that differed and were set
  bool ok = true;   ///< false when the box did not take a batch
};

/// SetParam for every parameter of the mirror that differs from target; answers how
/// many. Nothing is flushed here.
int SetDifferingParams(CEffectController& controller, const EffectBlock& target);

/// Sets every parameter of the mirror that differs from target with SetParam, between
/// two FlushNow calls, so that the box gets just those, eleven to a 0x9C packet; then
/// rebuilds the drawn curves. Bypass and link state are left as they are.
BlockApplyResult ApplyBlockThroughParams(CEffectController& controller, const EffectBlock& target);

}  // namespace velmora
