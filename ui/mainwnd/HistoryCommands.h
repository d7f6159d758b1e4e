#pragma once
// CHistoryCommands: the window's history commands — undo and redo (with the channel and
// band a step changed selected), the A and B tunes and the copies between them, and the
// notice that a connection's block read replaced the window's tune. After each command
// the window refreshes through the callback it was given; the A and B buttons and the
// notice's hiding are views the window's bindings run (ShowActiveTune, UpdateTuneNotice).

#include <functional>

#include "effect/AbCompare.h"

namespace velmora {
class CEffectController;
struct JournalStep;
}  // namespace velmora

namespace velmora::ui {

class CTuneHistory;
class CTuneNotice;
class SHostWnd;
struct CMainControls;

class CHistoryCommands {
 public:
  /// changed: the window shows what a command changed (a refresh and the gain alert).
  /// beforeCommand: ends a drag that lost its release before a command runs.
  CHistoryCommands(CEffectController& controller, CTuneHistory& history, const CMainControls& controls,
                   std::function<void()> changed, std::function<void()> beforeCommand);

  void SetHost(SHostWnd* host) { m_host = host; }

  /// False when there was nothing to undo (redo) or a gesture is still open.
  bool Undo();
  bool Redo();
  /// Makes tune slot active.
  void SwitchTune(CAbCompare::Slot slot);
  void CopyTune(CAbCompare::Slot from, CAbCompare::Slot to);
  /// The A and B buttons show which tune is active (a view: it only reads).
  void ShowActiveTune();

  /// After a connection's block read: the read becomes a step when it replaced the
  /// window's tune, and the notice shows.
  void TakeConnectionRead();
  /// Hides the notice once its step is no longer the last one (or the box is gone).
  void UpdateTuneNotice();
  void RetranslateNotice();
  [[nodiscard]] CTuneNotice* Notice() const { return m_pNotice; }

 private:
  void SelectWhatStepChanged(const JournalStep* step);
  void SendWindowTune();

  CEffectController& m_controller;
  CTuneHistory& m_history;
  const CMainControls& m_controls;
  std::function<void()> m_changed;
  std::function<void()> m_beforeCommand;
  SHostWnd* m_host = nullptr;
  CTuneNotice* m_pNotice = nullptr;  // a child of the host window
};

}  // namespace velmora::ui
