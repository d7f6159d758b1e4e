#pragma once
// CCrossoverPanel: type, slope and corner of the current channel's high-pass and
// low-pass filters, in the crossover panel and as the "H" and "L" thumbs of the graph.
// A gesture is a controller call; the combos and corner fields show the mirror through
// the bindings (ShowCrossover), the thumbs through the graph's view.

#include <cstdint>

namespace velmora {
class CEffectController;
}

namespace velmora::ui {

class CControlBindings;
struct CMainControls;
struct EventThumbMovingArgs;
class IPanelHost;

class CCrossoverPanel {
 public:
  CCrossoverPanel(CEffectController& controller, CMainControls& controls, IPanelHost& host,
                  CControlBindings& bindings);

  /// The view: combos and corner edits of the current channel from the mirror.
  void ShowCrossover();

  /// A combo 8000..8003 changed to index.
  void OnCombo(int id, int index);
  /// step 0 commits the typed corner, +1 / -1 step it by 1 Hz.
  void OnLowPassText(int step);
  void OnHighPassText(int step);
  void OnLowPassThumb(const EventThumbMovingArgs& event);
  void OnHighPassThumb(const EventThumbMovingArgs& event);

 private:
  /// A corner edit, from the field or the graph's thumb: the controller sets a linked
  /// partner first and redraws both channels' crossovers.
  void EditCorner(bool highPass, std::uint16_t hz);

  CEffectController& m_controller;
  CMainControls& m_controls;
  IPanelHost& m_host;
  CControlBindings& m_bindings;
};

}  // namespace velmora::ui
