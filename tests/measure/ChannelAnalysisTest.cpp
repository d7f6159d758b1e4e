// The channel analysis against impulse responses built from a cabin and the box model:
// crossovers decide which polarities can be known, a channel between two others bridges
// them for timing, and delays and volume steps follow the arrivals and levels set.

#include <gtest/gtest.h>

#include <cmath>

#include "measure/BoxModel.h"
#include "measure/ChannelAnalysis.h"
#include "measure/Fft.h"
#include "measure/SimulatedCar.h"

namespace velmora::testing {
namespace {

// Block channel 2 with the crossovers given, through a cabin whose direct sound is path.
std::vector<double> Speaker(std::uint8_t hpType, int hpHz, std::uint8_t lpType, int lpHz, const CabinPath& path) {
  EffectBlock block = kDefaultEffectBlock;
  block.SetByte(block_offset::HighPassType(2), hpType);
  block.SetWord(block_offset::HighPassFreq(2), static_cast<std::uint16_t>(hpHz));
  block.SetByte(block_offset::LowPassType(2), lpType);
  block.SetWord(block_offset::LowPassFreq(2), static_cast<std::uint16_t>(lpHz));
  std::vector<double> box = ChannelImpulseResponse(block, 2, 16384);
  std::vector<double> ir = Convolve(SyntheticCabin(4, path), box);
  ir.resize(16384);
  return ir;
}

constexpr std::uint8_t kLr24 = 0x83;
constexpr std::uint8_t kOff = 0x08;

TEST(ChannelAnalysis, PolarityOnlyWhereBandsOverlapAndTimingThroughANeighbour) {
  const std::vector<ChannelMeasurement> m = {
      {"SUB", Speaker(kOff, 0, kLr24, 80, {300.0, 0.0, 1}), 0, 20.0, 80.0},
      {"MID", Speaker(kLr24, 80, kLr24, 4000, {250.0, -1.0, -1}), 0, 80.0, 4000.0},
      {"TWT", Speaker(kLr24, 4000, kOff, 20000, {240.0, -2.0, 1}), 0, 4000.0, {}},
      {"FULL", Speaker(kOff, 0, kOff, 20000, {260.5, -3.0, -1}), 0, {}, {}},
  };
  const ChannelAnalysisResult r = AnalyseChannels(m);
  ASSERT_EQ(r.channels.size(), 4u);
  // The sub shares less than an octave with the mid and the tweeter nothing at all.
  EXPECT_FALSE(r.channels[1].polarity.has_value());
  EXPECT_FALSE(r.channels[2].polarity.has_value());
  // The full-range channel covers the sub's band: its reversal is found.
  ASSERT_TRUE(r.channels[3].polarity.has_value());
  EXPECT_EQ(*r.channels[3].polarity, -1);
  // Every channel shares a band with one timed before it: none falls back to its peak.
  EXPECT_TRUE(r.notes.empty()) << r.notes.front();
  EXPECT_EQ(r.channels[2].timedAgainst.empty(), false);
  for (const ChannelFindings& f : r.channels) {
    EXPECT_GE(f.delaySamples, 0);
    EXPECT_LE(f.delaySamples, kMaxDelaySamples);
    EXPECT_LE(f.volumeStepDb, 0);
  }
}

TEST(ChannelAnalysis, DelaysLevelsAndStepsOfFullRangeChannels) {
  const std::vector<CabinPath> paths = {{200.0, 0.0, 1}, {230.4, -3.2, 1}, {1300.0, -6.0, -1}};
  std::vector<ChannelMeasurement> m;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    m.push_back({"C" + std::to_string(i), SyntheticCabin(9, paths[i]), i == 1 ? 5 : 0, {}, {}});
  }
  const ChannelAnalysisResult r = AnalyseChannels(m);
  // The box held 5 samples on C1 while it was measured: they are not the car's.
  EXPECT_NEAR(r.channels[1].arrivalSamples, 30.4 - 5.0, 0.05);
  // C2 is 23.3 ms away: more than the box can delay the others.
  EXPECT_EQ(r.channels[0].delaySamples, kMaxDelaySamples);
  EXPECT_TRUE(r.channels[0].delayLimited);
  EXPECT_EQ(r.channels[2].delaySamples, 0);
  EXPECT_NEAR(r.channels[1].levelDb, -3.2, 0.05);
  EXPECT_EQ(r.channels[0].volumeStepDb, -6);
  EXPECT_EQ(r.channels[1].volumeStepDb, -3);
  EXPECT_EQ(*r.channels[2].polarity, -1);
}

}  // namespace
}  // namespace velmora::testing
