// Time of one auto-EQ fit of a channel (31 bands against a target, the 1/12-octave
// residual included) on seeded synthetic car-cabin measurements, cuts only and with
// boosts up to +6 dB, from one seat and averaged over three, on typical cabins and on
// harsh ones with broad deep dips. The counters give the
// quality of the same fits over the 20 seeded cabins: the mean and the worst residual
// RMS in dB, the mean share of points within +-1 dB, and the largest summed boost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "measure/AutoEq.h"
#include "measure/ResponseText.h"
#include "tests/measure/SyntheticCabin.h"

namespace velmora {
namespace {

constexpr int kCabins = 20;

std::vector<AutoEqInput> Cabins(int seats, const char* target, synthetic::CabinKind kind) {
  std::vector<AutoEqInput> inputs;
  for (int seed = 1; seed <= kCabins; ++seed) {
    synthetic::CCabin cabin(static_cast<std::uint32_t>(seed), kind);
    AutoEqInput in;
    for (int s = 0; s < seats; ++s) in.seats.push_back(cabin.Seat(s));
    in.target = *BuiltInTarget(target);
    inputs.push_back(std::move(in));
  }
  return inputs;
}

void BM_AutoEqFit(benchmark::State& state) {
  const double boostMax = static_cast<double>(state.range(0));
  const int seats = static_cast<int>(state.range(1));
  const char* target = state.range(2) == 0 ? "flat" : "car";
  const std::vector<AutoEqInput> inputs =
      Cabins(seats, target, state.range(3) == 0 ? synthetic::CabinKind::Typical : synthetic::CabinKind::Harsh);
  AutoEqOptions options;
  options.boostMaxDb = boostMax;

  // The quality of the fits being timed, over every cabin once.
  double sumRms = 0.0, worstRms = 0.0, sumWithin = 0.0, peakBoost = -100.0, sumBefore = 0.0;
  for (const AutoEqInput& in : inputs) {
    const AutoEqResult r = FitChannelEq(in, options);
    if (!r.ok) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    sumRms += r.rmsDb;
    sumBefore += r.rmsBeforeDb;
    worstRms = std::max(worstRms, r.rmsDb);
    sumWithin += r.within1Db;
    peakBoost = std::max(peakBoost, r.peakBoostDb);
  }
  std::size_t next = 0;
  for (auto _ : state) {
    AutoEqResult r = FitChannelEq(inputs[next], options);
    benchmark::DoNotOptimize(r);
    next = (next + 1) % inputs.size();
  }
  state.counters["rms_db"] = sumRms / kCabins;
  state.counters["worst_rms_db"] = worstRms;
  state.counters["within_1db"] = sumWithin / kCabins;
  state.counters["before_rms_db"] = sumBefore / kCabins;
  state.counters["peak_boost_db"] = peakBoost;
}
// boost ceiling (dB), seats, target (0 flat, 1 car), cabin (0 typical, 1 harsh)
BENCHMARK(BM_AutoEqFit)
    ->ArgNames({"boost", "seats", "car", "harsh"})
    ->Args({0, 1, 0, 0})
    ->Args({6, 1, 0, 0})
    ->Args({0, 3, 0, 0})
    ->Args({6, 3, 0, 0})
    ->Args({0, 1, 1, 0})
    ->Args({6, 1, 1, 0})
    ->Args({0, 1, 0, 1})
    ->Args({6, 1, 0, 1})
    ->Args({0, 3, 0, 1})
    ->Args({6, 3, 0, 1})
    ->Unit(benchmark::kMillisecond);

// A tweeter channel: a 24 dB/oct high-pass at 2.5 kHz sets the fitted range.
void BM_AutoEqFitTweeter(benchmark::State& state) {
  std::vector<AutoEqInput> inputs = Cabins(1, "flat", synthetic::CabinKind::Typical);
  for (AutoEqInput& in : inputs) {
    in.block.SetByte(block_offset::HighPassType(in.channel), 0x03);
    in.block.SetWord(block_offset::HighPassFreq(in.channel), 2500);
  }
  AutoEqOptions options;
  options.boostMaxDb = static_cast<double>(state.range(0));
  double sumRms = 0.0;
  for (const AutoEqInput& in : inputs) sumRms += FitChannelEq(in, options).rmsDb;
  std::size_t next = 0;
  for (auto _ : state) {
    AutoEqResult r = FitChannelEq(inputs[next], options);
    benchmark::DoNotOptimize(r);
    next = (next + 1) % inputs.size();
  }
  state.counters["rms_db"] = sumRms / kCabins;
}
BENCHMARK(BM_AutoEqFitTweeter)->ArgName("boost")->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora
