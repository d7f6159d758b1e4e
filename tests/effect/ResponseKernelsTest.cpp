#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "effect/FilterResponse.h"
#include "effect/ResponseKernels.h"

namespace velmora {
namespace {

using response_kernel::kPoints;

// 10·log10(num/den) in long double, the reference for the fast form. Near a ratio of 1
// the difference num - den is exact in long double and log1p keeps its precision.
double ExactDb(double num, double den) {
  const long double n = num;
  const long double d = den;
  if (n > d / 2 && n < d * 2)
    return static_cast<double>(10.0L / std::log(10.0L) * std::log1p((n - d) / d));
  return static_cast<double>(10.0L * std::log10(n / d));
}

TEST(ResponseKernels, PowerRatioDbIsCorrectToAFewUnitsInTheLastPlace) {
  std::mt19937_64 rng(20261222);
  std::uniform_real_distribution<double> exponent(-300.0, 300.0);
  std::uniform_real_distribution<double> near(-1e-3, 1e-3);
  double worst = 0.0;  // in units of the result's last place (or 1e-300 dB near 0)
  const auto check = [&worst](double num, double den) {
    const double exact = ExactDb(num, den);
    const double got = response_kernel::PowerRatioDb(num, den);
    const double ulp = std::max(std::fabs(exact) * std::numeric_limits<double>::epsilon(), 1e-300);
    worst = std::max(worst, std::fabs(got - exact) / ulp);
  };
  for (int i = 0; i < 200000; ++i) {
    check(std::pow(10.0, exponent(rng)), std::pow(10.0, exponent(rng)));
    const double den = std::pow(10.0, exponent(rng) / 10.0);
    check(den * (1.0 + near(rng)), den);  // ratios near 1: answers near 0 dB
  }
  // The edges of the mantissa range reduction: ratios at and around sqrt(2) and 1/sqrt(2).
  for (double base : {std::sqrt(2.0), std::sqrt(0.5), 1.0, 2.0, 0.5}) {
    double r = base;
    for (int i = 0; i < 40; ++i) r = std::nextafter(r, 0.0);
    for (int i = 0; i < 80; ++i, r = std::nextafter(r, 4.0)) {
      check(r, 1.0);
      check(r * 3.0, 3.0);
      check(1.5, 1.5 / r);
    }
  }
  EXPECT_LT(worst, 4.0);
  EXPECT_EQ(response_kernel::PowerRatioDb(1.0, 1.0), 0.0);
  EXPECT_EQ(response_kernel::PowerRatioDb(7.25, 7.25), 0.0);
}

// Around the edges of the range the fast form takes ([2^-1021, 2^1022)) and beyond it
// (the largest finite values, the smallest normal ones, subnormals), where scaling one
// value to the other's octave would overflow or underflow: every answer is finite and
// close to the exact value.
TEST(ResponseKernels, PowerRatioDbHoldsAtTheEdgesOfTheRange) {
  const double largest = std::numeric_limits<double>::max();
  const double smallestNormal = std::numeric_limits<double>::min();
  const struct {
    double num, den;
  } cases[] = {
      {largest, largest},
      {largest, 1.0},
      {1.0, largest},
      {largest, largest / 1.9},
      {std::ldexp(1.0, 1022), std::ldexp(1.49, 1022)},
      {std::nextafter(std::ldexp(1.0, 1022), 0.0), std::ldexp(1.4, 1021)},
      {std::ldexp(1.0, -1021), std::ldexp(1.0, -1021) * 0.7},
      {std::nextafter(std::ldexp(1.0, -1021), 0.0), std::ldexp(1.0, -1021)},
      {smallestNormal, smallestNormal * 1.9},
      {smallestNormal, largest},
      {largest, smallestNormal},
      {std::ldexp(1.0, -1074), 1.0},  // the smallest subnormal
      {3.0e-310, 7.0e-310},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << " / " << c.den);
    const double exact = ExactDb(c.num, c.den);
    const double got = response_kernel::PowerRatioDb(c.num, c.den);
    ASSERT_TRUE(std::isfinite(got));
    // Subnormals carry fewer digits; the direct formula still lands within 1e-12 dB.
    EXPECT_NEAR(got, exact, 1e-12 + 8 * std::numeric_limits<double>::epsilon() * std::fabs(exact));
  }
}

// The grid's terms for the kernels.
response_kernel::GridTerms Terms(const ResponseGrid& grid) {
  return {grid.cos1.data(), grid.sin1.data(), grid.cos2.data(), grid.sin2.data()};
}

// The direct evaluation the sections are defined by, in the same double arithmetic.
std::vector<double> DirectResponse(const FilterSection& s, const ResponseGrid& grid) {
  std::vector<double> out(kPoints);
  const double scale = s.shape == ResponseShape::Peaking ? 1.0 : s.gain / -12.0;
  for (std::size_t i = 0; i < kPoints; ++i) {
    const double nr = s.b0 + s.b1 * grid.cos1[i] + s.b2 * grid.cos2[i];
    const double ni = s.b1 * grid.sin1[i] + s.b2 * grid.sin2[i];
    const double dr = s.a0 + s.a1 * grid.cos1[i] + s.a2 * grid.cos2[i];
    const double di = s.a1 * grid.sin1[i] + s.a2 * grid.sin2[i];
    out[i] = 20.0 * std::log10(std::sqrt(nr * nr + ni * ni) / std::sqrt(dr * dr + di * di)) * scale;
  }
  return out;
}

struct SectionCase {
  SectionKind kind;
  ResponseShape shape;
  double frequency;
  double gain;
  double q;
};

TEST(ResponseKernels, SectionResponsesMatchTheDirectFormula) {
  ResponseGrid grid;
  BuildResponseGrid(grid, 17.0);
  const std::array<SectionCase, 14> cases = {{
      {SectionKind::Band, ResponseShape::Peaking, 1000.0, 6.0, 1.0},
      {SectionKind::Band, ResponseShape::Peaking, 20.0, -20.0, 0.4 / 3.0},
      {SectionKind::Band, ResponseShape::Peaking, 20000.0, 20.0, 128.0 / 3.0},
      {SectionKind::Band, ResponseShape::Peaking, 63.0, 327.67, 1.0},    // word limits
      {SectionKind::Band, ResponseShape::Peaking, 8000.0, -327.68, 0.4 / 3.0},
      {SectionKind::Band, ResponseShape::Peaking, 65535.0, 12.0, 2.0},   // above Nyquist
      {SectionKind::Band, ResponseShape::Peaking, 0.0, 12.0, 2.0},
      {SectionKind::Band, ResponseShape::Peaking, 440.0, 0.01, 7.6 / 3.0},
      {SectionKind::HighPass, ResponseShape::Linkwitz, 19999.0, -48.0, 1.0},
      {SectionKind::HighPass, ResponseShape::Bessel, 20.0, -6.0, 1.0},
      {SectionKind::HighPass, ResponseShape::Butterworth, 500.0, -24.0, 1.0},
      {SectionKind::LowPass, ResponseShape::Linkwitz, 20.0, -48.0, 1.0},
      {SectionKind::LowPass, ResponseShape::Bessel, 19999.0, -12.0, 1.0},
      {SectionKind::LowPass, ResponseShape::Butterworth, 3000.0, -36.0, 1.0},
  }};
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.frequency << " Hz "
                                    << c.gain);
    FilterSection section;
    section.kind = c.kind;
    section.shape = c.shape;
    section.frequency = c.frequency;
    section.gain = c.gain;
    section.q = c.q;
    ComputeCoefficients(section);
    ComputeSectionResponse(section, grid);
    const std::vector<double> direct = DirectResponse(section, grid);
    ASSERT_EQ(section.response.size(), kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
      // Both forms round a handful of times on the way; 1e-12 dB plus 1e-13 of the value
      // is far below anything drawn and far above that rounding.
      ASSERT_NEAR(section.response[i], direct[i], 1e-12 + 1e-13 * std::fabs(direct[i])) << i;
      ASSERT_TRUE(std::isfinite(section.response[i])) << i;
    }
  }
}

