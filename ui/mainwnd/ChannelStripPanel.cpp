#include "ui/mainwnd/ChannelStripPanel.h"

#include <algorithm>
#include <cmath>

#include "effect/Channels.h"
#include "effect/Conversions.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "ui/controls/SEdit2.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkSlider.h"
#include "ui/mainwnd/ControlText.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/PanelHost.h"
#include "ui/toolkit/CommandIds.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

namespace pi = param_index;

constexpr int kAllMuted = 0x3F;
// Menus of the link checks 1100..1102.
constexpr const char* kLinkMenus[] = {"SMENU:MENU_JOINT0", "SMENU:MENU_JOINT1", "SMENU:MENU_JOINT3"};
constexpr int kNoJoint = kCmdLinkNone;

// The level a volume text reads as: "OFF" is -60 dB, else the leading number truncated
// to whole dB, clamped to -60..+6.
int VolumeDbOfText(const SEdit* edit) {
  const std::string text = EditString(edit);
  if (IsOffText(text)) return kVolumeMinDb;
  const double db = std::trunc(ParseLeadingNumber(text).value_or(0.0));
  return static_cast<int>(std::clamp(db, double{kVolumeMinDb}, double{kVolumeMaxDb}));
}

}  // namespace

CChannelStripPanel::CChannelStripPanel(CEffectController& controller, CMainControls& controls,
                                       IPanelHost& host)
    : m_controller(controller), m_controls(controls), m_host(host) {}

bool CChannelStripPanel::AllMuted() const {
  return (m_controller.GetParam(pi::kMuteCtrl) & kAllMuted) == kAllMuted;
}

void CChannelStripPanel::ShowMuteChecks() {
  const int bits = m_controller.GetParam(pi::kMuteCtrl);
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    SetChecked(m_controls.mute[static_cast<std::size_t>(i)], (bits >> i) & 1);
  }
}

void CChannelStripPanel::Refresh() {
  const int master = m_controller.GetParam(pi::kMainVol);
  SetSliderValue(m_controls.masterSlider, master);
  SetText(m_controls.masterText, VolumeText(master));
  SetChecked(m_controls.masterMute, AllMuted());

  SetChecked(m_controls.linkCheck[0], m_controller.Partner(2) >= 0);
  SetChecked(m_controls.linkCheck[1], m_controller.Partner(4) >= 0);
  SetChecked(m_controls.linkCheck[2], m_controller.Partner(0) >= 0);

  const int phase = m_controller.GetParam(pi::kPhaseCtrl);
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const int volume = m_controller.GetParam(pi::Volume(i));
    SetChecked(m_controls.phase[at], (phase >> i) & 1);
    SetSliderValue(m_controls.volumeSlider[at], volume);
    SetText(m_controls.volumeText[at], VolumeText(volume));
  }
  ShowMuteChecks();
}

void CChannelStripPanel::RefreshDynamics(int c) {
  SetText(m_controls.threshold,
          ThresholdText(static_cast<std::int16_t>(m_controller.GetParam(pi::Threshold(c)))));
  SetText(m_controls.attack, AttackText(m_controller.GetParam(pi::Attack(c))));
  SetComboSel(m_controls.release, m_controller.GetParam(pi::Release(c)));
  SetComboSel(m_controls.noiseGate, m_controller.GetParam(pi::kNoiseGate));
}

void CChannelStripPanel::ShowChannelVolume(int i, int volume) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  SetText(m_controls.volumeText[static_cast<std::size_t>(i)], VolumeText(volume));
  SetSliderValue(m_controls.volumeSlider[static_cast<std::size_t>(i)], volume);
  const int partner = m_controller.Partner(i);
  if (partner >= 0) {
    const int v = m_controller.GetParam(pi::Volume(partner));
    SetSliderValue(m_controls.volumeSlider[static_cast<std::size_t>(partner)], v);
    SetText(m_controls.volumeText[static_cast<std::size_t>(partner)], VolumeText(v));
  }
  SetChecked(m_controls.masterMute, false);
}

void CChannelStripPanel::OnMasterSlider(int position) {
  const int v = std::clamp(position, 0, kVolumeMax);
  SetText(m_controls.masterText, VolumeText(v));
  if (AllMuted()) {
    m_controller.SetMuteAll(false);
    ShowMuteChecks();
  }
  SetChecked(m_controls.masterMute, false);
  m_controller.SetMainVolume(v);
}

void CChannelStripPanel::OnMasterText(int step) {
  const int db = std::clamp(VolumeDbOfText(m_controls.masterText) + step, kVolumeMinDb, kVolumeMaxDb);
  const int v = db + kVolumeZeroDb;
  SetText(m_controls.masterText, VolumeText(v));
  m_controller.SetMainVolume(v);
  SetSliderValue(m_controls.masterSlider, v);
  // Typing a master level always unmutes every channel.
  m_controller.SetMuteAll(false);
  ShowMuteChecks();
  SetChecked(m_controls.masterMute, false);
}

