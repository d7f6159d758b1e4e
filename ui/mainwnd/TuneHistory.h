#pragma once
// CTuneHistory: the main window's one owner of the edit journal (undo and redo) and of
// the A/B tunes. The event router brackets every gesture through it; the keys, the
// File menu and the A/B buttons ask it. It calls the controller only through the
// journal and the A/B compare, so every change reaches the box through SetParam.
//
// The A/B tunes are taken anew when the mirror is read from the box (recall, "take the
// box's values" in Verify), at the read: a tune of another box or slot is not one to
// switch to. The read of a new connection is different: the window's tune is the user's
// work, so when the box's block differs from it the read becomes one undoable step and
// the tunes stay. Which tune is active is the A/B compare's state, told to the listener
// the window binds its A and B buttons through.

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "effect/AbCompare.h"
#include "effect/EditJournal.h"

namespace velmora {
class CEffectController;
}

namespace velmora::ui {

class CTuneHistory {
 public:
  explicit CTuneHistory(CEffectController& controller);
  CTuneHistory(const CTuneHistory&) = delete;
  CTuneHistory& operator=(const CTuneHistory&) = delete;

  /// One user gesture; nested gestures count as one, the outermost label names it.
  void BeginGesture(std::string label) { m_journal.BeginGesture(std::move(label)); }
  bool CommitGesture() { return m_journal.CommitGesture(); }
  [[nodiscard]] bool InGesture() const { return m_journal.InGesture(); }

  [[nodiscard]] bool CanUndo() const { return m_journal.CanUndo(); }
  [[nodiscard]] bool CanRedo() const { return m_journal.CanRedo(); }
  bool Undo() { return m_journal.Undo(); }
  bool Redo() { return m_journal.Redo(); }
  /// "Undo <what>" / "Redo <what>" in the interface language; plain "Undo" / "Redo"
  /// when there is nothing to undo or redo.
  [[nodiscard]] QString UndoMenuText() const;
  [[nodiscard]] QString RedoMenuText() const;

  /// The tune the mirror holds now.
  [[nodiscard]] CAbCompare::Slot ActiveTune() const { return m_ab.Active(); }
  /// changed runs whenever the active tune changes (see CAbCompare::SetChangedListener).
  void SetTuneListener(std::function<void()> changed) { m_ab.SetChangedListener(std::move(changed)); }
  /// Switches the mirror to slot, sending only the parameters that differ. False when
  /// the box did not take a batch.
  bool SwitchTune(CAbCompare::Slot slot);
  [[nodiscard]] int LastSwitchChanges() const { return m_ab.LastSwitchChanges(); }
  /// "Copy A to B" / "Copy B to A": see CAbCompare::Copy. Into the active tune it is an
  /// edit of the mirror, one step of the journal. False when the box did not take a
  /// batch.
  bool CopyTune(CAbCompare::Slot from, CAbCompare::Slot to);

  /// The label of the step a connection's block read becomes.
  static constexpr const char* kTakeBoxValuesLabel = "Take the box's values";
  /// After the block read of a new connection: when the window held a tune (a box's
  /// tune read earlier, or edits) and the box's block differs from it, the read becomes
  /// one step kTakeBoxValuesLabel, the A/B tunes stay (as they were before the read),
  /// and the answer is true. False
  /// when nothing was read, the window held nothing of its own (the next journal call
  /// starts anew, as after any read) or the box holds what the window held (the history
  /// goes on).
  bool TakeConnectionRead();
  /// True while the last step is the one TakeConnectionRead recorded and nothing was
  /// undone or read since.
  [[nodiscard]] bool ConnectionReadIsLastStep() const;

  [[nodiscard]] CEditJournal& Journal() { return m_journal; }

 private:
  CEditJournal m_journal;
  CAbCompare m_ab;
  std::size_t m_takenAtSteps = 0;  // undo steps right after TakeConnectionRead's; 0: none
};

/// The label of a journal step as the menu shows it (the translation of the step's
/// source text in the main window's context).
[[nodiscard]] QString TranslatedStepLabel(const std::string& label);

}  // namespace velmora::ui
