#pragma once
// CChannelStripPanel: the master strip, the six channel strips (volume, phase, mute,
// curve visibility), the link checks with their menus, and the dynamics of the current
// channel (threshold, attack, release) with the noise gate.

namespace velmora {
class CEffectController;
}

namespace velmora::ui {

struct CMainControls;
class IPanelHost;

class CChannelStripPanel {
 public:
  CChannelStripPanel(CEffectController& controller, CMainControls& controls, IPanelHost& host);

  /// Master, link checks, phase, mute and volume of every channel from the mirror.
  void Refresh();
  /// Threshold, attack, release and noise gate of channel c.
  void RefreshDynamics(int c);
  /// Volume text and slider of channel i; the partner's from the mirror; clears the
  /// master mute.
  void ShowChannelVolume(int i, int volume);

  void OnMasterSlider(int position);
  /// step 0 commits the typed text; +1 / -1 step it by 1 dB.
  void OnMasterText(int step);
  void OnMasterMute();
  void OnChannelSlider(int i, int position);
  void OnChannelText(int i, int step);
  void OnMute(int i);
  void OnPhase(int i);
  void OnGraphCheck(int i);
  void OnLinkCheck(int pair);
  void OnThreshold(int step);
  void OnAttack(int step);
  void OnRelease(int index);
  void OnNoiseGate(int index);

 private:
  void UnmuteWithPartner(int i);
  void ShowMuteChecks();
  [[nodiscard]] bool AllMuted() const;

  CEffectController& m_controller;
  CMainControls& m_controls;
  IPanelHost& m_host;
};

}  // namespace velmora::ui
