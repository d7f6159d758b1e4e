// The longest stall of the event loop during a band-thumb drag in the real main window,
// against the box emulator in this process at several latencies and with a box that
// stops answering. A 60 Hz frame is 16.7 ms; the goal is no stall above 16 ms.
//
// One iteration is one drag: 50 moves of band 5's thumb, one every 16 ms from a timer of
// the event loop (PEQ mode, so every move changes frequency and gain), each followed by
// the graph's repaint request. A 1 ms heartbeat timer runs beside it; the longest gap
// between two heartbeats is the stall. The measurement runs from the first move until
// 400 ms after the last one, and on until the edits have gone out to the box (or were
// given up as unconfirmed): the throttle's trailing flush and its reply are inside it.
//
// Args: box latency in ms, whether the box stops answering (every reply is dropped from
// the first move on), and whether the drag is the first one after connecting (a new
// window on a new connection for each iteration) or not (the connection, the window
// and one warm-up drag are kept from one iteration to the next).
//
// Counters: stall_ms (longest gap, the iteration time), moves, packets (0x9C requests
// the box received during the drag), unconfirmed (parameters the box never confirmed
// at the end).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/EmuBackend.h"
#include "effect/EffectController.h"
#include "effect/TuningValues.h"
#include "emulator/FaultPlan.h"
#include "emulator/VirtualBox.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/mainwnd/MainDlg.h"
#include "tests/support/ProgramToolkit.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/EventArgs.h"

namespace velmora::ui {
namespace {

constexpr int kMoves = 50;
constexpr int kMoveIntervalMs = 16;
constexpr int kTailMs = 400;
/// Longest wait for the edits to go out after the tail (a box that stops answering
/// takes five tries of 200 ms for every packet).
constexpr int kSettleLimitMs = 8000;

SApplication& Toolkit() {
  static SApplication* toolkit = [] {
    auto* app = new SApplication();  // lives until the process ends, like the program's
    (void)testing::SetUpProgramToolkit(*app);
    return app;
  }();
  return *toolkit;
}

/// The program's parts against one emulated box: connected, the window open and shown.
struct StallRig {
  explicit StallRig(int latencyMs) {
    Toolkit();
    box->SetLatencyMs(latencyMs);
    (void)emu.Register("box", box);
    backends.Add(&emu);
    manager = std::make_unique<CDeviceManager>(backends);
    (void)manager->CreateRecvThread();
    controller.Init(manager.get(), tuning);
    (void)manager->RefreshDeviceList();
    connected = manager->ConnectDevice(0) == 1 && controller.IsConnected();
    window = std::make_unique<CMainDlg>(controller, manager.get(), tuning, nullptr, nullptr);
    (void)window->Create();
    window->ShowAtStartup(false);
    QApplication::processEvents();
    // PEQ: a move changes frequency and gain.
    if (SkCheckButton* mode = window->Handler().Controls().geqPeq) mode->click();
    QApplication::processEvents();
  }
  ~StallRig() {
    window.reset();
    manager.reset();
    (void)emu.Unregister("box");
  }

  std::shared_ptr<CVirtualBox> box = std::make_shared<CVirtualBox>();
  EmuBackend emu;
  HidBackendSet backends;
  TuningValues tuning;
  CEffectController controller;
  std::unique_ptr<CDeviceManager> manager;
  std::unique_ptr<CMainDlg> window;
  bool connected = false;
};

struct DragOutcome {
  double stallMs = 0.0;
  int moves = 0;
  int packets = 0;
  std::size_t unconfirmed = 0;
  bool ok = false;
};

/// True when nothing the drag changed still waits to go out or for the box's answer.
bool EditsSettled(CEffectController& controller) {
  return controller.Pending().empty() && !controller.SendingBeside();
}

DragOutcome Drag(StallRig& rig, int startStep) {
  DragOutcome outcome;
  SkEQ* graph = rig.window->Handler().Controls().graph;
  SMoveThumb* thumb = graph != nullptr ? graph->BandThumb(4) : nullptr;
  if (thumb == nullptr) return outcome;
  const int packetsBefore = rig.box->RequestCount(0x9C);

  QEventLoop loop;
  QElapsedTimer clock;
  qint64 lastBeat = -1;
  qint64 longest = 0;
  qint64 lastMoveAt = 0;
  int step = startStep;

  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (lastBeat >= 0) longest = std::max(longest, now - lastBeat);
    lastBeat = now;
    if (outcome.moves < kMoves) return;
    const qint64 sinceLast = now - lastMoveAt;
    if (sinceLast >= kTailMs && (EditsSettled(rig.controller) || sinceLast >= kTailMs + kSettleLimitMs)) {
      outcome.ok = EditsSettled(rig.controller);
      loop.quit();
    }
  });

