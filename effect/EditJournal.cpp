/*
 * Records edits as differences between two snapshots of the controller and replays those
 * differences in either direction. m_known is the last snapshot: a recording call captures the
 * state now, diffs it against m_known, moves m_known forward and pushes a non-empty step. Undo and
 * Redo first call Sync, so stray edits are recorded before a step is replayed by Apply, which then
 * takes a new snapshot. m_knownReads tells edits from whole-block reads: when the controller's
 * count differs, Sync and CommitGesture drop the history instead of diffing.
 */
#include "effect/EditJournal.h"

#include <algorithm>

#include "effect/EffectController.h"
#include "effect/ParamTable.h"

namespace velmora {
namespace {

// First block channel of link pair 0 (2, 3), 1 (4, 5), 2 (0, 1).
constexpr std::array<int, 3> kPairFirst = {2, 4, 0};

// Counts capacity rather than size, so reserved but unused elements are included.
template <typename T>
std::size_t VectorBytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

}  // namespace

std::size_t JournalStep::Bytes() const {
  // A capacity up to 15 is taken as text stored inside the string object, which sizeof already
  // covers. A capacity of 30 adds 31 bytes, one for the terminator.
  const std::size_t labelHeap = label.capacity() > 15 ? label.capacity() + 1 : 0;
  return sizeof(JournalStep) + labelHeap + VectorBytes(changes) + VectorBytes(links) +
         VectorBytes(bypass);
}

// A capacity of 0 is raised to 1, since Push would otherwise discard the step it had just added.
CEditJournal::CEditJournal(CEffectController& controller, std::size_t capacity)
    : m_controller(controller), m_capacity(std::max<std::size_t>(capacity, 1)) {
  Reset();
}

CEditJournal::State CEditJournal::Capture() const {
  State s;
  s.block = m_controller.Block();
  // Position p is the pair number that Difference stores and Apply later hands to LinkChannels.
  for (std::size_t p = 0; p < kPairFirst.size(); ++p) s.masters[p] = m_controller.Link(kPairFirst[p]).master;
  for (int c = 0; c < kChannelCount; ++c) {
    for (int k = 0; k < kEqBandCount; ++k) {
      const auto ci = static_cast<std::size_t>(c), ki = static_cast<std::size_t>(k);
      s.flags[ci][ki] = m_controller.BandBypassed(c, k) ? 1 : 0;
      s.gains[ci][ki] = static_cast<std::int16_t>(m_controller.SavedGain(c, k));
    }
  }
  return s;
}

JournalStep CEditJournal::Difference(const State& from, const State& to) {
  JournalStep step;
  // Counting first lets reserve ask for the needed size once, so a long-lived step carries little
  // spare memory.
  std::size_t changed = 0;
  for (int i = 0; i < kParamCount; ++i) changed += from.block.ParamValue(i) != to.block.ParamValue(i) ? 1 : 0;
  step.changes.reserve(changed);
  for (int i = 0; i < kParamCount; ++i) {
    const std::uint16_t a = from.block.ParamValue(i), b = to.block.ParamValue(i);
    if (a != b) step.changes.push_back({static_cast<std::uint16_t>(i), a, b});
  }
  for (std::size_t p = 0; p < from.masters.size(); ++p) {
    if (from.masters[p] != to.masters[p]) {
      step.links.push_back({static_cast<std::uint8_t>(p), from.masters[p], to.masters[p]});
    }
  }
  for (int c = 0; c < kChannelCount; ++c) {
    for (int k = 0; k < kEqBandCount; ++k) {
      const auto ci = static_cast<std::size_t>(c), ki = static_cast<std::size_t>(k);
      // Flag and gain form one record: if either differs, both are stored, so a replay can restore
      // them together.
      if (from.flags[ci][ki] == to.flags[ci][ki] && from.gains[ci][ki] == to.gains[ci][ki]) continue;
      step.bypass.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(k),
                             from.flags[ci][ki], to.flags[ci][ki], from.gains[ci][ki],
                             to.gains[ci][ki]});
    }
  }
  step.links.shrink_to_fit();
  step.bypass.shrink_to_fit();
  return step;
}

// m_depth is left alone, so a gesture that is open here still pairs with its CommitGesture, which
// then diffs from this new snapshot.
void CEditJournal::Reset() {
  m_undo.clear();
  m_redo.clear();
  m_redo.shrink_to_fit();
  m_known = Capture();
  m_knownReads = m_controller.BlockReads();
}

bool CEditJournal::BlockReadPending() const { return m_controller.BlockReads() != m_knownReads; }

// Must run before BeginGesture, Undo or Redo: their Sync would see the same pending read and reset
// the journal.
bool CEditJournal::TakeBlockRead(std::string label) {
  if (!BlockReadPending()) return false;
  const State now = Capture();
  JournalStep step = Difference(m_known, now);
  // Snapshot and read count advance together even when nothing differs. With the old count left in
  // place, the next Sync would throw the history away.
  m_known = now;
  m_knownReads = m_controller.BlockReads();
  if (step.changes.empty() && step.links.empty() && step.bypass.empty()) return false;
  step.label = std::move(label);
  Push(std::move(step));
  return true;
}

