/*
 * Builds the measuring dialog and runs its jobs: a level check or one seat's measurement on a
 * worker thread, then a fit whose bands are written into the controller. Launch copies what the
 * worker needs; the worker queues its progress and one Outcome back to the window's thread, where
 * OnFinished stores the seat in m_seats. OnApply hands the stored seats to the fit and OnFitDone
 * sets the result. Widgets are used on the window's thread only. The input meter has a thread of
 * its own, which must end before a measurement opens the sound card.
 */
#include "ui/measure/MeasureDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "effect/BlockDiff.h"
#include "effect/Channels.h"
#include "effect/EffectController.h"
#include "effect/FilterResponse.h"
#include "measure/BoxIdentify.h"
#include "measure/ResponseText.h"
#include "measure/TuneMeasurements.h"
#include "measure/audio/AudioDevices.h"
#include "measure/audio/LevelMeter.h"
#include "measure/audio/PortAudioDevice.h"
#include "settings/SettingsStore.h"
#include "ui/measure/MeasureCarView.h"
#include "ui/measure/MeasureProblemText.h"
#include "ui/measure/TargetGraph.h"
#include "ui/measure/MeasureTexts.h"
#include "ui/measure/WindowThreadBox.h"
#include "ui/toolkit/DialogCaption.h"

