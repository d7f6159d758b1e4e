#pragma once
// What the dialogs' handlers work with: the effect controller, the settings store, the
// master password, the interface language, the main window's refresh, the scene-file
// chooser, the message pump and what was measured for the tune being edited. Owned by whoever opens the dialogs; the handlers keep
// a copy of this small record for one dialog run.

#include <functional>

namespace velmora {
class CEffectController;
class CMasterPassword;
class CSettingsStore;
class CTuneMeasurements;
class IMessagePump;
}  // namespace velmora

namespace velmora::ui {

class ISceneFileChooser;

struct DialogServices {
  CEffectController* controller = nullptr;
  CSettingsStore* settings = nullptr;
  /// The installation's master password; null or unconfigured: none.
  const CMasterPassword* master = nullptr;
  /// Interface language: 0 Chinese, 1 English.
  std::function<int()> language;
  /// Refreshes every control of the main window from the mirror (after a recall, a
  /// loaded preset).
  std::function<void()> refreshAll;
  ISceneFileChooser* chooser = nullptr;
  /// Keeps the windows painting during the waits around a transfer; null: plain waits.
  IMessagePump* pump = nullptr;
  /// What was measured in the car for the tune the main window edits (the window owns
  /// it; the EQ graph draws it); null: the window keeps none.
  CTuneMeasurements* measurements = nullptr;

  [[nodiscard]] int Language() const { return language ? language() : 1; }
  void RefreshAll() const {
    if (refreshAll) refreshAll();
  }
};

}  // namespace velmora::ui
