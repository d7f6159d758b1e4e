// The longest stall of the main window's event loop during a transfer with the box: a
// whole-block read, a whole-block write and a device-preset recall (0x92, the settling
// pause, then the block read, as the preset dialog runs it), against the box emulator
// in this process at several latencies and with a box that stops answering. A 60 Hz
// frame is 16.7 ms; the goal is no stall above 16 ms.
//
// One iteration is one transfer, started from a timer of the window's event loop; a
// 1 ms heartbeat timer runs beside it, and the longest gap between two heartbeats from
// the start of the transfer until 100 ms after it has returned is the stall.
//
// Args: the operation (0 block read, 1 block write, 2 recall), the box latency in ms,
// whether the box stops answering (every reply is dropped), and whether the window waits
// for the transfer the way it does (1) or blocks on it as it did before (0: no transfer
// wait installed, the controller's thread waits on the send thread).
//
// Counters: stall_ms (the longest gap, the iteration time), transfer_ms (how long the
// transfer took), ok (the transfer succeeded).
//
// BM_RemovalStall: the same heartbeat at a box removal; BM_TransferBehindSilentFlushes:
// a transfer after flushes to a box that stopped answering them (below).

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
#include "effect/PresetRules.h"
#include "effect/TuningValues.h"
#include "emulator/FaultPlan.h"
#include "emulator/VirtualBox.h"
#include "ui/mainwnd/MainDlg.h"
#include "tests/support/ProgramToolkit.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/InputHoldingWait.h"

