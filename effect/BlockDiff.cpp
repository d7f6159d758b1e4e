#include "effect/BlockDiff.h"

#include "effect/EffectController.h"
#include "effect/ParamDisplay.h"
#include "effect/ParamTable.h"
#include "effect/UserParamNames.h"

namespace velmora {

std::vector<ParamDifference> DiffBlocks(const EffectBlock& a, const EffectBlock& b) {
  std::vector<ParamDifference> out;
  for (const ParamEntry& entry : ParamTable::Entries()) {
    if (a.ParamValue(entry.id) == b.ParamValue(entry.id)) continue;
    out.push_back({entry.id, entry.name, StoredValue(a, entry.id), StoredValue(b, entry.id),
                   FormatParamValue(a, entry.id), FormatParamValue(b, entry.id)});
  }
  return out;
}

std::vector<NamedDifference> DiffBlocksByUserNames(const EffectBlock& a, const EffectBlock& b) {
  std::vector<NamedDifference> out;
  for (const ParamEntry& entry : ParamTable::Entries()) {
    const int rawA = a.ParamValue(entry.id);
    const int rawB = b.ParamValue(entry.id);
    if (rawA == rawB) continue;
    const int valueA = StoredValue(a, entry.id);
    const int valueB = StoredValue(b, entry.id);
    int covered = 0;
    for (const UserParam* user : UserParamNames::OfIndex(entry.id)) {
      covered |= user->mask;
      if (((rawA ^ rawB) & user->mask) == 0) continue;
      out.push_back({entry.id, user->name, entry.name, valueA, valueB, UserValueText(*user, valueA),
                     UserValueText(*user, valueB)});
    }
    // Bits no user-facing name shows (ResetCtrl, bits 6-7 of a mask).
    if (((rawA ^ rawB) & ~covered & 0xFFFF) != 0) {
      out.push_back({entry.id, std::string(entry.name), entry.name, valueA, valueB,
                     FormatParamValue(a, entry.id), FormatParamValue(b, entry.id)});
    }
  }
  return out;
}

int SetDifferingParams(CEffectController& controller, const EffectBlock& target) {
  int changed = 0;
  for (const ParamEntry& entry : ParamTable::Entries()) {
    const std::uint16_t value = target.ParamValue(entry.id);
    // Read at each step and not beforehand, so it sees whatever the earlier SetParam calls left.
    if (controller.GetParam(entry.id) == value) continue;
    controller.SetParam(entry.id, value);
    ++changed;
  }
  return changed;
}

BlockApplyResult ApplyBlockThroughParams(CEffectController& controller, const EffectBlock& target) {
  BlockApplyResult result;
  // The first FlushNow starts a quiet period, so the throttle holds every change
  // until the closing FlushNow packs them together.
  result.ok = controller.FlushNow();
  result.changed = SetDifferingParams(controller, target);
  // FlushNow stands left of the && so that it runs even when the first flush failed; the other way
  // round the changes would stay unsent.
  result.ok = controller.FlushNow() && result.ok;
  // Done once after all changes, and also after a failed flush, since the mirror has changed
  // either way.
  controller.RefreshAllCurves();
  return result;
}

}  // namespace velmora
