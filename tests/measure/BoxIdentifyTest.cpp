// Identification in an electrical loop through the simulated box: every convention the
// simulated box may use is found, with every seed; and the box model's conventions
// against known answers.

#include <gtest/gtest.h>

#include <cmath>

#include "effect/FilterResponse.h"
#include "measure/BoxIdentify.h"
#include "measure/BoxModel.h"
#include "measure/MeasureRun.h"
#include "tests/measure/MeasureTestRig.h"

namespace velmora::testing {
namespace {

// Each convention goes into the simulator by name, is measured with the identification block, and
// must come back as the best fit. A failed ASSERT leaves the whole test, so the margin below is
// printed only when the loops run to the end.
TEST(BoxIdentify, FindsTheSimulatedConventionForEverySeed) {
  double worstMargin = 1e9;
  for (const BoxConvention& truth : AllConventions()) {
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
      SimulatedCarOptions o;
      std::string error;
      ASSERT_TRUE(ParseSimulatedCar("sim:loop=CH1,snr=40,drift=80,seed=" + std::to_string(seed) +
                                        ",model=" + ConventionName(truth),
                                    o, error))
          << error;
      const EffectBlock test = IdentificationBlock(kDefaultEffectBlock, 2);
      // The same block has to go to the measurement and to IdentifyConvention, which judges the
      // response against it. Channel 2 is the only one measured, so its response is at index 0.
      const SimRun run = MeasureInSim(o, test, {2});
      ASSERT_TRUE(run.analysis.problem.empty()) << run.analysis.problem;
      const IdentifyResult r = IdentifyConvention(run.analysis.impulseResponses[0], test, 2);
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(ConventionName(r.best), ConventionName(truth)) << "seed " << seed;
      // The fits are read as ordered best first, so this difference shows how close the runner-up
      // came. It needs at least two fits.
      worstMargin = std::min(worstMargin, r.fits[1].rmsDb - r.fits[0].rmsDb);
    }
  }
  std::printf("smallest margin between the best and the next convention: %.2f dB RMS\n", worstMargin);
}

TEST(BoxIdentify, RefusesAResponseNoConventionDescribes) {
  // A loop that is not wired through the channel: a plain delay comes back.
  std::vector<double> ir(4096, 0.0);
  // A single 1.0 is flat at 0 dB at every frequency, wherever it sits. The identification has to
  // refuse it instead of naming the least bad convention.
  ir[100] = 1.0;
  const IdentifyResult r = IdentifyConvention(ir, IdentificationBlock(kDefaultEffectBlock, 2), 2);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no convention"), std::string::npos);
}

TEST(BoxModel, DrawnConventionIsTheGraphsCurve) {
  EffectBlock block = IdentificationBlock(kDefaultEffectBlock, 2);
  ChannelResponse record;
  ASSERT_TRUE(InitChannelResponse(record, ChannelBands(block, 2)));
  UpdateHighPass(record, HighPassArgs(block, 2));
  UpdateLowPass(record, LowPassArgs(block, 2));
  RecomputeChannel(record, 17.0);
  const ResponseGrid& grid = SharedResponseGrid();
  std::vector<double> hz;
  // The grid holds radians per sample at 48 kHz: an omega of pi/24 becomes 1000 Hz. Taking every
  // 16th point means entry i here belongs to curve point i * 16 in the comparison below.
  for (int i = 0; i < kResponsePoints; i += 16) hz.push_back(grid.omega[static_cast<std::size_t>(i)] * 48000.0 / (2 * M_PI));
  BoxModelParts parts;
  // Delay needs no switch here, because a pure delay turns the phase and leaves the magnitude
  // alone.
  parts.gain = false;
  const std::vector<double> db = ChannelMagnitudeDb(block, 2, hz, BoxConvention{}, parts);
  for (std::size_t i = 0; i < hz.size(); ++i) {
    EXPECT_NEAR(db[i], record.curve[i * 16], 1e-6) << hz[i] << " Hz";
  }
}

TEST(BoxModel, CascadeCrossoversHaveTheirCornerAndSlope) {
  struct Case {
    std::uint8_t type;  // type and slope byte
    double cornerDb;    // at the corner
    double slopeDb;     // per octave, two to three octaves past the corner
  };
  // 0x03 and 0x83 share a slope and differ at the corner: -3.01 dB is an amplitude of 1/sqrt(2),
  // -6.02 dB is one half.
  const Case cases[] = {{0x03, -3.01, 24.0}, {0x01, -3.01, 12.0}, {0x83, -6.02, 24.0}, {0x07, -3.01, 48.0}};
  for (const Case& c : cases) {
    EffectBlock block = kDefaultEffectBlock;
    block.SetByte(block_offset::HighPassType(2), c.type);
    block.SetWord(block_offset::HighPassFreq(2), 1000);
    const std::vector<double> hz{1000.0, 250.0, 125.0};
    const std::vector<double> db =
        ChannelMagnitudeDb(block, 2, hz, BoxConvention{QConvention::Drawn, SlopeConvention::Cascade});
    EXPECT_NEAR(db[0], c.cornerDb, 0.02) << int(c.type);
    // 250 and 125 Hz are one octave apart, so their difference is the slope itself. Each filter
    // order gives 6.02 dB per octave, so the steepest case lands near 48.16, within the tolerance.
    EXPECT_NEAR(db[1] - db[2], c.slopeDb, 0.5) << int(c.type);
  }
}

TEST(BoxModel, GainPolarityDelayAndMute) {
  EffectBlock block = kDefaultEffectBlock;
  namespace off = block_offset;
  block.SetByte(off::Volume(2), 54);        // -6 dB
  // One bit per channel, so only channel 2 is inverted. Inversion or delay alone would leave the
  // phase half a turn off.
  block.SetByte(off::kPhaseCtrl, 1 << 2);
  block.SetWord(off::Delay(2), 48);
  const std::vector<double> hz{500.0};
  const auto h = ChannelResponseAt(block, 2, hz);
  EXPECT_NEAR(20 * std::log10(std::abs(h[0])), -6.0, 1e-9);
  // 48 samples at 500 Hz is half a turn; with the inversion the phase is back at 0.
  EXPECT_NEAR(std::arg(h[0]), 0.0, 1e-9);
  block.SetByte(off::kMuteCtrl, 1 << 2);
  EXPECT_EQ(std::abs(ChannelResponseAt(block, 2, hz)[0]), 0.0);
}

TEST(MeasureRun, TweeterIsSweptOnlyBehindASafeHighPass) {
  EffectBlock block = kDefaultEffectBlock;
  EXPECT_NE(TweeterProblem(block, 2, 2000.0).find("high-pass is off"), std::string::npos);
  block.SetWord(block_offset::HighPassFreq(2), 800);
  EXPECT_NE(TweeterProblem(block, 2, 2000.0).find("800 Hz"), std::string::npos);
  block.SetWord(block_offset::HighPassFreq(2), 2500);
  EXPECT_EQ(TweeterProblem(block, 2, 2000.0), "");
  // The corner is still 2500 Hz here: a high enough frequency does not help when the slope is off.
  block.SetByte(block_offset::HighPassType(2), 0x08);  // slope off
  EXPECT_NE(TweeterProblem(block, 2, 2000.0), "");
}

}  // namespace
}  // namespace velmora::testing
