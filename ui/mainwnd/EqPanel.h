#pragma once
// CEqPanel: the 31 bands of the current channel, in their edits, sliders and checks and
// as thumbs in the EQ graph; the channel's EQ bypass, reset and the GEQ/PEQ mode.

#include <string>

namespace velmora {
class CEffectController;
struct TuningValues;
}  // namespace velmora

namespace velmora::ui {

struct CMainControls;
struct EventThumbMovingArgs;
class IPanelHost;

class CEqPanel {
 public:
  CEqPanel(CEffectController& controller, CMainControls& controls, IPanelHost& host,
           const TuningValues& tuning);

  /// Slider ranges from the gain limits, GEQ mode (frequency and Q edits disabled),
  /// the band-number or range-label row, and the range labels of freqStylePath when
  /// that file exists and parses.
  void Init(const std::string& freqStylePath);
  /// Bands and BypassEQ of channel c from the mirror; the graph shows c.
  void Refresh(int c);
  /// Gain edit, slider and band check of band b after its gain became gain.
  void ShowBandGain(int b, int c, int gain);

  /// step 0 commits the typed text, +1 / -1 step it.
  void OnFrequency(int b, int step);
  void OnQ(int b, int step);
  void OnGain(int b, int step);
  void OnGainSlider(int b, int position);
  void OnBandThumb(int b, const EventThumbMovingArgs& event);
  /// right: the right-hand Q handle (934), else the left one (933).
  void OnQHandle(bool right, const EventThumbMovingArgs& event);
  void OnBandCheck(int b);
  void OnBypass();
  void OnModeButton();
  void OnReset();

  [[nodiscard]] bool PeqMode() const { return m_peqMode != 0; }

 private:
  [[nodiscard]] int Current() const;
  [[nodiscard]] bool BandOff(int c, int b) const;
  [[nodiscard]] bool AllBandsOff(int c) const;
  [[nodiscard]] int ClampGain(double hundredths) const;
  void ApplyMode(bool peq);
  void ShowBandRows(bool numbers);
  void ApplyHeadroom(int c);
  void AfterBandEdit(int b, int c);
  void ShowQ(int b, int c);
  void LoadFreqStyle(const std::string& path);

  CEffectController& m_controller;
  CMainControls& m_controls;
  IPanelHost& m_host;
  const TuningValues& m_tuning;
  int m_peqMode = 0;
};

}  // namespace velmora::ui
