#pragma once
// The main window's control ids, the one place they are written. res/mainwnd/make-layout.py
// reads this file (every "inline constexpr int kId… = n;" line) to write the layout, and
// the window finds its controls and routes their events by these names. A range of
// controls is its first id; its members are first + the channel, band, pair or unit
// index, up to the range's Last id. The command ids of the menus are in
// ui/toolkit/CommandIds.h, the ids of windows addressed by name in ui/toolkit/NamedIds.h.

#include "ui/toolkit/NamedIds.h"

namespace velmora::ui::id {

// The caption bar's buttons are addressed by name and take the box ids of their names.
inline constexpr int kCaptionMinimize = box::kBoxCaptionMinimize;
inline constexpr int kCaptionMaximize = box::kBoxCaptionMaximize;
inline constexpr int kCaptionRestore = box::kBoxCaptionRestore;
inline constexpr int kCaptionClose = box::kBoxCaptionClose;

// The menu bar and the command buttons. The command buttons open menus and dialogs and
// bracket their own undo steps (kIdFirstCommandButton .. kIdLastCommandButton).
inline constexpr int kIdResetChannel = 9001;
inline constexpr int kIdAdvancedDelay = 9002;
inline constexpr int kIdFileMenu = 9003;
inline constexpr int kIdConfigMenu = 9004;
inline constexpr int kIdMemory = 9005;
inline constexpr int kIdTuneA = 9006;
inline constexpr int kIdTuneB = 9007;
inline constexpr int kIdVerify = 9008;
inline constexpr int kIdMeasure = 9010;
inline constexpr int kIdFirstCommandButton = 9002;
inline constexpr int kIdLastCommandButton = 9099;
inline constexpr int kIdConnectState = 1500;

// Modes of the EQ
inline constexpr int kIdGeqPeq = 1501;
inline constexpr int kIdBypassEq = 1502;
// The EQ graph's legend of the measurement curves: one id per row (measured,
// predicted, target), each row's check shows or hides its curve.
inline constexpr int kIdCurveLegend = 1510;
inline constexpr int kIdCurveLegendLast = 1512;
inline constexpr int kIdBandIdHeader = 1120;

// Master strip
inline constexpr int kIdMasterSlider = 2000;
inline constexpr int kIdMasterText = 4000;
inline constexpr int kIdMasterMute = 1106;

// Crossovers and dynamics of the current channel
inline constexpr int kIdLowPassType = 8000;
inline constexpr int kIdLowPassSlope = 8001;
inline constexpr int kIdHighPassType = 8002;
inline constexpr int kIdHighPassSlope = 8003;
inline constexpr int kIdRelease = 8004;
inline constexpr int kIdNoiseGate = 8005;
inline constexpr int kIdLowPassFreq = 4001;
inline constexpr int kIdHighPassFreq = 4002;
inline constexpr int kIdThreshold = 4003;
inline constexpr int kIdAttack = 4004;
inline constexpr int kIdFourChannels = 10001;
inline constexpr int kIdTwoChannels = 10000;

// Bands of the current channel: first + band (0..30)
inline constexpr int kIdBandCheck = 1000;
inline constexpr int kIdBandCheckLast = 1030;
inline constexpr int kIdBandGainSlider = 2100;
inline constexpr int kIdBandGainSliderLast = 2130;
inline constexpr int kIdBandFreqEdit = 5000;
inline constexpr int kIdBandFreqEditLast = 5030;
inline constexpr int kIdBandQEdit = 5100;
inline constexpr int kIdBandQEditLast = 5130;
inline constexpr int kIdBandGainEdit = 5200;
inline constexpr int kIdBandGainEditLast = 5230;
inline constexpr int kIdBandNumber = 5300;

// Channel strips: first + channel index (0..5); the routes take first..Last
inline constexpr int kIdGraphCheck = 1031;
inline constexpr int kIdGraphCheckLast = 1036;
inline constexpr int kIdLinkCheck = 1100;  // + pair (0..2)
inline constexpr int kIdLinkCheckLast = 1102;
inline constexpr int kIdPhase = 1200;
inline constexpr int kIdPhaseLast = 1211;
inline constexpr int kIdMute = 1300;
inline constexpr int kIdMuteLast = 1305;
inline constexpr int kIdChannelName = 1400;
inline constexpr int kIdChannelNameLast = 1411;
inline constexpr int kIdDelayMark = 1600;
inline constexpr int kIdDelayMarkLast = 1611;
inline constexpr int kIdChannelSlider = 2200;
inline constexpr int kIdChannelSliderLast = 2211;
inline constexpr int kIdDelayEdit = 4100;
inline constexpr int kIdDelayEditLast = 4105;
inline constexpr int kIdChannelText = 6000;
inline constexpr int kIdChannelTextLast = 6005;

// Delay units: first + unit (0..2)
inline constexpr int kIdUnitRadio = 7000;
inline constexpr int kIdUnitRadioLast = 7002;
inline constexpr int kIdUnitCombo = 8020;

// The EQ graph's thumbs and label
inline constexpr int kIdChannelLabel = 801;
inline constexpr int kIdBandThumb = 900;  // + band
inline constexpr int kIdBandThumbLast = 930;
inline constexpr int kIdHighPassThumb = 931;
inline constexpr int kIdLowPassThumb = 932;
inline constexpr int kIdQHandleLeft = 933;
inline constexpr int kIdQHandleRight = 934;

// Timers of the main window
inline constexpr int kIdTopmostTimer = 1011;
inline constexpr int kIdGainAlertTimer = 1014;
inline constexpr int kIdBoxBusyTimer = 1015;

}  // namespace velmora::ui::id
