#include "ui/mainwnd/MeasureCurves.h"

#include <cmath>

#include "effect/EffectController.h"
#include "measure/AutoEq.h"
#include "measure/TuneMeasurements.h"
#include "settings/SettingsStore.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkEqCurve.h"
#include "ui/controls/SkEqLegend.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/toolkit/Application.h"

namespace velmora::ui {
namespace {

constexpr double kLowHz = 16.0;
constexpr double kHighHz = 22000.0;
// The stretch whose mean is the measurement's level.
constexpr double kLevelLowHz = 200.0;
constexpr double kLevelHighHz = 2000.0;

constexpr std::array<const char*, kEqOverlayCount> kRowTexts = {"Measured", "Predicted", "Target"};

QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

// The mean of the finite points in the level stretch (of all finite points when the
// stretch has none); 0 for none at all.
double LevelOf(const std::vector<double>& hz, const std::vector<double>& db) {
  double sum = 0.0, all = 0.0;
  int n = 0, nAll = 0;
  for (std::size_t i = 0; i < db.size(); ++i) {
    if (!std::isfinite(db[i])) continue;
    all += db[i];
    ++nAll;
    if (hz[i] >= kLevelLowHz && hz[i] <= kLevelHighHz) {
      sum += db[i];
      ++n;
    }
  }
  if (n > 0) return sum / n;
  return nAll > 0 ? all / nAll : 0.0;
}

}  // namespace

CMeasureCurves::CMeasureCurves(CEffectController& controller, CMainControls& controls,
                               CTuneMeasurements& measurements)
    : m_controller(controller),
      m_controls(controls),
      m_measurements(measurements),
      m_prediction(LogGrid(kLowHz, kHighHz, kPointsPerOctave)) {}

CMeasureCurves::~CMeasureCurves() {
  if (m_listener != 0) m_measurements.Unlisten(m_listener);
}

void CMeasureCurves::Init() {
  if (m_listener != 0) return;
  m_listener = m_measurements.Listen([this](int channel) {
    if (channel < 0 || channel == m_sourceChannel) m_sourceStale = true;
    Show();
  });
}

void CMeasureCurves::SetSettings(CSettingsStore* settings) {
  m_pSettings = settings;
  const unsigned bits = settings != nullptr ? settings->ShownEqCurves() : kAllEqCurves;
  for (int k = 0; k < kEqOverlayCount; ++k) m_shown[static_cast<std::size_t>(k)] = ((bits >> k) & 1u) != 0;
  ApplyShown();
}

bool CMeasureCurves::IsShown(int overlay) const {
  return overlay >= 0 && overlay < kEqOverlayCount && m_shown[static_cast<std::size_t>(overlay)];
}

void CMeasureCurves::ApplyShown() {
  SkEQ* graph = m_controls.graph;
  if (graph == nullptr) return;
  for (int k = 0; k < kEqOverlayCount; ++k) {
    if (SkEqCurve* curve = graph->Curve()) curve->ShowOverlay(k, IsShown(k));
    if (SkEqLegend* legend = graph->Legend()) legend->SetShown(k, IsShown(k));
  }
}

void CMeasureCurves::OnLegendRow(int overlay) {
  if (overlay < 0 || overlay >= kEqOverlayCount) return;
  SkEqLegend* legend = m_controls.graph != nullptr ? m_controls.graph->Legend() : nullptr;
  // The legend flipped its check; the curve follows it.
  const bool shown = legend != nullptr ? legend->IsShown(overlay) : !IsShown(overlay);
  m_shown[static_cast<std::size_t>(overlay)] = shown;
  ApplyShown();
  if (m_pSettings != nullptr) {
    unsigned bits = 0;
    for (int k = 0; k < kEqOverlayCount; ++k) bits |= IsShown(k) ? (1u << k) : 0u;
    (void)m_pSettings->SetShownEqCurves(bits);  // a view preference: a failed save loses only it
  }
}

void CMeasureCurves::Show() {
  SkEQ* graph = m_controls.graph;
  if (graph == nullptr || graph->Curve() == nullptr) return;
  SkEqCurve* curve = graph->Curve();
  const int channel = m_controller.currentChannel;
  if (m_sourceStale || channel != m_sourceChannel) {
    m_prediction.SetSource(m_measurements, channel);
    m_sourceChannel = channel;
    m_sourceStale = false;
    m_levelDb = m_prediction.HasMeasured() ? LevelOf(m_prediction.Frequencies(), m_prediction.Measured()) : 0.0;
    const std::vector<double>& hz = m_prediction.Frequencies();
    auto shifted = [&](const std::vector<double>& db) {
      m_shifted.assign(db.begin(), db.end());
      for (double& v : m_shifted) v -= m_levelDb;
      return m_shifted;
    };
    curve->SetOverlay(kEqMeasured, hz, shifted(m_prediction.Measured()));
    curve->SetOverlay(kEqTarget, hz, m_prediction.Target());
  }
  m_prediction.Update(m_controller.Block());
  m_shifted.assign(m_prediction.Predicted().begin(), m_prediction.Predicted().end());
  for (double& v : m_shifted) v -= m_levelDb;
  curve->SetOverlay(kEqPredicted, m_prediction.Frequencies(), m_shifted);

  if (SkEqLegend* legend = graph->Legend()) {
    for (int k = 0; k < kEqOverlayCount; ++k) {
      legend->SetRow(k, Tr(kRowTexts[static_cast<std::size_t>(k)]), curve->HasOverlay(k));
      legend->SetShown(k, IsShown(k));
    }
  }
}

}  // namespace velmora::ui
