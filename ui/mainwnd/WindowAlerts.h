#pragma once
// The main window's two alerts over the editing controls: the permission overlay (the
// box's current slot is protected and nobody signed in) and the gain alert (a channel's
// summed EQ level reached kGainAlertDb; the window's timer then shows the message).

namespace velmora {
class CEffectController;
struct TuningValues;
}  // namespace velmora

namespace velmora::ui {

class SHostWnd;
class SStatic;

class CPermissionOverlay {
 public:
  explicit CPermissionOverlay(const CEffectController& controller) : m_controller(controller) {}
  /// True while edits would not reach the box: connected, protected slot, not signed in.
  [[nodiscard]] bool Locked() const;
  /// Shows overlay (may be null) over the editing controls while Locked().
  void Show(SStatic* overlay) const;

 private:
  const CEffectController& m_controller;
};

class CGainAlert {
 public:
  static constexpr double kGainAlertDb = 25.5;

  CGainAlert(const CEffectController& controller, const TuningValues& tuning)
      : m_controller(controller), m_tuning(tuning) {}
  void SetHost(SHostWnd* host) { m_host = host; }
  /// Starts or stops the alert's timer for channel's summed level.
  void Check(int channel) const;

 private:
  const CEffectController& m_controller;
  const TuningValues& m_tuning;
  SHostWnd* m_host = nullptr;
};

}  // namespace velmora::ui
