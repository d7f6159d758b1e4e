/*
 * Edits and shows the equalizer bands of the controller's current channel. Handlers turn a text,
 * slider position or thumb position into stored units, with gain in hundredths of a dB, and pass
 * frequency, Q and gain edits through EditBand. The band check, the EQ bypass and the reset call
 * the controller directly, since they switch or replace gains instead of entering one. The Show
 * methods go the other way and read the controller's parameters back into the controls. Init sets
 * the slider ranges and the starting mode, so it belongs before the first edit.
 */
#include "ui/mainwnd/EqPanel.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include <pugixml.hpp>

#include "effect/Conversions.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "effect/TuningValues.h"
#include "ui/controls/SFieldGrid.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkSlider.h"
#include "ui/mainwnd/ControlBindings.h"
#include "ui/mainwnd/ControlText.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/mainwnd/MainIds.h"
#include "ui/mainwnd/PanelHost.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/LayoutBuilder.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

namespace pi = param_index;

constexpr int kBands = CMainControls::kBands;
// freqstyle.xml is a small layout fragment; anything far larger is not one.
constexpr qint64 kFreqStyleMaxBytes = 256 * 1024;

// The index must already be known not to be negative, since the cast would turn -1 into a huge
// one.
std::size_t At(int b) { return static_cast<std::size_t>(b); }

}  // namespace

CEqPanel::CEqPanel(CEffectController& controller, CMainControls& controls, IPanelHost& host,
                   const TuningValues& tuning, CControlBindings& bindings)
    : m_controller(controller), m_controls(controls), m_host(host), m_tuning(tuning), m_bindings(bindings) {}

int CEqPanel::Current() const { return m_controller.currentChannel; }

void CEqPanel::Init(const std::string& freqStylePath) {
  for (int b = 0; b < kBands; ++b) {
    if (SkSlider* slider = m_controls.bandGain[At(b)]) {
      // The limits are in dB and the slider counts tenths of a dB, so a limit of 12 gives position
      // 120.
      slider->SetRange(m_tuning.minVol * 10, m_tuning.maxVol * 10);
      slider->SetValue(0);
    }
  }
  ApplyMode(false);
  ShowBandRows(m_tuning.showFreqId != 0);
  LoadFreqStyle(freqStylePath);
}

void CEqPanel::LoadFreqStyle(const std::string& path) {
  if (path.empty()) return;
  QFile file(QString::fromStdString(path));
  // The file is tested first, because BandFreqRow() looks the row up and builds its labels, which
  // is not needed here without a file.
  if (!file.exists() || m_controls.BandFreqRow() == nullptr) return;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kFreqStyleMaxBytes) {
    ToolkitLog("CEqPanel::LoadFreqStyle", QStringLiteral("%1 cannot be read or is too large").arg(file.fileName()));
    return;
  }
  const QByteArray xml = file.readAll();
  pugi::xml_document doc;
  QString error;
  if (!SLayoutBuilder::Parse(xml, doc, error) || !doc.document_element()) {
    ToolkitLog("CEqPanel::LoadFreqStyle", QStringLiteral("%1: %2").arg(file.fileName(), error));
    return;
  }
  SApplication* app = SApplication::Instance();
  if (app == nullptr) return;
  QWidget* row = m_controls.BandFreqRow();
  // The old labels go only after the new file has parsed, so an unreadable or malformed one leaves
  // them in place. findChildren returns its own list, so deleting does not disturb the loop. Only
  // direct children are listed because each deletes its descendants; a recursive list would hold
  // pointers to widgets already gone.
  for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  SLayoutBuilder builder(*app);
  if (builder.BuildWindow(doc.document_element(), row) == nullptr) {
    ToolkitLog("CEqPanel::LoadFreqStyle", QStringLiteral("%1: no window built").arg(file.fileName()));
  }
}

void CEqPanel::ApplyMode(bool peq) {
  m_peqMode = peq ? 1 : 0;
  for (int b = 0; b < kBands; ++b) {
    // The gain fields are left alone, as gain can be edited in both modes.
    SetEnabled(m_controls.bandFields, id::kIdBandFreqEdit + b, peq);
    SetEnabled(m_controls.bandFields, id::kIdBandQEdit + b, peq);
  }
  if (m_controls.graph != nullptr) m_controls.graph->ShowQHandles(peq);
}

// One row shows while the other hides. To hide the label row the plain member is enough: if it is
// still null, SetVisible ignores it and the row is not built just to be hidden.
void CEqPanel::ShowBandRows(bool numbers) {
  SetVisible(m_controls.bandIdRow, numbers);
  // The range-label row is hidden in the layout: it is looked up (and its labels
  // built) only when it shows.
  SetVisible(numbers ? m_controls.bandFreqRow : m_controls.BandFreqRow(), !numbers);
}

