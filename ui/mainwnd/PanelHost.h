#pragma once
// IPanelHost: what an editing panel may ask of the main window. Panels call the effect
// controller and never each other; what a panel's controls show follows from the
// controller's notifications (CControlBindings), and whatever else crosses panels (the
// gain alert, a popup menu) goes through the window.

#include <QString>

class QWidget;

namespace velmora::ui {

class IPanelHost {
 public:
  /// Shows what the model told so far at once, inside an event too (before a report
  /// opens over the window).
  virtual void ShowChangesNow() = 0;
  /// Starts or stops the gain alert for channel after an EQ edit.
  virtual void CheckGainAlert(int channel) = 0;
  /// True while the window writes its own controls: change handlers then send nothing.
  [[nodiscard]] virtual bool IsRefreshing() const = 0;
  /// Shows menu resource menuRef as a popup whose top-left corner is 2 px below the
  /// bottom-left corner of under, and answers the chosen id (0 when none).
  virtual int RunPopupMenu(const QString& menuRef, QWidget* under) = 0;

 protected:
  ~IPanelHost() = default;
};

}  // namespace velmora::ui