namespace velmora::ui {

// The result of one Launch, filled by the worker and read by OnFinished. The worker queues it as
// the last thing it does, so the two threads never use it at the same time and it needs no lock.
struct CMeasureDlg::Outcome {
  Job job = Job::None;
  CarMeasurement car;
  // Stays true when the job ended before the box was touched.
  bool restored = true;
  std::string restoreError;
  MeasureProblem restoreProblem;
  /// The simulated car's text could not be used (nothing was measured): why.
  std::string simulatedCarError;
  /// The sound card of this name is not there (nothing was measured).
  std::string missingDevice;
  /// When this seat completed the measurement: every channel's curve averaged over the
  /// seats (the EQ graph's measured curves), worked out on the measurement's thread.
  std::vector<MeasuredResponse> averaged;
};

namespace {

namespace off = block_offset;

constexpr int kColChannel = 0;
constexpr int kColRole = 1;
constexpr int kColFrom = 2;
constexpr int kColTo = 3;
constexpr int kColProgress = 4;

// In the order of the Role enum: SetChannel uses a role's number as the combo box index, and Plan
// compares that index with Role::Tweeter.
constexpr const char* kRoleNames[] = {"Full range", "Woofer", "Mid", "Tweeter", "Subwoofer"};
// Indexed by the first three entries of the target list; the two indices below are the entries
// after them. A new order in that list has to be followed here.
constexpr const char* kTargetNames[] = {"flat", "bk", "car"};
constexpr int kFileTarget = 3;
constexpr int kDrawnTarget = 4;

// Block channel of row r (label order CH1..CH6).
int ChannelOfRow(int row) { return ChannelFromLabelNumber(row + 1); }

QString Label(int channel) { return QString::fromLatin1(ChannelLabel(channel).data(), static_cast<int>(ChannelLabel(channel).size())); }

QString Number(double value, int decimals) { return QString::number(value, 'f', decimals); }

QLabel* Sentence(const char* text, QWidget* parent) {
  auto* label = new QLabel(MeasureTr(text), parent);
  label->setWordWrap(true);
  return label;
}

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(MeasureTr(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  // Otherwise Enter in one of the dialog's text fields would press a button.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// The groups are built from top to bottom, and BuildDevices already reaches UpdateButtons and
// StartMeter through FillDevices. Both return early while m_apply and m_meter are null, so the
// first call of each that has an effect is the one at the end.
CMeasureDlg::CMeasureDlg(QWidget* owner, MeasureDlgServices services) : QDialog(owner), m_services(std::move(services)) {
  setObjectName(QStringLiteral("measure_dialog"));
  resize(1060, 800);
  // Without both services the wrappers stay null and StartRefusal keeps Start disabled. The second
  // wraps the first, so it is made after it.
  if (m_services.controller != nullptr && m_services.devices != nullptr) {
    m_pControllerBox = std::make_unique<CControllerBox>(*m_services.controller, *m_services.devices);
    m_pWindowBox = std::make_unique<CWindowThreadBox>(this, *m_pControllerBox);
  }
  QVBoxLayout* layout = SetProgramCaption(*this, MeasureTr("Measure"));
  auto* columns = new QHBoxLayout();
  layout->addLayout(columns, 1);
  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  columns->addLayout(left, 5);
  columns->addLayout(right, 4);

  // 1. Devices
  auto* devices = new QGroupBox(MeasureTr("1. Devices"), this);
  auto* grid = new QGridLayout(devices);
  int row = 0;
  grid->addWidget(Sentence("Choose the microphone's input, the output that feeds the box, and the microphone's "
                           "calibration file if it came with one.",
                           devices),
                  row++, 0, 1, 3);
  BuildDevices(grid, row);
  left->addWidget(devices);

  // 2. Level
  auto* level = new QGroupBox(MeasureTr("2. Level"), this);
  auto* levelRow = new QGridLayout(level);
  levelRow->addWidget(Sentence("The check plays quietly first and steps up until the microphone hears the sweep "
                               "clearly, stopping at the first capture that clips.",
                               level),
                      0, 0, 1, 3);
  m_levelButton = Button("Check level", "btn_level", level);
  m_meter = new QProgressBar(level);
  m_meter->setObjectName(QStringLiteral("level_meter"));
  // The readings are clamped to this same range before setValue, because QProgressBar ignores a
  // value outside it.
  m_meter->setRange(-60, 0);
  m_meter->setValue(-60);
  m_meter->setFormat(QStringLiteral("%v dBFS"));
  m_levelText = new QLabel(level);
  m_levelText->setObjectName(QStringLiteral("level_text"));
  m_levelText->setWordWrap(true);
  levelRow->addWidget(m_levelButton, 1, 0);
  levelRow->addWidget(m_meter, 1, 1, 1, 2);
  levelRow->addWidget(m_levelText, 2, 0, 1, 3);
  left->addWidget(level);

  // 3. Channels and seats, with the car
  auto* channels = new QGroupBox(MeasureTr("3. Channels and seats"), this);
  auto* channelGrid = new QGridLayout(channels);
  channelGrid->addWidget(
      Sentence("Tick the channels to measure and give each its role; a tweeter is measured only behind a "
               "high-pass at or above the safe corner.",
               channels),
      0, 0, 1, 2);
  m_channels = new QTableWidget(kChannelCount, 5, channels);
  m_channels->setObjectName(QStringLiteral("channel_table"));
  m_channels->setHorizontalHeaderLabels(
      {MeasureTr("Channel"), MeasureTr("Role"), MeasureTr("From (Hz)"), MeasureTr("To (Hz)"), MeasureTr("Progress")});
  m_channels->verticalHeader()->setVisible(false);
  m_channels->horizontalHeader()->setSectionResizeMode(kColProgress, QHeaderView::Stretch);
  // One bit for each block channel; a set bit leaves that channel unticked at first. With 0x04
  // only bit 2 is set, which is CH1 in the first row. Without a controller the byte is 0 and every
  // channel starts ticked.
  const std::uint8_t mutes = m_services.controller != nullptr ? m_services.controller->Block().Byte(off::kMuteCtrl) : 0;
  for (int r = 0; r < kChannelCount; ++r) {
    const int c = ChannelOfRow(r);
    auto* item = new QTableWidgetItem(Label(c));
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState((mutes >> c & 1) != 0 ? Qt::Unchecked : Qt::Checked);
    m_channels->setItem(r, kColChannel, item);
    auto* role = new QComboBox(m_channels);
    for (const char* name : kRoleNames) role->addItem(MeasureTr(name));
    m_channels->setCellWidget(r, kColRole, role);
    auto* from = new QSpinBox(m_channels);
    from->setRange(20, 20000);
    from->setValue(20);
    m_channels->setCellWidget(r, kColFrom, from);
    auto* to = new QSpinBox(m_channels);
    to->setRange(20, 20000);
    to->setValue(20000);
    m_channels->setCellWidget(r, kColTo, to);
    auto* progress = new QTableWidgetItem();
    progress->setFlags(Qt::ItemIsEnabled);
    m_channels->setItem(r, kColProgress, progress);
    // The role matters to StartRefusal, because a tweeter needs its high-pass. A change in a cell
    // widget does not raise itemChanged, so it needs its own connection.
    connect(role, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
  }
  m_channels->resizeColumnsToContents();
  // Every channel in sight, without scrolling.
  m_channels->setMinimumHeight(m_channels->horizontalHeader()->sizeHint().height() +
                               kChannelCount * m_channels->verticalHeader()->defaultSectionSize() + 6);
  // Connected after the rows are filled, so filling them raises no calls. Later the progress texts
  // raise this signal too, since they are items of the same table.
  connect(m_channels, &QTableWidget::itemChanged, this, [this] { UpdateButtons(); });
  channelGrid->addWidget(m_channels, 1, 0);
  m_car = new CMeasureCarView(channels);
  channelGrid->addWidget(m_car, 1, 1);
  auto* seats = new QHBoxLayout();
  seats->addWidget(new QLabel(MeasureTr("Seats"), channels));
  m_seatCount = new QSpinBox(channels);
  m_seatCount->setObjectName(QStringLiteral("seat_count"));
  m_seatCount->setRange(1, 6);
  seats->addWidget(m_seatCount);
  seats->addWidget(Sentence("With more than one seat, each seat is measured in turn and the curves are averaged.",
                            channels),
                   1);
  channelGrid->addLayout(seats, 2, 0, 1, 2);
  left->addWidget(channels, 1);

  // 4. Measure
  auto* measure = new QGroupBox(MeasureTr("4. Measure"), this);
  auto* measureGrid = new QGridLayout(measure);
  measureGrid->addWidget(Sentence("Put the microphone at the listening seat and press Start: each channel sounds "
                                  "alone in turn, and the box is put back as it was afterwards.",
                                  measure),
                         0, 0, 1, 3);
  m_start = Button("Start", "btn_start", measure);
  m_cancel = Button("Cancel", "btn_cancel", measure);
  m_progress = new QProgressBar(measure);
  m_progress->setObjectName(QStringLiteral("measure_progress"));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  measureGrid->addWidget(m_start, 1, 0);
  measureGrid->addWidget(m_cancel, 1, 1);
  measureGrid->addWidget(m_progress, 1, 2);
  m_status = new QLabel(measure);
  m_status->setObjectName(QStringLiteral("measure_status"));
  m_status->setWordWrap(true);
  measureGrid->addWidget(m_status, 2, 0, 1, 3);
  left->addWidget(measure);

  // 5. Results
  auto* results = new QGroupBox(MeasureTr("5. Results"), this);
  auto* resultsBox = new QVBoxLayout(results);
  resultsBox->addWidget(Sentence("When each channel arrives at the seat, the delay that aligns it, its polarity and "
                                 "level against the first channel, and how far it stood above the noise.",
                                 results));
  m_results = new QTableWidget(0, 6, results);
  m_results->setObjectName(QStringLiteral("result_table"));
  m_results->setHorizontalHeaderLabels({MeasureTr("Channel"), MeasureTr("Arrival (ms)"), MeasureTr("Delay (ms)"),
                                        MeasureTr("Polarity"), MeasureTr("Level (dB)"),
                                        MeasureTr("Signal-to-noise (dB)")});
  m_results->verticalHeader()->setVisible(false);
  m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_results->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  resultsBox->addWidget(m_results, 1);
  m_warningText = new QLabel(results);
  m_warningText->setObjectName(QStringLiteral("measure_warnings"));
  m_warningText->setWordWrap(true);
  resultsBox->addWidget(m_warningText);
  right->addWidget(results, 1);

  // 6. Auto-tune
  auto* tune = new QGroupBox(MeasureTr("6. Auto-tune"), this);
  auto* tuneGrid = new QGridLayout(tune);
  tuneGrid->addWidget(Sentence("Choose the target and whether the bands may boost; Apply sets delays, polarity, "
                               "levels and bands as one step you can undo.",
                               tune),
                      0, 0, 1, 3);
  tuneGrid->addWidget(new QLabel(MeasureTr("Target"), tune), 1, 0);
  m_target = new QComboBox(tune);
  m_target->setObjectName(QStringLiteral("target"));
  m_target->addItem(MeasureTr("Flat"));
  m_target->addItem(MeasureTr("Gentle treble roll-off"));
  m_target->addItem(MeasureTr("Car: raised bass, gentle treble roll-off"));
  m_target->addItem(MeasureTr("From a file"));
  m_target->addItem(MeasureTr("Drawn below"));
  tuneGrid->addWidget(m_target, 1, 1, 1, 2);
  m_targetFile = new QLineEdit(tune);
  m_targetFile->setObjectName(QStringLiteral("target_file"));
  m_targetFile->setPlaceholderText(MeasureTr("Target file (frequency, dB)"));
  QPushButton* browseTarget = Button("Browse…", "btn_target_file", tune);
  tuneGrid->addWidget(m_targetFile, 2, 1);
  tuneGrid->addWidget(browseTarget, 2, 2);
  m_targetGraph = new CTargetGraph(tune);
  m_targetGraph->setToolTip(MeasureTr("Click to add a point, drag it to move it, right-click it to remove it."));
  tuneGrid->addWidget(m_targetGraph, 3, 0, 1, 3);
  auto* drawnRow = new QHBoxLayout();
  drawnRow->addWidget(Sentence("Click to add a point, drag it to move it, right-click it to remove it.", tune), 1);
  QPushButton* saveTarget = Button("Save as a file…", "btn_save_target", tune);
  drawnRow->addWidget(saveTarget);
  tuneGrid->addLayout(drawnRow, 4, 0, 1, 3);
  connect(saveTarget, &QPushButton::clicked, this, [this] { OnSaveTarget(); });
  // Drawing a point chooses the drawn target.
  connect(m_targetGraph, &CTargetGraph::Changed, this, [this] { m_target->setCurrentIndex(kDrawnTarget); });
  tuneGrid->addWidget(new QLabel(MeasureTr("Boost allowed"), tune), 5, 0);
  m_boost = new QDoubleSpinBox(tune);
  m_boost->setObjectName(QStringLiteral("boost_max"));
  m_boost->setRange(0.0, 12.0);
  m_boost->setSingleStep(0.5);
  m_boost->setSuffix(QStringLiteral(" dB"));
  // Qt shows this text in place of the number at the minimum, 0.0 dB.
  m_boost->setSpecialValueText(MeasureTr("none (cuts only)"));
  tuneGrid->addWidget(m_boost, 5, 1, 1, 2);
  tuneGrid->addWidget(Sentence("The range of each channel's fit is set in the channel table (From, To).", tune), 6, 0,
                      1, 3);
  m_boxModel = new QLabel(tune);
  m_boxModel->setObjectName(QStringLiteral("box_model"));
  m_boxModel->setWordWrap(true);
  tuneGrid->addWidget(m_boxModel, 7, 0, 1, 3);
  m_apply = Button("Apply", "btn_apply", tune);
  tuneGrid->addWidget(m_apply, 8, 0);
  right->addWidget(tune);

  auto* bottom = new QHBoxLayout();
  bottom->addStretch(1);
  QPushButton* close = Button("Close", "btn_close", this);
  bottom->addWidget(close);
  layout->addLayout(bottom);

  connect(m_levelButton, &QPushButton::clicked, this, [this] { OnLevelCheck(); });
  connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  connect(browseTarget, &QPushButton::clicked, this, [this] { OnBrowseTarget(); });
  connect(m_target, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
  connect(m_targetFile, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(m_seatCount, &QSpinBox::valueChanged, this, [this] { UpdateButtons(); });
  LoadBoxModel();
  UpdateButtons();
  StartMeter();
}

// A model file that can be read comes first and is also handed to the measurements, so the graph
// and the fit follow the same convention. With no file there, the text names the convention kept
// in the measurements or, failing that, the model as drawn.
void CMeasureDlg::LoadBoxModel() {
  const std::string& path = m_services.boxModelPath;
  std::error_code ec;
  if (!path.empty() && std::filesystem::exists(path, ec)) {
    std::string why;
    m_identified = LoadConvention(path, why);
    if (m_identified) {
      // The predicted curves follow the box as it was identified.
      if (m_services.measurements != nullptr) m_services.measurements->SetConvention(m_identified);
      m_boxModel->setText(MeasureTr("Box model: %1, as \"velmora-cli measure identify\" found it.")
                              .arg(QString::fromStdString(ConventionName(*m_identified))));
      return;
    }
    m_boxModel->setText(MeasureTr("The box model in %1 cannot be read; the fit uses the model as drawn.")
                            .arg(QString::fromStdString(path)));
    return;
  }
  const std::optional<BoxConvention> kept =
      m_services.measurements != nullptr ? m_services.measurements->Convention() : std::nullopt;
  if (kept) {
    m_boxModel->setText(MeasureTr("Box model: %1, kept with the tune.").arg(QString::fromStdString(ConventionName(*kept))));
    return;
  }
  m_boxModel->setText(MeasureTr("Box model: as drawn (not identified; \"velmora-cli measure identify\" finds the "
                                "box's own)."));
}

// Asked when the fit starts, so it picks up the convention the measurements hold at that moment.
// The file's convention comes before the kept one; a default-constructed one is used when there is
// neither.
BoxConvention CMeasureDlg::FitConvention() const {
  if (m_identified) return *m_identified;
  if (m_services.measurements != nullptr) {
    if (const std::optional<BoxConvention> kept = m_services.measurements->Convention()) return *kept;
  }
  return BoxConvention{};
}

// The order matters. m_running is cleared by a call queued to this thread, and the worker may be
// waiting for this thread to reach the box, so joining straight away could wait forever; events
// are handled until the job is over. OnFinished starts a meter again, so the meter is stopped and
// joined last.
CMeasureDlg::~CMeasureDlg() {
  // A measurement still running is stopped; its calls to the box need this thread.
  m_stop = true;
  while (m_running != Job::None && m_thread.joinable()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (m_thread.joinable()) m_thread.join();
  const std::shared_ptr<std::thread> meter = StopMeter();
  if (meter->joinable()) meter->join();
}

// Fills three grid lines from row on and moves row past them. m_input is connected after
// FillDevices, so adding and choosing entries does not start a meter each time.
void CMeasureDlg::BuildDevices(QGridLayout* grid, int& row) {
  QWidget* parent = grid->parentWidget();
  grid->addWidget(new QLabel(MeasureTr("Microphone (input)"), parent), row, 0);
  m_input = new QComboBox(parent);
  m_input->setObjectName(QStringLiteral("audio_input"));
  grid->addWidget(m_input, row++, 1, 1, 2);
  grid->addWidget(new QLabel(MeasureTr("Output to the box"), parent), row, 0);
  m_output = new QComboBox(parent);
  m_output->setObjectName(QStringLiteral("audio_output"));
  grid->addWidget(m_output, row++, 1, 1, 2);
  grid->addWidget(new QLabel(MeasureTr("Microphone calibration"), parent), row, 0);
  m_calibration = new QLineEdit(parent);
  m_calibration->setObjectName(QStringLiteral("calibration_file"));
  m_calibration->setPlaceholderText(MeasureTr("none"));
  grid->addWidget(m_calibration, row, 1);
  QPushButton* browse = Button("Browse…", "btn_calibration_file", parent);
  grid->addWidget(browse, row++, 2);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowseCalibration(); });
  connect(m_calibration, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  FillDevices();
  connect(m_input, &QComboBox::currentIndexChanged, this, [this] { OnInputChanged(); });
}

// A sound card is entered with its name as both text and data, while an extra input has a shown
// text of its own. Launch and the meter identify the device by the data.
void CMeasureDlg::FillDevices() {
  // An empty name means that none was kept; only then does the system's default device count.
  const std::string keptIn = m_services.settings != nullptr ? m_services.settings->AudioInput() : std::string();
  const std::string keptOut = m_services.settings != nullptr ? m_services.settings->AudioOutput() : std::string();
  if (m_services.listSoundCards && AudioLibraryMissing().empty()) {
    m_pLibrary = std::make_unique<CAudioLibrary>();
    if (m_pLibrary->Ok()) {
      for (const AudioDeviceInfo& d : ListAudioDevices()) {
        const QString name = QString::fromStdString(d.name);
        if (d.inputChannels > 0) m_input->addItem(name, name);
        if (d.outputChannels > 0) m_output->addItem(name, name);
        if (d.name == keptIn || (keptIn.empty() && d.defaultInput)) m_input->setCurrentIndex(m_input->count() - 1);
        if (d.name == keptOut || (keptOut.empty() && d.defaultOutput)) m_output->setCurrentIndex(m_output->count() - 1);
      }
    }
  }
  for (const auto& [shown, device] : m_services.extraInputs) m_input->addItem(shown, QString::fromStdString(device));
  OnInputChanged();
}

// Looks for exactly the text shown in the list and leaves the selection alone when it is not
// there.
bool CMeasureDlg::ChooseInput(const QString& shown) {
  const int at = m_input->findText(shown);
  if (at < 0) return false;
  m_input->setCurrentIndex(at);
  return true;
}

bool CMeasureDlg::SimulatedInput() const { return m_input->currentData().toString().startsWith(QStringLiteral("sim:")); }

void CMeasureDlg::OnInputChanged() {
  // The simulated car plays what the box would: there is no output to choose.
  m_output->setEnabled(!SimulatedInput() && !Running());
  UpdateButtons();
  // Replaces the meter of the input chosen before. During a job no meter is started, because the
  // worker uses the sound card.
  if (!Running()) StartMeter();
}

// c is a block channel while the rows are in label order, so its row is searched for. A channel
// without a row changes nothing in the table.
void CMeasureDlg::SetChannel(int c, bool measured, Role role) {
  for (int r = 0; r < kChannelCount; ++r) {
    if (ChannelOfRow(r) != c) continue;
    m_channels->item(r, kColChannel)->setCheckState(measured ? Qt::Checked : Qt::Unchecked);
    static_cast<QComboBox*>(m_channels->cellWidget(r, kColRole))->setCurrentIndex(static_cast<int>(role));
  }
  UpdateButtons();
}

// The rows are walked from the top, so plan.channels is in label order but holds block channel
// numbers: ticking CH1 and CH3 gives {2, 4}. plan.tweeter is indexed by block channel. Of the
// roles only Tweeter reaches the plan.
BoxMeasurementPlan CMeasureDlg::Plan() const {
  BoxMeasurementPlan plan;
  plan.run = m_services.run;
  plan.tweeterCornerHz = m_services.tweeterCornerHz;
  for (int r = 0; r < kChannelCount; ++r) {
    const int c = ChannelOfRow(r);
    if (m_channels->item(r, kColChannel)->checkState() != Qt::Checked) continue;
    plan.channels.push_back(c);
    const auto* role = static_cast<const QComboBox*>(m_channels->cellWidget(r, kColRole));
    plan.tweeter[static_cast<std::size_t>(c)] = role->currentIndex() == static_cast<int>(Role::Tweeter);
  }
  return plan;
}

// An empty result means either that no file is named or that it cannot be read; only error tells
// the two apart. The file is read anew at each call.
std::optional<MeasuredResponse> CMeasureDlg::Calibration(QString* error) const {
  const QString path = m_calibration->text().trimmed();
  if (path.isEmpty()) return std::nullopt;
  const ResponseTextResult r = ReadResponseFile(path.toStdString(), ResponseFileKind::Calibration);
  if (!r.ok) {
    if (error != nullptr) *error = MeasureTr("The calibration file cannot be read: %1").arg(ResponseTextProblemText(r));
    return std::nullopt;
  }
  return r.response;
}

// Sets name to what is stored beside the curve: a short name for a built-in one, "drawn", or the
// file's path. For a file that is not named or cannot be read, error gets the text for the status
// line.
std::optional<MeasuredResponse> CMeasureDlg::Target(std::string& name, QString* error) const {
  const int chosen = m_target->currentIndex();
  if (chosen >= 0 && chosen < 3) {
    name = kTargetNames[chosen];
    return BuiltInTarget(name);
  }
  if (chosen == kDrawnTarget) {
    name = "drawn";
    return m_targetGraph->Response();
  }
  const QString path = m_targetFile->text().trimmed();
  if (path.isEmpty()) {
    if (error != nullptr) *error = MeasureTr("Choose the target file first.");
    return std::nullopt;
  }
  const ResponseTextResult r = ReadResponseFile(path.toStdString(), ResponseFileKind::Target);
  if (!r.ok) {
    if (error != nullptr) *error = MeasureTr("The target file cannot be read: %1").arg(ResponseTextProblemText(r));
    return std::nullopt;
  }
  name = path.toStdString();
  return r.response;
}

// Gives the reason why nothing can be measured now, or an empty text. The null tests stand first
// because the later checks use the controller. UpdateButtons, OnStart and OnLevelCheck all ask
// here, so the buttons and what they do follow the same rules.
QString CMeasureDlg::StartRefusal() const {
  CEffectController* controller = m_services.controller;
  if (controller == nullptr || m_pControllerBox == nullptr || !controller->IsConnected()) {
    return MeasureTr("The box is not connected: connect it first.");
  }
  if (!controller->CanEditCurrentPreset()) {
    return MeasureTr("The box's memory slot is protected: sign in as administrator first.");
  }
  if (m_input->currentIndex() < 0) return MeasureTr("There is no input device: plug the microphone in and open Measure again.");
  if (!SimulatedInput() && m_output->currentIndex() < 0) {
    return MeasureTr("There is no output device: connect the output that feeds the box.");
  }
  const BoxMeasurementPlan plan = Plan();
  if (plan.channels.empty()) return MeasureTr("Tick at least one channel to measure.");
  // MeasurementRefusal decides; the loop looks for a tweeter to name, with its frequency, in a
  // translated text.
  if (!MeasurementRefusal(plan, controller->Block()).empty()) {
    for (int c : plan.channels) {
      if (!plan.tweeter[static_cast<std::size_t>(c)]) continue;
      const CrossoverArgs hp = HighPassArgs(controller->Block(), c);
      // Written as a negation so that a frequency that is not a number also counts as off. With
      // the corner at 2000 Hz, a high-pass at 1500 Hz gets the second message; one at 10 Hz, or
      // with a slope of 0, gets this one.
      if (!(hp.frequency >= 20.0) || std::fabs(hp.slopeDbPerOct) < 0.01) {
        return MeasureTr("%1 is a tweeter and its high-pass is off: a tweeter is measured only behind a high-pass at "
                         "or above %2 Hz.")
            .arg(Label(c))
            .arg(plan.tweeterCornerHz, 0, 'f', 0);
      }
      if (hp.frequency < plan.tweeterCornerHz) {
        return MeasureTr("%1 is a tweeter and its high-pass is at %2 Hz: a tweeter is measured only behind a "
                         "high-pass at or above %3 Hz.")
            .arg(Label(c))
            .arg(hp.frequency, 0, 'f', 0)
            .arg(plan.tweeterCornerHz, 0, 'f', 0);
      }
    }
  }
  QString error;
  (void)Calibration(&error);
  return error;
}

QString CMeasureDlg::Status() const { return m_status->text(); }

void CMeasureDlg::SetStatus(const QString& text) { m_status->setText(text); }

// Brings the controls in line with the job, the stored seats and the refusal. It may write the
// refusal into the status line, so a caller with a text of its own calls SetStatus afterwards, as
// OnFinished and OnFitDone do.
void CMeasureDlg::UpdateButtons() {
  if (m_apply == nullptr) return;  // still being built
  const bool running = Running();
  const QString refusal = running ? QString() : StartRefusal();
  m_start->setEnabled(!running && refusal.isEmpty());
  m_levelButton->setEnabled(!running && refusal.isEmpty());
  // The fit is given no stop flag, so Cancel is offered only for the jobs that read m_stop.
  m_cancel->setEnabled(running && m_running != Job::Fit);
  m_channels->setEnabled(!running);
  m_input->setEnabled(!running);
  m_output->setEnabled(!running && !SimulatedInput());
  // Fixed once a seat is stored, because the count decides which seat completes the measurement.
  m_seatCount->setEnabled(!running && m_seats.empty());
  const bool measured = !m_seats.empty() && static_cast<int>(m_seats.size()) >= m_seatCount->value();
  m_apply->setEnabled(!running && measured);
  m_targetFile->setEnabled(m_target->currentIndex() == kFileTarget);
  if (!running && !refusal.isEmpty()) {
    m_start->setToolTip(refusal);
    SetStatus(refusal);
  } else {
    m_start->setToolTip(QString());
  }
}

// Checks the library and keeps the chosen names, but opens no device. Launch calls it before
// StopMeter, so after a failure the meter simply goes on.
bool CMeasureDlg::PrepareDevice(QString& error) {
  if (SimulatedInput()) return true;
  if (!AudioLibraryMissing().empty() || !m_pLibrary || !m_pLibrary->Ok()) {
    error = MeasureTr("The sound cards cannot be used: %1")
                .arg(QString::fromStdString(m_pLibrary ? m_pLibrary->Error() : AudioLibraryMissing()));
    return false;
  }
  // The devices are looked up on the measurement's thread, once the meter has let go.
  const std::string inName = m_input->currentData().toString().toStdString();
  const std::string outName = m_output->currentData().toString().toStdString();
  if (m_services.settings != nullptr) (void)m_services.settings->SetAudioDevices(inName, outName);
  return true;
}

// Asks the meter to end without waiting, so the window does not freeze. The caller has to join the
// returned thread or store it again: destroying a std::thread that is still joinable ends the
// program. The pointer is never null, but the thread in it may be empty, hence the joinable()
// tests.
std::shared_ptr<std::thread> CMeasureDlg::StopMeter() {
  if (m_meterStop) *m_meterStop = true;
  m_meterStop.reset();
  return std::make_shared<std::thread>(std::move(m_meterThread));
}

// Replaces the running meter by one for the current input. Each meter has its own stop flag, so
// starting the next one cannot revive the one before.
void CMeasureDlg::StartMeter() {
  if (m_meter == nullptr) return;  // still being built
  std::shared_ptr<std::thread> before = StopMeter();
  if (Running() || SimulatedInput() || m_input->currentIndex() < 0 || !m_pLibrary || !m_pLibrary->Ok()) {
    // The meter that ends is joined by whoever uses the sound system next.
    if (before->joinable()) m_meterThread = std::move(*before);
    return;
  }
  auto stop = std::make_shared<std::atomic<bool>>(false);
  m_meterStop = stop;
  const std::string name = m_input->currentData().toString().toStdString();
  m_meterThread = std::thread([this, before, stop, name] {
    // One user of the sound system at a time: the meter of the input chosen before ends first.
    if (before->joinable()) before->join();
    std::string why;
    // A device that is gone ends the meter without a message; the bar keeps its last value.
    const std::optional<AudioDeviceInfo> in = FindAudioDevice(ListAudioDevices(), name, AudioDirection::Input, why);
    if (!in || *stop) return;
    CPortAudioDevice card(*in, AudioDeviceInfo{});
    constexpr std::size_t kWindow = 2400;  // twenty readings a second
    std::vector<float> capture;
    while (!*stop) {
      std::size_t shown = 0;
      std::string error;
      const bool ok = card.Capture(48000, kWindow, [&](std::span<const float> captured) {
        // Reads the whole windows that have come in and leaves the rest for the next call. With
        // 6000 samples there and shown at 0, the windows at 0 and 2400 are read, shown becomes
        // 4800 and 1200 samples wait.
        for (; shown + kWindow <= captured.size(); shown += kWindow) {
          const CaptureLevel level = MeasureLevel(captured.subspan(shown, kWindow));
          QMetaObject::invokeMethod(this, [this, stop, level] {
            // A reading can still be in the queue after its meter was stopped; without this test
            // it would overwrite the level a measurement has just shown.
            if (*stop) return;
            // Kept within the bar's range: -72.4 shows as -60 and -12.6 as -13.
            m_meter->setValue(static_cast<int>(std::lround(std::clamp(level.peakDbfs, -60.0, 0.0))));
          }, Qt::QueuedConnection);
        }
        return !stop->load();
      }, capture, error);
      if (!ok) return;
    }
  });
}

// Goes the same way as Start, but with the first ticked channel in label order only, and no seat
// is stored.
void CMeasureDlg::OnLevelCheck() {
  if (Running() || !StartRefusal().isEmpty()) return;
  BoxMeasurementPlan plan = Plan();
  // StartRefusal has turned down an empty plan, so this can only shorten the list.
  plan.channels.resize(1);
  Launch(Job::LevelCheck, plan);
}

// Measures the next seat, or starts afresh when all are there. With 3 seats wanted and 1 stored it
// goes on with seat 2; with 3 stored it clears them and begins again.
void CMeasureDlg::OnStart() {
  if (Running() || !StartRefusal().isEmpty()) return;
  if (static_cast<int>(m_seats.size()) >= m_seatCount->value()) {
    // A new measurement (after Apply: measure again).
    m_seats.clear();
    m_results->setRowCount(0);
    m_warnings.clear();
    m_warningText->clear();
  }
  BoxMeasurementPlan plan = Plan();
  // A level found by the check replaces the starting level from m_services.run.
  if (m_levelChecked) plan.run.startLevelDbfs = m_checkedLevelDbfs;
  Launch(Job::Measure, plan);
}

// Only sets the flag. The worker reads it through the callback given to Measure and still restores
// the box; the job counts as running until OnFinished.
void CMeasureDlg::OnCancel() {
  if (!Running()) return;
  m_stop = true;
  SetStatus(MeasureTr("Stopping; the box is being put back as it was…"));
}

// Escape and the Close button both come here. While a measurement runs the dialog stays open, and
// OnFinished closes it once the worker has reported.
void CMeasureDlg::reject() {
  if (Running()) {
    // Closing waits for the box to be put back.
    m_closeWhenDone = true;
    OnCancel();
    return;
  }
  QDialog::reject();
}

// Does what needs the widgets or the controller on the window's thread, then starts the worker
// with copies. No job may be running, as assigning to a joinable m_thread ends the program;
// OnStart and OnLevelCheck test for that first.
void CMeasureDlg::Launch(Job job, const BoxMeasurementPlan& plan) {
  QString error;
  if (!PrepareDevice(error)) {
    SetStatus(error);
    return;
  }
  // The meter lets go of the microphone; the measurement's thread waits for it.
  const std::shared_ptr<std::thread> meter = StopMeter();
  const bool soundCard = !SimulatedInput();
  const std::string inName = m_input->currentData().toString().toStdString();
  const std::string outName = m_output->currentData().toString().toStdString();
  // The simulated car's cabins are worked out on the measurement's thread (they take a
  // frame or more).
  const std::string simulatedCar = SimulatedInput() ? m_input->currentData().toString().toStdString() : std::string();
  CEffectController& controller = *m_services.controller;
  // The box holds the window's tune before anything is measured.
  (void)controller.FlushNow();
  controller.SettleSending();
  // Copied after sending has settled: this block and slot are what the measurement works from and
  // what is put back.
  const EffectBlock original = controller.Block();
  const int slot = controller.CurrentDevicePreset();
  // The measurement and putting the box back serve the box connected now only.
  m_pControllerBox->PinConnection();
  // Recorded for the first seat only; later seats and a level check leave it alone. The fit and
  // the graph's curves take it as the tune the measurement was made with.
  if (job == Job::Measure && m_seats.empty()) m_measuredWith = original;
  for (int c = 0; c < kChannelCount; ++c) m_car->SetSpeaker(c, CMeasureCarView::Speaker::Skipped);
  // Clearing a cell can raise itemChanged and so UpdateButtons, which may write to the status
  // line; the job's own text is therefore set later.
  for (int r = 0; r < kChannelCount; ++r) m_channels->item(r, kColProgress)->setText(QString());
  for (int c : plan.channels) m_car->SetSpeaker(c, CMeasureCarView::Speaker::Waiting);
  m_progress->setValue(0);
  // Cleared before the thread starts; a flag left over from the last Cancel would stop this job at
  // once.
  m_stop = false;
  m_running = job;
  SetStatus(job == Job::LevelCheck ? MeasureTr("Checking the level…")
                                   : MeasureTr("Measuring seat %1 of %2…").arg(m_seats.size() + 1).arg(m_seatCount->value()));
  UpdateButtons();
  // The seats measured before this one, when it completes the measurement: the curves
  // are averaged over all of them on the measurement's thread.
  std::shared_ptr<std::vector<CarMeasurement>> earlierSeats;
  std::optional<MeasuredResponse> calibration;
  // Counts this seat in: with 2 stored and 3 wanted it is the last. Only then are the earlier
  // seats copied; a null earlierSeats tells the worker not to average. The calibration is read
  // here because its path is in a widget.
  if (job == Job::Measure && static_cast<int>(m_seats.size()) + 1 >= m_seatCount->value()) {
    earlierSeats = std::make_shared<std::vector<CarMeasurement>>(m_seats);
    calibration = Calibration(nullptr);
  }
  // Switched off again in OnFinished, which the worker queues on each of its three ways out.
  if (m_services.quietTransfers) m_services.quietTransfers(true);
  m_thread = std::thread([this, job, plan, original, slot, meter, soundCard, inName, outName, simulatedCar,
                          earlierSeats, calibration] {
    auto outcome = std::make_shared<Outcome>();
    outcome->job = job;
    // Joined here rather than in Launch, so the window need not wait for the meter's last capture.
    if (meter->joinable()) meter->join();
    std::unique_ptr<CPortAudioDevice> card;
    if (soundCard) {
      const std::vector<AudioDeviceInfo> devices = ListAudioDevices();
      std::string why;
      const std::optional<AudioDeviceInfo> in = FindAudioDevice(devices, inName, AudioDirection::Input, why);
      const std::optional<AudioDeviceInfo> out =
          in ? FindAudioDevice(devices, outName, AudioDirection::Output, why) : std::nullopt;
      if (!in || !out) {
        outcome->missingDevice = in ? outName : inName;
        QMetaObject::invokeMethod(this, [this, outcome] { OnFinished(outcome); }, Qt::QueuedConnection);
        return;
      }
      card = std::make_unique<CPortAudioDevice>(*in, *out);
    }
    IAudioDevice* device = card.get();
    SimulatedCarOptions sim;
    if (!simulatedCar.empty() && !ParseSimulatedCar(simulatedCar, sim, outcome->simulatedCarError)) {
      QMetaObject::invokeMethod(this, [this, outcome] { OnFinished(outcome); }, Qt::QueuedConnection);
      return;
    }
    // m_pWindowBox needs the window's thread for its calls, so that thread must not block on this
    // one while the job runs.
    CBoxMeasurement measurement(*m_pWindowBox, original, slot);
    const std::vector<int> channels = plan.channels;
    // The callbacks that show something queue copies of their values to the window instead of
    // touching widgets. With this as the context object, Qt drops calls still queued when the
    // dialog is destroyed.
    outcome->car = measurement.Measure(
        device, sim, plan, original, [this] { return m_stop.load(); },
        [this](double level) {
          QMetaObject::invokeMethod(this, [this, level] {
            m_levelText->setText(MeasureTr("Playing at %1 dBFS…").arg(level, 0, 'f', 0));
          }, Qt::QueuedConnection);
        },
        [this, channels](int channel) {
          QMetaObject::invokeMethod(this, [this, channel, channels] {
            // The sounding channel's place in the plan divides the car: channels before it are
            // done, those after it are waiting.
            std::size_t at = 0;
            while (at < channels.size() && channels[at] != channel) ++at;
            for (std::size_t i = 0; i < channels.size(); ++i) {
              m_car->SetSpeaker(channels[i], i < at ? CMeasureCarView::Speaker::Done
                                             : i == at ? CMeasureCarView::Speaker::Sounding
                                                       : CMeasureCarView::Speaker::Waiting);
            }
            for (int r = 0; r < kChannelCount; ++r) {
              if (ChannelOfRow(r) == channel) m_channels->item(r, kColProgress)->setText(MeasureTr("sounding"));
            }
            // Dividing by one more than the count keeps the bar short of its end during the last
            // channel: of 6 channels the first shows 100 / 7 = 14 and the last 600 / 7 = 85.
            m_progress->setValue(static_cast<int>(100 * (at + 1) / (channels.size() + 1)));
          }, Qt::QueuedConnection);
        },
        [this](const CaptureLevelStep& step) {
          QMetaObject::invokeMethod(this, [this, step] {
            m_meter->setValue(static_cast<int>(std::lround(std::clamp(step.peakDbfs, -60.0, 0.0))));
            m_levelText->setText(step.clipped
                                     ? MeasureTr("At %1 dBFS the microphone clipped.").arg(step.levelDbfs, 0, 'f', 0)
                                     : MeasureTr("At %1 dBFS: peak %2 dBFS, noise %3 dBFS, signal-to-noise %4 dB.")
                                           .arg(step.levelDbfs, 0, 'f', 0)
                                           .arg(step.peakDbfs, 0, 'f', 1)
                                           .arg(step.noiseDbfs, 0, 'f', 1)
                                           .arg(step.worstSnrDb, 0, 'f', 0));
            for (int r = 0; r < kChannelCount; ++r) {
              QTableWidgetItem* item = m_channels->item(r, kColProgress);
              // The cell's text serves as the mark, so it has to be the same wording that the
              // channel callback sets.
              if (item->text() == MeasureTr("sounding")) item->setText(MeasureTr("measured"));
            }
          }, Qt::QueuedConnection);
        });
    // Runs after success, failure and cancel alike, and before the outcome is queued, so no new
    // job can start while the box is being put back.
    outcome->restored = measurement.Restore(outcome->restoreError, &outcome->restoreProblem);
    // A seat that failed is neither averaged nor stored. The curves are added in the order of
    // car.channels, which ShowResults relies on when it pairs the two lists by index.
    if (outcome->car.ok && earlierSeats) {
      earlierSeats->push_back(outcome->car);
      for (std::size_t i = 0; i < outcome->car.channels.size(); ++i) {
        outcome->averaged.push_back(AveragedResponse(*earlierSeats, i, calibration));
      }
    }
    QMetaObject::invokeMethod(this, [this, outcome] { OnFinished(outcome); }, Qt::QueuedConnection);
  });
}

// Runs on the window's thread at the end of each job started by Launch. The worker queued it as
// its last act, so the join hardly waits. m_running is cleared early because UpdateButtons and
// StartMeter depend on it.
void CMeasureDlg::OnFinished(const std::shared_ptr<Outcome>& outcome) {
  if (m_thread.joinable()) m_thread.join();
  m_running = Job::None;
  if (m_services.quietTransfers) m_services.quietTransfers(false);
  // In these two cases the box was not touched, so there is nothing to say about restoring it and
  // no seat to store.
  if (!outcome->simulatedCarError.empty() || !outcome->missingDevice.empty()) {
    UpdateButtons();
    StartMeter();
    SetStatus(outcome->missingDevice.empty()
                  ? MeasureTr("The simulated car cannot be used: %1").arg(QString::fromStdString(outcome->simulatedCarError))
                  : MeasureTr("%1 is not there any more: plug it in again, or choose another device.")
                        .arg(QString::fromStdString(outcome->missingDevice)));
    Q_EMIT JobFinished();
    if (m_closeWhenDone) QDialog::reject();
    return;
  }
  for (int c = 0; c < kChannelCount; ++c) {
    // Skipped marks the channels outside the plan, which stay dimmed. After a failure or a cancel
    // all planned ones go back to waiting, even those already measured, because a seat is stored
    // as a whole or not at all.
    if (m_car->State(c) != CMeasureCarView::Speaker::Skipped) {
      m_car->SetSpeaker(c, outcome->car.ok ? CMeasureCarView::Speaker::Done : CMeasureCarView::Speaker::Waiting);
    }
  }
  const CarMeasurement& car = outcome->car;
  QString text;
  const QString restored = outcome->restored
                               ? MeasureTr("The box is as it was.")
                               : MeasureTr("The box could not be put back as it was: %1.")
                                     .arg(MeasureProblemText(outcome->restoreProblem.Empty()
                                                                 ? OtherProblem(outcome->restoreError)
                                                                 : outcome->restoreProblem));
  if (!car.ok) {
    m_progress->setValue(0);
    const MeasureProblem why = car.problem.Empty() ? OtherProblem(car.error) : car.problem;
    text = (car.stopped ? MeasureTr("Cancelled.") : MeasureTr("The measurement failed: %1.").arg(MeasureProblemText(why))) +
           QLatin1Char(' ') + restored;
  } else if (outcome->job == Job::LevelCheck) {
    m_levelChecked = true;
    m_checkedLevelDbfs = car.levelDbfs;
    m_progress->setValue(100);
    text = MeasureTr("The level is right at %1 dBFS; the measurement starts there.").arg(car.levelDbfs, 0, 'f', 0) +
           QLatin1Char(' ') + restored;
  } else {
    m_progress->setValue(100);
    // Moves the seat out of the outcome, so car must not be read from here on; the code below uses
    // m_seats and outcome->averaged.
    m_seats.push_back(std::move(outcome->car));
    const int wanted = m_seatCount->value();
    if (static_cast<int>(m_seats.size()) < wanted) {
      text = MeasureTr("Seat %1 is measured. Move the microphone to seat %2 and press Start.")
                 .arg(m_seats.size())
                 .arg(m_seats.size() + 1) +
             QLatin1Char(' ') + restored;
    } else {
      ShowResults(outcome->averaged);
      text = MeasureTr("Measured. Look at the results, then choose the target and press Apply.") + QLatin1Char(' ') +
             restored;
    }
  }
  // In this order the result's text replaces a refusal that UpdateButtons may have written.
  UpdateButtons();
  SetStatus(text);
  StartMeter();
  Q_EMIT JobFinished();
  if (m_closeWhenDone) QDialog::reject();
}

// Arrival, delay, polarity and level are the first seat's findings, not averages; averaged serves
// only the curves handed over at the end. At least one seat must be stored.
void CMeasureDlg::ShowResults(const std::vector<MeasuredResponse>& averaged) {
  const CarMeasurement& first = m_seats.front();
  const ChannelAnalysisResult& findings = first.findings;
  m_results->setRowCount(static_cast<int>(findings.channels.size()));
  m_warnings.clear();
  for (std::size_t i = 0; i < findings.channels.size(); ++i) {
    const ChannelFindings& f = findings.channels[i];
    // The table shows the worst seat: 32, 27 and 30 dB give 27.
    double snr = first.snrDb[i];
    for (const CarMeasurement& seat : m_seats) {
      if (i < seat.snrDb.size()) snr = std::min(snr, seat.snrDb[i]);
    }
    const QString name = QString::fromStdString(f.name);
    const QString polarity = !f.polarity ? MeasureTr("undetermined")
                                         : (*f.polarity > 0 ? MeasureTr("normal") : MeasureTr("inverted"));
    // The delay is shown at 48 samples to the millisecond, that is 48 kHz: 120 samples read 2.500.
    const QStringList cells = {name,
                               Number(f.arrivalMs, 3),
                               Number(f.delaySamples / 48.0, 3),
                               polarity,
                               Number(f.levelDb, 1),
                               Number(snr, 0)};
    const int row = static_cast<int>(i);
    for (int col = 0; col < cells.size(); ++col) m_results->setItem(row, col, new QTableWidgetItem(cells[col]));
    // The other channels are judged against this one, so it gets a row but none of the warnings
    // below.
    if (static_cast<int>(i) == findings.reference) continue;
    if (f.polarity && *f.polarity < 0) m_warnings << MeasureTr("%1 polarity is inverted").arg(name);
    if (!f.polarity) m_warnings << MeasureTr("%1 polarity could not be told: its band does not overlap the first channel's").arg(name);
    // Differences under 3 dB are not reported. A level of -4.6 dB reads "5 dB quieter"; the sign
    // is turned because the word already tells the direction.
    if (f.levelDb <= -3.0) m_warnings << MeasureTr("%1 measured %2 dB quieter").arg(name).arg(std::lround(-f.levelDb));
    if (f.levelDb >= 3.0) m_warnings << MeasureTr("%1 measured %2 dB louder").arg(name).arg(std::lround(f.levelDb));
    if (f.delayLimited) m_warnings << MeasureTr("%1 needs more delay than the box's 20 ms").arg(name);
  }
  for (std::size_t i = 0; i < first.snrDb.size(); ++i) {
    if (first.snrDb[i] < 20.0) {
      m_warnings << MeasureTr("%1 is only %2 dB above the noise: measure in a quieter place")
                        .arg(QString::fromStdString(first.names[i]))
                        .arg(std::lround(first.snrDb[i]));
    }
  }
  if (first.clippedAtHigherLevel) m_warnings << MeasureTr("The microphone clipped at a higher level; the capture before it is used");
  m_warningText->setText(m_warnings.join(QLatin1Char('\n')));
  // The measured curves go to the window's EQ graph.
  if (m_services.measurements != nullptr) {
    const QString seats = m_seats.size() == 1 ? MeasureTr("1 seat") : MeasureTr("%1 seats").arg(m_seats.size());
    for (std::size_t i = 0; i < first.channels.size() && i < averaged.size(); ++i) {
      ChannelCurves curves;
      curves.measured = averaged[i];
      // The block from the first seat, not the controller's present one, which may have been
      // edited since.
      curves.measuredWith = m_measuredWith;
      curves.seats = seats.toStdString();
      m_services.measurements->SetMeasured(first.channels[i], std::move(curves));
    }
  }
}

// Collects what the fit needs on the window's thread and runs the fit on the worker with copies.
// The box and the controller's tune are not changed here but in OnFitDone, once there is a result.
void CMeasureDlg::OnApply() {
  if (Running() || m_seats.empty()) return;
  QString error;
  std::string targetName;
  const std::optional<MeasuredResponse> target = Target(targetName, &error);
  if (!target) {
    SetStatus(error);
    return;
  }
  CarTuneOptions options;
  options.target = *target;
  options.boostMaxDb = m_boost->value();
  options.calibration = Calibration(nullptr);
  options.limits = m_services.controller->EqGainLimits();
  options.convention = FitConvention();
  for (int c = 0; c < kChannelCount; ++c) options.partner[static_cast<std::size_t>(c)] = m_services.controller->Partner(c);
  // The rows are in label order and the options are indexed by block channel: the first row, CH1,
  // fills element 2.
  for (int r = 0; r < kChannelCount; ++r) {
    const auto at = static_cast<std::size_t>(ChannelOfRow(r));
    options.rangeLowHz[at] = static_cast<const QSpinBox*>(m_channels->cellWidget(r, kColFrom))->value();
    options.rangeHighHz[at] = static_cast<const QSpinBox*>(m_channels->cellWidget(r, kColTo))->value();
  }
  m_running = Job::Fit;
  UpdateButtons();
  SetStatus(MeasureTr("Fitting the bands…"));
  const std::vector<CarMeasurement> seats = m_seats;
  const EffectBlock measuredWith = m_measuredWith;
  // The tune as it is now, while measuredWith is the one the seats were measured with; the two
  // differ when settings were edited in between.
  const EffectBlock base = m_services.controller->Block();
  m_thread = std::thread([this, seats, measuredWith, base, options, targetName] {
    auto result = std::make_shared<CarTuneResult>(TuneFromMeasurements(seats, measuredWith, base, options));
    QMetaObject::invokeMethod(this, [this, result, options, targetName] {
      if (m_thread.joinable()) m_thread.join();
      m_running = Job::None;
      // Stored only for a fit that worked, and before OnFitDone emits JobFinished, so a listener
      // finds the targets in place.
      if (result->ok && m_services.measurements != nullptr) {
        for (const ChannelTune& c : result->channels) {
          m_services.measurements->SetTarget(c.channel, options.target, targetName);
        }
      }
      OnFitDone(result);
    }, Qt::QueuedConnection);
  });
}

// Sets the fitted tune in the controller and reports on it. The seats stay stored, so Apply can be
// pressed again with another target until Start clears them.
void CMeasureDlg::OnFitDone(const std::shared_ptr<CarTuneResult>& result) {
  m_tune = *result;
  if (!result->ok) {
    UpdateButtons();
    SetStatus(MeasureTr("The bands could not be fitted: %1").arg(FitProblemText(*result)));
    Q_EMIT JobFinished();
    return;
  }
  CEffectController& controller = *m_services.controller;
  const EffectBlock tuned = result->tuned;
  std::vector<int> fitted;
  for (const ChannelTune& c : result->channels) fitted.push_back(c.channel);
  bool sent = true;
  // A lambda, because asOneStep has to run the changes itself when it is there. It captures by
  // reference and sent is read right after, so asOneStep has to call it before returning.
  const auto apply = [&controller, &tuned, &fitted, &sent] {
    // A bypassed channel's bypass ends first, so that its saved bands do not come back
    // over the fitted ones later.
    for (int c : fitted) {
      // The shift binds before the &, so this tests the bit of block channel c. CancelEqBypass
      // stands left of the && so that it is called for each bypassed channel even after one has
      // failed.
      if ((controller.GetParam(param_index::kPassCtrl) >> c & 1) != 0) sent = controller.CancelEqBypass(c) && sent;
    }
    // Compared after the bypasses have ended, with the block as it is then; settings that already
    // match are not set again.
    for (const ParamDifference& d : DiffBlocks(controller.Block(), tuned)) {
      controller.SetParam(d.index, static_cast<std::uint16_t>(d.valueB));
    }
    sent = controller.FlushNow() && sent;
  };
  if (m_services.asOneStep) {
    m_services.asOneStep(apply);
  } else {
    apply();
  }
  UpdateButtons();
  m_start->setText(MeasureTr("Measure again"));
  QString text = sent ? MeasureTr("Applied as one step (Undo takes it back). Press Measure again to check the result.")
                      : MeasureTr("Applied in the window, but the box did not take every change; it is sent again with "
                                  "the next change.");
  // A linked pair keeps its link: both channels got the same bands.
  for (const ChannelTune& c : result->channels) {
    if (c.bandsSharedWith < 0) continue;
    // A pair fitted together is in the list twice, once for each channel, so only the lower label
    // writes the sentence: for CH3 and CH4, CH3's entry passes 3 < 4 and CH4's adds nothing.
    if (!c.fittedTogether) {
      text += QLatin1Char(' ') + MeasureTr("%1 is linked with %2: %2 got the same bands, fitted to %1 alone.")
                                     .arg(Label(c.channel), Label(c.bandsSharedWith));
    } else if (ChannelLabelNumber(c.channel) < ChannelLabelNumber(c.bandsSharedWith)) {
      text += QLatin1Char(' ') + MeasureTr("%1 and %2 are linked: both got the same bands, fitted to the two together.")
                                     .arg(Label(c.channel), Label(c.bandsSharedWith));
    }
  }
  SetStatus(text);
  Q_EMIT JobFinished();
}

void CMeasureDlg::OnBrowseCalibration() {
  const QString path = QFileDialog::getOpenFileName(this, MeasureTr("Microphone calibration"), QString(),
                                                    MeasureTr("Calibration files (*.txt *.cal *.frd);;All files (*)"));
  if (!path.isEmpty()) m_calibration->setText(path);
}

// Picking a file also chooses the file target, and UpdateButtons then enables the field. A
// cancelled dialog gives an empty path and changes nothing.
void CMeasureDlg::OnBrowseTarget() {
  const QString path = QFileDialog::getOpenFileName(this, MeasureTr("Target"), QString(),
                                                    MeasureTr("Target files (*.txt *.frd);;All files (*)"));
  if (!path.isEmpty()) {
    m_targetFile->setText(path);
    m_target->setCurrentIndex(kFileTarget);
  }
}

void CMeasureDlg::OnSaveTarget() {
  const QString path = QFileDialog::getSaveFileName(this, MeasureTr("Save the drawn target"), QStringLiteral("target.txt"),
                                                    MeasureTr("Target files (*.txt *.frd);;All files (*)"));
  if (path.isEmpty()) return;
  QString error;
  SetStatus(SaveDrawnTarget(path, &error) ? MeasureTr("The drawn target is kept in %1; \"From a file\" reads it.").arg(path)
                                          : error);
}

// Writes a ".tmp" file beside the wanted one and renames it over, so a failed write leaves an
// earlier file of that name whole. On success the path also goes into the target field, but the
// chosen target stays as it was.
bool CMeasureDlg::SaveDrawnTarget(const QString& path, QString* error) {
  const std::string text = m_targetGraph->FileText();
  const std::string file = path.toStdString();
  const std::string temp = file + ".tmp";
  bool written = false;
  {
    // The inner block closes the stream before the rename; the flush makes written cover what was
    // still buffered.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    written = static_cast<bool>(out);
  }
  std::error_code ec;
  if (written) std::filesystem::rename(temp, file, ec);
  if (!written || ec) {
    std::filesystem::remove(temp, ec);
    if (error != nullptr) *error = MeasureTr("The target could not be written to %1.").arg(path);
    return false;
  }
  m_targetFile->setText(path);
  return true;
}

int CMeasureDlg::ResultRows() const { return m_results->rowCount(); }

// Gives one text for each column; a cell without an item, as in a row that does not exist, gives
// an empty one.
QStringList CMeasureDlg::ResultRow(int row) const {
  QStringList out;
  for (int col = 0; col < m_results->columnCount(); ++col) {
    const QTableWidgetItem* item = m_results->item(row, col);
    out << (item != nullptr ? item->text() : QString());
  }
  return out;
}

}  // namespace velmora::ui
