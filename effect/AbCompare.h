#pragma once
// CAbCompare: two whole tunes, A and B, to switch between while listening.
//
// The active tune is the mirror itself, so edits go to it as usual; the other tune is
// a snapshot. Switching stores the mirror as the active tune and brings the mirror to
// the other one with SetParam (BlockDiff.h), so the box gets only the parameters that
// differ, eleven to a 0x9C packet, never a whole-block write; slot protection holds as
// for any edit.
//
// A channel whose EQ is bypassed belongs to its tune with its real gains: switching
// away forgets the bypass records and switching back bypasses it again. A single band
// switched off (gain 0, its gain remembered) comes back as a band at 0 dB.
//
// B starts as a copy of A: until the first switch or copy, the other tune is the
// mirror as it is at that moment, so the first press of B changes nothing.
//
// A switch starts a new edit journal when one is given: an undo that reached across a
// switch would mix the two tunes. Copying the other tune into the active one is an edit
// of the mirror like any other (the caller makes it one step).

#include "effect/EffectBlock.h"

namespace velmora {

class CEditJournal;
class CEffectController;

class CAbCompare {
 public:
  enum class Slot { A = 0, B = 1 };

  /// controller (and journal, may be null) must outlive this object. A is active; B
  /// is a copy of A until it is first used.
  explicit CAbCompare(CEffectController& controller, CEditJournal* journal = nullptr);

  /// A is active and B a copy of it again (taken when it is first used).
  void Start();
  /// The other tune becomes a copy of the active one (the mirror).
  void CopyActiveToOther();
  /// Copies tune from into tune to (nothing when they are the same slot). Into the
  /// other tune: a snapshot of the active one. Into the active tune: the mirror becomes
  /// the other tune, sent as the parameters that differ. False when the box did not
  /// take a batch; the mirror holds the copy all the same.
  bool Copy(Slot from, Slot to);
  [[nodiscard]] Slot Active() const { return m_active; }
  /// The tune of slot as the box holds it (the mirror for the active one, with the
  /// saved gains of a bypassed channel in place of its flat bands).
  [[nodiscard]] EffectBlock Tune(Slot slot) const;
  /// Makes slot active (nothing happens when it is already). False when the box did
  /// not take a batch; the mirror holds the new tune all the same.
  bool SwitchTo(Slot slot);
  /// Switches to the slot that is not active.
  bool Toggle() { return SwitchTo(m_active == Slot::A ? Slot::B : Slot::A); }
  /// Parameters the last switch changed.
  [[nodiscard]] int LastSwitchChanges() const { return m_lastChanges; }

 private:
  /// The other tune, taken from the mirror when it was never set.
  const EffectBlock& Other();
  /// Brings the mirror (and the box) to next, bypass records included.
  bool ApplyToMirror(const EffectBlock& next);

  CEffectController& m_controller;
  CEditJournal* m_pJournal;
  Slot m_active = Slot::A;
  EffectBlock m_other;
  bool m_otherTaken = false;  // false: the other tune is still "a copy of the active one"
  int m_lastChanges = 0;
};

}  // namespace velmora
