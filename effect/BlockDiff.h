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