bool CEqPanel::BandOff(int c, int b) const {
  // kPassCtrl holds one bit per channel: with the value 4, channel 2 is passed and all its bands
  // count as off, whatever their gains.
  const bool passed = (m_controller.GetParam(pi::kPassCtrl) >> c) & 1;
  return passed || m_controller.GetParam(pi::EqGain(c, b)) == 0 || m_controller.BandBypassed(c, b);
}

// Worked out from the bands, so a channel whose gains are all 0 also shows its bypass check as
// set.
bool CEqPanel::AllBandsOff(int c) const {
  for (int b = 0; b < kBands; ++b) {
    if (!BandOff(c, b)) return false;
  }
  return true;
}

int CEqPanel::ClampGain(double hundredths) const {
  // Clamping comes before the cast, which drops any fraction; with a limit of 12 dB, 1210 becomes
  // 1200.
  return static_cast<int>(std::clamp(hundredths, m_tuning.minVol * 100.0, m_tuning.maxVol * 100.0));
}

void CEqPanel::ShowBand(int b, unsigned fields) {
  if (b < 0 || b >= kBands) return;
  const int c = Current();
  if ((fields & CControlBindings::kFreq) != 0) {
    SetText(m_controls.bandFields, id::kIdBandFreqEdit + b, Format("%d", m_controller.GetParam(pi::EqFreq(c, b))));
  }
  if ((fields & CControlBindings::kQ) != 0) {
    SetText(m_controls.bandFields, id::kIdBandQEdit + b, QText(m_controller.GetParam(pi::EqQ(c, b))));
  }
  if ((fields & CControlBindings::kGain) != 0) {
    const bool off = BandOff(c, b);
    // The parameter is 16 bits wide and the gain signed: 65186 reads as -350, which is -3.5 dB and
    // slider position -35. A band that is off shows 0 even where its parameter still holds a gain,
    // as on a passed channel.
    const int gain = off ? 0 : static_cast<std::int16_t>(m_controller.GetParam(pi::EqGain(c, b)));
    SetText(m_controls.bandFields, id::kIdBandGainEdit + b, GainText(static_cast<std::int16_t>(gain)));
    SetSliderValue(m_controls.bandGain[At(b)], gain / 10);
    SetChecked(m_controls.bandCheck[At(b)], off);
  }
}

void CEqPanel::ShowBypass() { SetChecked(m_controls.bypassEq, AllBandsOff(Current())); }

void CEqPanel::ShowGraph() {
  if (m_controls.graph != nullptr) m_controls.graph->SelectChannel(Current());
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    SetChecked(m_controls.graphCheck[static_cast<std::size_t>(i)], m_controller.Response(i).visible != 0);
  }
}

void CEqPanel::ApplyHeadroom(int c) {
  // HeadroomVolume gets only the channel, so EditBand must store the new gain before coming here.
  const CEffectController::HeadroomAnswer answer = m_controller.HeadroomVolume(c);
  if (answer.changed) m_controller.SetChannelVolume(c, answer.volume);
}

void CEqPanel::EditBand(int b, const BandEdit& edit) {
  if (b < 0 || b >= kBands) return;
  CControlBindings::Batch batch(m_bindings);
  const int c = Current();
  if (edit.hz) m_controller.SetEqFreq(c, b, *edit.hz);
  if (edit.q) m_controller.SetEqQ(c, b, *edit.q);
  if (edit.gain) {
    m_controller.SetEqGain(c, b, *edit.gain);
    if (edit.headroom) ApplyHeadroom(c);
  }
  (void)m_controller.CancelEqBypass(c);
  // The band comes first and the channel second here, the reverse of the setters; swapped
  // arguments would still compile.
  m_controller.RefreshBandCurve(b, c);
  m_host.CheckGainAlert(c);
  // A value equal to the stored one notifies nothing; the field still shows it.
  m_bindings.Touch(b, (edit.hz ? CControlBindings::kFreq : 0u) | (edit.q ? CControlBindings::kQ : 0u) |
                          (edit.gain ? CControlBindings::kGain : 0u));
}

void CEqPanel::OnFrequency(int b, int step) {
  if (b < 0 || b >= kBands) return;
  EditBand(b, BandEdit::Frequency(EqFreqFromHz(std::trunc(EditNumber(m_controls.bandFields, id::kIdBandFreqEdit + b)) + step)));
}

void CEqPanel::OnQ(int b, int step) {
  if (b < 0 || b >= kBands) return;
  const double typed = EditNumber(m_controls.bandFields, id::kIdBandQEdit + b);
  if (step == 0) {
    EditBand(b, BandEdit::Q(QFromValue(typed)));
    return;
  }
  // The limit is applied before the cast because a typed 1000 would become 100000, more than 16
  // bits can hold. A typed 2.5 is handed to StepQ as 250.
  const double clamped = std::clamp(typed, kQMin / 100.0, kQMax / 100.0);
  EditBand(b, BandEdit::Q(StepQ(static_cast<std::uint16_t>(TruncateEntry(clamped * 100.0)), step)));
}

