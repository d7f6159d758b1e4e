/*
 * Turns gestures on the master strip, the channel strips, the link checks and the dynamics fields
 * into controller calls, and writes the controller's values back into those controls. A handler
 * does not redraw its control itself: it touches a view in the bindings, which later runs the
 * matching Show function. That function reads the controller afresh, so a value the controller
 * changed or declined is what appears. Channels count from 0, and the dynamics handlers edit
 * whichever one the controller holds as currentChannel at that moment.
 */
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
#include "ui/mainwnd/ControlBindings.h"
#include "ui/mainwnd/ControlText.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/PanelHost.h"
#include "ui/toolkit/CommandIds.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

namespace pi = param_index;

// One bit for each of the six channels, with bit i standing for channel i as in ShowMute.
constexpr int kAllMuted = 0x3F;
// Menus of the link checks 1100..1102.
constexpr const char* kLinkMenus[] = {"SMENU:MENU_JOINT0", "SMENU:MENU_JOINT1", "SMENU:MENU_JOINT3"};
// The menu's command ids count up from this one: the id itself means no link, and id + n means
// channel n (from 1) as master.
constexpr int kNoJoint = kCmdLinkNone;

// The level a volume text reads as: "OFF" is -60 dB, else the leading number truncated
// to whole dB, clamped to -60..+6.
int VolumeDbOfText(const SEdit* edit) {
  const std::string text = EditString(edit);
  if (IsOffText(text)) return kVolumeMinDb;
  // Text without a leading number reads as 0 dB. Truncation goes toward zero, so "-12.7" gives -12
  // and "-0.9" gives 0.
  const double db = std::trunc(ParseLeadingNumber(text).value_or(0.0));
  // The clamp runs on the double, before the cast, because casting a huge typed number such as
  // 1e20 to int would be undefined.
  return static_cast<int>(std::clamp(db, double{kVolumeMinDb}, double{kVolumeMaxDb}));
}

}  // namespace

CChannelStripPanel::CChannelStripPanel(CEffectController& controller, CMainControls& controls,
                                       IPanelHost& host, CControlBindings& bindings)
    : m_controller(controller), m_controls(controls), m_host(host), m_bindings(bindings) {}

using View = CControlBindings::View;

// The mask leaves out bits above the six channels. With 0x3E channel 0 still plays, so the result
// is false.
bool CChannelStripPanel::AllMuted() const {
  return (m_controller.GetParam(pi::kMuteCtrl) & kAllMuted) == kAllMuted;
}

// The master mute has no state of its own here: it is derived from the mute bits, so muting the
// last open channel by hand checks it too.
void CChannelStripPanel::ShowMaster() {
  const int master = m_controller.GetParam(pi::kMainVol);
  SetSliderValue(m_controls.masterSlider, master);
  SetText(m_controls.masterText, VolumeText(master));
  SetChecked(m_controls.masterMute, AllMuted());
}

void CChannelStripPanel::ShowVolume(int i) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  const auto at = static_cast<std::size_t>(i);
  const int volume = m_controller.GetParam(pi::Volume(i));
  SetSliderValue(m_controls.volumeSlider[at], volume);
  SetText(m_controls.volumeText[at], VolumeText(volume));
}

void CChannelStripPanel::ShowPhase() {
  const int bits = m_controller.GetParam(pi::kPhaseCtrl);
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    SetChecked(m_controls.phase[static_cast<std::size_t>(i)], (bits >> i) & 1);
  }
}

void CChannelStripPanel::ShowMute() {
  const int bits = m_controller.GetParam(pi::kMuteCtrl);
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    SetChecked(m_controls.mute[static_cast<std::size_t>(i)], (bits >> i) & 1);
  }
}

// The release and gate combos are set by index, the same index that OnRelease and OnNoiseGate
// store.
void CChannelStripPanel::ShowDynamics() {
  const int c = m_controller.currentChannel;
  // The cast reads the low 16 bits as a signed number, so a stored 65535 becomes -1 before it is
  // formatted.
  SetText(m_controls.threshold,
          ThresholdText(static_cast<std::int16_t>(m_controller.GetParam(pi::Threshold(c)))));
  SetText(m_controls.attack, AttackText(m_controller.GetParam(pi::Attack(c))));
  SetComboSel(m_controls.release, m_controller.GetParam(pi::Release(c)));
  SetComboSel(m_controls.noiseGate, m_controller.GetParam(pi::kNoiseGate));
}

