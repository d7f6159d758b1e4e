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
//
// Following block reads (FollowBlockReads), a whole-block read from the box starts the
// pair anew when it happens: a tune of another box or slot is not one to switch to.
// KeepThroughReads takes that back for reads the owner decides to keep the tunes
// through (a new connection's), as long as no A/B command ran since.
//
// Which tune is active is told to a listener whenever it changes, so that a view of it
// only reads Active().

#include <functional>
#include <optional>

#include "effect/EffectBlock.h"
#include "effect/EffectObserver.h"

namespace velmora {

class CEditJournal;
class CEffectController;

class CAbCompare final : private IEffectObserver {
 public:
  enum class Slot { A = 0, B = 1 };

  /// controller (and journal, may be null) must outlive this object. A is active; B
  /// is a copy of A until it is first used.
  explicit CAbCompare(CEffectController& controller, CEditJournal* journal = nullptr);
  ~CAbCompare();
  CAbCompare(const CAbCompare&) = delete;
  CAbCompare& operator=(const CAbCompare&) = delete;

  /// From now on every whole-block read of the controller starts the pair anew.
  void FollowBlockReads();
  /// Brings back the pair as it was before the block reads since the last A/B command
  /// (or Start). False when there was no such read.
  bool KeepThroughReads();
  /// changed runs after each change of Active() (a switch, Start, a block read, a read
  /// kept through); it must not call back into this object.
  void SetChangedListener(std::function<void()> changed) { m_changed = std::move(changed); }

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
  // IEffectObserver: only the block reads matter.
  void OnParamChanged(int) override {}
  void OnResponseChanged(int) override {}
  void OnBypassChanged(int) override {}
  void OnSelectionChanged() override {}
  void OnStateChanged() override {}
  void OnBlockRead() override;

  /// What a block read replaces, for KeepThroughReads.
  struct Pair {
    Slot active = Slot::A;
    EffectBlock other;
    bool otherTaken = false;
    int lastChanges = 0;
  };
  /// A is active and B a copy of it again, told to the listener.
  void Restart();
  void SetActive(Slot slot);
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
  bool m_following = false;
  std::optional<Pair> m_beforeReads;  // the pair the block reads since the last command replaced
  std::function<void()> m_changed;
};

}  // namespace velmora
