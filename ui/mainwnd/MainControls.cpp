/*
 * Fills one struct of plain pointers with the controls of the main window, so that later code
 * reads a member instead of searching the window again. Single controls are looked up by a fixed
 * id or by name. Controls that repeat per band, pair or channel have ids counted up from a base,
 * so the place in the array is the id minus that base. Find only stores what the host answers; it
 * creates and deletes no control.
 */
#include "ui/mainwnd/MainControls.h"

#include "ui/controls/SEdit2.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkSlider.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

// Assigns every member, so calling it again with another host leaves no pointer from the former
// one behind.
void CMainControls::Find(const SHostWnd& host) {
  // The name goes first and id 1500 is the fallback, so a layout that gives the button only one of
  // the two still works.
  connectState = host.FindChildByName2<SkCheckButton>(QStringLiteral("dev_connect_state"));
  if (connectState == nullptr) connectState = host.FindChildByID2<SkCheckButton>(1500);
  masterText = host.FindChildByID2<SEdit2>(4000);
  masterSlider = host.FindChildByID2<SkSlider>(2000);
  masterMute = host.FindChildByID2<SkCheckButton>(1106);
  lpType = host.FindChildByID2<SComboBox>(8000);
  lpSlope = host.FindChildByID2<SComboBox>(8001);
  lpFreq = host.FindChildByID2<SEdit2>(4001);
  hpType = host.FindChildByID2<SComboBox>(8002);
  hpSlope = host.FindChildByID2<SComboBox>(8003);
  hpFreq = host.FindChildByID2<SEdit2>(4002);
  release = host.FindChildByID2<SComboBox>(8004);
  threshold = host.FindChildByID2<SEdit2>(4003);
  attack = host.FindChildByID2<SEdit2>(4004);
  noiseGate = host.FindChildByID2<SComboBox>(8005);
  geqPeq = host.FindChildByID2<SkCheckButton>(1501);
  bypassEq = host.FindChildByID2<SkCheckButton>(1502);
  graph = host.FindChildByName2<SkEQ>(QStringLiteral("eq_curve"));
  channelLabel = host.FindChildByID2<SStatic>(801);

  eqGroup = host.FindChildByName2<SWindowCtrl>(QStringLiteral("EQ_GROUP"));
  bandIdRow = host.FindChildByName2<SWindowCtrl>(QStringLiteral("show_eq_band_id"));
  bandFreqRow = host.FindChildByName2<SWindowCtrl>(QStringLiteral("show_eq_band_freq"));
  // The last band, b = 30, has its check box at id 1030, right before the first channel's
  // graphCheck at 1031. More bands would run into the channel ids.
  for (int b = 0; b < kBands; ++b) {
    const auto at = static_cast<std::size_t>(b);
    bandNumber[at] = host.FindChildByID2<SStatic>(5300 + b);
    bandFreqEdit[at] = host.FindChildByID2<SEdit2>(5000 + b);
    bandQEdit[at] = host.FindChildByID2<SEdit2>(5100 + b);
    bandGainEdit[at] = host.FindChildByID2<SEdit2>(5200 + b);
    bandCheck[at] = host.FindChildByID2<SCheckBox>(1000 + b);
    bandGain[at] = host.FindChildByID2<SkSlider>(2100 + b);
  }

  channelTab = host.FindChildByName2<SWindowCtrl>(QStringLiteral("CHANNEL_TAB"));
  for (int p = 0; p < kPairs; ++p) {
    linkCheck[static_cast<std::size_t>(p)] = host.FindChildByID2<SCheckBox>(1100 + p);
  }
  channelDelay = host.FindChildByName2<SWindowCtrl>(QStringLiteral("CHANNEL_DELAY"));
  for (int i = 0; i < kChannels; ++i) {
    // The cast only turns the signed loop counter into the arrays' index type; the ids are still
    // built from i, such as 1036 for the graphCheck of i = 5.
    const auto at = static_cast<std::size_t>(i);
    phase[at] = host.FindChildByID2<SkCheckButton>(1200 + i);
    mute[at] = host.FindChildByID2<SkCheckButton>(1300 + i);
    volumeText[at] = host.FindChildByID2<SEdit2>(6000 + i);
    volumeSlider[at] = host.FindChildByID2<SkSlider>(2200 + i);
    nameButton[at] = host.FindChildByID2<SkCheckButton>(1400 + i);
    graphCheck[at] = host.FindChildByID2<SCheckBox>(1031 + i);
    delayMark[at] = host.FindChildByID2<SkCheckButton>(1600 + i);
    delayEdit[at] = host.FindChildByID2<SEdit2>(4100 + i);
  }
  for (int u = 0; u < 3; ++u) unitRadio[static_cast<std::size_t>(u)] = host.FindChildByID2<SRadioBox>(7000 + u);
  unitCombo = host.FindChildByID2<SComboBox>(8020);
  noPermission = host.FindChildByName2<SStatic>(QStringLiteral("txt_no_permission"));
}

}  // namespace velmora::ui