void CChannelStripPanel::ShowSelection() {
  const int c = m_controller.currentChannel;
  // Negative when the channel is not linked; no i equals it then, and only the current channel is
  // marked.
  const int partner = m_controller.Partner(c);
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    const bool marked = i == c || i == partner;
    SetChecked(m_controls.nameButton[static_cast<std::size_t>(i)], marked);
    SetChecked(m_controls.delayMark[static_cast<std::size_t>(i)], marked);
  }
  SetText(m_controls.channelLabel, Format("CH %d", ChannelLabelNumber(c)));
  for (int pair = 0; pair < CMainControls::kPairs; ++pair) {
    SetChecked(m_controls.linkCheck[static_cast<std::size_t>(pair)],
               m_controller.Partner(LinkPairFirstChannel(pair)) >= 0);
  }
}

// Both paths can clear mutes the user set one by one: six single mutes give the same bits as the
// master mute. If only some channels are muted, the slider leaves them muted, while typed text
// clears them.
void CChannelStripPanel::EditMaster(int v, bool typed) {
  if (typed) {
    m_controller.SetMainVolume(v);
    // Typing a master level always unmutes every channel.
    m_controller.SetMuteAll(false);
  } else {
    // Moving the slider unmutes what the master mute muted, before the level goes out.
    if (AllMuted()) m_controller.SetMuteAll(false);
    m_controller.SetMainVolume(v);
  }
  m_bindings.Touch(View::kMaster);
}

// The slider already works in the stored unit, so unlike the text it needs no dB offset.
void CChannelStripPanel::OnMasterSlider(int position) { EditMaster(std::clamp(position, 0, kVolumeMax), false); }

// The sum is clamped again after the step, so stepping up from +6 stays at +6. With "-12.7" in the
// field, a step of +1 gives -12 + 1 = -11 dB, stored as -11 + kVolumeZeroDb.
void CChannelStripPanel::OnMasterText(int step) {
  const int db = std::clamp(VolumeDbOfText(m_controls.masterText) + step, kVolumeMinDb, kVolumeMaxDb);
  EditMaster(db + kVolumeZeroDb, true);
}

// The check already holds the wanted state when this runs; ShowMaster later sets it again from the
// mute bits.
void CChannelStripPanel::OnMasterMute() {
  m_controller.SetMuteAll(IsChecked(m_controls.masterMute));
  m_bindings.Touch(View::kMaster);
}

// An unlinked channel has a negative partner, which must not reach SetMute as an index.
void CChannelStripPanel::UnmuteWithPartner(int i) {
  const int partner = m_controller.Partner(i);
  if (partner >= 0) m_controller.SetMute(partner, false);
  m_controller.SetMute(i, false);
}

void CChannelStripPanel::EditVolume(int i, int v, bool step) {
  if (step) {
    // A step keeps the volume remembered for the automatic headroom; the channel (and
    // its partner) are unmuted before the volume goes out.
    UnmuteWithPartner(i);
    m_controller.SetChannelVolume(i, v);
  } else {
    m_controller.SetChannelVolume(i, v);
    m_controller.ForgetRememberedVolume(i);
    UnmuteWithPartner(i);
  }
  m_bindings.TouchVolume(i);
}

// A drag counts as a fresh level, not a step, so the remembered volume is dropped.
void CChannelStripPanel::OnChannelSlider(int i, int position) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  EditVolume(i, std::clamp(position, 0, kVolumeMax), false);
}

void CChannelStripPanel::OnChannelText(int i, int step) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  const SEdit* edit = m_controls.volumeText[static_cast<std::size_t>(i)];
  const int db = std::clamp(VolumeDbOfText(edit) + step, kVolumeMinDb, kVolumeMaxDb);
  // Only a nonzero step takes the step path; committing typed text (step 0) follows the same rules
  // as the slider.
  EditVolume(i, db + kVolumeZeroDb, step != 0);
}

void CChannelStripPanel::OnMute(int i) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  m_controller.SetMute(i, IsChecked(m_controls.mute[static_cast<std::size_t>(i)]));
  m_bindings.Touch(View::kMute);
}

void CChannelStripPanel::OnPhase(int i) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  m_controller.SetPhase(i, IsChecked(m_controls.phase[static_cast<std::size_t>(i)]));
  m_bindings.Touch(View::kPhase);
}

