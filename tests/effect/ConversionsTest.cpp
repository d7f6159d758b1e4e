/*
 * Checks how typed text and physical values become stored integers, and how those integers turn
 * back into numbers and display text. Tables of cases send an input through a conversion and
 * compare the stored result; some then pass that result to the matching text function. The delay
 * round trips and one Q test sweep a whole range instead, since a rounding slip may hit only a few
 * values. No box, fixture or shared state is involved, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "effect/Conversions.h"

namespace velmora {
namespace {

// The stored volume is a step from 0 (OFF) to 66, with 60 as 0 dB. The shown text is made from the
// stored step, not from the typed text, so "10" comes back as "6dB".
struct VolumeCase {
  std::string_view typed;
  int stored;
  std::string_view shown;
};

TEST(ConversionsTest, TypedVolumes) {
  // A typed level is limited to -60..6 dB, cut toward zero to a whole dB and moved up by 60:
  // "-5.9" becomes -5 and is stored as 55. A number too large for a double, such as "1e999", still
  // counts as a number and ends at the upper limit.
  const std::array<VolumeCase, 12> cases = {{
      {"off", 0, "OFF"},     {"OFF", 0, "OFF"},     {" oFf ", 0, "OFF"},
      {"-70", 0, "OFF"},     {"-60", 0, "OFF"},     {"10", 66, "6dB"},
      {"6", 66, "6dB"},      {"0", 60, "0dB"},      {"-5.9", 55, "-5dB"},
      {"3.7dB", 63, "3dB"},  {"-59.5", 1, "-59dB"}, {"1e999", 66, "6dB"},
  }};
  for (const VolumeCase& c : cases) {
    const auto stored = VolumeFromText(c.typed);
    // The assertion ends the test here because the next lines dereference the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(stored.has_value()) << c.typed;
    EXPECT_EQ(*stored, c.stored) << c.typed;
    EXPECT_EQ(VolumeText(*stored), c.shown) << c.typed;
  }
  // The off word must match whole, apart from case and surrounding spaces. "nan" and "inf" are
  // refused although the C library's number parsers accept both words.
  for (std::string_view bad : {"", "dB", "of", "offf", "--3", "nan", "inf"})
    EXPECT_FALSE(VolumeFromText(bad).has_value()) << bad;
}

// Leading spaces, a sign and a bare decimal point are accepted, and whatever follows the number is
// ignored, so a unit may stay in the entry. Text that has no number at its start gives an empty
// optional, not zero.
TEST(ConversionsTest, LeadingNumbers) {
  EXPECT_DOUBLE_EQ(*ParseLeadingNumber("  12.5dB"), 12.5);
  EXPECT_DOUBLE_EQ(*ParseLeadingNumber("+3"), 3.0);
  EXPECT_DOUBLE_EQ(*ParseLeadingNumber("-.5ms"), -0.5);
  EXPECT_DOUBLE_EQ(*ParseLeadingNumber("20000Hz"), 20000.0);
  // An exponent too small for a double gives zero and does not count as a failed parse.
  EXPECT_DOUBLE_EQ(*ParseLeadingNumber("1e-999"), 0.0);
  // Every digit can start a number, the ends of the range included.
  EXPECT_DOUBLE_EQ(*ParseLeadingNumber("9"), 9.0);
  EXPECT_DOUBLE_EQ(*ParseLeadingNumber("95Hz"), 95.0);
  EXPECT_DOUBLE_EQ(*ParseLeadingNumber("-9.5dB"), -9.5);
  EXPECT_DOUBLE_EQ(*ParseLeadingNumber("0.7"), 0.7);
  EXPECT_FALSE(ParseLeadingNumber(":9").has_value()) << "the character after '9'";
  EXPECT_FALSE(ParseLeadingNumber("/9").has_value()) << "the character before '0'";
  EXPECT_FALSE(ParseLeadingNumber("Hz20").has_value());
  EXPECT_FALSE(ParseLeadingNumber("-").has_value());
}

struct DelayCase {
  double value;
  DelayUnit unit;
  int samples;
};

TEST(ConversionsTest, TypedDelays) {
  // One millisecond is 48 samples, 34.6 cm or 13.622 inches, and part samples are dropped: 0.0299
  // ms is 1.43 samples and stores 1, while 0.72 cm is 0.9988 and stores 0. Results stay within
  // 0..960 samples in each unit.
  const std::array<DelayCase, 16> cases = {{
      {20.5, DelayUnit::Ms, 960},     {20.0, DelayUnit::Ms, 960},
      {0.0299, DelayUnit::Ms, 1},     {0.0208, DelayUnit::Ms, 0},
      {10.0, DelayUnit::Ms, 480},     {-3.0, DelayUnit::Ms, 0},
      {692.0, DelayUnit::Cm, 960},    {800.0, DelayUnit::Cm, 960},
      {34.6, DelayUnit::Cm, 48},      {-1.0, DelayUnit::Cm, 0},
      {0.72, DelayUnit::Cm, 0},       {272.44, DelayUnit::Inch, 960},
      {300.0, DelayUnit::Inch, 960},  {13.622, DelayUnit::Inch, 48},
      {0.285, DelayUnit::Inch, 1},    {-2.0, DelayUnit::Inch, 0},
  }};
  for (const DelayCase& c : cases)
    EXPECT_EQ(DelaySamplesFrom(c.value, c.unit), c.samples)
        << c.value << " unit " << static_cast<int>(c.unit);
}

// A delay shown in any unit, taken back at full precision, gives the same samples.
TEST(ConversionsTest, DelaysSurviveTheRoundTripThroughEveryUnit) {
  // Because storing drops part samples, a binary rounding error that leaves the product just below
  // s would come back as s - 1. The loop covers the whole range, as such errors appear only at
  // scattered values.
  for (int s = 0; s <= kDelayMaxSamples; ++s) {
    for (DelayUnit unit : {DelayUnit::Ms, DelayUnit::Cm, DelayUnit::Inch})
      ASSERT_EQ(DelaySamplesFrom(DelayIn(s, unit), unit), s)
          << s << " unit " << static_cast<int>(unit);
  }
}

// Milliseconds carry three decimals, centimetres and inches two.
TEST(ConversionsTest, DelayTexts) {
  EXPECT_EQ(DelayText(960, DelayUnit::Ms), "20.000");
  EXPECT_EQ(DelayText(960, DelayUnit::Cm), "692.00");
  EXPECT_EQ(DelayText(960, DelayUnit::Inch), "272.44");
  EXPECT_EQ(DelayText(1, DelayUnit::Ms), "0.021");
  EXPECT_EQ(DelayText(1, DelayUnit::Cm), "0.73");  // 0.7208 rounded up: 0.72 would read back as 0 samples
  EXPECT_EQ(DelayText(0, DelayUnit::Inch), "0.00");
}

// What any display shows of a delay, typed back into an entry, is the same delay:
// 58 samples show as 1.209 ms (1.208 would store 57), 1 sample as 0.73 cm.
TEST(ConversionsTest, EveryShownDelayReadsBackAsItsSamples) {
  for (int s = 0; s <= kDelayMaxSamples; ++s) {
    for (DelayUnit unit : {DelayUnit::Ms, DelayUnit::Cm, DelayUnit::Inch}) {
      const std::string text = DelayText(s, unit);
      ASSERT_EQ(DelaySamplesFrom(std::stod(text), unit), s) << text << " unit " << static_cast<int>(unit);
      // The numeric form must be the very double its text parses to, so a control holding the
      // number and a label showing the text cannot differ.
      ASSERT_EQ(std::stod(text), DelayShown(s, unit));
    }
  }
  EXPECT_EQ(DelayText(58, DelayUnit::Ms), "1.209");
  // 48 samples are exactly 1 ms, so rounding up must leave the value alone and not turn it into
  // 1.001.
  EXPECT_EQ(DelayText(48, DelayUnit::Ms), "1.000");
}

// Distances are in millimetres and sound covers 346 of them per millisecond, so 3460 mm takes 10
// ms. 10000 mm would take about 28.9 ms and is held at the 20 ms limit.
TEST(ConversionsTest, CarViewDistances) {
  EXPECT_DOUBLE_EQ(DelayMsFromMm(3460.0), 10.0);
  EXPECT_DOUBLE_EQ(DelayMsFromMm(6920.0), 20.0);
  EXPECT_DOUBLE_EQ(DelayMsFromMm(10000.0), 20.0);
  EXPECT_DOUBLE_EQ(DelayMsFromMm(-5.0), 0.0);
  EXPECT_EQ(DelaySamplesFromMs(DelayMsFromMm(6920.0)), 960);
}

TEST(ConversionsTest, CrossoverTypeByte) {
  // The type sits in the top two bits and the slope in the low four, and an edit of one keeps the
  // other: 0x81 is type 2 with slope 1, and setting slope 3 gives 0x83.
  EXPECT_EQ(WithCrossoverSlope(0x81, 3), 0x83);
  EXPECT_EQ(WithCrossoverType(0x83, 1), 0x43);
  EXPECT_EQ(WithCrossoverType(0x48, 2), 0x88);
  EXPECT_EQ(WithCrossoverSlope(0x43, 8), 0x48);
  EXPECT_EQ(MakeCrossoverByte(2, 7), 0x87);
  // Bit 5 is never set on the box: an edit of either field clears it, as the
  // controller's type and slope edits do.
  EXPECT_EQ(WithCrossoverType(0xA3, 1), 0x43);
  // Type bits 11 name no type, yet a slope edit keeps them: 0xE1 loses bit 5 and takes slope 2,
  // which gives 0xC2.
  EXPECT_EQ(WithCrossoverSlope(0xE1, 2), 0xC2);
  EXPECT_EQ(CrossoverTypeIndex(0x87), 2);
  EXPECT_EQ(CrossoverSlopeIndex(0x87), 7);

  struct Case {
    std::uint8_t byte;
    // The shape codes run against the type index: types 0, 1 and 2 give 3, 2 and 1. Type 3 has no
    // name and falls back to the code of type 0.
    int shape;
    // Slope indexes 0 to 7 stand for -6 * (index + 1) dB per octave, so 7 is -48; index 8 is off
    // and gives 0.
    double slope;
    std::string_view type;
    std::string_view slopeText;
  };
  const std::array<Case, 7> cases = {{
      {0x01, 3, -12.0, "Butterworth", "12dB/Oct"},
      {0x40, 2, -6.0, "Bessel", "6dB/Oct"},
      {0x83, 1, -24.0, "Linkwitz", "24dB/Oct"},
      {0x87, 1, -48.0, "Linkwitz", "48dB/Oct"},
      {0x08, 3, 0.0, "Butterworth", "OFF"},
      {0xC1, 3, -12.0, "", "12dB/Oct"},
      {0x09, 3, 0.0, "Butterworth", ""},  // slope 9 never comes from a user: off
  }};
  for (const Case& c : cases) {
    // Streamed as a std::uint8_t, the byte would be printed as a character, so it is cast to show
    // its number.
    SCOPED_TRACE(int(c.byte));
    EXPECT_EQ(CrossoverShapeCode(c.byte), c.shape);
    EXPECT_EQ(CrossoverSlopeDb(c.byte), c.slope);
    EXPECT_EQ(CrossoverTypeText(CrossoverTypeIndex(c.byte)), c.type);
    EXPECT_EQ(CrossoverSlopeText(CrossoverSlopeIndex(c.byte)), c.slopeText);
  }
}

struct CornerCase {
  double typed;
  int highPass;
  int lowPass;
};

TEST(ConversionsTest, TypedCorners) {
  // Below 20 Hz a high-pass turns off (0), while a low-pass or EQ frequency has no off state and
  // stops at 20. Fractions are dropped. 65536 would wrap to 0 in a 16-bit word, so the limit has
  // to apply before the value is narrowed.
  const std::array<CornerCase, 7> cases = {{
      {15.0, 0, 20},
      {19.9, 0, 20},
      {20.0, 20, 20},
      {150.7, 150, 150},
      {20000.0, 20000, 20000},
      {20000.5, 20000, 20000},
      {65536.0, 20000, 20000},
  }};
  for (const CornerCase& c : cases) {
    EXPECT_EQ(HighPassFromHz(c.typed), c.highPass) << c.typed;
    EXPECT_EQ(LowPassFromHz(c.typed), c.lowPass) << c.typed;
    EXPECT_EQ(EqFreqFromHz(c.typed), c.lowPass) << c.typed;
  }
  EXPECT_EQ(HighPassText(0), "OFF");
  EXPECT_EQ(HighPassText(19), "OFF");
  EXPECT_EQ(HighPassText(20), "20Hz");
  EXPECT_EQ(FrequencyText(20000), "20000Hz");
}

struct QCase {
  double typed;
  int stored;
  std::string_view shown;
};

TEST(ConversionsTest, TypedQ) {
  // Q is stored times 100 within 40..12800, cut to the digits its text can show: hundredths below
  // 10, tenths below 100, whole numbers from there, so 12.34 stores 1230. In doubles 0.57 * 100 is
  // slightly under 57, and a plain cut would store 56.
  const std::array<QCase, 14> cases = {{
      {0.3, 40, "0.40"},     {0.4, 40, "0.40"},      {0.57, 57, "0.57"},
      {1.15, 115, "1.15"},   {7.6, 760, "7.60"},     {9.999, 999, "9.99"},
      {10.0, 1000, "10.0"},  {12.34, 1230, "12.3"},  {99.99, 9990, "99.9"},
      {100.0, 10000, "100"}, {127.9, 12700, "127"},  {128.0, 12800, "128"},
      {150.0, 12800, "128"}, {-2.0, 40, "0.40"},
  }};
  for (const QCase& c : cases) {
    EXPECT_EQ(QFromValue(c.typed), c.stored) << c.typed;
    EXPECT_EQ(QText(QFromValue(c.typed)), c.shown) << c.typed;
  }
  EXPECT_EQ(QFromText("2.5").value_or(0), 250);
  EXPECT_FALSE(QFromText("Q").has_value());
}

TEST(ConversionsTest, NearestQIndexCases) {
  const std::array<std::pair<int, int>, 10> cases = {{
      {200, 28}, {41, 0}, {205, 28}, {1375, 61}, {12800, 100},
      {30000, 100}, {0, 0}, {40, 0}, {1351, 61}, {760, 51},
  }};
  for (const auto& [value, index] : cases)
    EXPECT_EQ(NearestQIndex(static_cast<std::uint16_t>(value)), index) << value;
}

// Over every possible word the search answers the nearest entry, the lower on a tie.
TEST(ConversionsTest, NearestQIndexIsTheNearestEntryEverywhere) {
  // The counter is an int because a 16-bit one would wrap after 0xFFFF and the loop would never
  // end.
  for (int v = 0; v <= 0xFFFF; ++v) {
    int best = 0;
    // This plain scan is the reference; its strict comparison keeps the earlier index when two
    // entries are equally near.
    for (int i = 1; i < kQStepCount; ++i) {
      if (std::abs(v - QStepTable[static_cast<std::size_t>(i)]) <
          std::abs(v - QStepTable[static_cast<std::size_t>(best)]))
        best = i;
    }
    ASSERT_EQ(NearestQIndex(static_cast<std::uint16_t>(v)), best) << v;
  }
}

// A step starts from the nearest table entry, not from the value itself: 205 lies midway between
// 200 and 210, counts as 200, and one step up gives 210. Steps past either end stay on the last
// entry there.
TEST(ConversionsTest, QSteps) {
  EXPECT_EQ(StepQ(760, 1), 800);
  EXPECT_EQ(StepQ(760, -1), 710);
  EXPECT_EQ(StepQ(205, 1), 210);
  EXPECT_EQ(StepQ(40, -5), 40);
  EXPECT_EQ(StepQ(12800, 3), 12800);
  EXPECT_EQ(StepQ(1000, 0), 1010);  // snaps to the nearest entry
}

TEST(ConversionsTest, Gains) {
  struct Case {
    double db;
    double min;
    double max;
    int stored;
  };
  // Gains are stored in hundredths of a dB and limited by the caller's range, so 15 dB stores 1200
  // when the limit is 12. As with Q, -0.57 must not lose a hundredth to binary rounding.
  const std::array<Case, 7> cases = {{
      {-1.5, -20, 20, -150}, {25.0, -20, 20, 2000}, {-25.0, -20, 20, -2000},
      {-0.57, -20, 20, -57}, {1.005, -20, 20, 100}, {15.0, -12, 12, 1200},
      {-15.0, -12, 12, -1200},
  }};
  for (const Case& c : cases) EXPECT_EQ(GainFromDb(c.db, c.min, c.max), c.stored) << c.db;
  EXPECT_EQ(GainText(-150), "-1.5");
  EXPECT_EQ(GainText(600), "6.0");
  EXPECT_DOUBLE_EQ(GainDb(-150), -1.5);
}

TEST(ConversionsTest, Thresholds) {
  // Thresholds are stored in hundredths of a dBu but move in tenths, cut toward zero within
  // -30..6: -12.34 becomes -1230. -2.3 * 100 falls just short of -230 in doubles, and a plain cut
  // would give -220.
  const std::array<std::pair<double, int>, 7> cases = {{
      {-30.05, -3000}, {-31.0, -3000}, {7.0, 600}, {6.0, 600},
      {-12.34, -1230}, {-0.57, -50},   {-2.3, -230},
  }};
  for (const auto& [dbu, stored] : cases) EXPECT_EQ(ThresholdFromDbu(dbu), stored) << dbu;
  EXPECT_EQ(ThresholdText(600), "6.0dBu");
  EXPECT_EQ(ThresholdText(-3000), "-30.0dBu");
}

TEST(ConversionsTest, Attacks) {
  struct Case {
    double ms;
    int stored;
    std::string_view shown;
  };
  // Attack is stored in hundredths of a millisecond within 30..10000, cut to tenths below 1 ms and
  // to whole milliseconds from there: 0.99 stores 90 and 2.7 stores 200.
  const std::array<Case, 9> cases = {{
      {0.35, 30, "0.3ms"}, {0.25, 30, "0.3ms"}, {0.7, 70, "0.7ms"},
      {0.99, 90, "0.9ms"}, {1.0, 100, "1ms"},   {1.9, 100, "1ms"},
      {2.7, 200, "2ms"},   {20.0, 2000, "20ms"}, {150.0, 10000, "100ms"},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(AttackFromMs(c.ms), c.stored) << c.ms;
    EXPECT_EQ(AttackText(AttackFromMs(c.ms)), c.shown) << c.ms;
  }
  // The text switches to whole milliseconds at 100 (1 ms); a box's 99 still has its
  // decimal and rounds up.
  EXPECT_EQ(AttackText(99), "1.0ms");
  EXPECT_EQ(AttackText(100), "1ms");
  EXPECT_EQ(AttackText(199), "1ms");
}

// A value that is not a number (a failed computation reaching a conversion) gives each
// clamp's lowest value, never an arbitrary stored number.
TEST(ConversionsTest, NotANumberGivesEveryClampsMinimum) {
  // Comparisons with NaN are false, so std::clamp would hand it back unchanged, and converting it
  // to an integer is undefined behaviour. The conversions therefore have to deal with it before
  // the cast.
  const double nan = std::nan("");
  EXPECT_EQ(VolumeFromDb(nan), 0);
  EXPECT_EQ(DelaySamplesFromMs(nan), 0);
  EXPECT_EQ(DelaySamplesFromCm(nan), 0);
  EXPECT_EQ(DelaySamplesFromInch(nan), 0);
  EXPECT_EQ(DelaySamplesFrom(nan, DelayUnit::Cm), 0);
  EXPECT_DOUBLE_EQ(DelayMsFromMm(nan), 0.0);
  EXPECT_EQ(HighPassFromHz(nan), 0);
  EXPECT_EQ(LowPassFromHz(nan), kFrequencyMin);
  EXPECT_EQ(EqFreqFromHz(nan), kFrequencyMin);
  EXPECT_EQ(QFromValue(nan), kQMin);
  EXPECT_EQ(GainFromDb(nan, -20.0, 20.0), -2000);
  // The lower of the two limits counts as the minimum whatever their order, here -6 dB.
  EXPECT_EQ(GainFromDb(nan, 12.0, -6.0), -600) << "limits given the wrong way round";
  EXPECT_EQ(ThresholdFromDbu(nan), -3000);
  EXPECT_EQ(AttackFromMs(nan), 30);
}

TEST(ConversionsTest, ReleaseAndNoiseGate) {
  const std::array<std::string_view, 6> texts = {"Atk*2", "Atk*4", "Atk*6",
                                                 "Atk*8", "Atk*16", "Atk*32"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ReleaseText(i), texts[static_cast<std::size_t>(i)]);
  // An index past the last release step gives empty text instead of reading beyond the table.
  EXPECT_EQ(ReleaseText(6), "");
  EXPECT_EQ(ReleaseFactor(4), 16);
  EXPECT_EQ(NoiseGateFromValue(25), 20);
  EXPECT_EQ(NoiseGateFromValue(-1), 0);
  EXPECT_EQ(NoiseGateText(20), "20");
}

}  // namespace
}  // namespace velmora
