#include "ui/mainwnd/TuneHistory.h"

#include "effect/EffectController.h"
#include "ui/toolkit/Application.h"

namespace velmora::ui {
namespace {

QString Tr(const QString& source) {
  const SApplication* app = SApplication::Instance();
  return app != nullptr ? app->Tr(source, QStringLiteral("mainWindow")) : source;
}

// The pattern is translated before the label goes in, and the label is translated by itself:
// "mute" gives the translation of "Undo %1" filled with that of "mute".
QString MenuText(const char* verb, const std::string& label) {
  if (label.empty()) return Tr(QString::fromLatin1(verb));
  // "Undo %1" / "Redo %1": the translation may put the label elsewhere.
  return Tr(QLatin1String(verb) + QStringLiteral(" %1")).arg(TranslatedStepLabel(label));
}

}  // namespace

QString TranslatedStepLabel(const std::string& label) { return Tr(QString::fromStdString(label)); }

CTuneHistory::CTuneHistory(CEffectController& controller) : m_journal(controller), m_ab(controller, &m_journal) {
  m_ab.FollowBlockReads();
}

QString CTuneHistory::UndoMenuText() const { return MenuText("Undo", m_journal.UndoLabel()); }

QString CTuneHistory::RedoMenuText() const { return MenuText("Redo", m_journal.RedoLabel()); }

bool CTuneHistory::TakeConnectionRead() {
  if (!m_journal.BlockReadPending()) return false;
  const bool heldATune = m_journal.KnownReads() > 0 || m_journal.UndoCount() > 0;
  if (!heldATune) return false;
  const bool replaced = m_journal.TakeBlockRead(kTakeBoxValuesLabel);
  // The tunes A and B are the user's: a connection does not take them away.
  (void)m_ab.KeepThroughReads();
  m_takenAtSteps = replaced ? m_journal.UndoCount() : 0;
  return replaced;
}

bool CTuneHistory::ConnectionReadIsLastStep() const {
  const JournalStep* last = m_journal.LastStep();
  return m_takenAtSteps != 0 && m_journal.UndoCount() == m_takenAtSteps && m_journal.RedoCount() == 0 &&
         !m_journal.BlockReadPending() && last != nullptr && last->label == kTakeBoxValuesLabel &&
         // Outside a gesture, a change made since (not yet a step) would be undone first.
         (m_journal.InGesture() || m_journal.UndoLabel() == kTakeBoxValuesLabel);
}

bool CTuneHistory::CopyTune(CAbCompare::Slot from, CAbCompare::Slot to) {
  const std::string label = from == CAbCompare::Slot::A ? "Copy A to B" : "Copy B to A";
  CEditGesture gesture(m_journal, label);
  return m_ab.Copy(from, to);
}

bool CTuneHistory::SwitchTune(CAbCompare::Slot slot) {
  return m_ab.SwitchTo(slot);
}

}  // namespace velmora::ui
