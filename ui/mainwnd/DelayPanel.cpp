#include "ui/mainwnd/DelayPanel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "effect/Conversions.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "ui/controls/SEdit2.h"
#include "ui/mainwnd/ControlBindings.h"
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

CDelayPanel::CDelayPanel(CEffectController& controller, CMainControls& controls, CControlBindings& bindings)
    : m_controller(controller), m_controls(controls), m_bindings(bindings) {}

void CDelayPanel::ShowDelay(int i) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  const auto at = static_cast<std::size_t>(i);
  const std::uint16_t samples = m_controller.GetParam(pi::Delay(i));
  Typed& typed = m_typed[at];
  if (typed.set && typed.samples != samples) typed.set = false;
  m_shown[at] = typed.set ? typed.text : DelayText(samples, static_cast<DelayUnit>(m_unitsMode));
  SetText(m_controls.delayEdit[at], m_shown[at]);
}

void CDelayPanel::SetUnit(int unit) {
  if (unit < kUnitMs || unit > kUnitInch) return;
  CControlBindings::Batch batch(m_bindings);
  m_unitsMode = unit;
  for (int u = 0; u < 3; ++u) SetChecked(m_controls.unitRadio[static_cast<std::size_t>(u)], u == unit);
  // A text given in the other unit goes: every field shows its delay in this one.
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    m_typed[static_cast<std::size_t>(i)].set = false;
    m_bindings.TouchDelay(i);
  }
}

void CDelayPanel::KeepText(int i, std::string text) {
  m_typed[static_cast<std::size_t>(i)] = {true, m_controller.GetParam(pi::Delay(i)), std::move(text)};
  m_bindings.TouchDelay(i);
}

void CDelayPanel::OnDelayText(int i, int step) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  SEdit2* edit = m_controls.delayEdit[static_cast<std::size_t>(i)];
  if (step == 0 && EditString(edit) == m_shown[static_cast<std::size_t>(i)]) return;
  const UnitInfo& unit = kUnits[static_cast<std::size_t>(m_unitsMode)];
  double value = EditNumber(edit) + step * unit.step;
  value = std::clamp(value, 0.0, unit.max);
  // The edit keeps the typed (capped) value rather than one recomputed from samples.
  m_controller.SetDelayMs(i, value * unit.msPerUnit);
  KeepText(i, Format(unit.format, value));
}

void CDelayPanel::ApplyCarDistances(const std::array<double, 6>& delayMm) {
  for (int k = 0; k < 6; ++k) {
    double d = delayMm[static_cast<std::size_t>(k)];
    if (!(d > 0.0)) d = 0.0;  // negative or not a number
    const double ms = DelayMsFromMm(d);
    std::string text;
    switch (m_unitsMode) {
      case kUnitCm: text = Format("%0.02f", std::min(d / 10.0, kDelayMaxCm)); break;
      case kUnitInch: text = Format("%0.02f", std::min(d * kInchPerMm, kDelayMaxInch)); break;
      default: text = Format("%0.03f", ms); break;
    }
    const int n = (k + 2) % 6;
    m_controller.SetParam(pi::Delay(n), static_cast<std::uint16_t>(ms * kSamplesPerMs));
    KeepText(n, std::move(text));
  }
  // The car view hands the distances over while it stays open over the window.
  m_bindings.ShowPending();
}

}  // namespace velmora::ui