TEST(ResponseKernels, ZeroAndNonFiniteMagnitudesTakeTheDirectForm) {
  ResponseGrid grid;
  BuildResponseGrid(grid, 17.0);
  std::vector<double> out(kPoints, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    response_kernel::SectionTerms terms;
    double expected;  // at every point; NaN for NaN
  };
  response_kernel::SectionTerms silent;  // numerator 0: -inf dB
  silent.b0 = silent.b1 = silent.b2 = 0.0;
  response_kernel::SectionTerms open = silent;  // 0 / 0
  open.a0 = open.a1 = open.a2 = 0.0;
  response_kernel::SectionTerms pole;  // denominator 0: +inf dB
  pole.a0 = pole.a1 = pole.a2 = 0.0;
  response_kernel::SectionTerms huge;  // |N|² overflows
  huge.b0 = 1e300;
  const std::array<Case, 4> cases = {{{silent, -inf},
                                      {open, std::numeric_limits<double>::quiet_NaN()},
                                      {pole, inf},
                                      {huge, inf}}};
  for (const Case& c : cases) {
    response_kernel::SectionDb(c.terms, Terms(grid), out.data());
    for (double v : out) {
      if (std::isnan(c.expected)) {
        ASSERT_TRUE(std::isnan(v));
      } else {
        ASSERT_EQ(v, c.expected);
      }
    }
  }
}

