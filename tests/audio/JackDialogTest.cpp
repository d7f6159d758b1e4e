// "Measure" through a real sound server: the dialog, on the JACK loopback's device kept
// in the settings, measures all six channels of the car, applies the auto-tune to the
// box (reached on the loopback's vhid socket) and measures again, where the box holds
// the delays it needs and every channel plays in polarity at one level; and its meter
// reads the microphone while nothing is measured.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "effect/BoxReadback.h"
#include "effect/EffectController.h"
#include "effect/TuningValues.h"
#include "measure/TuneMeasurements.h"
#include "settings/SettingsStore.h"
#include "tests/audio/JackServerFixture.h"
#include "tests/support/ProgramToolkit.h"
#include "ui/measure/MeasureDlg.h"
#include "ui/toolkit/Application.h"

namespace velmora::testing {
namespace {

// The dialog needs the application and the toolkit as the program sets them up; they
// live until the process ends, as the program's do.
bool Toolkit() {
  static const bool ready = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmora_audioserver_tests";
    static char* argv[] = {name, nullptr};
    (void)new QApplication(argc, argv);
    auto* toolkit = new ui::SApplication();
    return SetUpProgramToolkit(*toolkit);
  }();
  return ready;
}

// Clicks name and lets the window's thread run until the job it started has ended.
bool RunJob(ui::CMeasureDlg& dialog, const char* name) {
  bool done = false;
  const auto connection = QObject::connect(&dialog, &ui::CMeasureDlg::JobFinished, [&done] { done = true; });
  dialog.findChild<QPushButton*>(QString::fromLatin1(name))->click();
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  QObject::disconnect(connection);
  return done;
}

TEST_F(JackServerTest, TheMeasureDialogMeasuresAndTunesSixChannelsThroughTheServer) {
  ASSERT_TRUE(Toolkit());
  StartCar({"--seed", "7"});
  ::setenv(VhidBackend::kDirVariable, m_dir.File("vhid").c_str(), 1);
  VhidBackend vhid;
  HidBackendSet backends;
  backends.Add(&vhid);
  TuningValues tuning;
  CEffectController controller;
  auto manager = std::make_unique<CDeviceManager>(backends);
  ASSERT_EQ(manager->CreateRecvThread(), 1);
  controller.Init(manager.get(), tuning);
  ASSERT_GE(manager->RefreshDeviceList(), 1);
  ASSERT_EQ(manager->ConnectDevice(0), 1);
  ASSERT_TRUE(controller.IsConnected());
  EffectBlock before;
  ASSERT_EQ(ReadBoxBlock(controller, *manager, before), BoxReadResult::Ok);

  CSettingsStore settings(m_dir.File("settings.ini"));
  ASSERT_TRUE(settings.SetAudioDevices("JACK: velmora_car", "JACK: velmora_car"));
  CTuneMeasurements measurements;
  ui::MeasureDlgServices services;
  services.controller = &controller;
  services.devices = manager.get();
  services.measurements = &measurements;
  services.settings = &settings;
  services.run.sweep.sweepSeconds = 0.25;
  std::vector<QStringList> first, again;
  {
    ui::CMeasureDlg dialog(nullptr, std::move(services));
    for (int c = 0; c < kChannelCount; ++c) dialog.SetChannel(c, true, ui::CMeasureDlg::Role::FullRange);
    // The devices kept in the settings are the ones chosen.
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("audio_input"))->currentText().toStdString(),
              "JACK: velmora_car");
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("audio_output"))->currentText().toStdString(),
              "JACK: velmora_car");
    ASSERT_TRUE(dialog.StartRefusal().isEmpty()) << dialog.StartRefusal().toStdString();
    ASSERT_TRUE(RunJob(dialog, "btn_start"));
    ASSERT_EQ(dialog.Seats().size(), 1u) << dialog.Status().toStdString();
    for (int r = 0; r < dialog.ResultRows(); ++r) first.push_back(dialog.ResultRow(r));
    EffectBlock onBox;
    ASSERT_EQ(ReadBoxBlock(controller, *manager, onBox), BoxReadResult::Ok);
    EXPECT_TRUE(onBox == before) << "the box is as it was after the measurement";

    ASSERT_TRUE(RunJob(dialog, "btn_apply"));
    ASSERT_TRUE(dialog.Tune().ok) << dialog.Status().toStdString();
    ASSERT_EQ(ReadBoxBlock(controller, *manager, onBox), BoxReadResult::Ok);
    EXPECT_TRUE(onBox == dialog.Tune().tuned) << "the box holds the tune";

    ASSERT_TRUE(RunJob(dialog, "btn_start"));  // "Measure again"
    ASSERT_EQ(dialog.Seats().size(), 1u) << dialog.Status().toStdString();
    for (int r = 0; r < dialog.ResultRows(); ++r) again.push_back(dialog.ResultRow(r));
  }
  // Columns: channel, arrival (ms), delay (ms), polarity, level (dB), signal-to-noise.
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kChannelCount));
  ASSERT_EQ(again.size(), first.size());
  std::vector<CabinPath> truth;
  double latest = 0.0;
  for (int label = 1; label <= kChannelCount; ++label) {
    truth.push_back(SeededCabinPath(7, ChannelFromLabelNumber(label)));
    latest = std::max(latest, truth.back().delaySamples);
  }
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i].join(QLatin1Char(' ')).toStdString());
    // The car's delays to the sample, in polarity, well above the noise.
    EXPECT_NEAR(first[i][2].toDouble(), std::lround(latest - truth[i].delaySamples) / 48.0, 0.5 / 48.0);
    EXPECT_EQ(first[i][3].toStdString(), "normal");
    EXPECT_GT(first[i][5].toDouble(), 30.0);
    // Tuned: the box holds the delays it needs (the delay to program is what it holds),
    // every channel in polarity and at one level.
    SCOPED_TRACE(again[i].join(QLatin1Char(' ')).toStdString());
    EXPECT_NEAR(again[i][1].toDouble(), first[i][1].toDouble(), 0.5 / 48.0) << "the arrival, measured again";
    // Within a sample: an arrival near half a sample may round the other way.
    EXPECT_NEAR(again[i][2].toDouble(), first[i][2].toDouble(), 1.5 / 48.0);
    EXPECT_EQ(again[i][3].toStdString(), "normal");
    EXPECT_NEAR(again[i][4].toDouble(), 0.0, 1.0) << "the level against CH1";
  }
  double lowest = 0.0, highest = 0.0, lowestBefore = 0.0, highestBefore = 0.0;
  for (std::size_t i = 0; i < again.size(); ++i) {
    lowest = std::min(lowest, again[i][4].toDouble());
    highest = std::max(highest, again[i][4].toDouble());
    lowestBefore = std::min(lowestBefore, first[i][4].toDouble());
    highestBefore = std::max(highestBefore, first[i][4].toDouble());
  }
  std::printf("Measure dialog through JACK: levels against CH1 %.1f..%.1f dB before the tune, %.1f..%.1f dB after\n",
              lowestBefore, highestBefore, lowest, highest);
  manager.reset();
}

// While nothing is measured, the dialog's meter shows what the microphone hears.
TEST_F(JackServerTest, TheMeasureDialogsMeterReadsTheMicrophoneWhileIdle) {
  ASSERT_TRUE(Toolkit());
  StartCar({"--tone", "-20", "--noise-dbfs", "-200"});
  CSettingsStore settings(m_dir.File("settings.ini"));
  ASSERT_TRUE(settings.SetAudioDevices("JACK: velmora_car", "JACK: velmora_car"));
  ui::MeasureDlgServices services;
  services.settings = &settings;
  ui::CMeasureDlg dialog(nullptr, std::move(services));
  auto* meter = dialog.findChild<QProgressBar*>(QStringLiteral("level_meter"));
  ASSERT_NE(meter, nullptr);
  QElapsedTimer clock;
  clock.start();
  while (meter->value() != -20 && clock.elapsed() < 10000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  EXPECT_EQ(meter->value(), -20) << "peak dBFS of the -20 dBFS tone";
}

}  // namespace
}  // namespace velmora::testing
