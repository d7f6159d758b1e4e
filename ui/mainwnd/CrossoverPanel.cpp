/*
 * Carries crossover edits of the current channel to the controller and fills the crossover
 * controls from the controller's parameters. Combo changes go straight to a type or slope setter,
 * while typed, stepped and dragged corners are first converted to whole Hz and then meet in
 * EditCorner. Each stored edit ends by touching the crossover view, which ShowCrossover fills. The
 * channel is read from the controller on every call, so nothing about it is cached here.
 */
#include "ui/mainwnd/CrossoverPanel.h"

#include <algorithm>
#include <cmath>

#include "effect/Conversions.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "ui/controls/SEdit2.h"
#include "ui/controls/SkEQ.h"
#include "ui/mainwnd/ControlBindings.h"
#include "ui/mainwnd/ControlText.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/PanelHost.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/mainwnd/MainIds.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

namespace pi = param_index;

constexpr int kLowPassTypeId = id::kIdLowPassType;
constexpr int kLowPassSlopeId = id::kIdLowPassSlope;
constexpr int kHighPassTypeId = id::kIdHighPassType;
constexpr int kHighPassSlopeId = id::kIdHighPassSlope;

// The value a step starts from: "OFF" (the high-pass is off) counts as 19 Hz, so one
// step up gives 20 Hz and one step down stays off.
double HighPassStart(const SEdit* edit) {
  const std::string text = EditString(edit);
  if (IsOffText(text)) return kFrequencyMin - 1;
  // The fraction goes before the step is added: from 80.7 a step up asks for 81 and a step down
  // for 79.
  return std::trunc(ParseLeadingNumber(text).value_or(0.0));
}

}  // namespace

CCrossoverPanel::CCrossoverPanel(CEffectController& controller, CMainControls& controls,
                                 IPanelHost& host, CControlBindings& bindings)
    : m_controller(controller), m_controls(controls), m_host(host), m_bindings(bindings) {}

void CCrossoverPanel::ShowCrossover() {
  const int c = m_controller.currentChannel;
  // One parameter holds both the type and the slope of a filter in its low byte, so both combos
  // are filled from the same byte.
  const auto hpByte = static_cast<std::uint8_t>(m_controller.GetParam(pi::HighPassType(c)));
  const auto lpByte = static_cast<std::uint8_t>(m_controller.GetParam(pi::LowPassType(c)));
  SetComboSel(m_controls.hpType, CrossoverTypeIndex(hpByte));
  SetComboSel(m_controls.hpSlope, CrossoverSlopeIndex(hpByte));
  SetText(m_controls.hpFreq, HighPassText(m_controller.GetParam(pi::HighPassFreq(c))));
  SetComboSel(m_controls.lpType, CrossoverTypeIndex(lpByte));
  SetComboSel(m_controls.lpSlope, CrossoverSlopeIndex(lpByte));
  SetText(m_controls.lpFreq, FrequencyText(m_controller.GetParam(pi::LowPassFreq(c))));
}

void CCrossoverPanel::OnCombo(int id, int index) {
  // Changes that arrive while the host refreshes are dropped, so that filling a combo is not
  // stored as an edit; a negative index means no selection.
  if (m_host.IsRefreshing() || index < 0) return;
  const int c = m_controller.currentChannel;
  switch (id) {
    case kLowPassTypeId: m_controller.SetLpfType(c, index); break;
    case kLowPassSlopeId: m_controller.SetLpfSlope(c, index); break;
    case kHighPassTypeId: m_controller.SetHpfType(c, index); break;
    case kHighPassSlopeId: m_controller.SetHpfSlope(c, index); break;
    default: return;
  }
  m_bindings.Touch(CControlBindings::View::kCrossover);
}

void CCrossoverPanel::EditCorner(bool highPass, std::uint16_t hz) {
  const int c = m_controller.currentChannel;
  if (highPass) {
    m_controller.SetHpfFreq(c, hz);
  } else {
    m_controller.SetLpfFreq(c, hz);
  }
  // Touched even when the corner equals the stored one, so that the field goes back to the stored
  // value's text.
  m_bindings.Touch(CControlBindings::View::kCrossover);
}

void CCrossoverPanel::OnLowPassText(int step) {
  // Whole Hz only: 2500.8 commits as 2500 and steps up to 2501. An empty field passes 0 plus the
  // step to LowPassFromHz.
  EditCorner(false, LowPassFromHz(std::trunc(EditNumber(m_controls.lpFreq)) + step));
}

void CCrossoverPanel::OnHighPassText(int step) {
  // A commit passes the typed number on with its fraction; only a step goes through HighPassStart,
  // which gives OFF a number to count from.
  const double typed = step == 0 ? EditNumber(m_controls.hpFreq) : HighPassStart(m_controls.hpFreq) + step;
  EditCorner(true, HighPassFromHz(typed));
}

void CCrossoverPanel::OnLowPassThumb(const EventThumbMovingArgs& event) {
  if (m_controls.graph == nullptr) return;
  const std::uint16_t hz = LowPassFromHz(m_controls.graph->FrequencyAtX(event.newCenter.x()));
  // The corner's field takes the keyboard focus, so that the arrow keys go on from here.
  if (m_controls.lpFreq != nullptr) m_controls.lpFreq->setFocus(Qt::OtherFocusReason);
  EditCorner(false, hz);
}

void CCrossoverPanel::OnHighPassThumb(const EventThumbMovingArgs& event) {
  if (m_controls.graph == nullptr) return;
  // The frequency is taken before setFocus, because Qt delivers focus events at once and the
  // handlers of the field losing focus run before the corner is stored.
  const std::uint16_t hz = HighPassFromHz(m_controls.graph->FrequencyAtX(event.newCenter.x()));
  if (m_controls.hpFreq != nullptr) m_controls.hpFreq->setFocus(Qt::OtherFocusReason);
  EditCorner(true, hz);
}

}  // namespace velmora::ui
