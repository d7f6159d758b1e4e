// A/B switching and the edit journal against the box emulator in this process (behind
// the emu backend, a real device manager and its receive thread).
//
// BM_AbSwitch/<latency ms>: one switch between two tunes that differ in 50 parameters,
// i.e. five 0x9C packets; counters: packets per switch and the mean switch time in ms.
// BM_JournalDragStep: a 50-move drag of one band recorded as one step, its undo and its
// redo; counters: bytes the step holds and changes in it.

#include <benchmark/benchmark.h>

#include <memory>

#include "effect/AbCompare.h"
#include "effect/BlockDiff.h"
#include "effect/EditJournal.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "tests/support/EmuBoxRig.h"

namespace {

using namespace velmora;

class CBenchTimers final : public ITimerHost {
 public:
  bool SetTimer(int, unsigned) override { return true; }
  void KillTimer(int) override {}
};

// A connected controller and its box.
struct Rig : velmora::testing::CEmuBoxRig {
  explicit Rig(int latencyMs) {
    m_box->SetLatencyMs(latencyMs);
    m_controller.SetTimerHost(&timers);
    ok = StartRig() && ConnectBox() && m_controller.IsConnected();
  }
  ~Rig() { StopRig(); }  // before the timers go

  CBenchTimers timers;
  bool ok = false;
};

void BM_AbSwitch(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  if (!rig.ok) {
    state.SkipWithError("the emulated box did not connect");
    return;
  }
  CAbCompare ab(rig.m_controller);
  EffectBlock other = rig.m_controller.Block();
  for (int i = 0; i < 50; ++i) {
    other.SetParamValue(param_index::EqGain(i / 31, i % 31), static_cast<std::uint16_t>(300 + i));
  }
  (void)ApplyBlockThroughParams(rig.m_controller, other);  // A: the changed tune
  ab.CopyActiveToOther();
  (void)ApplyBlockThroughParams(rig.m_controller, EffectBlock(rig.m_box->DefaultBlock()));
  std::size_t packets = 0;
  std::int64_t switches = 0;
  for (auto _ : state) {
    rig.m_box->ClearRequests();
    if (!ab.Toggle()) state.SkipWithError("a batch was not answered");
    packets += rig.m_box->Requests().size();
    ++switches;
  }
  state.counters["packets"] = static_cast<double>(packets) / static_cast<double>(switches);
  state.counters["changes"] = ab.LastSwitchChanges();
}
BENCHMARK(BM_AbSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JournalDragStep(benchmark::State& state) {
  CEffectController controller;
  CEditJournal journal(controller);
  std::size_t bytes = 0, changes = 0;
  for (auto _ : state) {
    journal.BeginGesture("Move band");
    for (int move = 1; move <= 50; ++move) {
      controller.SetEqFreq(2, 4, static_cast<std::uint16_t>(1000 + move));
      controller.SetEqGain(2, 4, static_cast<std::int16_t>(-10 * move));
    }
    journal.CommitGesture();
    bytes = journal.LastStep()->Bytes();
    changes = journal.LastStep()->changes.size();
    journal.Undo();
    journal.Redo();
  }
  state.counters["step_bytes"] = static_cast<double>(bytes);
  state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_JournalDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
