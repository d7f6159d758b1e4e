/*
 * Puts the measurement curves of the controller's current channel on the EQ graph and lets the
 * user hide, import and clear them. A change in the measurements reaches the listener, which marks
 * the loaded source stale when it concerns that channel and calls Show. Show reloads the source
 * only when it is stale or the channel has changed, but updates the prediction each time. Import
 * and clear change the measurements without calling Show themselves, leaving the redraw to the
 * listener. Init has to run once the graph exists, or the context menu is not hooked.
 */
#include "ui/mainwnd/MeasureCurves.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include <cmath>

#include "effect/EffectController.h"
#include "measure/AutoEq.h"
#include "measure/ResponseText.h"
#include "measure/TuneMeasurements.h"
#include "settings/SettingsStore.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkEqCurve.h"
#include "ui/controls/SkEqLegend.h"
#include "ui/mainwnd/MainControls.h"
#include "ui/measure/MeasureProblemText.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"

namespace velmora::ui {
namespace {

// From 16 Hz to 22 kHz is about 10.4 octaves, so at 48 points per octave each curve has roughly
// 500 points.
constexpr double kLowHz = 16.0;
constexpr double kHighHz = 22000.0;
// The stretch whose mean is the measurement's level.
constexpr double kLevelLowHz = 200.0;
constexpr double kLevelHighHz = 2000.0;

// The order must follow the overlay indices, because Show uses one k for the text, the curve and
// the check. The header's m_shown has a fixed size of three, so a fourth overlay needs that array
// enlarged too.
constexpr std::array<const char*, kEqOverlayCount> kRowTexts = {"Measured", "Predicted", "Target"};

QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

// The mean of the finite points in the level stretch (of all finite points when the
// stretch has none); 0 for none at all.
double LevelOf(const std::vector<double>& hz, const std::vector<double>& db) {
  // For 100, 500 and 1000 Hz at 70, 80 and 84 dB the result is (80 + 84) / 2 = 82, as 100 Hz lies
  // outside the stretch. hz must have at least as many entries as db.
  double sum = 0.0, all = 0.0;
  int n = 0, nAll = 0;
  for (std::size_t i = 0; i < db.size(); ++i) {
    // A single NaN or infinity in the sum would spoil the level, and with it every point of the
    // shifted curves.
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
  // The callback captures this, so it must be gone before the object is; 0 means that none was
  // registered.
  if (m_listener != 0) m_measurements.Unlisten(m_listener);
}

void CMeasureCurves::Init() {
  // The menu and the listener have separate guards: if the graph was missing at the first call, a
  // later one can still hook the menu without listening twice.
  if (SkEQ* graph = m_controls.graph; graph != nullptr && !m_menuHooked) {
    m_menuHooked = true;
    graph->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(graph, &QWidget::customContextMenuRequested, graph,
                     [this](const QPoint& at) { OnContextMenu(at); });
  }
  if (m_listener != 0) return;
  m_listener = m_measurements.Listen([this](int channel) {
    // A negative channel counts as a change to whichever channel is loaded. A change to another
    // channel leaves the loaded source valid.
    if (channel < 0 || channel == m_sourceChannel) m_sourceStale = true;
    Show();
  });
}

void CMeasureCurves::SetSettings(CSettingsStore* settings) {
  m_pSettings = settings;
  // Bit k stands for row k: a mask of 5 (binary 101) shows Measured and Target and hides
  // Predicted. OnLegendRow packs the mask the same way.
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
  // Without a legend no check has flipped beforehand, so the state held here is inverted instead.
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

void CMeasureCurves::OnContextMenu(const QPoint& at) {
  SkEQ* graph = m_controls.graph;
  if (graph == nullptr) return;
  SMenu menu;
  if (!menu.LoadMenu(QStringLiteral("SMENU:MENU_EQGRAPH"))) return;
  if (QAction* clear = menu.ItemById(kClearItem)) {
    clear->setEnabled(m_measurements.Measured(m_controller.currentChannel) != nullptr);
  }
  // Closing the menu without a choice matches neither id, so nothing happens.
  const int chosen = menu.TrackPopupMenu(graph->mapToGlobal(at), nullptr, true);
  if (chosen == kImportItem) {
    (void)Import(graph->window());
  } else if (chosen == kClearItem) {
    ClearChannel();
  }
}

bool CMeasureCurves::Import(QWidget* owner) {
  QString path;
  if (m_choose) {
    path = m_choose(owner);
  } else {
    const QString filter = Tr("Measurements") + QStringLiteral(" (*.txt *.frd);;") + Tr("All files") +
                           QStringLiteral(" (*)");
    path = QFileDialog::getOpenFileName(owner, Tr("Import measurement"), QString(), filter);
  }
  // A cancelled choice is not a failed import: m_lastError keeps its earlier text and no message
  // appears.
  if (path.isEmpty()) return false;
  return ImportFile(owner, path);
}

// Each check that fails fills reason, and a non-empty reason is the one sign of failure; the
// measurements are touched only after all checks have passed.
bool CMeasureCurves::ImportFile(QWidget* owner, const QString& path) {
  const int channel = m_controller.currentChannel;
  const QFileInfo info(path);
  QString reason;
  ResponseTextResult read;
  if (!info.exists()) {
    reason = Tr("it does not exist");
  } else if (!info.isFile()) {
    // A folder exists but is no file, so it gets its own reason here.
    reason = Tr("it is not a regular file");
  } else if (info.size() > static_cast<qint64>(kMaxResponseFileBytes)) {
    // Checked before readAll, so that an oversized file is not loaded into memory first.
    reason = Tr("it is too large to be a measurement");
  } else {
    // Read through Qt, which opens any file name the file dialog gives on every system.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      reason = Tr("it cannot be opened");
    } else {
      const QByteArray text = file.readAll();
      read = ParseResponseText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                               ResponseFileKind::Measurement);
      // The reader's reason names the line and what is wrong with it.
      if (!read.ok) reason = ResponseTextProblemText(read);
    }
  }
  if (!reason.isEmpty()) {
    // Both values go into one arg call, so a file name that contains "%2" is not itself taken for
    // a place marker.
    m_lastError = Tr("The measurement %1 could not be read: %2").arg(info.fileName(), reason);
    SMessageBox(owner, m_lastError, QStringLiteral("Prompt"), kMbOk);
    return false;
  }
  m_lastError.clear();
  ChannelCurves curves;
  curves.measured = std::move(read.response);
  // A file from elsewhere does not say what the box held: it is taken as measured
  // with the tune the window holds now.
  curves.measuredWith = m_controller.Block();
  curves.seats = info.fileName().toStdString();
  m_measurements.SetMeasured(channel, std::move(curves));
  return true;
}

void CMeasureCurves::ClearChannel() { m_measurements.ClearMeasured(m_controller.currentChannel); }

void CMeasureCurves::Show() {
  SkEQ* graph = m_controls.graph;
  if (graph == nullptr || graph->Curve() == nullptr) return;
  SkEqCurve* curve = graph->Curve();
  const int channel = m_controller.currentChannel;
  if (m_sourceStale || channel != m_sourceChannel) {
    m_prediction.SetSource(m_measurements, channel);
    m_sourceChannel = channel;
    m_sourceStale = false;
    // The level is taken only when the source is loaded, so it stays put while the tune is edited:
    // a predicted 3 dB boost raises the curve by 3 dB instead of being averaged away. With a level
    // of 80, a measured 83 dB is drawn at 3.
    m_levelDb = m_prediction.HasMeasured() ? LevelOf(m_prediction.Frequencies(), m_prediction.Measured()) : 0.0;
    const std::vector<double>& hz = m_prediction.Frequencies();
    auto shifted = [&](const std::vector<double>& db) {
      m_shifted.assign(db.begin(), db.end());
      for (double& v : m_shifted) v -= m_levelDb;
      return m_shifted;
    };
    curve->SetOverlay(kEqMeasured, hz, shifted(m_prediction.Measured()));
    // The target is passed unshifted, since it already lies on the graph's scale; taking off a
    // level of 80 dB would push it far below.
    curve->SetOverlay(kEqTarget, hz, m_prediction.Target());
  }
  // Needed on every call, because an edit changes the block without making the source stale; it
  // must follow SetSource so that it works on the right channel.
  m_prediction.Update(m_controller.Block());
  m_shifted.assign(m_prediction.Predicted().begin(), m_prediction.Predicted().end());
  for (double& v : m_shifted) v -= m_levelDb;
  curve->SetOverlay(kEqPredicted, m_prediction.Frequencies(), m_shifted);

  // Comes after the overlays are set, as HasOverlay is asked for each row.
  if (SkEqLegend* legend = graph->Legend()) {
    for (int k = 0; k < kEqOverlayCount; ++k) {
      legend->SetRow(k, Tr(kRowTexts[static_cast<std::size_t>(k)]), curve->HasOverlay(k));
      legend->SetShown(k, IsShown(k));
    }
  }
}

}  // namespace velmora::ui
