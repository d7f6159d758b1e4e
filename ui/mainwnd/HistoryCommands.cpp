/*
 * Runs undo, redo and the A/B tune commands on the history, then has the window refresh through
 * m_changed. Undo and redo also move the controller's channel and band selection to what the step
 * touched, and they do so before the refresh so that it draws the new selection. The notice about
 * a connection's read lives here too: TakeConnectionRead shows it, UpdateTuneNotice hides it, and
 * its action ends in the same Undo.
 */
#include "ui/mainwnd/HistoryCommands.h"

#include <utility>

#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/mainwnd/ControlText.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/MainIds.h"
#include "ui/mainwnd/TuneHistory.h"
#include "ui/mainwnd/TuneNotice.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

// beforeCommand may be empty, but changed is called without a check and must hold a callable.
CHistoryCommands::CHistoryCommands(CEffectController& controller, CTuneHistory& history,
                                   const CMainControls& controls, std::function<void()> changed,
                                   std::function<void()> beforeCommand)
    : m_controller(controller),
      m_history(history),
      m_controls(controls),
      m_changed(std::move(changed)),
      m_beforeCommand(std::move(beforeCommand)) {}

bool CHistoryCommands::Undo() {
  // Comes before the InGesture test, because a drag that lost its release would otherwise keep its
  // gesture open and block the command.
  if (m_beforeCommand) m_beforeCommand();
  if (!m_history.CanUndo() || m_history.InGesture()) return false;
  (void)m_history.Undo();
  // The step just undone is now the next one to redo; after a redo it is the last step instead.
  SelectWhatStepChanged(m_history.Journal().NextRedoStep());
  m_changed();
  return true;
}

bool CHistoryCommands::Redo() {
  if (m_beforeCommand) m_beforeCommand();
  if (!m_history.CanRedo() || m_history.InGesture()) return false;
  (void)m_history.Redo();
  SelectWhatStepChanged(m_history.Journal().LastStep());
  m_changed();
  return true;
}

// Stays on the current channel if the step touched it or its partner, and otherwise goes to the
// first channel touched. With channel 0 shown and partner 1, a step on channels 1 and 4 keeps 0; a
// step on 4 alone shows 4.
void CHistoryCommands::SelectWhatStepChanged(const JournalStep* step) {
  if (step == nullptr) return;
  const int current = m_controller.currentChannel;
  const int partner = m_controller.Partner(current);
  int channel = -1;  // the first channel the step changed
  bool touchesShown = false;
  auto note = [&](int ch) {
    if (ch < 0 || ch >= CMainControls::kChannels) return;
    if (ch == current || ch == partner) touchesShown = true;
    if (channel < 0) channel = ch;
  };
  for (const JournalChange& change : step->changes) note(ParamTable::ChannelOf(change.index));
  for (const JournalBypassChange& change : step->bypass) note(change.channel);
  if (channel < 0) return;  // settings of the whole box: nothing to select
  const int shown = touchesShown ? current : channel;
  // The first band the step changed in the channel now shown (or its partner) is the
  // selected band, so that the graph shows where the change was.
  const int shownPartner = m_controller.Partner(shown);
  int band = -1;
  for (const JournalChange& change : step->changes) {
    const int ch = ParamTable::ChannelOf(change.index);
    if ((ch == shown || ch == shownPartner) && ParamTable::BandOf(change.index) >= 0) {
      band = ParamTable::BandOf(change.index);
      break;
    }
  }
  m_controller.currentChannel = shown;
  // The band is selected in the shown channel even when the change was found in its partner. A
  // step without a band change leaves the selection alone.
  if (band >= 0) m_controller.Responses()[shown].selected = band;
}

void CHistoryCommands::SwitchTune(CAbCompare::Slot slot) {
  if (m_history.ActiveTune() != slot) {
    (void)m_history.SwitchTune(slot);
    m_changed();
  }
}

void CHistoryCommands::CopyTune(CAbCompare::Slot from, CAbCompare::Slot to) {
  (void)m_history.CopyTune(from, to);
  m_changed();
}

void CHistoryCommands::ShowActiveTune() {
  if (m_host == nullptr) return;
  const CAbCompare::Slot active = m_history.ActiveTune();
  for (const int tune : {id::kIdTuneA, id::kIdTuneB}) {
    auto* button = m_host->FindChildByID2<SkCheckButton>(tune);
    // Checked when both comparisons agree. With B active, the A button gets true == false, so
    // unchecked, and the B button false == false, so checked.
    SetChecked(button, (tune == id::kIdTuneA) == (active == CAbCompare::Slot::A));
  }
}

void CHistoryCommands::TakeConnectionRead() {
  // The history is asked first, so the read is recorded as a step even when there is no host to
  // show a notice in.
  if (!m_history.TakeConnectionRead() || m_host == nullptr) return;
  if (m_pNotice == nullptr) m_pNotice = new CTuneNotice(m_host, [this] { SendWindowTune(); });
  // In the menu bar, between "Verify" and the connection button.
  QRect area(m_host->width() / 3, 8, m_host->width() / 3, 26);
  const SWindow* verify = m_host->FindChildByID(id::kIdVerify);
  const QWidget* connect = m_controls.connectState;
  if (verify != nullptr && verify->Widget() != nullptr && connect != nullptr) {
    const QRect left(verify->Widget()->mapTo(m_host, QPoint(0, 0)), verify->Widget()->size());
    const QRect right(connect->mapTo(m_host, QPoint(0, 0)), connect->size());
    area = QRect(QPoint(left.right() + 12, left.top()), QPoint(right.left() - 12, left.bottom()));
  }
  m_pNotice->Retranslate();
  m_pNotice->ShowIn(area);
}

void CHistoryCommands::UpdateTuneNotice() {
  if (m_pNotice == nullptr || m_pNotice->isHidden()) return;
  if (!m_controller.IsConnected() || !m_history.ConnectionReadIsLastStep()) m_pNotice->hide();
}

void CHistoryCommands::RetranslateNotice() {
  if (m_pNotice != nullptr) m_pNotice->Retranslate();
}

void CHistoryCommands::SendWindowTune() {
  // Undo of the read: the window's tune comes back and reaches the box as changes.
  if (m_history.ConnectionReadIsLastStep()) (void)Undo();
}

}  // namespace velmora::ui
