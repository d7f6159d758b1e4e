#pragma once
// CMainControls: the main window's controls, found once by id (and by name) after the
// layout is built. The ids in the comments are named in MainIds.h. A reference stays null when the layout has no such control; every
// panel skips what is null, so a trimmed layout degrades instead of crashing.

#include <array>

namespace velmora::ui {

class SHostWnd;
class SWindowCtrl;
class SStatic;
class SCheckBox;
class SRadioBox;
class SComboBox;
class SEdit2;
class SFieldGrid;
class SkCheckButton;
class SkRadioButton;
class SkSlider;
class SkEQ;

struct CMainControls {
  static constexpr int kChannels = 6;
  static constexpr int kBands = 31;
  static constexpr int kPairs = 3;

  // Connection and modes
  SkCheckButton* connectState = nullptr;  // 1500 "dev_connect_state"
  SkCheckButton* geqPeq = nullptr;        // 1501
  SkCheckButton* bypassEq = nullptr;      // 1502

  // Master strip
  SkSlider* masterSlider = nullptr;  // 2000
  SEdit2* masterText = nullptr;      // 4000
  SkCheckButton* masterMute = nullptr;  // 1106

  // Crossovers and dynamics of the current channel
  SComboBox* lpType = nullptr;   // 8000
  SComboBox* lpSlope = nullptr;  // 8001
  SEdit2* lpFreq = nullptr;      // 4001
  SComboBox* hpType = nullptr;   // 8002
  SComboBox* hpSlope = nullptr;  // 8003
  SEdit2* hpFreq = nullptr;      // 4002
  SComboBox* release = nullptr;  // 8004
  SEdit2* threshold = nullptr;   // 4003
  SEdit2* attack = nullptr;      // 4004
  SComboBox* noiseGate = nullptr;  // 8005

  // Bands of the current channel
  std::array<SkSlider*, kBands> bandGain{};      // 2100 + b
  std::array<SStatic*, kBands> bandNumber{};     // 5300 + b
  SFieldGrid* bandFields = nullptr;              // "band_fields": cells 5000, 5100, 5200 + b
  std::array<SCheckBox*, kBands> bandCheck{};    // 1000 + b

  // Channel strips, by channel index
  std::array<SCheckBox*, kPairs> linkCheck{};          // 1100 + pair
  std::array<SkCheckButton*, kChannels> phase{};      // 1200 + i
  std::array<SkCheckButton*, kChannels> mute{};       // 1300 + i
  std::array<SkSlider*, kChannels> volumeSlider{};    // 2200 + i
  std::array<SEdit2*, kChannels> volumeText{};        // 6000 + i
  std::array<SkCheckButton*, kChannels> nameButton{}; // 1400 + i
  std::array<SCheckBox*, kChannels> graphCheck{};     // 1031 + i
  std::array<SkCheckButton*, kChannels> delayMark{};  // 1600 + i
  std::array<SEdit2*, kChannels> delayEdit{};         // 4100 + i

  // Delay units
  std::array<SRadioBox*, 3> unitRadio{};  // 7000 + unit
  SComboBox* unitCombo = nullptr;          // 8020

  // Others
  SkEQ* graph = nullptr;               // "eq_curve"
  SStatic* channelLabel = nullptr;     // 801, inside the graph
  SWindowCtrl* eqGroup = nullptr;      // "EQ_GROUP"
  SWindowCtrl* bandIdRow = nullptr;    // "show_eq_band_id"
  // "show_eq_band_freq": its labels are built when it is first looked up (or shown),
  // so it is looked up through BandFreqRow when first needed.
  SWindowCtrl* bandFreqRow = nullptr;
  SWindowCtrl* channelTab = nullptr;   // "CHANNEL_TAB"
  SWindowCtrl* channelDelay = nullptr; // "CHANNEL_DELAY"
  SStatic* noPermission = nullptr;     // "txt_no_permission"

  /// Looks every control up in host; what is missing is logged by the typed lookup
  /// and stays null.
  void Find(const SHostWnd& host);
  /// The range-label row, looked up in the host the first time (null when missing).
  SWindowCtrl* BandFreqRow();

  const SHostWnd* host = nullptr;
};

}  // namespace velmora::ui