namespace velmora::ui {
namespace {

enum Operation { kBlockRead = 0, kBlockWrite = 1, kRecall = 2, kStatusQuery = 3 };
constexpr int kTailMs = 100;

SApplication& Toolkit() {
  static SApplication* toolkit = [] {
    auto* app = new SApplication();  // lives until the process ends, like the program's
    (void)testing::SetUpProgramToolkit(*app);
    return app;
  }();
  return *toolkit;
}

/// The preset dialog's pause after a recall: the window paints, input waits.
class CHoldingPump final : public IMessagePump {
 public:
  int WaitPumping(int milliseconds) override { return SInputHoldingWait::WaitFor(milliseconds); }
};

/// The program's parts against one emulated box: connected, the window open and shown.
struct TransferRig {
  explicit TransferRig(int latencyMs) {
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
  }
  ~TransferRig() {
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
  CHoldingPump pump;
  bool connected = false;
};

struct TransferOutcome {
  double stallMs = 0.0;
  double transferMs = 0.0;
  double stallAtMs = 0.0;  // when the longest stall began, from the start of the transfer
  bool ok = false;
};

bool Run(TransferRig& rig, int operation) {
  switch (operation) {
    case kBlockRead: return rig.controller.ReadBlock();
    case kBlockWrite: return rig.controller.WriteBlock(rig.controller.Block());
    case kStatusQuery: return rig.controller.QueryStatus();
    default: {
      bool read = false;
      return RecallDeviceSlot(rig.controller, 1, &rig.pump, &read) == PresetResult::Recalled && read;
    }
  }
}

TransferOutcome Measure(TransferRig& rig, int operation) {
  TransferOutcome outcome;
  QEventLoop loop;
  QElapsedTimer clock;
  qint64 lastBeat = -1;
  qint64 longest = 0;
  bool running = false;
  qint64 startedAt = 0;

  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (running && lastBeat >= 0 && now - lastBeat > longest) {
      longest = now - lastBeat;
      outcome.stallAtMs = static_cast<double>(lastBeat - startedAt);
    }
    lastBeat = now;
  });
  QTimer::singleShot(20, &loop, [&] {
    running = true;
    lastBeat = clock.elapsed();
    startedAt = lastBeat;
    QElapsedTimer took;
    took.start();
    outcome.ok = Run(rig, operation);
    outcome.transferMs = static_cast<double>(took.elapsed());
    // The gap up to the transfer's return counts too.
    if (clock.elapsed() - lastBeat > longest) {
      longest = clock.elapsed() - lastBeat;
      outcome.stallAtMs = static_cast<double>(lastBeat - startedAt);
    }
    lastBeat = clock.elapsed();
    // What follows the transfer (the indicator going, the controls shown) counts too.
    QTimer::singleShot(kTailMs, &loop, [&] {
      running = false;
      loop.quit();
    });
  });
  clock.start();
  heartbeat.start();
  loop.exec();
  heartbeat.stop();
  outcome.stallMs = static_cast<double>(longest);
  return outcome;
}

void BM_TransferStall(benchmark::State& state) {
  const int operation = static_cast<int>(state.range(0));
  const int latencyMs = static_cast<int>(state.range(1));
  const bool silent = state.range(2) != 0;
  const bool pumping = state.range(3) != 0;

  TransferRig rig(latencyMs);
  if (!rig.connected) {
    state.SkipWithError("cannot connect to the box");
    return;
  }
  if (!pumping) rig.window->TransferWait().Detach();
  (void)Measure(rig, kBlockRead);  // warm-up
  double worst = 0.0;
  double total = 0.0;
  double transfer = 0.0;
  double stallAt = 0.0;
  int runs = 0;
  int ok = 0;
  for (auto _ : state) {
    if (silent) {
      FaultRule drop;
      drop.kind = FaultKind::Drop;  // every request is carried out, its reply is lost
      rig.box->AddFault(drop);
    }
    const TransferOutcome outcome = Measure(rig, operation);
    if (silent) rig.box->ClearFaults();
    state.SetIterationTime(outcome.stallMs / 1000.0);
    worst = std::max(worst, outcome.stallMs);
    total += outcome.stallMs;
    transfer += outcome.transferMs;
    stallAt = outcome.stallMs >= worst ? outcome.stallAtMs : stallAt;
    ok += outcome.ok ? 1 : 0;
    ++runs;
  }
  if (runs == 0) return;
  state.counters["stall_ms"] = total / runs;
  state.counters["worst_stall_ms"] = worst;
  state.counters["transfer_ms"] = transfer / runs;
  state.counters["ok"] = static_cast<double>(ok) / runs;
  state.counters["worst_at_ms"] = stallAt;
}

void TransferArgs(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"op", "latency_ms", "silent", "pumping"});
  for (const int pumping : {1, 0})
    for (const int op : {kBlockRead, kBlockWrite, kRecall}) {
      for (const int latency : {0, 20, 150}) bench->Args({op, latency, 0, pumping});
      bench->Args({op, 20, 1, pumping});
    }
}
BENCHMARK(BM_TransferStall)->Apply(TransferArgs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The longest stall at a box removal: the connected box goes (0: a hot-plug removal of
// its path, the box still listed; 1: the window's answer to the receive thread's message
// that it is gone, a second box listed), the window disconnects, pauses kRemovalPauseMs and connects the box
// found. One iteration runs from the removal until the box found is connected and 100 ms
// more. Args: kind, and whether the window goes on during the pause (1) or the device
// manager sleeps through it on the window's thread as it did before (0: a window sink
// that cannot deliver a message later). Counters as above; reconnect_ms: from the
// removal until connected again.
class CSleepingSink final : public IMainWindowSink {
 public:
  explicit CSleepingSink(CMainDlg& window) : m_window(window) {}
  void SendConnectionMessage(unsigned wParam, int lParam) override { m_window.SendConnectionMessage(wParam, lParam); }
  void PostConnectionMessage(unsigned wParam, int lParam) override { m_window.PostConnectionMessage(wParam, lParam); }

 private:
  CMainDlg& m_window;
};

void BM_RemovalStall(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const bool pausing = state.range(1) != 0;
  TransferRig rig(0);
  if (!rig.connected) {
    state.SkipWithError("cannot connect to the box");
    return;
  }
  auto second = std::make_shared<CVirtualBox>();
  (void)rig.emu.Register("box2", second);
  CSleepingSink sleeping(*rig.window);
  if (!pausing) rig.manager->SetMainWindowSink(&sleeping);
  double worst = 0.0;
  double total = 0.0;
  double reconnect = 0.0;
  int runs = 0;
  int ok = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastBeat = -1;
    qint64 longest = 0;
    qint64 removedAt = -1;
    qint64 connectedAt = -1;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      if (removedAt >= 0 && lastBeat >= 0) longest = std::max(longest, now - lastBeat);
      lastBeat = now;
      if (removedAt >= 0 && connectedAt < 0 && rig.manager->IsConnected() && !rig.manager->RemovalPausePending()) {
        connectedAt = now;
        QTimer::singleShot(kTailMs, &loop, &QEventLoop::quit);
      }
    });
    QTimer::singleShot(20, &loop, [&] {
      removedAt = clock.elapsed();
      lastBeat = removedAt;
      if (kind == 0) {
        (void)rig.manager->OnDeviceChange(HotplugEventKind::Removal, rig.manager->ConnectedPath(), 0, 0);
      } else {
        // What the window does with the receive thread's (kDeviceGone, serial).
        (void)rig.manager->OnConnectionGone(rig.manager->Protocol()->ConnectionSerial());
      }
      longest = std::max(longest, clock.elapsed() - lastBeat);
      lastBeat = clock.elapsed();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // never connected again
    clock.start();
    heartbeat.start();
    loop.exec();
    heartbeat.stop();
    const double stall = static_cast<double>(longest);
    state.SetIterationTime(stall / 1000.0);
    worst = std::max(worst, stall);
    total += stall;
    if (connectedAt >= 0) {
      ++ok;
      reconnect += static_cast<double>(connectedAt - removedAt);
    }
    ++runs;
  }
  rig.manager->SetMainWindowSink(rig.window.get());
  (void)rig.emu.Unregister("box2");
  if (runs == 0) return;
  state.counters["stall_ms"] = total / runs;
  state.counters["worst_stall_ms"] = worst;
  state.counters["reconnect_ms"] = ok > 0 ? reconnect / ok : 0.0;
  state.counters["ok"] = static_cast<double>(ok) / runs;
}
// A transfer (the status query) after edits to a box that has stopped answering them:
// one flush out and `state.range(0)` waiting behind it. Counters: transfer_ms (from the
// call until the transfer returned), stall_ms (the event loop's longest gap meanwhile).
void BM_TransferBehindSilentFlushes(benchmark::State& state) {
  const int waiting = static_cast<int>(state.range(0));
  TransferRig rig(0);
  if (!rig.connected) {
    state.SkipWithError("cannot connect to the box");
    return;
  }
  double transfer = 0.0;
  double stall = 0.0;
  int runs = 0;
  for (auto _ : state) {
    FaultRule drop;
    drop.kind = FaultKind::Drop;
    drop.command = 0x9C;
    rig.box->AddFault(drop);
    rig.controller.SetMainVolume(10 + runs % 20);  // out at once: the first change after a quiet time
    for (int k = 0; k < waiting; ++k) {
      rig.controller.SetEqGain(2, k % 31, static_cast<std::int16_t>(10 * (runs + k + 1)));
      rig.controller.FlushNow();
    }
    const TransferOutcome outcome = Measure(rig, kStatusQuery);
    rig.box->ClearFaults();
    rig.controller.SettleSending();
    state.SetIterationTime(outcome.transferMs / 1000.0);
    transfer += outcome.transferMs;
    stall = std::max(stall, outcome.stallMs);
    ++runs;
  }
  if (runs == 0) return;
  state.counters["transfer_ms"] = transfer / runs;
  state.counters["worst_stall_ms"] = stall;
}
BENCHMARK(BM_TransferBehindSilentFlushes)
    ->ArgNames({"waiting"})
    ->Arg(1)
    ->Arg(4)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RemovalStall)
    ->ArgNames({"kind", "pausing"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Iterations(4)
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