// Flat sections of large gains at both sides of the fast range's limit: the values are
// the same at every point and as the direct formula gives them.
TEST(ResponseKernels, HugeFiniteMagnitudesKeepTheirValues) {
  ResponseGrid grid;
  BuildResponseGrid(grid, 17.0);
  std::vector<double> out(kPoints, 0.0);
  for (double b0 : {1e153, 2.2e153, 1e154, 1.3e154, 1e-153, 1e-154}) {
    SCOPED_TRACE(b0);
    response_kernel::SectionTerms flat;
    flat.b0 = b0;
    flat.b1 = flat.b2 = 0.0;
    response_kernel::SectionDb(flat, Terms(grid), out.data());
    const double expected = 20.0 * std::log10(b0);
    for (double v : out) ASSERT_NEAR(v, expected, 1e-12 * std::fabs(expected));
  }
}

TEST(ResponseKernels, ReplacingInTheCurveReportsPeakBoundAndNonFiniteValues) {
  std::vector<double> curve(kPoints, -2.0), before(kPoints, 1.0), after(kPoints, 1.0);
  after[700] = 9.5;
  after[3] = -30.0;
  const response_kernel::CurveStep step =
      response_kernel::ReplaceInCurve(curve.data(), before.data(), after.data());
  EXPECT_EQ(curve[700], 6.5);
  EXPECT_EQ(curve[3], -33.0);
  EXPECT_EQ(curve[4], -2.0);
  EXPECT_EQ(step.peak, 6.5);
  EXPECT_TRUE(step.finite);
  // u·(largest step 31 + largest value 33)
  EXPECT_DOUBLE_EQ(step.errorBound, std::ldexp(64.0, -53));

  std::vector<double> negative(kPoints, -1.0);
  EXPECT_EQ(response_kernel::CurvePeak(negative.data()), 0.0);

  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    std::vector<double> c(kPoints, 0.0), b(kPoints, 0.0), a(kPoints, 0.0);
    a[1023] = bad;
    EXPECT_FALSE(response_kernel::ReplaceInCurve(c.data(), b.data(), a.data()).finite) << bad;
  }
}

