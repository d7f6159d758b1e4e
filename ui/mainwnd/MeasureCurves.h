#pragma once
// CMeasureCurves: the measurement curves of the EQ graph for the channel shown — what
// was measured, what the tune being edited is predicted to give, and the target — from
// the window's CTuneMeasurements, with their legend and its checks.
//
// The math is CCurvePrediction's (measure/): the graph only receives (frequency, dB)
// lists. Show runs with every view of the graph (every edit, undo, channel change), and
// the prediction re-evaluates only the bands that changed, so that it follows a drag.
// The measured and predicted curves are drawn relative to the measurement's level (its
// mean from 200 Hz to 2 kHz), so that a response measured in dB SPL lies on the graph's
// dB scale beside the target.
//
// Which curves are shown is kept in the settings (when the window has them).
//
// The graph's context menu imports a measurement for the channel shown from a REW text
// export or an .frd file ("Import measurement…"; taken as measured with the tune the
// window holds now) and clears it again.

#include <QPoint>
#include <QString>

#include <array>
#include <functional>

#include "measure/CurvePrediction.h"

namespace velmora {
class CEffectController;
class CSettingsStore;
class CTuneMeasurements;
}  // namespace velmora

class QWidget;

namespace velmora::ui {

struct CMainControls;

class CMeasureCurves {
 public:
  /// Asks for the file to import; empty when the user cancelled.
  using ChooseFile = std::function<QString(QWidget* owner)>;
  /// The graph's context menu (MENU_EQGRAPH): the ids of its items.
  static constexpr int kImportItem = 1;
  static constexpr int kClearItem = 2;

  /// The graph's points: 1/48 octave from 16 Hz to 22 kHz.
  static constexpr int kPointsPerOctave = 48;

  CMeasureCurves(CEffectController& controller, CMainControls& controls, CTuneMeasurements& measurements);
  ~CMeasureCurves();
  CMeasureCurves(const CMeasureCurves&) = delete;
  CMeasureCurves& operator=(const CMeasureCurves&) = delete;

  /// Starts listening to the measurements (after the controls were found).
  void Init();
  /// Where the checks are kept; null: nowhere (they start all shown).
  void SetSettings(CSettingsStore* settings);
  /// The curves of the current channel onto the graph, with the legend.
  void Show();
  /// A click on legend row overlay (EqOverlay): its curve was shown or hidden.
  void OnLegendRow(int overlay);

  /// Replaces the file dialog (tests); empty restores Qt's.
  void SetChooser(ChooseFile choose) { m_choose = std::move(choose); }
  /// Asks for a file and imports it for the channel shown. True when it was taken.
  bool Import(QWidget* owner);
  /// Imports path for the channel shown; a file that cannot be read is named in a
  /// message box with the reason, and nothing changes.
  bool ImportFile(QWidget* owner, const QString& path);
  /// Forgets the channel's measurement.
  void ClearChannel();
  /// The message of the last import that failed (empty when the last one worked).
  [[nodiscard]] const QString& LastError() const { return m_lastError; }

  [[nodiscard]] bool IsShown(int overlay) const;
  /// The level the measured and predicted curves are drawn relative to (dB).
  [[nodiscard]] double LevelDb() const { return m_levelDb; }
  [[nodiscard]] const CCurvePrediction& Prediction() const { return m_prediction; }

 private:
  void ApplyShown();
  void OnContextMenu(const QPoint& at);

  CEffectController& m_controller;
  CMainControls& m_controls;
  CTuneMeasurements& m_measurements;
  CSettingsStore* m_pSettings = nullptr;
  CCurvePrediction m_prediction;
  int m_listener = 0;
  int m_sourceChannel = -1;
  bool m_sourceStale = true;
  double m_levelDb = 0.0;
  std::array<bool, 3> m_shown{true, true, true};
  std::vector<double> m_shifted;  ///< a curve minus the level, reused between frames
  ChooseFile m_choose;
  QString m_lastError;
  bool m_menuHooked = false;
};

}  // namespace velmora::ui
