/*
 * Checks the drawn frequency response of an equalizer channel: its shared frequency grid, the
 * summed curve, the peak and the selected section. A test starts from a channel of flat bands,
 * changes bands or crossovers through the single-section updates, then reads the record back.
 * Expected values come from textbook magnitudes, from a second record edited by another path, or
 * from a fresh sum of the sections. The grid is shared by all records, so the fixture rebuilds it
 * before each test. Tests that clear it rely on RecomputeChannel to build it again, because until
 * then the updates store parameters without drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "effect/FilterResponse.h"
#include "effect/ParamTable.h"

namespace velmora {
namespace {

// Lies inside the accepted 10 to 20 Hz start range, so the grid begins at exactly this value and
// is not clamped.
constexpr double kLayoutStartHz = 17.0;

// Takes gain in dB and Q as the filter uses it, not the scaled words of the effect block.
FilterSection Band(double frequency, double gainDb, double q) {
  FilterSection band;
  band.kind = SectionKind::Band;
  band.shape = ResponseShape::Peaking;
  band.frequency = frequency;
  band.gain = gainDb;
  band.q = q;
  return band;
}

// A gain of 0 dB makes the bands flat whatever their Q. The Q matches a block word of 760, since
// 760 / 100 / 3 = 7.6 / 3.
std::array<FilterSection, kBandSectionCount> FlatBands() {
  std::array<FilterSection, kBandSectionCount> bands;
  for (std::size_t k = 0; k < bands.size(); ++k)
    bands[k] = Band(kDefaultEqFrequencies[k], 0.0, 7.6 / 3.0);
  return bands;
}

// Uses EXPECT because ASSERT needs a function returning void. A failed init is therefore recorded,
// but the test goes on with the record.
ChannelResponse FlatChannel() {
  ChannelResponse record;
  EXPECT_TRUE(InitChannelResponse(record, FlatBands()));
  return record;
}

// The grid holds angles in radians per sample, where pi stands for 24000 Hz; pi / 2 gives 12000
// Hz. Needs a grid that has been built and an index below kResponsePoints.
double PointHz(std::size_t i) {
  return SharedResponseGrid().omega[i] * 24000.0 / std::numbers::pi;
}

// Index of the grid point nearest to hz (on the log axis).
std::size_t PointNear(double hz) {
  // Distance is the logarithm of the ratio, so 500 Hz and 2000 Hz are equally far from 1000 Hz.
  // The strict comparison keeps the lower index on a tie, and hz must be positive for the
  // logarithm to exist.
  std::size_t best = 0;
  for (std::size_t i = 1; i < static_cast<std::size_t>(kResponsePoints); ++i)
    if (std::fabs(std::log(PointHz(i) / hz)) < std::fabs(std::log(PointHz(best) / hz))) best = i;
  return best;
}

// Compares exactly, with no tolerance, so a rounding residue of 1e-17 fails. An empty vector
// passes, so this alone does not show that a curve has points.
bool AllZero(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0; });
}

class FilterResponseTest : public ::testing::Test {
 protected:
  // Also runs for the parameterized tests derived from this fixture. It undoes a cleared grid or a
  // different start left by the test before it, which keeps the tests independent of their order.
  void SetUp() override { BuildResponseGrid(kLayoutStartHz); }
};

TEST_F(FilterResponseTest, GridStartIsClampedAndSpansToJustBelowNyquist) {
  // Pairs of requested and expected start. 5 is raised to 10 and 25 lowered to 20; the limits
  // themselves and the values between them pass unchanged.
  const std::array<std::pair<double, double>, 6> cases = {
      {{5.0, 10.0}, {25.0, 20.0}, {17.0, 17.0}, {10.0, 10.0}, {20.0, 20.0}, {12.5, 12.5}}};
  for (const auto& [start, expected] : cases) {
    BuildResponseGrid(start);
    const ResponseGrid& grid = SharedResponseGrid();
    EXPECT_EQ(grid.startFrequency, expected) << start;
    // The stored start is compared exactly above, but this value has gone through the conversion
    // to radians and back, so it gets a relative tolerance.
    EXPECT_NEAR(PointHz(0), expected, expected * 1e-9) << start;
    EXPECT_LT(PointHz(kResponsePoints - 1), 24000.0) << start;
    EXPECT_GT(PointHz(kResponsePoints - 1), 23700.0) << start;
    // Points must rise strictly: a repeated or falling frequency would break the curve's axis.
    // ASSERT stops at the first bad pair instead of reporting one failure per point.
    for (std::size_t i = 1; i < grid.omega.size(); ++i)
      ASSERT_GT(grid.omega[i], grid.omega[i - 1]) << start << " at " << i;
  }
  BuildResponseGrid(17.0);
  EXPECT_NEAR(PointHz(kResponsePoints - 1), 23831.0, 1.0);
}

TEST_F(FilterResponseTest, TheFirstRecomputeBuildsTheGridAndLaterOnesKeepIt) {
  // Removes the grid made by SetUp. With it in place, the recompute below would keep 17 Hz and the
  // first expectation would fail.
  ClearResponseGrid();
  ChannelResponse record = FlatChannel();
  RecomputeChannel(record, 12.0);
  EXPECT_EQ(SharedResponseGrid().startFrequency, 12.0);
  // A different start is passed on purpose: a grid already exists, so the argument has no effect
  // and 12 Hz stays.
  RecomputeChannel(record, 17.0);
  EXPECT_EQ(SharedResponseGrid().startFrequency, 12.0);
  BuildResponseGrid(17.0);  // an explicit build always rebuilds
  EXPECT_EQ(SharedResponseGrid().startFrequency, 17.0);
}

TEST_F(FilterResponseTest, PeakingBandReachesItsGainAtTheCentreOnly) {
  ChannelResponse record = FlatChannel();
  ASSERT_TRUE(UpdateBand(record, 5, Band(1000.0, 6.0, 1.0)));
  EXPECT_EQ(record.selected, 5);
  // The nearest grid point is not exactly 1000 Hz, so its value may fall slightly short of 6 dB.
  EXPECT_NEAR(record.curve[PointNear(1000.0)], 6.0, 0.01);
  EXPECT_NEAR(record.peak, 6.0, 0.01);
  // Sampling a peaking curve can miss its top but not exceed it, so the margin upwards covers
  // rounding alone.
  EXPECT_LE(record.peak, 6.0 + 1e-9);
  EXPECT_NEAR(record.curve[PointNear(20.0)], 0.0, 0.05);
  EXPECT_NEAR(record.curve[PointNear(20000.0)], 0.0, 0.1);
  // Half an octave away a Q 1 band is well below its peak but still clearly raised.
  EXPECT_LT(record.curve[PointNear(1414.0)], 5.0);
  EXPECT_GT(record.curve[PointNear(1414.0)], 2.0);

  // Boost and cut with the same frequency and Q must mirror each other in dB, which checks every
  // point of the cut against the boost without a second set of expected numbers.
  ChannelResponse cut = FlatChannel();
  ASSERT_TRUE(UpdateBand(cut, 5, Band(1000.0, -6.0, 1.0)));
  for (std::size_t i = 0; i < record.curve.size(); ++i)
    ASSERT_NEAR(cut.curve[i], -record.curve[i], 1e-9) << i;
  EXPECT_EQ(cut.peak, 0.0);  // a cut never lowers the peak below 0
}

TEST_F(FilterResponseTest, BandsAtZeroGainCostNothingAndResetTheSelection) {
  ChannelResponse record = FlatChannel();
  ASSERT_TRUE(UpdateBand(record, 3, Band(100.0, 3.0, 2.0)));
  // A copy, so that the updates below can be shown to leave every value bit-for-bit comparable.
  const std::vector<double> before = record.curve;

  // Band 10 was flat and stays flat, so there is nothing to redraw and the result is false.
  EXPECT_FALSE(UpdateBand(record, 10, Band(800.0, 0.0, 2.0)));
  EXPECT_EQ(record.curve, before);
  EXPECT_FALSE(UpdateBand(record, 10, Band(800.0, 0.005, 2.0)));  // below 0.01 dB is flat
  EXPECT_EQ(record.curve, before);

  // The gain is 0 here too, but band 3 was active before. Its contribution has to leave the curve,
  // so the update returns true, while the selection still goes back to -1.
  EXPECT_TRUE(UpdateBand(record, 3, Band(100.0, 0.0, 2.0)));
  EXPECT_EQ(record.selected, -1);
  EXPECT_TRUE(AllZero(record.curve));
  // The section's own response must be cleared as well, otherwise a later re-sum would bring the
  // old band back.
  EXPECT_TRUE(AllZero(record.sections[3].response));
}

TEST_F(FilterResponseTest, ChannelCurveIsTheSumOfItsBands) {
  // All three records are drawn on the same shared grid, so index i means the same frequency in
  // each and the curves can be added point by point. Contributions add because they are in dB.
  ChannelResponse both = FlatChannel();
  ChannelResponse low = FlatChannel();
  ChannelResponse high = FlatChannel();
  ASSERT_TRUE(UpdateBand(both, 2, Band(60.0, 4.0, 1.5)));
  ASSERT_TRUE(UpdateBand(both, 20, Band(3000.0, -8.0, 0.7)));
  ASSERT_TRUE(UpdateBand(low, 2, Band(60.0, 4.0, 1.5)));
  ASSERT_TRUE(UpdateBand(high, 20, Band(3000.0, -8.0, 0.7)));
  for (std::size_t i = 0; i < both.curve.size(); ++i)
    ASSERT_NEAR(both.curve[i], low.curve[i] + high.curve[i], 1e-12) << i;
  // A tolerance of 0.0 demands equality. It holds because the 4 dB boost lifts the curve above 0,
  // which is the lowest value the peak can take.
  EXPECT_NEAR(both.peak, *std::max_element(both.curve.begin(), both.curve.end()), 0.0);
}

struct SlopeCase {
  ResponseShape shape;
  bool highPass;
};

// The bands are flat and the other crossover is never set, so the channel curve returned is the
// response of this one crossover. The final 1.0 passed to the updates is the Q argument.
std::vector<double> CrossoverCurve(ResponseShape shape, bool highPass, double hz, double slope) {
  ChannelResponse record = FlatChannel();
  if (highPass) {
    UpdateHighPass(record, shape, hz, slope, 1.0);
  } else {
    UpdateLowPass(record, shape, hz, slope, 1.0);
  }
  return record.curve;
}

// Slopes differ by a factor on the dB curve of the -12 dB per octave section: -6 gives 0.5, -24
// gives 2 and -48 gives 4.
TEST_F(FilterResponseTest, SteeperSlopesScaleOneSection) {
  const std::array<SlopeCase, 6> cases = {{{ResponseShape::Butterworth, true},
                                           {ResponseShape::Bessel, true},
                                           {ResponseShape::Linkwitz, true},
                                           {ResponseShape::Butterworth, false},
                                           {ResponseShape::Bessel, false},
                                           {ResponseShape::Linkwitz, false}}};
  for (const SlopeCase& c : cases) {
    // Encodes the case in one number for failure messages: shape times ten, plus 1 for a
    // high-pass.
    SCOPED_TRACE(static_cast<int>(c.shape) * 10 + c.highPass);
    const std::vector<double> one = CrossoverCurve(c.shape, c.highPass, 500.0, -12.0);
    const std::vector<double> half = CrossoverCurve(c.shape, c.highPass, 500.0, -6.0);
    const std::vector<double> twice = CrossoverCurve(c.shape, c.highPass, 500.0, -24.0);
    const std::vector<double> four = CrossoverCurve(c.shape, c.highPass, 500.0, -48.0);
    // Guards the ratios below, which an all-zero curve would satisfy without proving anything.
    ASSERT_FALSE(AllZero(one));
    for (std::size_t i = 0; i < one.size(); ++i) {
      ASSERT_NEAR(half[i], one[i] / 2.0, 1e-9) << i;
      ASSERT_NEAR(twice[i], one[i] * 2.0, 1e-9) << i;
      ASSERT_NEAR(four[i], one[i] * 4.0, 1e-9) << i;
    }
  }
}

struct CornerCase {
  ResponseShape shape;
  double slope;
  // Equals 20 * log10(Q) * slope / -12. For Q 0.7071 that is -3.01 dB at -12 and twice as much,
  // -6.02 dB, at -24; for Q 0.859 it is -1.32 dB.
  double dbAtCorner;  // textbook magnitude of the section type at its corner
};

TEST_F(FilterResponseTest, CrossoverMagnitudeAtTheCornerAndFarFromIt) {
  // Corners placed exactly on a grid point so the corner value is not interpolated.
  const double corner = PointHz(PointNear(1000.0));
  const std::array<CornerCase, 4> cases = {{
      {ResponseShape::Linkwitz, -12.0, -3.0103},    // Q 0.7071
      {ResponseShape::Linkwitz, -24.0, -6.0206},    // Linkwitz-Riley: -6 dB at the corner
      {ResponseShape::Bessel, -12.0, -4.7712},      // Q 0.5774
      {ResponseShape::Butterworth, -12.0, -1.3201}, // drawn with Q 0.859
  }};
  for (const CornerCase& c : cases) {
    // Subtracting the negative slope adds its size, so the last two digits show the slope: 24 for
    // -24 dB per octave.
    SCOPED_TRACE(static_cast<int>(c.shape) * 100 - static_cast<int>(c.slope));
    const std::vector<double> hp = CrossoverCurve(c.shape, true, corner, c.slope);
    const std::vector<double> lp = CrossoverCurve(c.shape, false, corner, c.slope);
    EXPECT_NEAR(hp[PointNear(corner)], c.dbAtCorner, 0.01);
    EXPECT_NEAR(lp[PointNear(corner)], c.dbAtCorner, 0.01);
    // A decade into the stop band: 20 dB per decade for every 6 dB per octave of slope.
    const double stop = c.slope / 6.0 * 20.0;
    // 100 Hz is a decade below the corner. A slope of -12 gives -12 / 6 * 20 = -40 dB there, and
    // -24 gives -80 dB.
    EXPECT_NEAR(hp[PointNear(100.0)], stop, 0.5);
    EXPECT_NEAR(hp[PointNear(10000.0)], 0.0, 0.3);
    EXPECT_NEAR(lp[PointNear(100.0)], 0.0, 0.3);
  }
  // Low-pass stop band a decade up, away from the warping near 24 kHz.
  const std::vector<double> lp = CrossoverCurve(ResponseShape::Linkwitz, false, 200.0, -12.0);
  EXPECT_NEAR(lp[PointNear(2000.0)], -40.0, 0.5);
}

// A crossover is drawn from 20 Hz inclusive up to 20000 Hz exclusive. Values just inside and just
// outside both ends are tried on one record, so each step also replaces the crossover set before
// it.
TEST_F(FilterResponseTest, LowPassAtTheTopEdgeIsOutOfRange) {
  ChannelResponse record = FlatChannel();
  UpdateLowPass(record, ResponseShape::Butterworth, 20000.0, -12.0, 1.0);
  // An out-of-range corner drops the selection, yet the section index is still recorded, so the
  // record knows the low-pass exists.
  EXPECT_EQ(record.selected, -1);
  EXPECT_EQ(record.lowPassIndex, kLowPassSection);
  EXPECT_TRUE(AllZero(record.curve));

  UpdateLowPass(record, ResponseShape::Butterworth, 19999.0, -12.0, 1.0);
  EXPECT_EQ(record.selected, kLowPassSection);
  EXPECT_LT(record.curve.back(), -3.0);

  UpdateHighPass(record, ResponseShape::Butterworth, 19.0, -12.0, 1.0);
  EXPECT_EQ(record.selected, -1);
  EXPECT_EQ(record.highPassIndex, kHighPassSection);
  // Looks at the high-pass section alone because the channel curve still contains the 19999 Hz
  // low-pass set above.
  EXPECT_TRUE(AllZero(record.sections[kHighPassSection].response));
  UpdateHighPass(record, ResponseShape::Butterworth, 20.0, -12.0, 1.0);
  EXPECT_EQ(record.selected, kHighPassSection);
  // The first point is at 17 Hz, just below the 20 Hz corner, where this shape already sits at
  // about -1.3 dB.
  EXPECT_LT(record.curve.front(), -1.0);
}

TEST_F(FilterResponseTest, CrossoverWithSlopeOffIsSelectedButFlat) {
  // 0.005 is below the 0.01 dB threshold and counts as off, like 0.0. Unlike an out-of-range
  // corner, a slope that is off keeps the crossover selected.
  for (double slope : {0.0, 0.005}) {
    ChannelResponse record = FlatChannel();
    UpdateHighPass(record, ResponseShape::Bessel, 1000.0, slope, 1.0);
    EXPECT_EQ(record.selected, kHighPassSection);
    EXPECT_TRUE(AllZero(record.sections[kHighPassSection].response));
    EXPECT_TRUE(AllZero(record.curve));
    UpdateLowPass(record, ResponseShape::Bessel, 1000.0, slope, 1.0);
    EXPECT_EQ(record.selected, kLowPassSection);
    EXPECT_TRUE(AllZero(record.curve));
  }
}

// Applies the same edits to one record before the grid exists and to another afterwards. Both must
// end with equal curves, so the moment the grid is built does not matter.
TEST_F(FilterResponseTest, WithoutAGridUpdatesOnlyStoreParameters) {
  ClearResponseGrid();
  ChannelResponse early;
  auto bands = FlatBands();
  bands[7] = Band(100.0, 5.0, 1.0);
  ASSERT_TRUE(InitChannelResponse(early, bands));
  ASSERT_TRUE(UpdateBand(early, 12, Band(400.0, -3.0, 3.0)));
  UpdateHighPass(early, ResponseShape::Linkwitz, 80.0, -24.0, 1.0);
  UpdateLowPass(early, ResponseShape::Butterworth, 20000.0, -12.0, 1.0);
  EXPECT_TRUE(AllZero(early.curve));
  EXPECT_TRUE(AllZero(early.sections[7].response));
  // A flat section has b0 equal to 1, so a different value shows that the coefficients were
  // computed without waiting for the grid.
  EXPECT_NE(early.sections[7].b0, 1.0);  // coefficients exist already
  EXPECT_EQ(early.selected, -1);         // the low-pass at 20 kHz came last

  // Builds the grid and draws every stored section, including the edits made while there was none.
  RecomputeChannel(early, kLayoutStartHz);
  ASSERT_EQ(SharedResponseGrid().startFrequency, kLayoutStartHz);

  ChannelResponse late;
  ASSERT_TRUE(InitChannelResponse(late, bands));
  ASSERT_TRUE(UpdateBand(late, 12, Band(400.0, -3.0, 3.0)));
  UpdateHighPass(late, ResponseShape::Linkwitz, 80.0, -24.0, 1.0);
  UpdateLowPass(late, ResponseShape::Butterworth, 20000.0, -12.0, 1.0);
  // Equality without tolerance: the whole-channel recompute and the one-by-one updates must arrive
  // at the same doubles.
  EXPECT_EQ(early.curve, late.curve);
  EXPECT_EQ(early.peak, late.peak);
  // Rules out that the two records agree only because both stayed flat.
  EXPECT_FALSE(AllZero(early.curve));
}

// Crossovers at the ends of the drawn range (a 20 Hz high-pass, a 19999 Hz low-pass)
// count as active when the channel is recomputed, as they do when they are set.
TEST_F(FilterResponseTest, RecomputeDrawsCrossoversAtTheEndsOfTheRange) {
  ClearResponseGrid();
  ChannelResponse early;
  ASSERT_TRUE(InitChannelResponse(early, FlatBands()));
  UpdateHighPass(early, ResponseShape::Butterworth, 20.0, -12.0, 1.0);
  UpdateLowPass(early, ResponseShape::Butterworth, 19999.0, -12.0, 1.0);
  EXPECT_TRUE(AllZero(early.curve));

  RecomputeChannel(early, kLayoutStartHz);
  // Each crossover's response is checked separately, since a non-zero channel curve could come
  // from just one of them.
  EXPECT_FALSE(AllZero(early.sections[kHighPassSection].response));
  EXPECT_FALSE(AllZero(early.sections[kLowPassSection].response));

  ChannelResponse late;
  ASSERT_TRUE(InitChannelResponse(late, FlatBands()));
  UpdateHighPass(late, ResponseShape::Butterworth, 20.0, -12.0, 1.0);
  UpdateLowPass(late, ResponseShape::Butterworth, 19999.0, -12.0, 1.0);
  EXPECT_EQ(early.curve, late.curve);
}

TEST_F(FilterResponseTest, RecordsThatWereNeverInitialisedAreLeftAlone) {
  // A default-constructed record has no sections to write to. Updates must refuse it or do nothing
  // until InitChannelResponse has run.
  ChannelResponse record;
  EXPECT_FALSE(UpdateAllBands(record, FlatBands()));
  EXPECT_FALSE(UpdateBand(record, 0, Band(100.0, 3.0, 1.0)));
  UpdateHighPass(record, ResponseShape::Butterworth, 100.0, -12.0, 1.0);
  EXPECT_EQ(record.highPassIndex, -1);
  RecomputeChannel(record, kLayoutStartHz);
  EXPECT_TRUE(record.curve.empty());

  ASSERT_TRUE(InitChannelResponse(record, FlatBands()));
  EXPECT_EQ(record.bandCount, 31);
  // 31 bands plus one slot each for the high-pass and the low-pass.
  EXPECT_EQ(record.sections.size(), 33u);
  EXPECT_EQ(record.highPassIndex, -1);
  EXPECT_EQ(record.lowPassIndex, -1);
  EXPECT_EQ(record.selected, -1);
  EXPECT_EQ(record.visible, 0);
  // Index 31 exists in sections but lies past the last band, 30, so a check against the section
  // count alone would let a band overwrite a crossover slot.
  EXPECT_FALSE(UpdateBand(record, 31, Band(100.0, 3.0, 1.0)));
  EXPECT_FALSE(UpdateBand(record, -1, Band(100.0, 3.0, 1.0)));
}

// Loading all bands replaces active and flat ones alike but leaves the crossovers standing, which
// is why the expected record gets the same high-pass.
TEST_F(FilterResponseTest, UpdateAllBandsReplacesEveryBand) {
  ChannelResponse record = FlatChannel();
  ASSERT_TRUE(UpdateBand(record, 4, Band(300.0, 6.0, 1.0)));
  UpdateHighPass(record, ResponseShape::Butterworth, 50.0, -12.0, 1.0);
  const std::vector<double> withHighPass = record.curve;

  auto bands = FlatBands();
  bands[9] = Band(2000.0, -4.0, 2.0);
  ASSERT_TRUE(UpdateAllBands(record, bands));
  // The high-pass was selected before the load; replacing the bands clears the selection although
  // that crossover stays active.
  EXPECT_EQ(record.selected, -1);
  EXPECT_TRUE(AllZero(record.sections[4].response));

  // Reaches the same state by single updates on a fresh channel. Any trace of the old band 4 would
  // make the two curves differ.
  ChannelResponse expected = FlatChannel();
  UpdateHighPass(expected, ResponseShape::Butterworth, 50.0, -12.0, 1.0);
  ASSERT_TRUE(UpdateBand(expected, 9, Band(2000.0, -4.0, 2.0)));
  EXPECT_EQ(record.curve, expected.curve);
  EXPECT_NE(record.curve, withHighPass);
}

// The block stores frequency in Hz, gain in hundredths of a dB and Q as 300 times its value, so
// 1000, -150 and 300 become 1000 Hz, -1.5 dB and Q 1.
TEST_F(FilterResponseTest, BandAndCrossoverArgumentsFromTheBlock) {
  EffectBlock block = kDefaultEffectBlock;
  block.SetWord(block_offset::EqFreq(2, 4), 1000);
  block.SetWord(block_offset::EqQ(2, 4), 300);
  // The word is unsigned, so -150 is stored as 65386 and must be read back as a signed number.
  block.SetWord(block_offset::EqGain(2, 4), static_cast<std::uint16_t>(-150));
  const FilterSection band = BandSection(block, 2, 4);
  EXPECT_EQ(band.kind, SectionKind::Band);
  EXPECT_EQ(band.shape, ResponseShape::Peaking);
  EXPECT_EQ(band.frequency, 1000.0);
  EXPECT_DOUBLE_EQ(band.gain, -1.5);
  EXPECT_DOUBLE_EQ(band.q, 1.0);
  EXPECT_EQ(ChannelBands(block, 2)[4].frequency, 1000.0);
  EXPECT_EQ(BandSection(block, 6, 0).gain, 0.0);

  struct Case {
    std::uint8_t byte;
    ResponseShape shape;
    double slope;
  };
  // The two top bits choose the shape: 0 and 3 give Butterworth, 1 Bessel, 2 Linkwitz. The rest
  // gives the slope: 0 is -6, 1 is -12, 3 is -24 and 7 is -48 dB per octave, while 9 switches it
  // off. 0x83 is therefore Linkwitz with 3, or -24.
  const std::array<Case, 5> cases = {{{0x01, ResponseShape::Butterworth, -12.0},
                                      {0x40, ResponseShape::Bessel, -6.0},
                                      {0x83, ResponseShape::Linkwitz, -24.0},
                                      {0xC7, ResponseShape::Butterworth, -48.0},
                                      {0x89, ResponseShape::Linkwitz, 0.0}}};
  for (const Case& c : cases) {
    block.SetByte(block_offset::HighPassType(1), c.byte);
    block.SetWord(block_offset::HighPassFreq(1), 80);
    const CrossoverArgs args = HighPassArgs(block, 1);
    // The cast to int makes a failure print a number; a std::uint8_t would be written as a
    // character.
    EXPECT_EQ(args.shape, c.shape) << int(c.byte);
    EXPECT_EQ(args.slopeDbPerOct, c.slope) << int(c.byte);
    EXPECT_EQ(args.frequency, 80.0);
    EXPECT_EQ(args.q, 1.0);
  }
  const CrossoverArgs lp = LowPassArgs(kDefaultEffectBlock, 0);
  EXPECT_EQ(lp.shape, ResponseShape::Butterworth);
  EXPECT_EQ(lp.frequency, 20000.0);
  EXPECT_EQ(lp.slopeDbPerOct, -12.0);
}

TEST_F(FilterResponseTest, DefaultChannelDrawsFlat) {
  ChannelResponse record;
  ASSERT_TRUE(InitChannelResponse(record, ChannelBands(kDefaultEffectBlock, 2)));
  UpdateHighPass(record, HighPassArgs(kDefaultEffectBlock, 2));
  // Must come last: the default low-pass corner is out of the drawn range, and that sets the
  // selection to -1.
  UpdateLowPass(record, LowPassArgs(kDefaultEffectBlock, 2));
  EXPECT_TRUE(AllZero(record.curve));
  EXPECT_EQ(record.selected, -1);
  EXPECT_EQ(record.peak, 0.0);
}

TEST_F(FilterResponseTest, ABandWithAZeroQWordStillDrawsANumber) {
  EffectBlock block = kDefaultEffectBlock;
  // A Q of 0 would lead to a division by zero in the filter formulas, so every point is checked
  // for a finite value. The gain word 600 is 6 dB, and the band must still show most of it.
  block.SetWord(block_offset::EqQ(0, 10), 0);
  block.SetWord(block_offset::EqGain(0, 10), 600);
  ChannelResponse record = FlatChannel();
  ASSERT_TRUE(UpdateBand(record, 10, BandSection(block, 0, 10)));
  for (double v : record.curve) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(record.peak, 5.0);
}


// The single-section updates change the curve by differences; after any sequence of
// edits it must agree with a re-sum of the sections, and the peak with its own curve.
struct EditMix {
  // Becomes the suffix of the test name, so it must consist of letters, digits or underscores and
  // be unique.
  const char* name;
  double extremeShare;  // share of band edits at the gain limits of the block
  // Drawn only when the edit is not at the limits: with 0.02 and 0.3, the share switched off is
  // 0.98 * 0.3 = 0.294.
  double offShare;      // share of band edits that switch the band off
  bool steepCrossovers; // crossovers always -48 dB/oct in range (never off)
  int edits;
};

class CurveAgainstResumTest : public FilterResponseTest,
                              public ::testing::WithParamInterface<EditMix> {};

TEST_P(CurveAgainstResumTest, IncrementalCurveStaysWithinTheBoundOfAResum) {
  const EditMix mix = GetParam();
  // A fixed seed makes a failure repeatable with the same standard library. It depends on the edit
  // count alone, so mixes with equal counts start from the same generator state.
  std::mt19937_64 rng(0x5EED0000u + static_cast<unsigned>(mix.edits));
  const auto uniform = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  const auto chance = [&rng](double p) { return std::bernoulli_distribution(p)(rng); };
  // Gains are the ends of a signed 16-bit word in hundredths of a dB, 0 for off, or 0.01 to 20 dB
  // of either sign. One in twenty bands gets a frequency of 0 or 65535 Hz, and one in twenty a
  // zero Q word.
  const auto randomBand = [&]() {
    double gain = 0.0;
    if (chance(mix.extremeShare)) {
      gain = chance(0.5) ? 327.67 : -327.68;
    } else if (!chance(mix.offShare)) {
      gain = uniform(1, 2000) / 100.0 * (chance(0.5) ? 1.0 : -1.0);
    }
    const double hz = chance(0.05) ? (chance(0.5) ? 0.0 : 65535.0)
                                   : uniform(20, 20000) + 0.0;
    const std::uint16_t qWord = chance(0.05) ? 0 : QStepTable[static_cast<std::size_t>(uniform(0, 100))];
    return Band(hz, gain, qWord / 100.0 / 3.0);
  };
  const std::array<ResponseShape, 3> shapes = {ResponseShape::Linkwitz, ResponseShape::Bessel,
                                               ResponseShape::Butterworth};
  const std::array<double, 9> slopes = {-6, -12, -18, -24, -30, -36, -42, -48, 0};

  ChannelResponse record = FlatChannel();
  // Set away from its initial 0 so that the check at the end of each edit notices an update that
  // resets it.
  record.visible = 1;
  ChannelResponse resummed = record;
  double worst = 0.0;
  int guardResums = 0;
  for (int edit = 0; edit < mix.edits; ++edit) {
    const double boundBefore = record.sumErrorBound;
    // 80 % band edits, 19 % crossover edits, 1 % whole-channel reloads (which re-sum;
    // none in the steep mix, whose bound is to fill up).
    const int what = uniform(0, mix.steepCrossovers ? 98 : 99);
    const bool incrementalEdit = mix.steepCrossovers;
    if (what < 80) {
      const int k = uniform(0, kBandSectionCount - 1);
      (void)UpdateBand(record, k, randomBand());
    } else if (what < 99) {
      const ResponseShape shape = shapes[static_cast<std::size_t>(uniform(0, 2))];
      // The wider range reaches beyond both ends of the drawn range and so also switches
      // crossovers off; the steep mix keeps them active.
      const double hz = mix.steepCrossovers ? uniform(20, 19999) : uniform(10, 22000);
      const double slope =
          mix.steepCrossovers ? -48.0 : slopes[static_cast<std::size_t>(uniform(0, 8))];
      if (what < 90) {
        UpdateHighPass(record, shape, hz, slope, 1.0);
      } else {
        UpdateLowPass(record, shape, hz, slope, 1.0);
      }
    } else {
      std::array<FilterSection, kBandSectionCount> bands;
      for (int k = 0; k < kBandSectionCount; ++k) bands[static_cast<std::size_t>(k)] = randomBand();
      ASSERT_TRUE(UpdateAllBands(record, bands));
    }
    // An edit that stays active re-sums only when the bound would pass its limit.
    if (incrementalEdit && record.sumErrorBound < boundBefore) ++guardResums;

    resummed = record;  // copies into the arrays it already has
    // Sums the copy from its section responses and leaves record as it is, so its rounding error
    // keeps building up over the run.
    SumChannel(resummed);
    double peak = 0.0;
    for (std::size_t i = 0; i < record.curve.size(); ++i) {
      // Has to come before the maxima: std::max(worst, NaN) returns worst, so a NaN would
      // otherwise go unnoticed.
      ASSERT_TRUE(std::isfinite(record.curve[i])) << "edit " << edit << " point " << i;
      worst = std::max(worst, std::fabs(record.curve[i] - resummed.curve[i]));
      peak = std::max(peak, record.curve[i]);
    }
    ASSERT_LE(worst, 1e-9) << "edit " << edit;
    // The peak must equal the maximum of the record's own curve exactly, with 0 as its floor.
    // Against the re-summed peak only closeness can be asked, as the curves differ by rounding.
    ASSERT_EQ(record.peak, peak) << "edit " << edit;
    ASSERT_NEAR(record.peak, resummed.peak, 1e-9) << "edit " << edit;
    ASSERT_LE(record.sumErrorBound, kMaxCurveSumError) << "edit " << edit;
    ASSERT_EQ(record.visible, 1);
  }
  std::ostringstream worstText;
  // Scientific notation keeps tiny values readable; std::to_string would print 1e-12 as 0.000000.
  worstText << std::scientific << worst;
  RecordProperty("worst_dB", worstText.str());
  RecordProperty("guard_resums", std::to_string(guardResums));
  // With curves of hundreds of dB and nothing switched off the rounding bound fills
  // within the run: the guard must have re-summed, or this run proves nothing about it.
  if (mix.steepCrossovers) {
    EXPECT_GT(guardResums, 0) << "the rounding bound never reached its limit";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, CurveAgainstResumTest,
    ::testing::Values(EditMix{"Everyday", 0.02, 0.3, false, 20000},
                      EditMix{"AtTheLimits", 0.5, 0.0, true, 20000}),
    [](const ::testing::TestParamInfo<EditMix>& info) { return std::string(info.param.name); });

TEST_F(FilterResponseTest, SelectionAndReturnValuesOfSingleSectionUpdates) {
  ChannelResponse record = FlatChannel();
  EXPECT_TRUE(UpdateBand(record, 6, Band(250.0, 4.0, 1.0)));
  EXPECT_EQ(record.selected, 6);
  UpdateHighPass(record, ResponseShape::Linkwitz, 100.0, -24.0, 1.0);
  EXPECT_EQ(record.selected, kHighPassSection);
  // The new corner replaces the old response instead of adding to it.
  UpdateHighPass(record, ResponseShape::Linkwitz, 120.0, -24.0, 1.0);  // a drag of the corner
  EXPECT_EQ(record.selected, kHighPassSection);
  // Returns false because nothing is redrawn, yet the selection still moves away from the
  // high-pass.
  EXPECT_FALSE(UpdateBand(record, 7, Band(300.0, 0.0, 1.0)));
  EXPECT_EQ(record.selected, -1);
  EXPECT_TRUE(UpdateBand(record, 6, Band(250.0, 0.0, 1.0)));
  EXPECT_EQ(record.selected, -1);
  EXPECT_TRUE(AllZero(record.sections[6].response));
  // A slope of 0 removes the high-pass from the curve but leaves it selected, unlike a band set to
  // 0 dB.
  UpdateHighPass(record, ResponseShape::Linkwitz, 120.0, 0.0, 1.0);
  EXPECT_EQ(record.selected, kHighPassSection);
  // Everything is off again: the differences must have cancelled to exact zeros.
  EXPECT_TRUE(AllZero(record.curve));
  EXPECT_EQ(record.peak, 0.0);
}

}  // namespace
}  // namespace velmora
