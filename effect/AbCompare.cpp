#include "effect/AbCompare.h"

#include <utility>

#include "effect/BlockDiff.h"
#include "effect/EditJournal.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"

namespace velmora {

namespace {

// The tune as the box holds it: a bypassed channel's bands carry their saved gains
// (the mirror shows them flat while the box keeps them).
EffectBlock TuneOf(const CEffectController& controller) {
  EffectBlock tune = controller.Block();
  const int pass = controller.GetParam(param_index::kPassCtrl);
  for (int c = 0; c < kChannelCount; ++c) {
    if ((pass & (1 << c)) == 0) continue;
    for (int k = 0; k < kEqBandCount; ++k) {
      if (!controller.BandBypassed(c, k)) continue;
      tune.SetParamValue(param_index::EqGain(c, k), static_cast<std::uint16_t>(controller.SavedGain(c, k)));
    }
  }
  return tune;
}

}  // namespace

CAbCompare::CAbCompare(CEffectController& controller, CEditJournal* journal)
    : m_controller(controller), m_pJournal(journal) {
  Restart();
}

CAbCompare::~CAbCompare() {
  if (m_following) m_controller.RemoveObserver(this);
}

void CAbCompare::FollowBlockReads() {
  if (!m_following) m_controller.AddObserver(this);
  m_following = true;
}

void CAbCompare::Start() {
  m_beforeReads.reset();
  Restart();
}

void CAbCompare::Restart() {
  m_otherTaken = false;
  m_lastChanges = 0;
  SetActive(Slot::A);
}

void CAbCompare::SetActive(Slot slot) {
  if (std::exchange(m_active, slot) != slot && m_changed) m_changed();
}

void CAbCompare::OnBlockRead() {
  // The first read since the last command keeps what it replaced; later ones replace
  // only a pair that had just started anew.
  if (!m_beforeReads) m_beforeReads = Pair{m_active, m_other, m_otherTaken, m_lastChanges};
  Restart();
}

bool CAbCompare::KeepThroughReads() {
  if (!m_beforeReads) return false;
  const Pair kept = std::move(*m_beforeReads);
  m_beforeReads.reset();
  m_other = kept.other;
  m_otherTaken = kept.otherTaken;
  m_lastChanges = kept.lastChanges;
  SetActive(kept.active);
  return true;
}

const EffectBlock& CAbCompare::Other() {
  if (!m_otherTaken) {
    m_other = TuneOf(m_controller);
    m_otherTaken = true;
  }
  return m_other;
}

void CAbCompare::CopyActiveToOther() {
  m_beforeReads.reset();
  m_other = TuneOf(m_controller);
  m_otherTaken = true;
}

EffectBlock CAbCompare::Tune(Slot slot) const {
  return slot == m_active || !m_otherTaken ? TuneOf(m_controller) : m_other;
}

bool CAbCompare::Copy(Slot from, Slot to) {
  if (from == to) return true;
  m_beforeReads.reset();
  if (to != m_active) {
    CopyActiveToOther();
    m_lastChanges = 0;
    return true;
  }
  const EffectBlock source = Other();
  return ApplyToMirror(source);
}

bool CAbCompare::SwitchTo(Slot slot) {
  if (slot == m_active) return true;
  m_beforeReads.reset();
  const EffectBlock next = Other();
  m_other = TuneOf(m_controller);
  m_active = slot;
  const bool ok = ApplyToMirror(next);
  if (m_pJournal != nullptr) m_pJournal->Reset();
  if (m_changed) m_changed();
  return ok;
}

bool CAbCompare::ApplyToMirror(const EffectBlock& next) {
  // A quiet period first: everything below waits in the pending map for the closing
  // FlushNow, eleven changes to a packet.
  BlockApplyResult result;
  result.ok = m_controller.FlushNow();
  // Bypass records belong to the tune being left: they are forgotten. Where the mirror
  // shows such a band flat, the box still holds its saved gain, so the band is queued
  // (set away and back: SetParam queues only a change) to reach the box with the
  // next tune's value even when the mirror already shows it.
  for (int c = 0; c < kChannelCount; ++c) {
    for (int k = 0; k < kEqBandCount; ++k) {
      if (!m_controller.BandBypassed(c, k)) continue;
      m_controller.SetBandBypass(c, k, 0, 0);
      const int index = param_index::EqGain(c, k);
      if (m_controller.GetParam(index) == next.ParamValue(index)) {
        m_controller.SetParam(index, static_cast<std::uint16_t>(next.ParamValue(index) + 1));
        m_controller.SetParam(index, next.ParamValue(index));
      }
    }
  }
  result.changed = SetDifferingParams(m_controller, next);
  result.ok = m_controller.FlushNow() && result.ok;
  m_controller.RefreshAllCurves();
  // The next tune's bypassed channels are bypassed again: SetEqBypass saves their
  // gains and shows them flat.
  int done = 0;
  const int pass = next.ParamValue(param_index::kPassCtrl);
  for (int c = 0; c < kChannelCount; ++c) {
    if ((pass & (1 << c)) == 0 || (done & (1 << c)) != 0) continue;
    done |= 1 << c;
    if (m_controller.Partner(c) >= 0) done |= 1 << m_controller.Partner(c);
    result.ok = m_controller.SetEqBypass(c, true) && result.ok;
  }
  m_lastChanges = result.changed;
  return result.ok;
}

}  // namespace velmora