void CChannelStripPanel::OnGraphCheck(int i) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  m_controller.SetCurveVisible(i, IsChecked(m_controls.graphCheck[static_cast<std::size_t>(i)]));
  m_bindings.Touch(View::kGraph);
}

void CChannelStripPanel::OnLinkCheck(int pair) {
  // The pair indexes both linkCheck and kLinkMenus, so it is checked before either is read.
  if (pair < 0 || pair >= CMainControls::kPairs) return;
  // A menu dismissed or a master the pair does not have leaves the check as the links are.
  m_bindings.Touch(View::kSelection);
  SCheckBox* check = m_controls.linkCheck[static_cast<std::size_t>(pair)];
  if (IsChecked(check)) {
    // The third menu's name ends in 3, not 2, so names come from the table and cannot be built
    // from the pair number.
    const int chosen = m_host.RunPopupMenu(QString::fromLatin1(kLinkMenus[pair]), check);
    // Only the six ids after kNoJoint name a master; a lower id, including the "no link" entry, or
    // a higher one changes nothing.
    if (chosen <= kNoJoint || chosen > kNoJoint + 6) return;
    const int master = chosen - kNoJoint;
    // A master outside this pair: the menu resource does not match the check.
    if (!m_controller.LinkChannels(pair, master)) return;
    // Masters count from 1 and channels from 0: choosing master 3 selects channel 2.
    m_controller.currentChannel = master - 1;
  } else {
    // After unlinking, the pair's second channel (CH2, CH4 or CH6) is selected.
    const int first = LinkPairFirstChannel(pair);
    // Read before the unlink below, which would make the answer false every time.
    const bool linked = m_controller.Partner(first) >= 0;
    (void)m_controller.LinkChannels(pair, 0);
    // For pair 1 the first channel is 2, so channel 3 (CH4) is selected. If the pair was not
    // linked, the selection falls back to channel 0.
    m_controller.currentChannel = linked ? first + 1 : 0;
  }
}

// A click on the linked partner does not move the selection, because both channels are marked;
// only an unmarked button changes currentChannel.
void CChannelStripPanel::OnChannelButton(int i, bool delayMark) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  m_bindings.Touch(View::kSelection);
  const auto at = static_cast<std::size_t>(i);
  const QAbstractButton* clicked = delayMark ? static_cast<QAbstractButton*>(m_controls.delayMark[at])
                                             : static_cast<QAbstractButton*>(m_controls.nameButton[at]);
  if (IsChecked(clicked)) {
    // Already the current channel or its partner: the name button shows its curve.
    if (!delayMark) m_controller.SetCurveVisible(i, true);
    return;
  }
  m_controller.currentChannel = i;
}

// The step is added to the number shown in the field, not to the stored threshold, so text typed
// but not yet committed is taken along. The range is applied before the conversion.
void CChannelStripPanel::OnThreshold(int step) {
  double dbu = EditNumber(m_controls.threshold) + step * 0.1000001;
  dbu = std::clamp(dbu, kThresholdMinDbu, kThresholdMaxDbu);
  m_controller.SetThreshold(m_controller.currentChannel, ThresholdFromDbu(dbu));
  m_bindings.Touch(View::kDynamics);
}

void CChannelStripPanel::OnAttack(int step) {
  double ms = EditNumber(m_controls.attack);
  // The step size depends on the value before the step: below 1 ms it is about 0.1, from 1 ms on
  // it is 1. So 0.5 goes up to about 0.6, and 5 goes to 6.
  if (step != 0) ms += step * (ms < 1.0 ? 0.100001 : 1.0);
  m_controller.SetAttack(m_controller.currentChannel, AttackFromMs(ms));
  m_bindings.Touch(View::kDynamics);
}

void CChannelStripPanel::OnRelease(int index) {
  // ShowDynamics also sets this combo; the guard keeps a selection made during a refresh from
  // being stored as an edit. A negative index means nothing is selected.
  if (m_host.IsRefreshing() || index < 0) return;
  m_controller.SetRelease(m_controller.currentChannel, index);
  m_bindings.Touch(View::kDynamics);
}

void CChannelStripPanel::OnNoiseGate(int index) {
  if (m_host.IsRefreshing() || index < 0) return;
  // The gate is one setting for the whole box, so no channel is passed.
  m_controller.SetNoiseGate(index);
  m_bindings.Touch(View::kDynamics);
}

}  // namespace velmora::ui
