// The sweep measurement through the simulated car: the clock difference, the impulse
// responses' timing and the refusals of bad captures, against cabins whose delays,
// polarities and levels are set by the test.

#include <gtest/gtest.h>

#include <cmath>

#include "measure/ChannelAnalysis.h"
#include "tests/measure/MeasureTestRig.h"

namespace velmora::testing {
namespace {

// The position of a path in the list is its channel, and channels past the end of the list keep
// their default cabin. One seed serves both the car and its cabins, so a run is repeated by giving
// the same arguments.
SimulatedCarOptions CarWith(const std::vector<CabinPath>& paths, std::uint64_t seed, double drift,
                            double snr) {
  SimulatedCarOptions o;
  o.seed = seed;
  o.driftPpm = drift;
  o.snrDb = snr;
  for (std::size_t c = 0; c < paths.size(); ++c) o.cabins[c] = SyntheticCabin(seed, paths[c]);
  return o;
}

TEST(SweepMeasurement, ClockDifferenceWithinOnePpm) {
  for (const double drift : {-200.0, 0.0, 137.5}) {
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
      const SimRun run = MeasureInSim(CarWith({{180.3, 0.0, 1}}, seed, drift, 40.0), kDefaultEffectBlock, {0});
      // The rig analyses a capture only if it was played, so this has to be checked before the
      // analysis is looked at.
      ASSERT_TRUE(run.played) << run.error;
      ASSERT_TRUE(run.analysis.problem.empty()) << run.analysis.problem;
      EXPECT_NEAR(run.analysis.driftPpm, drift, 1.0) << "seed " << seed;
    }
  }
}

TEST(SweepMeasurement, SixChannelsArriveAsTheCabinsSay) {
  const double kSnr = 15.5;
  const std::vector<CabinPath> paths = {{150.25, -2.0, 1}, {171.6, -4.5, -1}, {140.0, 0.0, 1},
                                        {163.9, -1.0, 1},  {201.45, -3.0, 1}, {222.7, -5.5, -1}};
  double worstArrival = 0.0, worstLevel = 0.0;
  // More seeds: bench/bench_measure.cpp (BM_SeededAccuracy).
  for (std::uint64_t seed = 1; seed <= 2; ++seed) {
    {
      // Each seed takes one end of the range, so both signs of the clock difference are covered in
      // two runs.
      const double drift = seed == 1 ? -200.0 : 200.0;
      // The quietest cabin (-5.5 dB) is captured 10 dB above the noise.
      const SimRun run = MeasureInSim(CarWith(paths, seed, drift, kSnr), kDefaultEffectBlock, {2, 3, 4, 5, 0, 1});
      ASSERT_TRUE(run.played) << run.error;
      ASSERT_TRUE(run.analysis.problem.empty()) << run.analysis.problem;
      // Half a dB below the expected 10 dB, as room for the estimate.
      for (double snr : run.analysis.snrDb) EXPECT_GE(snr, 9.5);
      std::vector<ChannelMeasurement> m;
      const std::vector<int> order{2, 3, 4, 5, 0, 1};
      // Impulse responses come in the order of measuring, not by channel number, so this list has
      // to match the one given to MeasureInSim.
      for (std::size_t i = 0; i < order.size(); ++i) {
        m.push_back({"c" + std::to_string(order[i]), run.analysis.impulseResponses[i], 0, {}, {}});
      }
      const ChannelAnalysisResult r = AnalyseChannels(m);
      double earliest = 1e9;
      for (int c : order) earliest = std::min(earliest, paths[static_cast<std::size_t>(c)].delaySamples);
      const double refPolarity = paths[2].polarity;
      for (std::size_t i = 0; i < order.size(); ++i) {
        const CabinPath& p = paths[static_cast<std::size_t>(order[i])];
        const ChannelFindings& f = r.channels[i];
        // The worst values are kept for the line printed at the end; the checks below decide the
        // result.
        worstArrival = std::max(worstArrival, std::fabs(f.arrivalSamples - (p.delaySamples - earliest)));
        worstLevel = std::max(worstLevel, std::fabs(f.levelDb - (p.gainDb - paths[2].gainDb)));
        EXPECT_NEAR(f.arrivalSamples, p.delaySamples - earliest, 0.1) << f.name << " seed " << seed;
        EXPECT_NEAR(f.levelDb, p.gainDb - paths[2].gainDb, 0.5) << f.name;
        ASSERT_TRUE(f.polarity.has_value()) << f.name;
        EXPECT_EQ(*f.polarity, p.polarity * refPolarity) << f.name;
      }
    }
  }
  std::printf("worst arrival error %.4f samples, worst level error %.3f dB\n", worstArrival, worstLevel);
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// Playing succeeds in each case, and the refusal comes from the analysis. Each is checked twice,
// by a part of the text and by the reason code.
TEST(SweepMeasurement, BadCapturesAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    double snr;
    double clipDbfs;
    bool silent;
    std::string reason;
    MeasureReason facts;
  };
  const Case cases[] = {
      {"clipped", 60.0, -30.0, false, "clipped", MeasureReason::FirstCaptureClipped},
      {"noisy", 2.0, 0.0, false, "above the noise", MeasureReason::TooNoisy},
      {"silent", 60.0, 0.0, true, "no sound", MeasureReason::NothingHeard},
  };
  for (const Case& c : cases) {
    SimulatedCarOptions o;
    o.snrDb = c.snr;
    o.clipDbfs = c.clipDbfs;
    // The silent case leaves channel 2 with its default cabin, from which nothing is heard.
    if (!c.silent) o.cabins[2] = SyntheticCabin(1, {180.0, 0.0, 1});
    const SimRun run = MeasureInSim(o, kDefaultEffectBlock, {2});
    ASSERT_TRUE(run.played) << run.error;
    EXPECT_NE(run.analysis.problem.find(c.reason), std::string::npos) << c.what << ": " << run.analysis.problem;
    EXPECT_EQ(run.analysis.reason.reason, c.facts) << c.what;
  }
}

}  // namespace
}  // namespace velmora::testing
