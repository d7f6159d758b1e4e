// What the read-back after a scene write costs: BM_WriteScene/<latency ms>/<verify>
// writes a whole block (21 x 0x98) to the box emulator in this process (behind the emu
// backend, a real device manager and its receive thread), without (0) or with (1) the
// read-back and comparison that a scene load does (0x94 + 21 x 0x96). Counter: the
// requests per write.

#include <benchmark/benchmark.h>

#include <memory>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/EmuBackend.h"
#include "effect/EffectController.h"
#include "effect/PresetRules.h"
#include "effect/TuningValues.h"
#include "emulator/VirtualBox.h"

namespace {

using namespace velmora;

class CBenchTimers final : public ITimerHost {
 public:
  bool SetTimer(int, unsigned) override { return true; }
  void KillTimer(int) override {}
};

struct Rig {
  explicit Rig(int latencyMs) {
    box->SetLatencyMs(latencyMs);
    (void)emu.Register("box", box);
    backends.Add(&emu);
    manager = std::make_unique<CDeviceManager>(backends);
    (void)manager->CreateRecvThread();
    controller.SetTimerHost(&timers);
    controller.Init(manager.get(), values);
    ok = manager->RefreshDeviceList() >= 1 && manager->ConnectDevice(0) == 1 && controller.IsConnected();
  }
  ~Rig() { manager.reset(); }

  std::shared_ptr<CVirtualBox> box = std::make_shared<CVirtualBox>();
  EmuBackend emu;
  HidBackendSet backends;
  CBenchTimers timers;
  TuningValues values;
  CEffectController controller;
  std::unique_ptr<CDeviceManager> manager;
  bool ok = false;
};

void BM_WriteScene(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  const bool verify = state.range(1) != 0;
  if (!rig.ok) {
    state.SkipWithError("the emulated box did not connect");
    return;
  }
  // Two tunes in turn, so that every write changes the box.
  EffectBlock tunes[2] = {kDefaultEffectBlock, kDefaultEffectBlock};
  tunes[1].SetWord(block_offset::EqGain(2, 4), static_cast<std::uint16_t>(-350));
  std::size_t requests = 0;
  std::int64_t writes = 0;
  for (auto _ : state) {
    rig.box->ClearRequests();
    const EffectBlock& tune = tunes[writes % 2];
    const bool ok = verify ? LoadPcPreset(rig.controller, tune) == PresetResult::PcLoaded
                           : rig.controller.LoadBlock(tune);
    if (!ok) {
      state.SkipWithError("the write failed");
      return;
    }
    requests += rig.box->Requests().size();
    ++writes;
  }
  state.counters["requests"] = static_cast<double>(requests) / static_cast<double>(writes);
}
BENCHMARK(BM_WriteScene)
    ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