void CEqPanel::OnGain(int b, int step) {
  if (b < 0 || b >= kBands) return;
  const double db = std::clamp(EditNumber(m_controls.bandFields, id::kIdBandGainEdit + b), static_cast<double>(m_tuning.minVol),
                               static_cast<double>(m_tuning.maxVol));
  const std::int16_t typed = GainFromDb(db, m_tuning.minVol, m_tuning.maxVol);
  if (step == 0) {
    EditBand(b, BandEdit::Gain(typed));
    return;
  }
  // A step does not consult the automatic headroom.
  EditBand(b, BandEdit::Gain(static_cast<std::int16_t>(ClampGain(typed + 10.0 * step)), false));
}

void CEqPanel::OnGainSlider(int b, int position) {
  if (b < 0 || b >= kBands) return;
  // Position 35 stores 350, or 3.5 dB. Unlike a step, a slider move consults the headroom.
  EditBand(b, BandEdit::Gain(static_cast<std::int16_t>(ClampGain(position * 10.0))));
}

void CEqPanel::OnBandThumb(int b, const EventThumbMovingArgs& event) {
  if (b < 0 || b >= kBands || m_controls.graph == nullptr) return;
  SkEQ* graph = m_controls.graph;
  BandEdit edit;
  // In GEQ mode the thumb moves the gain only: it is placed back from the mirror.
  if (PeqMode()) edit.hz = EqFreqFromHz(graph->FrequencyAtX(event.newCenter.x()));
  const double db = std::clamp(graph->GainAtY(event.newCenter.y()), static_cast<double>(m_tuning.minVol),
                               static_cast<double>(m_tuning.maxVol));
  edit.gain = static_cast<std::int16_t>(std::trunc(db * 100.0));
  // The band's slider takes the keyboard focus, so that the arrow keys go on from here.
  if (SkSlider* slider = m_controls.bandGain[At(b)]) slider->setFocus(Qt::OtherFocusReason);
  EditBand(b, edit);
}

void CEqPanel::OnQHandle(bool right, const EventThumbMovingArgs& event) {
  const int b = event.bandIndex;
  if (!PeqMode() || b < 0 || b >= kBands) return;
  int k = NearestQIndex(m_controller.GetParam(pi::EqQ(Current(), b)));
  const int dx = event.newCenter.x() - event.oldCenter.x();
  // One table entry per pixel; moving either handle towards the band raises Q.
  k += right ? -dx : dx;
  k = std::clamp(k, 0, kQStepCount - 1);
  EditBand(b, BandEdit::Q(QStepTable[static_cast<std::size_t>(k)]));
}

void CEqPanel::OnBandCheck(int b) {
  if (b < 0 || b >= kBands) return;
  // A band at 0 dB without a saved gain has nothing to switch back on: the check shows
  // the band as it is.
  m_bindings.Touch(b, CControlBindings::kGain);
  const int c = Current();
  const auto stored = static_cast<std::int16_t>(m_controller.GetParam(pi::EqGain(c, b)));
  // A set check means the band is off. Clearing it on a band that is merely at 0 dB finds no
  // bypass and returns, and the touch above lets the check be set again.
  if (IsChecked(m_controls.bandCheck[At(b)])) {
    if (stored == 0) return;
    // The gain is handed over for saving before it is overwritten with 0; a stored 350 comes back
    // when the check is cleared.
    m_controller.SetBandBypass(c, b, stored, 1);
    m_controller.SetEqGain(c, b, 0);
  } else {
    if (!m_controller.BandBypassed(c, b)) return;
    // The saved gain is read before the next call resets the bypass entry to 0.
    m_controller.SetEqGain(c, b, static_cast<std::int16_t>(m_controller.SavedGain(c, b)));
    m_controller.SetBandBypass(c, b, 0, 0);
  }
  m_controller.RefreshBandCurve(b, c);
}

void CEqPanel::OnBypass() {
  m_bindings.Touch(CControlBindings::View::kBypass);
  const int c = Current();
  const bool on = IsChecked(m_controls.bypassEq);
  (void)m_controller.SetEqBypass(c, on);
  for (int b = 0; b < kBands; ++b) {
    // Tested after the switch: going on, the bands now marked as bypassed need a new curve; going
    // off, those that have a gain again.
    const bool affected = on ? m_controller.BandBypassed(c, b)
                             : m_controller.GetParam(pi::EqGain(c, b)) != 0;
    if (affected) m_controller.RefreshBandCurve(b, c);
  }
  m_controller.ClearSelectedSections(c);
}

void CEqPanel::OnModeButton() {
  const bool peq = IsChecked(m_controls.geqPeq);
  ApplyMode(peq);
  // Band numbers while the frequencies can be edited, the range names in GEQ mode.
  ShowBandRows(peq);
}

void CEqPanel::OnReset() {
  const int c = Current();
  (void)m_controller.ResetChannel(c);
  // Checked after the reset, so the alert is judged on the channel's new values.
  m_host.CheckGainAlert(c);
}

}  // namespace velmora::ui