  QTimer mover;
  mover.setTimerType(Qt::PreciseTimer);
  mover.setInterval(kMoveIntervalMs);
  QObject::connect(&mover, &QTimer::timeout, [&] {
    if (outcome.moves >= kMoves) {
      mover.stop();
      return;
    }
    const QPoint from = thumb->Center();
    const QPoint to(graph->XAtFrequency(60.0 + 10.0 * (step % 8)), graph->YAtGain(-6.0 + (step % 12)));
    ++step;
    EventThumbMovingArgs move(thumb, -1, to, from);
    move.idFrom = thumb->GetID();
    (void)rig.window->Handler().OnEvent(move);
    graph->update();
    ++outcome.moves;
    lastMoveAt = clock.elapsed();
  });

  clock.start();
  heartbeat.start();
  mover.start();
  loop.exec();
  heartbeat.stop();
  mover.stop();
  outcome.stallMs = static_cast<double>(longest);
  outcome.packets = rig.box->RequestCount(0x9C) - packetsBefore;
  outcome.unconfirmed = rig.controller.UnconfirmedCount();
  return outcome;
}

void StopAnswering(CVirtualBox& box) {
  FaultRule drop;
  drop.kind = FaultKind::Drop;  // every request is carried out, its reply is lost
  box.AddFault(drop);
}

void BM_DragStall(benchmark::State& state) {
  const int latencyMs = static_cast<int>(state.range(0));
  const bool stopsAnswering = state.range(1) != 0;
  const bool firstAfterConnecting = state.range(2) != 0;

  std::unique_ptr<StallRig> kept;
  if (!firstAfterConnecting) {
    kept = std::make_unique<StallRig>(latencyMs);
    if (!kept->connected) {
      state.SkipWithError("cannot connect to the box");
      return;
    }
    (void)Drag(*kept, 0);  // warm-up: caches, the first paint of every curve
  }
  double worst = 0.0;
  double total = 0.0;
  int drags = 0;
  int packets = 0;
  std::size_t unconfirmed = 0;
  int step = 1000;
  for (auto _ : state) {
    std::unique_ptr<StallRig> fresh;
    if (firstAfterConnecting) {
      state.PauseTiming();
      fresh = std::make_unique<StallRig>(latencyMs);
      state.ResumeTiming();
      if (!fresh->connected) {
        state.SkipWithError("cannot connect to the box");
        break;
      }
    }
    StallRig& rig = firstAfterConnecting ? *fresh : *kept;
    if (stopsAnswering) StopAnswering(*rig.box);
    const DragOutcome outcome = Drag(rig, step);
    step += kMoves;
    if (stopsAnswering) rig.box->ClearFaults();
    if (outcome.moves != kMoves) {
      state.SkipWithError("the drag did not run");
      break;
    }
    state.SetIterationTime(outcome.stallMs / 1000.0);
    worst = std::max(worst, outcome.stallMs);
    total += outcome.stallMs;
    packets += outcome.packets;
    unconfirmed = outcome.unconfirmed;
    ++drags;
    if (stopsAnswering && !firstAfterConnecting) {
      // The box answers again: what it missed goes out before the next drag.
      rig.controller.FlushNow();
      QElapsedTimer wait;
      wait.start();
      while (!EditsSettled(rig.controller) && wait.elapsed() < kSettleLimitMs) QApplication::processEvents(QEventLoop::AllEvents, 5);
      QApplication::processEvents();
    }
  }
  if (drags == 0) return;
  state.counters["stall_ms"] = total / drags;
  state.counters["worst_stall_ms"] = worst;
  state.counters["packets"] = static_cast<double>(packets) / drags;
  state.counters["unconfirmed"] = static_cast<double>(unconfirmed);
}
// latency ms, stops answering, first drag after connecting
BENCHMARK(BM_DragStall)
    ->ArgNames({"latency_ms", "silent", "first"})
    ->Args({0, 0, 0})
    ->Args({20, 0, 0})
    ->Args({150, 0, 0})
    ->Args({20, 1, 0})
    ->Args({50, 0, 1})
    ->Iterations(3)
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