void CEditJournal::Sync() {
  // Checked before diffing, so that a recalled block is not recorded as if the user had edited it.
  if (m_controller.BlockReads() != m_knownReads) {
    Reset();
    return;
  }
  const State now = Capture();
  JournalStep step = Difference(m_known, now);
  m_known = now;
  // Returning before Push matters: an unchanged state must not clear the redo stack, or Redo could
  // never follow Undo.
  if (step.changes.empty() && step.links.empty() && step.bypass.empty()) return;
  step.label = kOutsideEditLabel;
  Push(std::move(step));
}

void CEditJournal::Push(JournalStep step) {
  m_undo.push_back(std::move(step));
  while (m_undo.size() > m_capacity) m_undo.pop_front();
  // Redo steps hold values relative to a state that the new step has just replaced.
  m_redo.clear();
}

void CEditJournal::BeginGesture(std::string label) {
  if (m_depth++ > 0) return;
  // Gives earlier stray changes their own step and leaves m_known at the gesture's starting state,
  // which CommitGesture diffs against.
  Sync();
  m_label = std::move(label);
}

bool CEditJournal::CommitGesture() {
  if (m_depth == 0) return false;
  // After two BeginGesture calls the first commit lowers the depth to 1 and records nothing; the
  // second reaches 0 and records both parts as one step.
  if (--m_depth > 0) return false;
  if (m_controller.BlockReads() != m_knownReads) {
    Reset();
    return false;
  }
  const State now = Capture();
  JournalStep step = Difference(m_known, now);
  m_known = now;
  if (step.changes.empty() && step.links.empty() && step.bypass.empty()) return false;
  step.label = std::move(m_label);
  step.label.shrink_to_fit();
  Push(std::move(step));
  return true;
}

// Predicts, without recording, whether Sync would push a step. Each call captures the full state,
// and so do the queries built on it.
bool CEditJournal::OutsideChanges() const {
  if (m_controller.BlockReads() != m_knownReads) return false;
  const State now = Capture();
  return !(now.block == m_known.block) || now.masters != m_known.masters ||
         now.flags != m_known.flags || now.gains != m_known.gains;
}

bool CEditJournal::CanUndo() const {
  if (m_depth > 0 || m_controller.BlockReads() != m_knownReads) return false;
  // Stray changes count even with an empty stack, because Undo's Sync turns them into a step and
  // then undoes it.
  return !m_undo.empty() || OutsideChanges();
}

// Stray changes rule out a redo, since the Sync in Redo would push them and so clear m_redo.
bool CEditJournal::CanRedo() const {
  return m_depth == 0 && !m_redo.empty() && m_controller.BlockReads() == m_knownReads &&
         !OutsideChanges();
}

std::string CEditJournal::UndoLabel() const {
  if (!CanUndo()) return {};
  return OutsideChanges() ? std::string(kOutsideEditLabel) : m_undo.back().label;
}

std::string CEditJournal::RedoLabel() const {
  return CanRedo() && !OutsideChanges() ? m_redo.back().label : std::string();
}

std::size_t CEditJournal::UndoCount() const { return m_undo.size(); }

std::size_t CEditJournal::StepBytes() const {
  std::size_t bytes = 0;
  for (const JournalStep& s : m_undo) bytes += s.Bytes();
  for (const JournalStep& s : m_redo) bytes += s.Bytes();
  return bytes;
}

bool CEditJournal::Undo() {
  if (m_depth > 0) return false;
  Sync();
  if (m_undo.empty()) return false;
  JournalStep step = std::move(m_undo.back());
  m_undo.pop_back();
  const bool ok = Apply(step, true);
  m_redo.push_back(std::move(step));
  return ok;
}

bool CEditJournal::Redo() {
  if (m_depth > 0) return false;
  // Changes made outside a gesture since the last call end the redo history, as any
  // new edit does.
  Sync();
  if (m_redo.empty()) return false;
  JournalStep step = std::move(m_redo.back());
  m_redo.pop_back();
  const bool ok = Apply(step, false);
  // Goes straight onto m_undo because Push would clear the remaining redo steps. The capacity
  // still holds: undo and redo only move steps between the stacks.
  m_undo.push_back(std::move(step));
  return ok;
}

