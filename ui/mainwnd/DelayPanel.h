#pragma once
// CDelayPanel: the six channel delays over the car picture, in milliseconds,
// centimetres or inches, and the distances the delay settings dialog hands back.

#include <array>
#include <string>

namespace velmora {
class CEffectController;
}

namespace velmora::ui {

struct CMainControls;

class CDelayPanel {
 public:
  static constexpr int kUnitMs = 0;
  static constexpr int kUnitCm = 1;
  static constexpr int kUnitInch = 2;

  CDelayPanel(CEffectController& controller, CMainControls& controls);

  /// The six delay edits from the mirror in the current unit.
  void Refresh();
  /// Shows the delays in unit (0 ms, 1 cm, 2 in); sends nothing.
  void SetUnit(int unit);
  [[nodiscard]] int Unit() const { return m_unitsMode; }

  /// step 0 commits the typed delay of channel i, +1 / -1 step it.
  void OnDelayText(int i, int step);
  /// The delay distances (mm) of the speakers CH1..CH6 from the car view: stores each
  /// channel's delay and shows it.
  void ApplyCarDistances(const std::array<double, 6>& delayMm);

 private:
  void Show(int i, const std::string& text);

  int m_unitsMode = kUnitMs;
  // What each edit was last given by the panel. The texts are rounded (0.285 in shows
  // as 0.28), so storing an unchanged text again on leaving the field would move the
  // delay by a sample.
  std::array<std::string, 6> m_shown{};
  CEffectController& m_controller;
  CMainControls& m_controls;
};

}  // namespace velmora::ui
