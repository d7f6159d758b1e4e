#include "effect/AbCompare.h"

#include "effect/BlockDiff.h"
#include "effect/EditJournal.h"
#include "effect/EffectController.h"

namespace velmora {

CAbCompare::CAbCompare(CEffectController& controller, CEditJournal* journal)
    : m_controller(controller), m_pJournal(journal) {
  Start();
}

void CAbCompare::Start() {
  m_active = Slot::A;
  m_other = m_controller.Block();
  m_lastChanges = 0;
}

void CAbCompare::CopyActiveToOther() { m_other = m_controller.Block(); }

const EffectBlock& CAbCompare::Tune(Slot slot) const {
  return slot == m_active ? m_controller.Block() : m_other;
}

bool CAbCompare::SwitchTo(Slot slot) {
  if (slot == m_active) return true;
  const EffectBlock next = m_other;
  m_other = m_controller.Block();
  m_active = slot;
  const BlockApplyResult result = ApplyBlockThroughParams(m_controller, next);
  m_lastChanges = result.changed;
  if (m_pJournal != nullptr) m_pJournal->Reset();
  return result.ok;
}

}  // namespace velmora