// VELMORA_PLAIN_KERNELS forces the baseline loops (the suite runs these tests a second
// time with it set); otherwise the AVX2 loops are used where the processor has them.
TEST(ResponseKernels, TheEnvironmentChoosesTheSet) {
  const char* plain = std::getenv("VELMORA_PLAIN_KERNELS");
  const bool forced = plain != nullptr && plain[0] != '\0' && std::string(plain) != "0";
  const response_kernel::KernelSet expected =
      forced || !response_kernel::Avx2Available() ? response_kernel::KernelSet::Plain
                                                  : response_kernel::KernelSet::Avx2;
  EXPECT_EQ(response_kernel::ActiveKernelSet(), expected);
}

// Both sets give the same bits for the same sections and curve steps.
TEST(ResponseKernels, ThePlainAndTheAvx2SetsAgreeBitForBit) {
  const response_kernel::KernelTable* plain = response_kernel::Kernels(response_kernel::KernelSet::Plain);
  const response_kernel::KernelTable* avx2 = response_kernel::Kernels(response_kernel::KernelSet::Avx2);
  ASSERT_NE(plain, nullptr);
  if (avx2 == nullptr) GTEST_SKIP() << "this processor or build has no AVX2 loops to compare with";
  ResponseGrid grid;
  BuildResponseGrid(grid, 17.0);
  std::mt19937_64 rng(20270102);
  std::uniform_real_distribution<double> logf(std::log(20.0), std::log(20000.0)), gain(-20.0, 20.0),
      q(0.4 / 3.0, 128.0 / 3.0);
  const std::array<SectionKind, 3> kinds = {SectionKind::Band, SectionKind::HighPass, SectionKind::LowPass};
  std::vector<double> a(kPoints), b(kPoints), curveA(kPoints, 0.0), curveB(kPoints, 0.0), before(kPoints, 0.0);
  for (int round = 0; round < 200; ++round) {
    FilterSection section;
    section.kind = kinds[static_cast<std::size_t>(round) % kinds.size()];
    section.shape = section.kind == SectionKind::Band ? ResponseShape::Peaking
                                                      : static_cast<ResponseShape>(1 + round % 3);
    section.frequency = std::exp(logf(rng));
    section.gain = section.kind == SectionKind::Band ? gain(rng) : -6.0 * (1 + round % 8);
    section.q = q(rng);
    ComputeCoefficients(section);
    response_kernel::SectionTerms terms;
    terms.a0 = section.a0;
    terms.a1 = section.a1;
    terms.a2 = section.a2;
    terms.b0 = section.b0;
    terms.b1 = section.b1;
    terms.b2 = section.b2;
    terms.scale = section.kind == SectionKind::Band ? 1.0 : section.gain / -12.0;
    plain->sectionDb(terms, Terms(grid), a.data());
    avx2->sectionDb(terms, Terms(grid), b.data());
    ASSERT_EQ(std::memcmp(a.data(), b.data(), kPoints * sizeof(double)), 0) << "round " << round;
    const response_kernel::CurveStep stepA = plain->replaceInCurve(curveA.data(), before.data(), a.data());
    const response_kernel::CurveStep stepB = avx2->replaceInCurve(curveB.data(), before.data(), b.data());
    ASSERT_EQ(std::memcmp(curveA.data(), curveB.data(), kPoints * sizeof(double)), 0) << "round " << round;
    EXPECT_EQ(stepA.peak, stepB.peak);
    EXPECT_EQ(stepA.errorBound, stepB.errorBound);
    EXPECT_EQ(plain->curvePeak(curveA.data()), avx2->curvePeak(curveB.data()));
    plain->addToCurve(curveA.data(), a.data());
    avx2->addToCurve(curveB.data(), b.data());
    ASSERT_EQ(std::memcmp(curveA.data(), curveB.data(), kPoints * sizeof(double)), 0) << "round " << round;
    before = a;
  }
}

}  // namespace
}  // namespace velmora
