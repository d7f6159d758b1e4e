#pragma once
// CEditJournal: undo and redo of the user's edits.
//
// Every user gesture is one step: one thumb drag from press to release, one committed
// edit, one combo choice, a link, a reset, a filter import, a preset or file load. The
// window brackets the gesture with BeginGesture / CommitGesture (or a CEditGesture
// scope) around its usual controller calls; the step then holds the old and new value
// of each parameter the gesture changed (found by comparing the mirror with the state
// at BeginGesture), plus link and EQ-bypass state where those changed. A step costs
// memory in proportion to what it changed: a 50-move drag of one band is two changes.
//
// Undo and Redo re-apply the values through SetParam between two FlushNow calls, so
// the box follows in 0x9C batches (eleven changes to a packet) and slot protection
// holds; links are restored with LinkChannels and bypass with SetEqBypass /
// CancelEqBypass / SetBandBypass, so that mirror, box and bypass state all return to
// what they were. The drawn curves are rebuilt; the window refreshes its controls.
//
// A whole-block read from the box (a recall) starts a new journal: the journal notices
// the controller's block-read count at its next call. The read of a new connection can
// instead become a step of its own (TakeBlockRead), so that the tune it replaced is not
// lost. Changes made outside a
// gesture are not lost: the next journal call records them as a step of their own
// (label "Edit").
//
// Everything runs on the user-interface thread, like the controller.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"

namespace velmora {

class CEffectController;

/// One parameter a step changed.
struct JournalChange {
  std::uint16_t index = 0;
  std::uint16_t before = 0;
  std::uint16_t after = 0;
};

/// A link pair (0..2) whose master changed.
struct JournalLinkChange {
  std::uint8_t pair = 0;
  std::int8_t before = 0;
  std::int8_t after = 0;
};

/// A band whose EQ-bypass record (saved flag and gain) changed.
struct JournalBypassChange {
  std::uint8_t channel = 0;
  std::uint8_t band = 0;
  std::uint8_t beforeFlag = 0;
  std::uint8_t afterFlag = 0;
  std::int16_t beforeGain = 0;
  std::int16_t afterGain = 0;
};

struct JournalStep {
  std::string label;  ///< source text for the menu ("Undo <label>"); the window translates
  std::vector<JournalChange> changes;       ///< ascending index
  std::vector<JournalLinkChange> links;
  std::vector<JournalBypassChange> bypass;
  /// Heap and object bytes this step holds.
  [[nodiscard]] std::size_t Bytes() const;
};

class CEditJournal {
 public:
  static constexpr std::size_t kDefaultCapacity = 1000;
  static constexpr const char* kOutsideEditLabel = "Edit";

  /// controller must outlive the journal. capacity: steps kept (the oldest go first);
  /// at least 1.
  explicit CEditJournal(CEffectController& controller, std::size_t capacity = kDefaultCapacity);
  CEditJournal(const CEditJournal&) = delete;
  CEditJournal& operator=(const CEditJournal&) = delete;

  /// Starts a gesture. Nested calls are counted; the outermost label names the step.
  void BeginGesture(std::string label);
  /// Ends a gesture; the outermost one records a step of what changed since its
  /// BeginGesture. True when a step was recorded (false: nothing changed, an inner
  /// gesture, no gesture open, or a block read during the gesture started a new journal).
  bool CommitGesture();
  [[nodiscard]] bool InGesture() const { return m_depth > 0; }

  [[nodiscard]] bool CanUndo() const;
  [[nodiscard]] bool CanRedo() const;
  /// Label of the step Undo / Redo would apply; empty when there is none.
  [[nodiscard]] std::string UndoLabel() const;
  [[nodiscard]] std::string RedoLabel() const;
  /// Re-applies the old (new) values of the last undone (done) step. False when there
  /// is nothing to undo (redo), a gesture is open, or the box did not take a batch (the
  /// mirror has moved all the same, and the step moves to the other stack).
  bool Undo();
  bool Redo();
  /// Forgets every step and takes the controller's present state as the start.
  void Reset();
  /// Makes the whole-block read(s) since the journal last looked one step labelled
  /// label, from the state it knew (the tune the window held) to the controller's state
  /// now, instead of starting a new journal: the replaced tune stays one undo away.
  /// True when a step was recorded; false when nothing was read since, or the read
  /// changed nothing (the history then simply goes on).
  bool TakeBlockRead(std::string label);
  /// Whether a whole-block read happened since the journal last looked.
  [[nodiscard]] bool BlockReadPending() const;
  /// How many block reads the journal's state had seen (0: it never held a box's tune).
  [[nodiscard]] std::uint32_t KnownReads() const { return m_knownReads; }
  /// The step the last Undo applied (the next one Redo applies); null when none.
  [[nodiscard]] const JournalStep* NextRedoStep() const { return m_redo.empty() ? nullptr : &m_redo.back(); }

  [[nodiscard]] std::size_t UndoCount() const;
  [[nodiscard]] std::size_t RedoCount() const { return m_redo.size(); }
  [[nodiscard]] const JournalStep* LastStep() const { return m_undo.empty() ? nullptr : &m_undo.back(); }
  /// Bytes held by the steps (both stacks).
  [[nodiscard]] std::size_t StepBytes() const;

 private:
  /// What the journal compares: the mirror, link masters and bypass records.
  struct State {
    EffectBlock block;
    std::array<std::int8_t, 3> masters{};
    std::array<std::array<std::uint8_t, kEqBandCount>, kChannelCount> flags{};
    std::array<std::array<std::int16_t, kEqBandCount>, kChannelCount> gains{};
  };
  [[nodiscard]] State Capture() const;
  /// The step from one state to another (empty when they are equal).
  [[nodiscard]] static JournalStep Difference(const State& from, const State& to);
  /// Starts a new journal after a block read; records changes made outside gestures.
  void Sync();
  /// True when the controller's state moved since the journal last looked.
  [[nodiscard]] bool OutsideChanges() const;
  void Push(JournalStep step);
  bool Apply(const JournalStep& step, bool toBefore);

  CEffectController& m_controller;
  std::size_t m_capacity;
  std::deque<JournalStep> m_undo;
  std::vector<JournalStep> m_redo;
  State m_known;
  std::uint32_t m_knownReads = 0;
  int m_depth = 0;
  std::string m_label;
};

/// BeginGesture on construction, CommitGesture on destruction.
class CEditGesture {
 public:
  CEditGesture(CEditJournal& journal, std::string label) : m_journal(journal) {
    m_journal.BeginGesture(std::move(label));
  }
  ~CEditGesture() { m_journal.CommitGesture(); }
  CEditGesture(const CEditGesture&) = delete;
  CEditGesture& operator=(const CEditGesture&) = delete;

 private:
  CEditJournal& m_journal;
};

}  // namespace velmora