void CChannelStripPanel::OnMasterMute() {
  m_controller.SetMuteAll(IsChecked(m_controls.masterMute));
  ShowMuteChecks();
}

void CChannelStripPanel::UnmuteWithPartner(int i) {
  const int partner = m_controller.Partner(i);
  if (partner >= 0) {
    SetChecked(m_controls.mute[static_cast<std::size_t>(partner)], false);
    m_controller.SetMute(partner, false);
  }
  SetChecked(m_controls.mute[static_cast<std::size_t>(i)], false);
  m_controller.SetMute(i, false);
  SetChecked(m_controls.masterMute, false);
}

void CChannelStripPanel::OnChannelSlider(int i, int position) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  const int v = std::clamp(position, 0, kVolumeMax);
  m_controller.SetChannelVolume(i, v);
  m_controller.ForgetRememberedVolume(i);
  UnmuteWithPartner(i);
  ShowChannelVolume(i, v);
}

void CChannelStripPanel::OnChannelText(int i, int step) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  const SEdit* edit = m_controls.volumeText[static_cast<std::size_t>(i)];
  const int db = std::clamp(VolumeDbOfText(edit) + step, kVolumeMinDb, kVolumeMaxDb);
  const int v = db + kVolumeZeroDb;
  if (step == 0) {
    m_controller.SetChannelVolume(i, v);
    m_controller.ForgetRememberedVolume(i);
    ShowChannelVolume(i, v);
    UnmuteWithPartner(i);
  } else {
    // A step keeps the volume remembered for the automatic headroom.
    UnmuteWithPartner(i);
    m_controller.SetChannelVolume(i, v);
    ShowChannelVolume(i, v);
  }
}

void CChannelStripPanel::OnMute(int i) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  m_controller.SetMute(i, IsChecked(m_controls.mute[static_cast<std::size_t>(i)]));
  SetChecked(m_controls.masterMute, AllMuted());
}

void CChannelStripPanel::OnPhase(int i) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  m_controller.SetPhase(i, IsChecked(m_controls.phase[static_cast<std::size_t>(i)]));
}

void CChannelStripPanel::OnGraphCheck(int i) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  m_controller.Responses()[i].visible = IsChecked(m_controls.graphCheck[static_cast<std::size_t>(i)]);
  if (m_controls.graph != nullptr) m_controls.graph->SelectChannel(m_controller.currentChannel);
}

void CChannelStripPanel::OnLinkCheck(int pair) {
  if (pair < 0 || pair >= CMainControls::kPairs) return;
  SCheckBox* check = m_controls.linkCheck[static_cast<std::size_t>(pair)];
  if (IsChecked(check)) {
    const int chosen = m_host.RunPopupMenu(QString::fromLatin1(kLinkMenus[pair]), check);
    if (chosen <= kNoJoint || chosen > kNoJoint + 6) {
      SetChecked(check, false);
      return;
    }
    const int master = chosen - kNoJoint;
    if (!m_controller.LinkChannels(pair, master)) {
      // A master outside this pair: the menu resource does not match the check.
      SetChecked(check, false);
      return;
    }
    m_controller.currentChannel = master - 1;
    ShowChannelVolume(master - 1, m_controller.GetParam(pi::Volume(master - 1)));
  } else {
    // After unlinking, the pair's second channel (CH2, CH4 or CH6) is selected.
    const int first = LinkPairFirstChannel(pair);
    const bool linked = m_controller.Partner(first) >= 0;
    (void)m_controller.LinkChannels(pair, 0);
    m_controller.currentChannel = linked ? first + 1 : 0;
  }
  m_host.RefreshChannelPanel();
  m_host.RefreshSelection();
}

void CChannelStripPanel::OnThreshold(int step) {
  double dbu = EditNumber(m_controls.threshold) + step * 0.1000001;
  dbu = std::clamp(dbu, kThresholdMinDbu, kThresholdMaxDbu);
  const std::int16_t stored = ThresholdFromDbu(dbu);
  SetText(m_controls.threshold, ThresholdText(stored));
  m_controller.SetThreshold(m_controller.currentChannel, stored);
}

void CChannelStripPanel::OnAttack(int step) {
  double ms = EditNumber(m_controls.attack);
  if (step != 0) ms += step * (ms < 1.0 ? 0.100001 : 1.0);
  const std::uint16_t stored = AttackFromMs(ms);
  SetText(m_controls.attack, AttackText(stored));
  m_controller.SetAttack(m_controller.currentChannel, stored);
}

void CChannelStripPanel::OnRelease(int index) {
  if (m_host.IsRefreshing() || index < 0) return;
  m_controller.SetRelease(m_controller.currentChannel, index);
}

void CChannelStripPanel::OnNoiseGate(int index) {
  if (m_host.IsRefreshing() || index < 0) return;
  m_controller.SetNoiseGate(index);
}

}  // namespace velmora::ui
