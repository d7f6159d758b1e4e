/*
 * Shows each channel's delay in milliseconds, centimetres or inches and hands changes to the
 * controller. Show writes the edit and m_shown together, so OnDelayText can tell typed text from
 * text the panel wrote itself. Edits must therefore be filled through Show and not directly.
 */
#include "ui/mainwnd/DelayPanel.h"

#include <algorithm>
#include <cmath>

#include "effect/Conversions.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "ui/controls/SEdit2.h"
#include "ui/mainwnd/ControlText.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

namespace pi = param_index;

// Per unit: largest value, milliseconds per unit, step of one wheel notch or arrow key.
struct UnitInfo {
  double max;
  double msPerUnit;
  double step;
  const char* format;
};
// Indexed by m_unitsMode, so the rows must stay in the order of the unit constants.
constexpr std::array<UnitInfo, 3> kUnits = {{
    {kDelayMaxMs, 1.0, 0.021, "%0.03f"},
    {kDelayMaxCm, 1.0 / kCmPerMs, 0.72, "%0.02f"},
    {kDelayMaxInch, 1.0 / kInchPerMs, 0.285, "%0.02f"},
}};
constexpr double kInchPerMm = 0.0393701;

}  // namespace

CDelayPanel::CDelayPanel(CEffectController& controller, CMainControls& controls)
    : m_controller(controller), m_controls(controls) {}

void CDelayPanel::Show(int i, const std::string& text) {
  m_shown[static_cast<std::size_t>(i)] = text;
  SetText(m_controls.delayEdit[static_cast<std::size_t>(i)], text);
}

void CDelayPanel::Refresh() {
  const auto unit = static_cast<DelayUnit>(m_unitsMode);
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    Show(i, DelayText(m_controller.GetParam(pi::Delay(i)), unit));
  }
}

void CDelayPanel::SetUnit(int unit) {
  if (unit < kUnitMs || unit > kUnitInch) return;
  m_unitsMode = unit;
  for (int u = 0; u < 3; ++u) SetChecked(m_controls.unitRadio[static_cast<std::size_t>(u)], u == unit);
  Refresh();
}

void CDelayPanel::OnDelayText(int i, int step) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  SEdit2* edit = m_controls.delayEdit[static_cast<std::size_t>(i)];
  // Leaving an untouched edit must not set the delay again, because the shown text is rounded and
  // would replace the finer stored value.
  if (step == 0 && EditString(edit) == m_shown[static_cast<std::size_t>(i)]) return;
  const UnitInfo& unit = kUnits[static_cast<std::size_t>(m_unitsMode)];
  // In centimetres, 10.00 becomes 10.72 after one step up; the result is then held between 0 and
  // the unit's maximum.
  double value = EditNumber(edit) + step * unit.step;
  value = std::clamp(value, 0.0, unit.max);
  // The edit keeps the typed (capped) value rather than one recomputed from samples.
  Show(i, Format(unit.format, value));
  m_controller.SetDelayMs(i, value * unit.msPerUnit);
}

void CDelayPanel::ApplyCarDistances(const std::array<double, 6>& delayMm) {
  for (int k = 0; k < 6; ++k) {
    double d = delayMm[static_cast<std::size_t>(k)];
    // Written as a negation because comparisons with NaN are false; d <= 0.0 would let it through.
    if (!(d > 0.0)) d = 0.0;  // negative or not a number
    const double ms = DelayMsFromMm(d);
    std::string text;
    switch (m_unitsMode) {
      // The distances come in millimetres: 345 shows as 34.50 cm, and 254 as 10.00 inches.
      case kUnitCm: text = Format("%0.02f", std::min(d / 10.0, kDelayMaxCm)); break;
      case kUnitInch: text = Format("%0.02f", std::min(d * kInchPerMm, kDelayMaxInch)); break;
      default: text = Format("%0.03f", ms); break;
    }
    // The distances are in another order than the channels: entries 0 to 5 go to channels 2, 3, 4,
    // 5, 0 and 1.
    const int n = (k + 2) % 6;
    // The cast drops the fraction of a sample, so 2.9 samples are stored as 2, while the edit
    // keeps the text made from the distance.
    m_controller.SetParam(pi::Delay(n), static_cast<std::uint16_t>(ms * kSamplesPerMs));
    Show(n, text);
  }
}

}  // namespace velmora::ui
