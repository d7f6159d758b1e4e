// The measurement's timing goals and its accuracy in the simulated car: the analysis of
// six channels' impulse responses (arrival, polarity, levels), the processing of a
// six-channel capture (pilots, clock difference, resampling, deconvolution), and the
// simulation itself. The accuracy figures over seeded cars are the counters of
// BM_SeededAccuracy.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effect/EffectBlock.h"
#include "measure/BoxIdentify.h"
#include "measure/ChannelAnalysis.h"
#include "measure/SimulatedCar.h"
#include "measure/SweepMeasurement.h"

namespace {

using namespace velmora;

// Each entry gives delay in samples, gain in dB and polarity. Entry 2 has both the shortest delay
// (140.0) and the highest gain (0 dB), and BM_SeededAccuracy uses it by index as the level
// reference, so changing the gains can mean changing that index too.
const std::vector<CabinPath> kPaths = {{150.25, -2.0, 1}, {171.6, -4.5, -1}, {140.0, 0.0, 1},
                                       {163.9, -1.0, 1},  {201.45, -3.0, 1}, {222.7, -5.5, -1}};
// Position in the stream to index in kPaths. The stream starts at channel 2 and wraps, so results
// indexed by position must go through this table before they are compared with kPaths.
const std::vector<int> kOrder = {2, 3, 4, 5, 0, 1};

// The plan stays with its capture because AnalyseCapture needs both.
struct Run {
  StreamPlan plan;
  std::vector<float> capture;
};

// Builds the six cabins from the seed, plans a six-channel stream and plays it through the
// simulated car, while the cue hook changes which channel is open.
Run Simulate(std::uint64_t seed, double drift, double snr, double sweepSeconds) {
  SimulatedCarOptions o;
  o.seed = seed;
  o.driftPpm = drift;
  o.snrDb = snr;
  for (std::size_t c = 0; c < kPaths.size(); ++c) o.cabins[c] = SyntheticCabin(seed, kPaths[c]);
  SweepOptions s;
  s.sweepSeconds = sweepSeconds;
  s.gapSeconds = 0.3;
  s.leadSeconds = 0.15;
  s.pilotSeconds = 0.1;
  Run run;
  run.plan = PlanStream(6, s);
  EffectBlock box = kDefaultEffectBlock;
  // Clears bit c of the six mute bits and sets the others, so one channel stays open: c = 2 gives
  // 0x3B.
  auto only = [&box](int c) { box.SetByte(block_offset::kMuteCtrl, static_cast<std::uint8_t>(0x3F & ~(1 << c))); };
  // The first channel is opened before playback, because the cues only move on to the next one.
  only(kOrder[0]);
  // The car gets its block through this callback, which captures box by reference, so a mute
  // change made at a cue shows up the next time the car asks.
  CSimulatedCar car(o, [&box](EffectBlock& b, std::string&) {
    b = box;
    return true;
  });
  StreamHooks hooks;
  hooks.cues = run.plan.cues;
  hooks.onCue = [&](std::size_t i, std::string&) {
    // Cue i opens position i + 1: cue 0 opens channel 3. After the last position it returns to the
    // first channel, which also keeps the index inside kOrder.
    only(i + 1 < kOrder.size() ? kOrder[i + 1] : kOrder[0]);
    return true;
  };
  std::string error;
  (void)car.PlayAndCapture(run.plan.output, run.plan.captureLength, hooks, run.capture, error);
  return run;
}

// Names follow stream position, not kPaths: "CH1" here is the response of channel 2.
std::vector<ChannelMeasurement> Measurements(const CaptureAnalysis& a) {
  std::vector<ChannelMeasurement> m;
  for (std::size_t i = 0; i < a.impulseResponses.size(); ++i) {
    m.push_back({"CH" + std::to_string(i + 1), a.impulseResponses[i], 0, {}, {}});
  }
  return m;
}

void BM_AnalyseSixChannels(benchmark::State& state) {
  // Simulation and capture processing stay outside the loop, so only AnalyseChannels is timed.
  const Run run = Simulate(1, 120.0, 40.0, 1.0);
  const std::vector<ChannelMeasurement> m = Measurements(AnalyseCapture(run.plan, run.capture));
  for (auto _ : state) benchmark::DoNotOptimize(AnalyseChannels(m));
}
BENCHMARK(BM_AnalyseSixChannels)->Unit(benchmark::kMillisecond);

void BM_ProcessSixChannelCapture(benchmark::State& state) {
  // The argument is the sweep length in milliseconds: 250 becomes 0.25 s.
  const Run run = Simulate(1, 120.0, 40.0, static_cast<double>(state.range(0)) / 1000.0);
  for (auto _ : state) benchmark::DoNotOptimize(AnalyseCapture(run.plan, run.capture));
}
BENCHMARK(BM_ProcessSixChannelCapture)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SimulateSixChannels(benchmark::State& state) {
  // The whole of Simulate is timed, including the synthetic cabins and the stream plan.
  for (auto _ : state) benchmark::DoNotOptimize(Simulate(1, 120.0, 40.0, static_cast<double>(state.range(0)) / 1000.0));
}
BENCHMARK(BM_SimulateSixChannels)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

// Worst errors over seeds 1..8 at +-200 ppm, every channel captured at least 10 dB
// above the car's noise: clock difference (ppm), relative arrival (samples), level (dB),
// wrong polarities, and identification misses over the four conventions.
void BM_SeededAccuracy(benchmark::State& state) {
  // Errors start at 0 and keep the largest value seen; minSnr starts far above any real ratio and
  // keeps the smallest.
  double clock = 0.0, arrival = 0.0, level = 0.0, minSnr = 1e9;
  int wrongPolarity = 0, wrongDelay = 0, missed = 0;
  for (auto _ : state) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      // Odd seeds run at -200 ppm and even seeds at +200, so both signs are covered.
      const double drift = seed % 2 == 0 ? 200.0 : -200.0;
      const Run run = Simulate(seed, drift, 15.5, 0.5);
      const CaptureAnalysis a = AnalyseCapture(run.plan, run.capture);
      for (double s : a.snrDb) minSnr = std::min(minSnr, s);
      clock = std::max(clock, std::fabs(a.driftPpm - drift));
      const ChannelAnalysisResult r = AnalyseChannels(Measurements(a));
      double earliest = 1e9, latest = -1e9;
      for (int c : kOrder) {
        earliest = std::min(earliest, kPaths[static_cast<std::size_t>(c)].delaySamples);
        latest = std::max(latest, kPaths[static_cast<std::size_t>(c)].delaySamples);
      }
      for (std::size_t i = 0; i < kOrder.size(); ++i) {
        const CabinPath& p = kPaths[static_cast<std::size_t>(kOrder[i])];
        const ChannelFindings& f = r.channels[i];
        // Arrivals are expected relative to the earliest path: kPaths[0] should come out at 150.25
        // - 140.0 = 10.25 samples.
        arrival = std::max(arrival, std::fabs(f.arrivalSamples - (p.delaySamples - earliest)));
        level = std::max(level, std::fabs(f.levelDb - (p.gainDb - kPaths[2].gainDb)));
        // A polarity left undecided counts as wrong.
        if (!f.polarity || *f.polarity != p.polarity) ++wrongPolarity;
        // The delay that lines a channel up with the latest path, in whole samples, must match
        // exactly: for kPaths[0], 222.7 - 150.25 = 72.45 gives 72.
        if (f.delaySamples != std::lround(latest - p.delaySamples)) ++wrongDelay;
      }
      for (const BoxConvention& truth : AllConventions()) {
        SimulatedCarOptions o;
        std::string error;
        (void)ParseSimulatedCar("sim:loop=CH1,snr=40,seed=" + std::to_string(seed) + ",model=" + ConventionName(truth), o, error);
        // The same block and channel argument 2 go to IdentifyConvention below; the two calls must
        // agree, since the response is judged against the block that produced it.
        EffectBlock box = IdentificationBlock(kDefaultEffectBlock, 2);
        CSimulatedCar car(o, [&box](EffectBlock& b, std::string&) {
          b = box;
          return true;
        });
        SweepOptions s;
        s.sweepSeconds = 0.5;
        // One channel and a fixed block, so playback needs no cue hooks.
        const StreamPlan plan = PlanStream(1, s);
        std::vector<float> capture;
        (void)car.PlayAndCapture(plan.output, plan.captureLength, {}, capture, error);
        const CaptureAnalysis la = AnalyseCapture(plan, capture);
        // With no impulse response a default result stands in, which avoids indexing an empty
        // list.
        const IdentifyResult id = la.impulseResponses.empty() ? IdentifyResult{} : IdentifyConvention(la.impulseResponses[0], box, 2);
        if (!id.ok || !(id.best == truth)) ++missed;
      }
    }
  }
  state.counters["clock_error_ppm"] = clock;
  state.counters["arrival_error_samples"] = arrival;
  state.counters["level_error_db"] = level;
  state.counters["min_snr_db"] = minSnr;
  state.counters["wrong_polarities"] = wrongPolarity;
  state.counters["wrong_delays"] = wrongDelay;
  state.counters["identify_misses"] = missed;
}
// One iteration is enough because the seeds are fixed; the miss counts add up across iterations,
// so a second would count every miss again.
BENCHMARK(BM_SeededAccuracy)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
