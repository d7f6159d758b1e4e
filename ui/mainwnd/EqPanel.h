#pragma once
// CEqPanel: the 31 bands of the current channel, in their edits, sliders and checks and
// as thumbs in the EQ graph; the channel's EQ bypass, reset and the GEQ/PEQ mode.
//
// A gesture turns into controller calls and nothing else: every control that edits a
// band (its three fields, its slider, its thumb, the Q handles) hands EditBand what it
// stores, and EditBand applies the rules of a band edit in one order. What the controls
// show follows from the controller's notifications through CControlBindings, whose
// views are ShowBand, ShowBypass and ShowGraph.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {
class CEffectController;
struct TuningValues;
}  // namespace velmora

namespace velmora::ui {

class CControlBindings;
struct CMainControls;
struct EventThumbMovingArgs;
class IPanelHost;

class CEqPanel {
 public:
  CEqPanel(CEffectController& controller, CMainControls& controls, IPanelHost& host,
           const TuningValues& tuning, CControlBindings& bindings);

  /// Slider ranges from the gain limits, GEQ mode (frequency and Q edits disabled),
  /// the band-number or range-label row, and the range labels of freqStylePath when
  /// that file exists and parses.
  void Init(const std::string& freqStylePath);
  /// The views the bindings call, from the mirror, for the current channel: fields
  /// (CControlBindings::Field) of band b — the frequency and Q texts, the gain text,
  /// slider and on/off check; BypassEQ; the graph's thumbs and curves and the checks
  /// that show a channel's curve.
  void ShowBand(int b, unsigned fields);
  void ShowBypass();
  void ShowGraph();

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
  /// What one gesture stores in band b of the current channel.
  struct BandEdit {
    std::optional<std::uint16_t> hz;
    std::optional<std::uint16_t> q;
    std::optional<std::int16_t> gain;
    bool headroom = true;  ///< a gain edit consults the automatic headroom (a step does not)

    static BandEdit Frequency(std::uint16_t value) {
      BandEdit edit;
      edit.hz = value;
      return edit;
    }
    static BandEdit Q(std::uint16_t value) {
      BandEdit edit;
      edit.q = value;
      return edit;
    }
    static BandEdit Gain(std::int16_t value, bool consultHeadroom = true) {
      BandEdit edit;
      edit.gain = value;
      edit.headroom = consultHeadroom;
      return edit;
    }
  };
  /// The rules of every band edit, in this order: the values (the controller sets a
  /// linked partner first), the headroom for a gain, the end of an EQ bypass, the
  /// band's curve, the gain alert. The edited fields show the stored values.
  void EditBand(int b, const BandEdit& edit);
  void ApplyHeadroom(int c);
  void LoadFreqStyle(const std::string& path);

  CEffectController& m_controller;
  CMainControls& m_controls;
  IPanelHost& m_host;
  const TuningValues& m_tuning;
  CControlBindings& m_bindings;
  int m_peqMode = 0;
};

}  // namespace velmora::ui
