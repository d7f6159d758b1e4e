#pragma once
// CMeasureDlg: "Measure" — measuring the car through the box with a microphone, and the
// auto-tune from what was measured.
//
// The steps, each explained in one sentence: the devices (the microphone's input, the
// output that feeds the box, the microphone's calibration file); a level check that
// starts quiet and steps up until the capture is loud enough, stopping at the first
// capture that clipped; the channels with their roles (a tweeter is swept only behind a
// high-pass at or above the safe corner) and the seats; the measurement, channel by
// channel, with the channel sounding shown on the car; the results (arrival, delay to
// program, polarity, level, signal-to-noise) with warnings in words; then the auto-tune
// (target, boost, range per channel) whose Apply is one undoable step.
//
// The measurement runs on a thread of its own; the audio device's callback only moves
// samples; every call to the box is run on the window's thread (CWindowThreadBox), so
// the window keeps painting. Cancel stops it at once; the box is put back exactly as it
// was after every measurement, whatever ended it. Start is refused with the reason
// while something is missing.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "measure/BoxMeasurement.h"
#include "measure/CarTune.h"
#include "measure/MeasuredResponse.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace velmora {
class CAudioLibrary;
class CDeviceManager;
class CEffectController;
class CPortAudioDevice;
class CSettingsStore;
class CTuneMeasurements;
}  // namespace velmora

namespace velmora::ui {

class CMeasureCarView;
class CTargetGraph;
class CWindowThreadBox;

struct MeasureDlgServices {
  CEffectController* controller = nullptr;
  CDeviceManager* devices = nullptr;
  /// Where the measured curves and the target go (the window's); may be null.
  CTuneMeasurements* measurements = nullptr;
  /// The sound cards kept for measuring; may be null.
  CSettingsStore* settings = nullptr;
  /// Runs the auto-tune's changes as one undoable step of the window and shows them.
  std::function<void(const std::function<void()>&)> asOneStep;
  /// Inputs offered besides the sound cards, as (shown name, device): the simulated
  /// car "sim:seed=N" of the demo box and the tests.
  std::vector<std::pair<QString, std::string>> extraInputs;
  /// Told true while a measurement runs and false when it has ended: the window's own
  /// sending indicator stays away meanwhile (the dialog shows the progress). May be empty.
  std::function<void(bool quiet)> quietTransfers;
  /// Where `velmora-cli measure identify` keeps the box's convention (box-model.txt
  /// beside the settings file); empty: none. The fit and the predicted curves use it.
  std::string boxModelPath;
  /// The measurement's options (the tests shorten the sweeps).
  MeasureRunOptions run;
  double tweeterCornerHz = 2000.0;
  /// Whether the computer's sound cards are listed (the tests leave them out).
  bool listSoundCards = true;
};

class CMeasureDlg final : public QDialog {
  Q_OBJECT

 public:
  enum class Role { FullRange, Woofer, Mid, Tweeter, Subwoofer };

  CMeasureDlg(QWidget* owner, MeasureDlgServices services);
  ~CMeasureDlg() override;

  /// Why Start is refused now (in the interface language); empty when it may start.
  [[nodiscard]] QString StartRefusal() const;
  [[nodiscard]] bool Running() const { return m_running != Job::None; }
  /// The status line (the step's sentence, progress, or what ended it).
  [[nodiscard]] QString Status() const;
  /// Result table rows: channel, arrival, delay, polarity, level, signal-to-noise.
  [[nodiscard]] int ResultRows() const;
  [[nodiscard]] QStringList ResultRow(int row) const;
  [[nodiscard]] QStringList Warnings() const { return m_warnings; }
  /// The seats measured so far for the present measurement.
  [[nodiscard]] const std::vector<CarMeasurement>& Seats() const { return m_seats; }
  [[nodiscard]] const CarTuneResult& Tune() const { return m_tune; }
  [[nodiscard]] CMeasureCarView* CarView() const { return m_car; }
  /// The box convention the fit uses: the identified one, else the tune's, else the drawn.
  [[nodiscard]] BoxConvention FitConvention() const;

