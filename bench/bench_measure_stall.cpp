// The longest stall of the window's event loop while "Measure" measures all six channels
// of the simulated car through the box emulator in this process (the real main window,
// sending beside it, and the measurement dialog over it). A 60 Hz frame is 16.7 ms; the
// goal is no stall above 16 ms.
//
// One iteration is one measurement from the press of Start until the dialog says it ended
// (the box put back as it was, the curves handed to the EQ graph). A 1 ms heartbeat timer
// runs beside it; the longest gap between two heartbeats is the stall. Args: box latency
// in ms, sweep length in ms.
//
// Counters: stall_ms (longest gap, the iteration time, averaged), worst_stall_ms (the
// longest of all iterations), measure_s (the measurement's length).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/EmuBackend.h"
#include "effect/EffectController.h"
#include "effect/TuningValues.h"
#include "emulator/VirtualBox.h"
#include "measure/TuneMeasurements.h"
#include "ui/mainwnd/MainDlg.h"
#include "ui/measure/MeasureDlg.h"
#include "tests/support/ProgramToolkit.h"
#include "ui/toolkit/Application.h"

namespace velmora::ui {
namespace {

SApplication& Toolkit() {
  static SApplication* toolkit = [] {
    auto* app = new SApplication();  // lives until the process ends, like the program's
    (void)testing::SetUpProgramToolkit(*app);
    return app;
  }();
  return *toolkit;
}

void BM_MeasureStall(benchmark::State& state) {
  Toolkit();
  auto box = std::make_shared<CVirtualBox>();
  box->SetLatencyMs(static_cast<int>(state.range(0)));
  EmuBackend emu;
  (void)emu.Register("box", box);
  HidBackendSet backends;
  backends.Add(&emu);
  TuningValues tuning;
  CEffectController controller;
  auto manager = std::make_unique<CDeviceManager>(backends);
  (void)manager->CreateRecvThread();
  controller.Init(manager.get(), tuning);
  (void)manager->RefreshDeviceList();
  if (manager->ConnectDevice(0) != 1 || !controller.IsConnected()) {
    state.SkipWithError("the emulated box did not connect");
    return;
  }
  auto window = std::make_unique<CMainDlg>(controller, manager.get(), tuning, nullptr, nullptr);
  (void)window->Create();
  window->ShowAtStartup(false);
  QApplication::processEvents();
  {
    MeasureDlgServices services;
    services.controller = &controller;
    services.devices = manager.get();
    services.measurements = &window->Handler().Measurements();
    services.quietTransfers = window->Handler().Measure().QuietTransfers();  // as "Measure" opens it
    services.listSoundCards = false;
    services.extraInputs.emplace_back(QStringLiteral("Simulated car"), "sim:seed=3");
    services.run.sweep.sweepSeconds = static_cast<double>(state.range(1)) / 1000.0;
    CMeasureDlg dialog(window.get(), std::move(services));
    for (int c = 0; c < 6; ++c) dialog.SetChannel(c, true, CMeasureDlg::Role::FullRange);
    dialog.show();
    QApplication::processEvents();
    auto* start = dialog.findChild<QPushButton*>(QStringLiteral("btn_start"));
    double worst = 0.0, total = 0.0, seconds = 0.0;
    int runs = 0;
    bool failed = false;
    for (auto _ : state) {
      bool done = false;
      const auto connection = QObject::connect(&dialog, &CMeasureDlg::JobFinished, [&done] { done = true; });
      QElapsedTimer clock;
      qint64 lastBeat = -1, longest = 0;
      QTimer heartbeat;
      heartbeat.setTimerType(Qt::PreciseTimer);
      heartbeat.setInterval(1);
      QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (lastBeat >= 0) longest = std::max(longest, now - lastBeat);
        lastBeat = now;
      });
      clock.start();
      heartbeat.start();
      // The first beat comes before Start is pressed, so that what the press itself does
      // on the window's thread counts as well.
      while (lastBeat < 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      start->click();
      while (!done && clock.elapsed() < 120000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      heartbeat.stop();
      QObject::disconnect(connection);
      if (!done || dialog.Seats().empty()) failed = true;
      state.SetIterationTime(static_cast<double>(longest) / 1000.0);
      worst = std::max(worst, static_cast<double>(longest));
      total += static_cast<double>(longest);
      seconds += static_cast<double>(clock.elapsed()) / 1000.0;
      ++runs;
    }
    if (failed) state.SkipWithError("a measurement did not finish");
    if (runs > 0) {
      state.counters["stall_ms"] = total / runs;
      state.counters["worst_stall_ms"] = worst;
      state.counters["measure_s"] = seconds / runs;
    }
  }
  window.reset();
  manager.reset();
  (void)emu.Unregister("box");
}
// box latency ms, sweep ms
BENCHMARK(BM_MeasureStall)
    ->ArgNames({"latency_ms", "sweep_ms"})
    ->Args({0, 1000})
    ->Args({5, 1000})
    ->Args({20, 1000})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::ui

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
