#pragma once
// CCrossoverPanel: type, slope and corner of the current channel's high-pass and
// low-pass filters, in the crossover panel and as the "H" and "L" thumbs of the graph.

namespace velmora {
class CEffectController;
}

namespace velmora::ui {

struct CMainControls;
struct EventThumbMovingArgs;
class IPanelHost;

class CCrossoverPanel {
 public:
  CCrossoverPanel(CEffectController& controller, CMainControls& controls, IPanelHost& host);

  /// Combos and corner edits of channel c from the mirror.
  void Refresh(int c);

  /// A combo 8000..8003 changed to index.
  void OnCombo(int id, int index);
  /// step 0 commits the typed corner, +1 / -1 step it by 1 Hz.
  void OnLowPassText(int step);
  void OnHighPassText(int step);
  void OnLowPassThumb(const EventThumbMovingArgs& event);
  void OnHighPassThumb(const EventThumbMovingArgs& event);

 private:
  CEffectController& m_controller;
  CMainControls& m_controls;
  IPanelHost& m_host;
};

}  // namespace velmora::ui
