#pragma once
// CDelayPanel: the six channel delays over the car picture, in milliseconds,
// centimetres or inches, and the distances the delay settings dialog hands back.
// A gesture is a controller call; each delay field shows its channel's Delay through
// the bindings (ShowDelay).

#include <array>
#include <cstdint>
#include <string>

namespace velmora {
class CEffectController;
}

namespace velmora::ui {

class CControlBindings;
struct CMainControls;

class CDelayPanel {
 public:
  static constexpr int kUnitMs = 0;
  static constexpr int kUnitCm = 1;
  static constexpr int kUnitInch = 2;

  CDelayPanel(CEffectController& controller, CMainControls& controls, CControlBindings& bindings);

  /// The view: channel i's delay from the mirror in the current unit. While the mirror
  /// holds what a gesture stored, the field keeps the text the gesture gave it (the
  /// typed value, or the distance from the car view) rather than one recomputed from
  /// the samples.
  void ShowDelay(int i);
  /// Shows the delays in unit (0 ms, 1 cm, 2 in); sends nothing.
  void SetUnit(int unit);
  [[nodiscard]] int Unit() const { return m_unitsMode; }

  /// step 0 commits the typed delay of channel i, +1 / -1 step it.
  void OnDelayText(int i, int step);
  /// The delay distances (mm) of the speakers CH1..CH6 from the car view: stores each
  /// channel's delay and shows it.
  void ApplyCarDistances(const std::array<double, 6>& delayMm);

 private:
  /// Channel i's delay, just stored by a gesture, shows as text while the mirror holds it.
  void KeepText(int i, std::string text);

  struct Typed {
    bool set = false;
    std::uint16_t samples = 0;
    std::string text;
  };

  int m_unitsMode = kUnitMs;
  std::array<Typed, 6> m_typed{};
  // What each edit was last given by the panel. The texts are rounded (0.285 in shows
  // as 0.28), so storing an unchanged text again on leaving the field would move the
  // delay by a sample.
  std::array<std::string, 6> m_shown{};
  CEffectController& m_controller;
  CMainControls& m_controls;
  CControlBindings& m_bindings;
};

}  // namespace velmora::ui
