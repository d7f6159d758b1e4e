#pragma once
// CTuneHistory: the main window's one owner of the edit journal (undo and redo) and of
// the A/B tunes. The event router brackets every gesture through it; the keys, the
// File menu and the A/B buttons ask it. It calls the controller only through the
// journal and the A/B compare, so every change reaches the box through SetParam.
//
// The A/B tunes are taken anew when the mirror was read from the box (connect, recall,
// "take the box's values"): a tune of another box or slot is not one to switch to.

#include <QString>

#include <cstdint>
#include <string>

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
  [[nodiscard]] CAbCompare::Slot ActiveTune();
  /// Switches the mirror to slot, sending only the parameters that differ. False when
  /// the box did not take a batch.
  bool SwitchTune(CAbCompare::Slot slot);
  [[nodiscard]] int LastSwitchChanges() const { return m_ab.LastSwitchChanges(); }

  [[nodiscard]] CEditJournal& Journal() { return m_journal; }

 private:
  /// Takes both tunes anew after a block read.
  void SyncTunes();

  CEffectController& m_controller;
  CEditJournal m_journal;
  CAbCompare m_ab;
  std::uint32_t m_tuneReads = 0;
};

/// The label of a journal step as the menu shows it (the translation of the step's
/// source text in the main window's context).
[[nodiscard]] QString TranslatedStepLabel(const std::string& label);

}  // namespace velmora::ui
