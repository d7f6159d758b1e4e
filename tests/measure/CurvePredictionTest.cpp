/*
 * Checks the predicted curve of a channel: the measured response, minus the filters it was
 * measured with, plus those of the current tune. A CTuneMeasurements holds the measurement, target
 * and convention; SetSource points the prediction at one channel of it, and Update then computes
 * the curves for a tune block. The expected values come from the whole-channel box model or from
 * simple arithmetic on the measurement. Further tests cover how few bands an edit evaluates, and
 * what is returned where nothing was measured.
 */
#include "measure/CurvePrediction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/AutoEq.h"
#include "measure/BoxModel.h"

namespace velmora {
namespace {

namespace off = block_offset;

std::vector<double> Grid() { return LogGrid(20.0, 20000.0, 24); }

// Distance is taken as a frequency ratio, so for 1000 Hz a point at 1100 is nearer than one at
// 900. On a tie the lower index stays. An empty list also returns 0, so the caller must pass at
// least one frequency.
std::size_t NearestIndex(const std::vector<double>& hz, double f) {
  std::size_t best = 0;
  for (std::size_t i = 0; i < hz.size(); ++i) {
    if (std::fabs(std::log(hz[i] / f)) < std::fabs(std::log(hz[best] / f))) best = i;
  }
  return best;
}

// A room: +4 dB below 200 Hz, falling above 5 kHz.
MeasuredResponse Room() {
  MeasuredResponse r;
  // The points run from 15 Hz to about 21 kHz and so enclose the 20 Hz to 20 kHz grid, which keeps
  // the prediction free of NaN. The level is 84 dB at 100 Hz, 80 at 1 kHz and 74 at about 10 kHz.
  for (double f = 15.0; f < 22000.0; f *= 1.1) {
    r.frequencyHz.push_back(f);
    r.magnitudeDb.push_back(80.0 + (f < 200.0 ? 4.0 : 0.0) - (f > 5000.0 ? 6.0 * std::log2(f / 5000.0) : 0.0));
  }
  return r;
}

// Works on its own copy, so calls can be chained and the caller's block stays as it was. The gain
// is stored as a signed 16-bit word in hundredths of a dB: -500 becomes 0xFE0C. The band's Q is
// left alone.
EffectBlock WithBand(EffectBlock block, int channel, int band, int hz, int gainHundredths) {
  block.SetWord(off::EqFreq(channel, band), static_cast<std::uint16_t>(hz));
  block.SetWord(off::EqGain(channel, band), static_cast<std::uint16_t>(static_cast<std::int16_t>(gainHundredths)));
  return block;
}

struct Case {
  const char* name;
  std::optional<BoxConvention> convention;
};

class CurvePredictionTest : public ::testing::TestWithParam<Case> {};

// The prediction is the measurement with the filters it was taken with replaced by
// the tune's, whatever the convention: checked against the whole-channel box model.
TEST_P(CurvePredictionTest, IsTheMeasurementWithItsFiltersReplacedByTheTunes) {
  const int ch = 2;
  EffectBlock with = kDefaultEffectBlock;
  with = WithBand(with, ch, 3, 100, -500);
  with.SetWord(off::HighPassFreq(ch), 60);
  CTuneMeasurements set;
  set.SetConvention(GetParam().convention);
  set.SetMeasured(ch, {Room(), with, "driver"});

  CCurvePrediction prediction(Grid());
  prediction.SetSource(set, ch);
  ASSERT_TRUE(prediction.HasMeasured());
  // The tune differs from the measured block in three ways: a band added, a band taken back to 0
  // dB and a high-pass moved from 60 to 80 Hz. Filters are thus added, removed and changed in one
  // update.
  EffectBlock tune = WithBand(with, ch, 10, 1000, 600);
  tune = WithBand(tune, ch, 3, 100, 0);
  tune.SetWord(off::HighPassFreq(ch), 80);
  prediction.Update(tune);

  BoxModelParts parts;
  parts.gain = false;
  parts.delay = false;
  // With no convention set, the prediction must equal the default one, so "none" and "drawn"
  // expect the same curve.
  const BoxConvention convention = GetParam().convention.value_or(BoxConvention{});
  const std::vector<double> hz = prediction.Frequencies();
  const std::vector<double> fWith = ChannelMagnitudeDb(with, ch, hz, convention, parts);
  const std::vector<double> fTune = ChannelMagnitudeDb(tune, ch, hz, convention, parts);
  const std::vector<double> measured = ResponseOnFrequencies(Room(), hz);
  ASSERT_EQ(prediction.Predicted().size(), hz.size());
  for (std::size_t i = 0; i < hz.size(); ++i) {
    // Near 1 kHz the room gives 80 dB, the old filters about 0 and the new band +6, so about 86 dB
    // is expected.
    EXPECT_NEAR(prediction.Predicted()[i], measured[i] - fWith[i] + fTune[i], 1e-6) << hz[i] << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(Conventions, CurvePredictionTest,
                         ::testing::Values(Case{"none", std::nullopt}, Case{"drawn", BoxConvention{}},
                                           Case{"qword", BoxConvention{QConvention::Word, SlopeConvention::Drawn}},
                                           Case{"cascade", BoxConvention{QConvention::Word, SlopeConvention::Cascade}}),
                         [](const auto& info) { return std::string(info.param.name); });

// An edit of one band costs one band's evaluation; its +6 dB shows near its frequency
// and is gone again when it is undone.
TEST(CurvePrediction, FollowsABandEditByEvaluatingThatBandOnly) {
  const int ch = 0;
  CTuneMeasurements set;
  set.SetMeasured(ch, {Room(), kDefaultEffectBlock, ""});
  CCurvePrediction prediction(Grid());
  prediction.SetSource(set, ch);
  prediction.Update(kDefaultEffectBlock);
  // Kept as a copy, since later updates change what Predicted() returns.
  const std::vector<double> before = prediction.Predicted();
  const std::size_t at1k = NearestIndex(prediction.Frequencies(), 1000.0);
  EXPECT_NEAR(before[at1k], 80.0, 1e-9);  // no filters then or now: the measurement

  const EffectBlock edited = WithBand(kDefaultEffectBlock, ch, 17, 1000, 600);
  prediction.Update(edited);
  EXPECT_EQ(prediction.BandsEvaluatedLastUpdate(), 1);
  // The nearest grid point need not be exactly 1000 Hz, hence the wider tolerance.
  EXPECT_NEAR(prediction.Predicted()[at1k] - before[at1k], 6.0, 0.05);
  const std::size_t at100 = NearestIndex(prediction.Frequencies(), 100.0);
  EXPECT_NEAR(prediction.Predicted()[at100], before[at100], 0.05);

  prediction.Update(edited);
  // The count is for the last update alone; an unchanged block evaluates nothing.
  EXPECT_EQ(prediction.BandsEvaluatedLastUpdate(), 0);
  prediction.Update(kDefaultEffectBlock);  // the undo
  // The tight tolerance shows that taking the band out leaves no remainder in the curve.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(prediction.Predicted()[i], before[i], 1e-9);

  // The channel's EQ bypassed: no band counts.
  EffectBlock bypassed = edited;
  // The +6 dB band is still in the block; only the channel's bypass bit keeps it out of the
  // prediction.
  bypassed.SetByte(off::kPassCtrl, 1u << ch);
  prediction.Update(bypassed);
  EXPECT_NEAR(prediction.Predicted()[at1k], before[at1k], 1e-9);
}

TEST(CurvePrediction, NothingOutsideWhatWasMeasuredAndNothingWithoutAMeasurement) {
  CTuneMeasurements set;
  MeasuredResponse narrow{{200.0, 2000.0}, {70.0, 76.0}, {}};
  set.SetMeasured(1, {narrow, kDefaultEffectBlock, ""});
  set.SetTarget(1, MeasuredResponse{{1000.0}, {-3.0}, {}}, "level");
  CCurvePrediction prediction(Grid());
  prediction.SetSource(set, 1);
  prediction.Update(kDefaultEffectBlock);
  const std::vector<double>& hz = prediction.Frequencies();
  for (std::size_t i = 0; i < hz.size(); ++i) {
    const double m = prediction.Measured()[i];
    // NaN marks points without data, so a gap cannot be mistaken for a level of 0 dB. Between 200
    // and 2000 Hz, one decade, the level climbs 6 dB: 400 Hz gives about 71.8.
    if (hz[i] < 200.0 || hz[i] > 2000.0) {
      EXPECT_TRUE(std::isnan(m)) << hz[i];
      EXPECT_TRUE(std::isnan(prediction.Predicted()[i])) << hz[i];
    } else {
      // Linear in log frequency: 3 dB up at the geometric middle.
      EXPECT_NEAR(m, 70.0 + 6.0 * std::log10(hz[i] / 200.0), 1e-9);
    }
    EXPECT_EQ(prediction.Target()[i], -3.0);  // one point: level everywhere
  }

  // Channel 4 has neither measurement nor target. Moving the same object to it must drop channel
  // 1's curves, leaving them empty and not filled with NaN.
  prediction.SetSource(set, 4);
  prediction.Update(kDefaultEffectBlock);
  EXPECT_FALSE(prediction.HasMeasured());
  EXPECT_FALSE(prediction.HasTarget());
  EXPECT_TRUE(prediction.Predicted().empty());
  EXPECT_TRUE(prediction.Measured().empty());
}

}  // namespace
}  // namespace velmora
