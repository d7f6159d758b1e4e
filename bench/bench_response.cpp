// Cost of the EQ curve updates the controller runs while a band thumb or a crossover
// corner is dragged (one section re-evaluated, the channel curve updated by its
// difference), of a full channel recompute and of a re-sum of the 33 sections.

#include <benchmark/benchmark.h>

#include <array>

#include "effect/FilterResponse.h"
#include "effect/ResponseKernels.h"

namespace velmora {
namespace {

// A channel with every band raised or cut and both crossovers active.
ChannelResponse BusyChannel() {
  BuildResponseGrid(17.0);
  std::array<FilterSection, kBandSectionCount> bands;
  for (std::size_t k = 0; k < bands.size(); ++k) {
    bands[k].frequency = kDefaultEqFrequencies[k];
    bands[k].gain = (k % 2 == 0) ? 3.0 : -2.5;
    bands[k].q = 7.6 / 3.0;
  }
  ChannelResponse record;
  if (!InitChannelResponse(record, bands)) return record;
  UpdateHighPass(record, ResponseShape::Linkwitz, 80.0, -24.0, 1.0);
  UpdateLowPass(record, ResponseShape::Butterworth, 16000.0, -12.0, 1.0);
  return record;
}

void BM_UpdateBand(benchmark::State& state) {
  ChannelResponse record = BusyChannel();
  FilterSection band;
  band.frequency = 1000.0;
  band.q = 1.0;
  double gain = 1.0;
  for (auto _ : state) {
    gain = gain > 10.0 ? 1.0 : gain + 0.5;  // a drag: the gain changes every call
    band.gain = gain;
    benchmark::DoNotOptimize(UpdateBand(record, 17, band));
    benchmark::DoNotOptimize(record.peak);
  }
  // VELMORA_PLAIN_KERNELS=1 measures the loops a processor without AVX2 runs.
  state.SetLabel(response_kernel::ActiveKernelSet() == response_kernel::KernelSet::Avx2 ? "avx2" : "plain");
}
BENCHMARK(BM_UpdateBand);

// A drag of the high-pass corner: the crossover section re-evaluated, the curve updated.
void BM_UpdateHighPass(benchmark::State& state) {
  ChannelResponse record = BusyChannel();
  double hz = 60.0;
  for (auto _ : state) {
    hz = hz > 200.0 ? 60.0 : hz + 1.0;
    UpdateHighPass(record, ResponseShape::Linkwitz, hz, -24.0, 1.0);
    benchmark::DoNotOptimize(record.peak);
  }
}
BENCHMARK(BM_UpdateHighPass);

void BM_RecomputeChannel(benchmark::State& state) {
  ChannelResponse record = BusyChannel();
  for (auto _ : state) {
    RecomputeChannel(record, 17.0);
    benchmark::DoNotOptimize(record.peak);
  }
}
BENCHMARK(BM_RecomputeChannel);

void BM_SumChannel(benchmark::State& state) {
  ChannelResponse record = BusyChannel();
  for (auto _ : state) {
    SumChannel(record);
    benchmark::DoNotOptimize(record.peak);
  }
}
BENCHMARK(BM_SumChannel);

}  // namespace
}  // namespace velmora
