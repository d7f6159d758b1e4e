// One frame of a band-thumb drag in the real main window: the thumb's move event goes
// through the router to the EQ panel, SetParam and the batching, the band's curve
// section and the channel sum, and the EQ graph is repainted with all six channels'
// curves drawn. A 60 Hz frame is 16.7 ms; the goal is under 2 ms a move.
// BM_DragFrameWithCurves is the same with the current channel measured: the measured,
// predicted and target curves drawn too, the prediction following each move.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <memory>

#include "measure/ResponseText.h"
#include "measure/TuneMeasurements.h"
#include "tests/support/EmuBoxRig.h"
#include "tests/support/ProgramToolkit.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/mainwnd/MainDlg.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/EventArgs.h"

namespace velmora::ui {
namespace {

struct DragRig : velmora::testing::CEmuBoxRig {
  DragRig() {
    (void)velmora::testing::SetUpProgramToolkit(toolkit);
    (void)StartRig();
    (void)ConnectBox();
    CEffectController& controller = m_controller;
    window = std::make_unique<CMainDlg>(controller, m_manager.get(), m_tuning, nullptr, nullptr);
    (void)window->Create();
    window->ShowAtStartup(false);
    // Six curves on the graph: the current channel's and the five others'.
    for (int c = 0; c < CEffectController::kChannels; ++c) controller.Responses()[c].visible = 1;
    for (int k = 0; k < CEffectController::kBands; ++k) controller.SetEqGain(0, k, static_cast<std::int16_t>(100 * (k % 5)));
    window->RefreshAll();
    QApplication::processEvents();
  }

  SApplication toolkit;
  std::unique_ptr<CMainDlg> window;
};

DragRig& Rig() {
  static DragRig* rig = new DragRig();  // one window for every run
  return *rig;
}

void BM_DragFrame(benchmark::State& state) {
  DragRig* rig = &Rig();
  SkEQ* graph = rig->window->Handler().Controls().graph;
  SMoveThumb* thumb = graph != nullptr ? graph->BandThumb(4) : nullptr;
  if (thumb == nullptr) {
    state.SkipWithError("no EQ graph");
    return;
  }
  // PEQ: the move changes frequency and gain.
  rig->window->Handler().Controls().geqPeq->click();
  int step = 0;
  for (auto _ : state) {
    const QPoint from = thumb->Center();
    const QPoint to(graph->XAtFrequency(60.0 + 10.0 * (step % 8)), graph->YAtGain(-6.0 + (step % 12)));
    ++step;
    EventThumbMovingArgs move(thumb, -1, to, from);
    move.idFrom = thumb->GetID();
    benchmark::DoNotOptimize(rig->window->Handler().OnEvent(move));
    if (state.range(0) != 0) graph->repaint();
  }
}
BENCHMARK(BM_DragFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DragFrameWithCurves(benchmark::State& state) {
  DragRig* rig = &Rig();
  CTuneMeasurements& measurements = rig->window->Measurements();
  const int channel = rig->m_controller.currentChannel;
  // A measured response with the detail of a real one: a ripple of a few dB.
  MeasuredResponse measured;
  for (double f = 10.0; f < 24000.0; f *= 1.0 + 1.0 / 96.0) {
    measured.frequencyHz.push_back(f);
    measured.magnitudeDb.push_back(80.0 + 3.0 * std::sin(7.0 * std::log(f)));
  }
  measurements.SetMeasured(channel, {measured, rig->m_controller.Block(), "driver"});
  measurements.SetTarget(channel, *BuiltInTarget("car"), "car");
  BM_DragFrame(state);
  measurements.Clear();
}
BENCHMARK(BM_DragFrameWithCurves)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
