#pragma once
// CChannelStripPanel: the master strip, the six channel strips (volume, phase, mute,
// curve visibility, the channel buttons and delay marks that select the shown channel),
// the link checks with their menus, and the dynamics of the current channel (threshold,
// attack, release) with the noise gate.
//
// A gesture turns into controller calls; what the controls show follows from the
// controller's notifications through CControlBindings, whose views are the Show
// functions below. A gesture touches the view of its own control, so that typed text
// the model stored as it already was (or a check the model did not take) shows the
// model again.

namespace velmora {
class CEffectController;
}

namespace velmora::ui {

class CControlBindings;
struct CMainControls;
class IPanelHost;

class CChannelStripPanel {
 public:
  CChannelStripPanel(CEffectController& controller, CMainControls& controls, IPanelHost& host,
                     CControlBindings& bindings);

  // The views the bindings call, from the mirror.
  /// Master slider and text; the master mute (checked while every channel is muted).
  void ShowMaster();
  /// Volume slider and text of channel i.
  void ShowVolume(int i);
  void ShowPhase();
  void ShowMute();
  /// Threshold, attack and release of the current channel, and the noise gate.
  void ShowDynamics();
  /// The current channel and its partner marked on the channel buttons and delay marks,
  /// the graph's channel label, and the link checks.
  void ShowSelection();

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
  /// A channel button (delayMark: the delay mark above the car) of channel i.
  void OnChannelButton(int i, bool delayMark);
  void OnThreshold(int step);
  void OnAttack(int step);
  void OnRelease(int index);
  void OnNoiseGate(int index);

 private:
  /// The rules of a master level edit, for the slider and the text alike: typed, it
  /// stores the level and then unmutes every channel; from the slider, it first unmutes
  /// what the master mute muted.
  void EditMaster(int v, bool typed);
  /// The rules of a channel volume edit, for the slider and the text alike: the volume
  /// (the controller moves a linked partner by the same amount first), the remembered
  /// headroom volume forgotten, the channel and its partner unmuted; a step unmutes
  /// first and keeps the remembered volume.
  void EditVolume(int i, int v, bool step);
  void UnmuteWithPartner(int i);
  [[nodiscard]] bool AllMuted() const;

  CEffectController& m_controller;
  CMainControls& m_controls;
  IPanelHost& m_host;
  CControlBindings& m_bindings;
};

}  // namespace velmora::ui
