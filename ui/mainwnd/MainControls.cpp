/*
 * Fills the table of control pointers that the panels work with, by looking each one up in the
 * built layout. Find must run once the layout exists; until then the pointers are null, and a
 * control the layout lacks stays null afterwards. One row is left out of Find and looked up by
 * BandFreqRow on demand.
 */
#include "ui/mainwnd/MainControls.h"

#include "ui/mainwnd/MainIds.h"

#include "ui/controls/SEdit2.h"
#include "ui/controls/SFieldGrid.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkSlider.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

void CMainControls::Find(const SHostWnd& host) {
  // Kept for the later lookup in BandFreqRow, so the host must outlive its use there. The
  // parameter hides the member, hence this->.
  this->host = &host;
  connectState = host.FindChildByName2<SkCheckButton>(QStringLiteral("dev_connect_state"));
  // The name is tried first and the id is the fallback, so a layout that gives only one of them
  // still works.
  if (connectState == nullptr) connectState = host.FindChildByID2<SkCheckButton>(id::kIdConnectState);
  masterText = host.FindChildByID2<SEdit2>(id::kIdMasterText);
  masterSlider = host.FindChildByID2<SkSlider>(id::kIdMasterSlider);
  masterMute = host.FindChildByID2<SkCheckButton>(id::kIdMasterMute);
  lpType = host.FindChildByID2<SComboBox>(id::kIdLowPassType);
  lpSlope = host.FindChildByID2<SComboBox>(id::kIdLowPassSlope);
  lpFreq = host.FindChildByID2<SEdit2>(id::kIdLowPassFreq);
  hpType = host.FindChildByID2<SComboBox>(id::kIdHighPassType);
  hpSlope = host.FindChildByID2<SComboBox>(id::kIdHighPassSlope);
  hpFreq = host.FindChildByID2<SEdit2>(id::kIdHighPassFreq);
  release = host.FindChildByID2<SComboBox>(id::kIdRelease);
  threshold = host.FindChildByID2<SEdit2>(id::kIdThreshold);
  attack = host.FindChildByID2<SEdit2>(id::kIdAttack);
  noiseGate = host.FindChildByID2<SComboBox>(id::kIdNoiseGate);
  geqPeq = host.FindChildByID2<SkCheckButton>(id::kIdGeqPeq);
  bypassEq = host.FindChildByID2<SkCheckButton>(id::kIdBypassEq);
  graph = host.FindChildByName2<SkEQ>(QStringLiteral("eq_curve"));
  channelLabel = host.FindChildByID2<SStatic>(id::kIdChannelLabel);

  eqGroup = host.FindChildByName2<SWindowCtrl>(QStringLiteral("EQ_GROUP"));
  bandIdRow = host.FindChildByName2<SWindowCtrl>(QStringLiteral("show_eq_band_id"));
  // One grid holds the text cells of all bands, so the loop below has no pointers for them.
  bandFields = host.FindChildByName2<SFieldGrid>(QStringLiteral("band_fields"));
  // Ids are base plus band index. Band checks take 1000 to 1030 for the 31 bands and the graph
  // checks start at 1031, so one more band would run into the first graph check.
  for (int b = 0; b < kBands; ++b) {
    const auto at = static_cast<std::size_t>(b);
    bandNumber[at] = host.FindChildByID2<SStatic>(id::kIdBandNumber + b);
    bandCheck[at] = host.FindChildByID2<SCheckBox>(id::kIdBandCheck + b);
    bandGain[at] = host.FindChildByID2<SkSlider>(id::kIdBandGainSlider + b);
  }

  channelTab = host.FindChildByName2<SWindowCtrl>(QStringLiteral("CHANNEL_TAB"));
  // Links belong to channel pairs, so there are three ids, 1100 to 1102, for six channels.
  for (int p = 0; p < kPairs; ++p) {
    linkCheck[static_cast<std::size_t>(p)] = host.FindChildByID2<SCheckBox>(id::kIdLinkCheck + p);
  }
  channelDelay = host.FindChildByName2<SWindowCtrl>(QStringLiteral("CHANNEL_DELAY"));
  for (int i = 0; i < kChannels; ++i) {
    const auto at = static_cast<std::size_t>(i);
    phase[at] = host.FindChildByID2<SkCheckButton>(id::kIdPhase + i);
    mute[at] = host.FindChildByID2<SkCheckButton>(id::kIdMute + i);
    volumeText[at] = host.FindChildByID2<SEdit2>(id::kIdChannelText + i);
    volumeSlider[at] = host.FindChildByID2<SkSlider>(id::kIdChannelSlider + i);
    nameButton[at] = host.FindChildByID2<SkCheckButton>(id::kIdChannelName + i);
    graphCheck[at] = host.FindChildByID2<SCheckBox>(id::kIdGraphCheck + i);
    delayMark[at] = host.FindChildByID2<SkCheckButton>(id::kIdDelayMark + i);
    delayEdit[at] = host.FindChildByID2<SEdit2>(id::kIdDelayEdit + i);
  }
  for (int u = 0; u < 3; ++u) unitRadio[static_cast<std::size_t>(u)] = host.FindChildByID2<SRadioBox>(id::kIdUnitRadio + u);
  unitCombo = host.FindChildByID2<SComboBox>(id::kIdUnitCombo);
  noPermission = host.FindChildByName2<SStatic>(QStringLiteral("txt_no_permission"));
}

SWindowCtrl* CMainControls::BandFreqRow() {
  // Only a found row is cached: a failed lookup is tried again at the next call. Before Find has
  // set host, the result is null. Callers should come through here, since reading bandFreqRow
  // directly gives null until the first successful lookup.
  if (bandFreqRow == nullptr && host != nullptr) {
    bandFreqRow = host->FindChildByName2<SWindowCtrl>(QStringLiteral("show_eq_band_freq"));
  }
  return bandFreqRow;
}

}  // namespace velmora::ui
