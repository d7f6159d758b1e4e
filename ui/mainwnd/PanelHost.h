#pragma once
// IPanelHost: what an editing panel may ask of the main window. Panels call the effect
// controller and never each other; whatever crosses panels (a refresh of the whole
// window, the channel strip's volume display after an EQ edit, the gain alert) goes
// through the window.

#include <QString>

class QWidget;

namespace velmora::ui {

class IPanelHost {
 public:
  /// Writes the whole mirror into the controls.
  virtual void RefreshAll() = 0;
  /// The selected channel's marks and the graph's channel label.
  virtual void RefreshSelection() = 0;
  /// The crossover, dynamics and EQ controls of the current channel.
  virtual void RefreshChannelPanel() = 0;
  /// Channel volume text and slider of channel (and of its link partner).
  virtual void ShowChannelVolume(int channel, int volume) = 0;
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
