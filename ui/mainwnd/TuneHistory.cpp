/*
 * Joins the edit journal and the A/B tunes of one controller and makes the menu texts for undo and
 * redo. The tunes are brought up to date lazily: each question about them first compares the
 * controller's block-read count with the last one seen.
 */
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

CTuneHistory::CTuneHistory(CEffectController& controller)
    : m_controller(controller), m_journal(controller), m_ab(controller, &m_journal),
      m_tuneReads(controller.BlockReads()) {}

QString CTuneHistory::UndoMenuText() const { return MenuText("Undo", m_journal.UndoLabel()); }

QString CTuneHistory::RedoMenuText() const { return MenuText("Redo", m_journal.RedoLabel()); }

void CTuneHistory::SyncTunes() {
  // An equal count means no block read since the last call, so edits made in between leave both
  // tunes alone.
  if (m_controller.BlockReads() == m_tuneReads) return;
  m_tuneReads = m_controller.BlockReads();
  m_ab.Start();
}

CAbCompare::Slot CTuneHistory::ActiveTune() {
  SyncTunes();
  return m_ab.Active();
}

bool CTuneHistory::SwitchTune(CAbCompare::Slot slot) {
  SyncTunes();
  return m_ab.SwitchTo(slot);
}

}  // namespace velmora::ui