// Replays one step in a fixed order: parameters, saved gains, links, bypass toggles, then single
// bypass records. Later stages rely on what earlier ones restored.
bool CEditJournal::Apply(const JournalStep& step, bool toBefore) {
  CEffectController& ctl = m_controller;
  auto target = [toBefore](const JournalChange& c) { return toBefore ? c.before : c.after; };
  auto targetFlag = [&](int c, int k) -> std::pair<bool, int> {
    for (const JournalBypassChange& b : step.bypass) {
      if (b.channel == c && b.band == k) {
        return toBefore ? std::pair<bool, int>{b.beforeFlag != 0, b.beforeGain}
                        : std::pair<bool, int>{b.afterFlag != 0, b.afterGain};
      }
    }
    // A band without a record did not change in this step, so its present state is also its
    // target.
    return {ctl.BandBypassed(c, k), ctl.SavedGain(c, k)};
  };

  // Channels whose PassCtrl bit the step toggles are handed to SetEqBypass at the end:
  // the box keeps a bypassed channel's gains while the mirror shows them flat.
  const std::uint16_t passNow = ctl.GetParam(param_index::kPassCtrl);
  std::uint16_t passTarget = passNow;
  for (const JournalChange& c : step.changes) {
    if (c.index == param_index::kPassCtrl) passTarget = target(c);
  }
  // One bit per channel. With passNow 000101 and passTarget 000110, toggled is 000011: channel 0
  // leaves bypass and channel 1 enters it.
  const int toggled = (passNow ^ passTarget) & 0x3F;

  // Sends older edits and restarts the flush interval, so the SetParam calls below normally
  // collect into shared batches until the closing FlushNow.
  bool ok = ctl.FlushNow();
  for (const JournalChange& c : step.changes) {
    std::uint16_t value = target(c);
    if (c.index == param_index::kPassCtrl) {
      // Toggled bits keep their present value here; in the example above 000101 is written,
      // leaving both changes to the bypass calls.
      value = static_cast<std::uint16_t>((passTarget & ~toggled) | (passNow & toggled));
    } else if (ParamTable::KindOf(c.index) == ParamKind::EqGain) {
      const int ch = ParamTable::ChannelOf(c.index);
      const int band = ParamTable::BandOf(c.index);
      // A channel that becomes bypassed gets its real gains first, which SetEqBypass
      // then saves and flattens in the mirror.
      if ((toggled & (1 << ch)) != 0 && (passTarget & (1 << ch)) != 0) {
        const auto [flag, gain] = targetFlag(ch, band);
        if (flag) value = static_cast<std::uint16_t>(gain);
      }
    }
    ctl.SetParam(c.index, value);
  }
  // The box held a bypassed channel's real gains all along: every band the target
  // state has saved gets its gain back before SetEqBypass saves and flattens it again.
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if ((toggled & passTarget & (1 << ch)) == 0) continue;
    // Walks all bands because one whose mirror value is the same on both sides has no entry in
    // step.changes.
    for (int k = 0; k < kEqBandCount; ++k) {
      const auto [flag, gain] = targetFlag(ch, k);
      if (flag) ctl.SetParam(param_index::EqGain(ch, k), static_cast<std::uint16_t>(gain));
    }
  }
  for (const JournalLinkChange& l : step.links) {
    (void)ctl.LinkChannels(l.pair, toBefore ? l.before : l.after);
  }
  int handled = 0;
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if ((toggled & (1 << ch)) == 0 || (handled & (1 << ch)) != 0) continue;
    handled |= 1 << ch;
    // Links are already restored, so this is the target pairing. If linked channels 2 and 3 both
    // toggle, one call for channel 2 serves both.
    if (ctl.Partner(ch) >= 0) handled |= 1 << ctl.Partner(ch);
    // The call stands left of && so that it runs even after an earlier failure.
    ok = ((passTarget & (1 << ch)) != 0 ? ctl.SetEqBypass(ch, true) : ctl.CancelEqBypass(ch)) && ok;
  }
  for (const JournalBypassChange& b : step.bypass) {
    if ((handled & (1 << b.channel)) != 0) continue;
    ctl.SetBandBypass(b.channel, b.band, toBefore ? b.beforeGain : b.afterGain,
                      toBefore ? b.beforeFlag : b.afterFlag);
  }
  ok = ctl.FlushNow() && ok;
  // Only what the step touched is redrawn: single bands where a few changed, whole
  // channels for crossovers, many bands or a bypass toggle.
  std::array<std::vector<int>, kChannelCount> bands;
  int whole = toggled;
  for (const JournalChange& c : step.changes) {
    const int ch = ParamTable::ChannelOf(c.index);
    if (ch < 0) continue;
    const int band = ParamTable::BandOf(c.index);
    auto& list = bands[static_cast<std::size_t>(ch)];
    if (band < 0) {
      const ParamKind kind = ParamTable::KindOf(c.index);
      if (kind == ParamKind::CrossoverType || kind == ParamKind::HighPassFreq ||
          kind == ParamKind::LowPassFreq) {
        whole |= 1 << ch;
      }
    } else if (std::find(list.begin(), list.end(), band) == list.end()) {
      // A band whose frequency, Q and gain all changed is listed once and redrawn once.
      list.push_back(band);
    }
  }
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const auto& list = bands[static_cast<std::size_t>(ch)];
    // Four changed bands are redrawn singly; a fifth switches to the whole channel.
    if ((whole & (1 << ch)) != 0 || list.size() > 4) {
      ctl.RefreshCurves(ch);
    } else {
      for (int band : list) ctl.RefreshBandCurve(band, ch);
    }
  }
  // Without this snapshot the next Sync would take the replay for a stray edit, push it and clear
  // the redo stack.
  m_known = Capture();
  m_knownReads = ctl.BlockReads();
  return ok;
}

}  // namespace velmora
