// The auto-EQ against responses whose answer is known: responses built from drawn bands
// must be fitted back, a target must be reached, the box's limits and the boost ceiling
// must hold after rounding, narrow deep dips must be left alone.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "effect/Conversions.h"
#include "effect/FilterImport.h"
#include "effect/FilterResponse.h"
#include "measure/AutoEq.h"
#include "tests/measure/SyntheticCabin.h"

namespace velmora {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// dB of one peaking band by the effect layer's coefficients and a direct complex
// evaluation, independent of the fit's own model code.
double PeakingDb(double f0, double gainDb, double q, double hz) {
  FilterSection s;
  s.frequency = f0;
  s.gain = gainDb;
  s.q = q;
  ComputeCoefficients(s);
  const std::complex<double> z1 = std::polar(1.0, -kTwoPi * hz / 48000.0);
  const std::complex<double> z2 = z1 * z1;
  return 20.0 * std::log10(std::abs(s.b0 + s.b1 * z1 + s.b2 * z2) /
                           std::abs(s.a0 + s.a1 * z1 + s.a2 * z2));
}

double FittedEqDb(const AutoEqResult& r, double hz) {
  double db = 0.0;
  for (int k = 0; k < kEqBandCount; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (r.gainWords[at] == 0) continue;
    db += PeakingDb(r.frequencyWords[at], r.gainWords[at] / 100.0, r.qWords[at] / 300.0, hz);
  }
  return db;
}

MeasuredResponse FromBands(const std::vector<EqBand>& bands, double level = 80.0) {
  MeasuredResponse m;
  for (double f : LogGrid(15.0, 22000.0, 96)) {
    double db = level;
    for (const EqBand& b : bands) db += PeakingDb(b.frequencyHz, b.gainDb, b.q, f);
    m.frequencyHz.push_back(f);
    m.magnitudeDb.push_back(db);
  }
  return m;
}

TEST(AutoEqTest, ResponsesBuiltFromBandsAreFittedBack) {
  struct Case {
    const char* name;
    std::vector<EqBand> bands;
    double boostMax;
    double rmsBelow;
  };
  const std::vector<Case> cases = {
      {"peaks, cuts only", {{63, 8, 3}, {180, 5, 2}, {900, 3, 1.2}, {4000, 4, 4}}, 0.0, 0.1},
      {"peaks and dips, boosts", {{50, 6, 2}, {250, -4, 1.5}, {1200, 3, 3}, {7000, -3, 1}}, 6.0, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoEqInput in;
    in.seats = {FromBands(c.bands)};
    AutoEqOptions o;
    o.boostMaxDb = c.boostMax;
    const AutoEqResult r = FitChannelEq(in, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LT(r.rmsDb, c.rmsBelow);
    EXPECT_LT(r.rmsBeforeDb, 10.0);
    EXPECT_GT(r.rmsBeforeDb, 1.0);
    EXPECT_NEAR(r.levelOffsetDb, 80.0, 1.0);
    EXPECT_DOUBLE_EQ(r.within1Db, 1.0);
    EXPECT_TRUE(r.dips.empty());
  }
}

TEST(AutoEqTest, TargetsAreReachedFromAFlatResponse) {
  struct Case {
    const char* name;
    MeasuredResponse target;
  };
  const std::vector<Case> cases = {
      {"bk", {{20, 400, 12800, 20000}, {0, 0, -5, -6}, {}}},
      {"car", {{20, 60, 160, 3000, 20000}, {9, 9, 0, 0, -6}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoEqInput in;
    in.seats = {FromBands({})};
    in.target = c.target;
    AutoEqOptions o;
    o.boostMaxDb = 0.0;
    const AutoEqResult r = FitChannelEq(in, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LT(r.rmsDb, 0.3);
    EXPECT_GT(r.rmsBeforeDb, 1.5);
    // A shelf the response lacks is the bands' to make, not a roll-off to leave out.
    EXPECT_DOUBLE_EQ(r.fitLowHz, 20.0);
    EXPECT_DOUBLE_EQ(r.fitHighHz, 20000.0);
    // The response after the fit, against the target at a few points (target + offset).
    for (double f : {100.0, 1000.0, 16000.0}) {
      const double got = 80.0 + FittedEqDb(r, f) - r.levelOffsetDb;
      EXPECT_NEAR(got, InterpolateDb(c.target, f), 0.6) << f;
    }
  }
}

TEST(AutoEqTest, RoundedBandsKeepTheLimitsAndTheCeiling) {
  struct Case {
    double boostMax, qMax, lowHz = 20.0, highHz = 20000.0;
  };
  for (const Case& c : {Case{0.0, 6.0}, Case{3.0, 2.0}, Case{6.0, 6.0}, Case{2.5, 20.0},
                        Case{6.0, 6.0, 200.0, 2000.0}, Case{4.0, 1.0, 2500.0, 20000.0}}) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << "boost " << c.boostMax << " q " << c.qMax << " range "
                                      << c.lowHz << "-" << c.highHz << " seed " << seed);
      synthetic::CCabin cabin(seed);
      AutoEqInput in;
      in.seats = {cabin.Seat(0)};
      AutoEqOptions o;
      o.boostMaxDb = c.boostMax;
      o.qMax = c.qMax;
      o.rangeLowHz = c.lowHz;
      o.rangeHighHz = c.highHz;
      const AutoEqResult r = FitChannelEq(in, o);
      ASSERT_TRUE(r.ok) << r.error;
      for (int k = 0; k < kEqBandCount; ++k) {
        const auto at = static_cast<std::size_t>(k);
        EXPECT_GE(r.frequencyWords[at], 20);
        EXPECT_LE(r.frequencyWords[at], 20000);
        EXPECT_GE(r.qWords[at], kQMin);
        if (r.gainWords[at] != 0) {
          EXPECT_LE(r.qWords[at] / 300.0, c.qMax + 1e-12);
        }
        EXPECT_EQ(SnapQWord(r.qWords[at]), r.qWords[at]);  // a Q a typed value can store
        EXPECT_GE(r.gainWords[at], -2000);
        EXPECT_LE(r.gainWords[at], std::lround(c.boostMax * 100));
        if (k >= r.usedBands) {
          EXPECT_EQ(r.gainWords[at], 0);
          EXPECT_EQ(r.frequencyWords[at], kDefaultEqFrequencies[at]);
        }
      }
      double peak = -100.0;
      for (double f : LogGrid(20.0, 20000.0, 48)) peak = std::max(peak, FittedEqDb(r, f));
      EXPECT_LE(peak, c.boostMax + 1e-9);
      EXPECT_NEAR(peak, r.peakBoostDb, 1e-6);
    }
  }
}

// A cancellation 1/40 octave wide and 15 dB deep near 1 kHz (on a point of the residual
// grid, 20 Hz x 2^(68/12)): one seat cannot confirm it,
// so the fit leaves it as it is; when three seats all show it, it is part of the response.
TEST(AutoEqTest, NarrowDeepDipsAreLeftAloneUnlessTheSeatsConfirmThem) {
  const double kDipHz = 20.0 * std::exp2(68.0 / 12.0);
  auto withDip = [&](double shiftOct) {
    MeasuredResponse m = FromBands({{300, 4, 2}});
    for (std::size_t i = 0; i < m.frequencyHz.size(); ++i) {
      const double x = std::log2(m.frequencyHz[i] / (kDipHz * std::exp2(shiftOct))) / 0.01;
      m.magnitudeDb[i] -= 15.0 * std::exp(-0.5 * x * x);
    }
    return m;
  };
  AutoEqOptions o;
  o.boostMaxDb = 6.0;
  AutoEqInput one;
  one.seats = {withDip(0.0)};
  const AutoEqResult r = FitChannelEq(one, o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.dips.size(), 1u);
  EXPECT_NEAR(r.dips[0].centreHz, kDipHz, 10.0);
  EXPECT_LT(r.dips[0].highHz / r.dips[0].lowHz, std::exp2(1.0 / 12.0));
  for (double f = r.dips[0].lowHz; f <= r.dips[0].highHz; f *= 1.001) EXPECT_LE(FittedEqDb(r, f), 1e-9);
  EXPECT_LT(r.rmsDb, 0.3);
  bool leftOut = false;
  for (const ResidualPoint& p : r.residual) leftOut = leftOut || p.inDip;
  EXPECT_TRUE(leftOut);

  AutoEqInput three;
  three.seats = {withDip(0.0), withDip(0.002), withDip(-0.002)};
  const AutoEqResult confirmed = FitChannelEq(three, o);
  ASSERT_TRUE(confirmed.ok) << confirmed.error;
  EXPECT_TRUE(confirmed.dips.empty());
}

// A high-pass at 80 Hz (24 dB/oct) in the measurement: the fit starts at the corner and
// leaves the roll-off below it to the crossover instead of boosting against it.
TEST(AutoEqTest, TheFitStaysInsideThePassband) {
  EffectBlock block = kDefaultEffectBlock;
  const int ch = 2;
  block.SetByte(block_offset::HighPassType(ch), 0x03);  // Butterworth, 24 dB/oct
  block.SetWord(block_offset::HighPassFreq(ch), 80);
  block.SetWord(block_offset::LowPassFreq(ch), 20000);
  MeasuredResponse m = FromBands({{500, 4, 2}});
  const CModelGrid grid(m.frequencyHz);
  std::vector<double> xo(grid.Size());
  DrawnEqModel().CrossoverDb(block, ch, grid, xo);
  for (std::size_t i = 0; i < xo.size(); ++i) m.magnitudeDb[i] += xo[i];

  AutoEqInput in;
  in.seats = {m};
  in.block = block;
  in.channel = ch;
  AutoEqOptions o;
  o.boostMaxDb = 6.0;
  const AutoEqResult r = FitChannelEq(in, o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_DOUBLE_EQ(r.fitLowHz, 80.0);
  EXPECT_LT(r.rmsDb, 0.15);
  for (double f : {30.0, 50.0, 70.0}) EXPECT_LT(FittedEqDb(r, f), 0.5) << f;
}

TEST(AutoEqTest, InputsThatCannotBeFittedSayWhy) {
  AutoEqOptions o;
  AutoEqInput none;
  EXPECT_FALSE(FitChannelEq(none, o).ok);
  EXPECT_FALSE(FitChannelEq(none, o).error.empty());

  AutoEqInput falling;
  falling.seats = {{{100, 90, 200}, {0, 0, 0}, {}}};
  EXPECT_FALSE(FitChannelEq(falling, o).ok);

  AutoEqInput badTarget;
  badTarget.seats = {FromBands({})};
  badTarget.target = {{1000}, {std::nan("")}, {}};
  EXPECT_FALSE(FitChannelEq(badTarget, o).ok);
  badTarget.target = {{1000, 500}, {0, 0}, {}};
  EXPECT_FALSE(FitChannelEq(badTarget, o).ok);
  badTarget.target = {{1000}, {-3}, {}};
  EXPECT_TRUE(FitChannelEq(badTarget, o).ok);

  AutoEqInput narrow;
  narrow.seats = {FromBands({})};
  o.rangeLowHz = 1000;
  o.rangeHighHz = 1100;
  const AutoEqResult r = FitChannelEq(narrow, o);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("third of an octave"), std::string::npos);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A box that takes the Q word / 100 as the filter's Q (three times the drawn q): the
// fit given this model must match a response made by such a box, and store Q words
// three times smaller than the drawn model would.
class CShownQModel final : public IEqResponseModel {
 public:
  void BandDb(const EqBand& band, const CModelGrid& grid, std::span<double> out) const override {
    EqBand asShown = band;
    asShown.q = band.q * 3.0;
    DrawnEqModel().BandDb(asShown, grid, out);
  }
  void CrossoverDb(const EffectBlock& block, int channel, const CModelGrid& grid,
                   std::span<double> out) const override {
    DrawnEqModel().CrossoverDb(block, channel, grid, out);
  }
};

TEST(AutoEqTest, FitsWithTheResponseModelItIsGiven) {
  // Peaks of drawn q 6 and 4.5 (shown Q words 600 and 450 on such a box).
  AutoEqInput in;
  in.seats = {FromBands({{120, 6, 6}, {2000, 5, 4.5}})};
  AutoEqOptions o;
  const CShownQModel shown;
  const AutoEqResult r = FitChannelEq(in, o, shown);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_LT(r.rmsDb, 0.1);
  // The strongest cut near 120 Hz holds a Q word near 600 with this model, near 1800
  // with the drawn one.
  auto strongestNear120 = [](const AutoEqResult& fit) {
    int best = -1;
    for (int k = 0; k < fit.usedBands; ++k) {
      const auto at = static_cast<std::size_t>(k);
      if (std::fabs(std::log2(fit.frequencyWords[at] / 120.0)) < 0.1 &&
          (best < 0 || fit.gainWords[at] < fit.gainWords[static_cast<std::size_t>(best)])) {
        best = k;
      }
    }
    return best;
  };
  const int best = strongestNear120(r);
  ASSERT_GE(best, 0);
  EXPECT_NEAR(r.qWords[static_cast<std::size_t>(best)], 600, 120);
  EXPECT_NEAR(r.gainWords[static_cast<std::size_t>(best)], -600, 60);

  const AutoEqResult drawn = FitChannelEq(in, o);
  ASSERT_TRUE(drawn.ok) << drawn.error;
  const int drawnBest = strongestNear120(drawn);
  ASSERT_GE(drawnBest, 0);
  EXPECT_NEAR(drawn.qWords[static_cast<std::size_t>(drawnBest)], 1800, 200);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// A door woofer with no low-pass set that rolls off by itself above 3 kHz (24 dB/oct):
// the fit ends where it stops playing (6 dB down), instead of cutting the whole channel
// down to its roll-off.
TEST(AutoEqTest, AFitEndsWhereTheSpeakerStopsPlaying) {
  MeasuredResponse m = FromBands({{150, 4, 2}, {900, 3, 1.5}});
  for (std::size_t i = 0; i < m.frequencyHz.size(); ++i) {
    m.magnitudeDb[i] -= 10.0 * std::log10(1.0 + std::pow(m.frequencyHz[i] / 3000.0, 8.0));
  }
  AutoEqInput in;
  in.seats = {m};
  AutoEqOptions o;
  const AutoEqResult trimmed = FitChannelEq(in, o);
  ASSERT_TRUE(trimmed.ok) << trimmed.error;
  EXPECT_GT(trimmed.fitHighHz, 3000.0);
  EXPECT_LT(trimmed.fitHighHz, 8000.0);
  EXPECT_DOUBLE_EQ(trimmed.fitLowHz, 20.0);
  EXPECT_LT(trimmed.rmsDb, 1.0);
  EXPECT_GT(FittedEqDb(trimmed, 500.0), -6.0);

  o.trimToPlayedBand = false;
  const AutoEqResult whole = FitChannelEq(in, o);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_DOUBLE_EQ(whole.fitHighHz, 20000.0);
  EXPECT_LT(FittedEqDb(whole, 500.0), FittedEqDb(trimmed, 500.0) - 3.0);
}

}  // namespace
}  // namespace velmora