  /// Sets the role of block channel c, and whether it is measured.
  void SetChannel(int c, bool measured, Role role);
  /// Chooses the input by its shown name; false when there is none of that name.
  bool ChooseInput(const QString& shown);
  /// The drawn target's graph.
  [[nodiscard]] CTargetGraph* TargetGraph() const { return m_targetGraph; }
  /// Writes the drawn target as a target file at path (which then is the file target's);
  /// false with the reason.
  bool SaveDrawnTarget(const QString& path, QString* error);

  void reject() override;

 Q_SIGNALS:
  /// A measurement (or level check, or fit) ended, the box put back where it was touched.
  void JobFinished();

 private:
  enum class Job { None, LevelCheck, Measure, Fit };
  struct Outcome;

  void BuildDevices(QGridLayout* grid, int& row);
  void FillDevices();
  void OnInputChanged();
  void OnStart();
  void OnLevelCheck();
  void OnCancel();
  void OnApply();
  void OnBrowseCalibration();
  void OnBrowseTarget();
  void OnSaveTarget();
  /// Starts job on the measurement thread: plan, the block to keep, the sweep level.
  void Launch(Job job, const BoxMeasurementPlan& plan);
  void OnFinished(const std::shared_ptr<Outcome>& outcome);
  void OnFitDone(const std::shared_ptr<CarTuneResult>& result);
  /// averaged: each measured channel's curve over the seats.
  void ShowResults(const std::vector<MeasuredResponse>& averaged);
  void UpdateButtons();
  void SetStatus(const QString& text);
  /// The plan from the channel table (channels in label order, roles).
  [[nodiscard]] BoxMeasurementPlan Plan() const;
  [[nodiscard]] bool SimulatedInput() const;
  /// The calibration file's response; nothing when none is given. error says why a
  /// given file cannot be read.
  [[nodiscard]] std::optional<MeasuredResponse> Calibration(QString* error) const;
  /// The chosen target and its name; nothing (error says why) when a file cannot be read.
  [[nodiscard]] std::optional<MeasuredResponse> Target(std::string& name, QString* error) const;
  /// Checks that the sound cards can be used and keeps the choice; false with the reason.
  bool PrepareDevice(QString& error);
  /// Starts the live meter of the chosen input (a sound card), after the one before.
  void StartMeter();
  /// Ends the meter; the thread to join before the sound system is used again.
  [[nodiscard]] std::shared_ptr<std::thread> StopMeter();
  /// Reads the identified convention (boxModelPath) and says which model is used.
  void LoadBoxModel();

  MeasureDlgServices m_services;
  std::unique_ptr<CAudioLibrary> m_pLibrary;
  /// The live meter of the microphone while nothing is measured (a sound card only).
  std::thread m_meterThread;
  std::shared_ptr<std::atomic<bool>> m_meterStop;
  std::unique_ptr<CControllerBox> m_pControllerBox;
  std::unique_ptr<CWindowThreadBox> m_pWindowBox;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  Job m_running = Job::None;
  bool m_closeWhenDone = false;
  double m_checkedLevelDbfs = 0.0;
  bool m_levelChecked = false;

  std::vector<CarMeasurement> m_seats;
  EffectBlock m_measuredWith;
  CarTuneResult m_tune;
  QStringList m_warnings;

  QComboBox* m_input = nullptr;
  QComboBox* m_output = nullptr;
  QLineEdit* m_calibration = nullptr;
  QProgressBar* m_meter = nullptr;
  QLabel* m_levelText = nullptr;
  QTableWidget* m_channels = nullptr;
  QSpinBox* m_seatCount = nullptr;
  CMeasureCarView* m_car = nullptr;
  QPushButton* m_levelButton = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_cancel = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_status = nullptr;
  QTableWidget* m_results = nullptr;
  QLabel* m_warningText = nullptr;
  QComboBox* m_target = nullptr;
  QLineEdit* m_targetFile = nullptr;
  CTargetGraph* m_targetGraph = nullptr;
  QDoubleSpinBox* m_boost = nullptr;
  QLabel* m_boxModel = nullptr;
  std::optional<BoxConvention> m_identified;
  QPushButton* m_apply = nullptr;
};

}  // namespace velmora::ui
