#include "effect/ResponseKernels.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Each loop is built twice where the toolchain can target AVX2 per function: for the
// baseline instruction set and for AVX2 (no FMA: contracting a·b + c would round
// differently from the baseline build). The set is chosen once, at the first call: AVX2
// where the processor has it, unless VELMORA_PLAIN_KERNELS asks for the baseline one.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_HAS_AVX2_BUILD 1
#define VELMORA_AVX2 __attribute__((target("avx2")))
#else
#define VELMORA_HAS_AVX2_BUILD 0
#define VELMORA_AVX2
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VELMORA_RESTRICT __restrict
#define VELMORA_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define VELMORA_RESTRICT __restrict
#define VELMORA_INLINE __forceinline
#else
#define VELMORA_RESTRICT
#define VELMORA_INLINE inline
#endif

namespace velmora::response_kernel {
namespace {

// 2^52 as a double: OR-ing a small integer into its mantissa and subtracting 2^52
// converts that integer to double with integer operations only.
constexpr std::uint64_t kTwo52Bits = 0x4330000000000000ULL;
constexpr double kTwo52 = 4503599627370496.0;
constexpr std::uint64_t kWholeSteps = 0xfff0000000000000ULL;  // sign and exponent bits
constexpr std::uint64_t kHalfUnit = 0x0008000000000000ULL;      // half an exponent step
constexpr std::uint64_t kSignBit = 0x8000000000000000ULL;
constexpr double kDbPerOctave = 3.0102999566398119521;  // 10·log10(2)
constexpr double kDbPerNeper = 4.3429448190325182765;   // 10 / ln(10)
// The lanes the reductions are split into: two AVX2 registers of doubles.
constexpr std::size_t kLanes = 8;
// Unit roundoff of double (round to nearest).
constexpr double kUnitRoundoff = 1.1102230246251565e-16;  // 2^-53
constexpr double kLargest = 1.7976931348623157e308;
// The squared magnitudes the fast form takes: [2^-1021, 2^1022), so that a value scaled
// by a power of two to within a factor 1.5 of another stays a normal number.
constexpr double kFastSmallest = 4.4501477170144028e-308;  // 2^-1021
constexpr double kFastLimit = 4.4942328371557898e307;      // 2^1022

// The series (atanh(s)/s - 1)/s² = 1/3 + z/5 + z²/7 + ... in z = s², for z up to
// 0.0401 (|s| up to 1/5 and a little margin): the polynomial of degree 6 through the
// Chebyshev nodes of that range, whose error moves the result by about a quarter of a
// unit in its last place at most.
constexpr double kSeries0 = 0.3333333333333347;
constexpr double kSeries1 = 0.19999999999667778;
constexpr double kSeries2 = 0.14285714418022774;
constexpr double kSeries3 = 0.11111091388337241;
constexpr double kSeries4 = 0.09092305123147032;
constexpr double kSeries5 = 0.07641851876201573;
constexpr double kSeries6 = 0.07559243554362285;

VELMORA_INLINE std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
VELMORA_INLINE double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Whether the fast form takes x (false for zero, subnormal, huge, infinite or NaN).
VELMORA_INLINE bool InFastRange(double x) { return x >= kFastSmallest && x < kFastLimit; }

// The direct form the dB values are defined by.
double DirectDb(double num, double den) { return 20.0 * std::log10(std::sqrt(num) / std::sqrt(den)); }

// The factors of one scale: dB per octave, and dB per neper times the series
// (2·atanh(s) nepers = 2s·(1 + z/3 + z²/5 + ...)).
struct DbTerms {
  double octaveDb;
  double s0, s1, s2, s3, s4, s5, s6, s7;
};

VELMORA_INLINE DbTerms ScaledTerms(double scale) {
  const double k = 2.0 * kDbPerNeper * scale;
  return {kDbPerOctave * scale, k,
          k * kSeries0, k * kSeries1, k * kSeries2, k * kSeries3, k * kSeries4, k * kSeries5,
          k * kSeries6};
}

// 10·log10(num / den)·scale for num and den in the fast range, c = ScaledTerms(scale).
VELMORA_INLINE double RatioDb(double num, double den, const DbTerms& c) {
  // A double's bit pattern over 2^52 is its biased exponent plus its mantissa fraction,
  // so the difference of two patterns, rounded to whole exponent steps, is the power of
  // two k that brings den nearest to num: num / (den·2^k) lies in [2/3, 3/2]. It is
  // computed offset by 2^63 (2048 steps), which keeps it positive.
  const std::uint64_t steps = Bits(num) - Bits(den) + (kHalfUnit + kSignBit);
  // den·2^k, exactly (it stays normal in the fast range): k added to its exponent.
  const double scaled = FromBits(Bits(den) + (steps & kWholeSteps) - kSignBit);
  // k as a double, converted in the integer unit: k + 2048 in the mantissa of 2^52.
  const double octaves = FromBits(kTwo52Bits | (steps >> 52)) - (kTwo52 + 2048.0);
  // ln(num / scaled) = 2·atanh(s); num - scaled is exact because the two are within a
  // factor 2.
  const double s = (num - scaled) / (num + scaled);
  const double z = s * s;
  const double series =
      c.s0 + z * (c.s1 + z * (c.s2 + z * (c.s3 + z * (c.s4 + z * (c.s5 + z * (c.s6 + z * c.s7))))));
  return octaves * c.octaveDb + s * series;
}

// A section's terms as the loops use them.
struct SectionLoop {
  double a0, a1, a2, b0, b1, b2, scale;
  DbTerms db;
  const double* VELMORA_RESTRICT cos1;
  const double* VELMORA_RESTRICT sin1;
  const double* VELMORA_RESTRICT cos2;
  const double* VELMORA_RESTRICT sin2;
};

VELMORA_INLINE SectionLoop MakeLoop(const SectionTerms& terms, const GridTerms& grid) {
  return {terms.a0, terms.a1, terms.a2, terms.b0, terms.b1, terms.b2, terms.scale,
          ScaledTerms(terms.scale), grid.cos1, grid.sin1, grid.cos2, grid.sin2};
}

// |N|² and |D|² at grid point i.
VELMORA_INLINE void SquaredMagnitudes(const SectionLoop& s, std::size_t i, double& num, double& den) {
  const double nr = s.b0 + s.b1 * s.cos1[i] + s.b2 * s.cos2[i];
  const double ni = s.b1 * s.sin1[i] + s.b2 * s.sin2[i];
  const double dr = s.a0 + s.a1 * s.cos1[i] + s.a2 * s.cos2[i];
  const double di = s.a1 * s.sin1[i] + s.a2 * s.sin2[i];
  num = nr * nr + ni * ni;
  den = dr * dr + di * di;
}

// Whether any squared magnitude lies outside the fast range, per lane: the smallest of
// them (below the range for zero or a tiny value) and their sum (at or above the
// range's limit, or NaN, when one is; a sum of large values that passes the limit only
// costs a second pass that finds no such point).
struct MagnitudeCheck {
  double smallest[kLanes];
  double total[kLanes];

  VELMORA_INLINE MagnitudeCheck() {
    for (std::size_t j = 0; j < kLanes; ++j) {
      smallest[j] = kFastSmallest;
      total[j] = 0.0;
    }
  }
  VELMORA_INLINE void Add(std::size_t j, double num, double den) {
    smallest[j] = num < smallest[j] ? num : smallest[j];
    smallest[j] = den < smallest[j] ? den : smallest[j];
    total[j] += num + den;
  }
  [[nodiscard]] VELMORA_INLINE bool Unusual() const {
    bool unusual = false;
    for (std::size_t j = 0; j < kLanes; ++j)
      if (smallest[j] < kFastSmallest || !(total[j] < kFastLimit)) unusual = true;
    return unusual;
  }
};

// The points whose squared magnitudes lie outside the fast range get the direct form's
// value (rare: a zero, an overflow or a NaN).
VELMORA_INLINE void DirectWhereUnusual(const SectionLoop& s, double* VELMORA_RESTRICT response) {
  for (std::size_t i = 0; i < kPoints; ++i) {
    double num, den;
    SquaredMagnitudes(s, i, num, den);
    if (!InFastRange(num) || !InFastRange(den)) response[i] = DirectDb(num, den) * s.scale;
  }
}

// The running figures of a curve step, per lane: the largest and the smallest value
// (0 included; the largest magnitude is the larger of the two sizes), the largest step
// and the sum of the values (infinite or NaN when a value is; dB values never add up to
// an overflow).
struct StepLanes {
  double peak[kLanes] = {};
  double lowest[kLanes] = {};
  double largestStep[kLanes] = {};
  double total[kLanes] = {};

  VELMORA_INLINE void Add(std::size_t j, double step, double value) {
    const double stepSize = std::fabs(step);
    peak[j] = value > peak[j] ? value : peak[j];
    lowest[j] = value < lowest[j] ? value : lowest[j];
    largestStep[j] = stepSize > largestStep[j] ? stepSize : largestStep[j];
    total[j] += value;
  }
  [[nodiscard]] VELMORA_INLINE CurveStep Result() const {
    CurveStep result;
    double stepMax = 0.0;
    double valueMax = 0.0;
    for (std::size_t j = 0; j < kLanes; ++j) {
      if (peak[j] > result.peak) result.peak = peak[j];
      if (peak[j] > valueMax) valueMax = peak[j];
      if (-lowest[j] > valueMax) valueMax = -lowest[j];
      if (largestStep[j] > stepMax) stepMax = largestStep[j];
      if (!(std::fabs(total[j]) <= kLargest)) result.finite = false;  // also for NaN
    }
    // Rounding to nearest moves each of the two operations by at most u times its result.
    result.errorBound = kUnitRoundoff * (stepMax + valueMax);
    return result;
  }
};

// The loop bodies; each is built into a baseline and an AVX2 function below.
VELMORA_INLINE void SectionDbBody(const SectionTerms& terms, const GridTerms& grid,
                                  double* VELMORA_RESTRICT response) {
  const SectionLoop s = MakeLoop(terms, grid);
  MagnitudeCheck check;
  for (std::size_t i = 0; i < kPoints; i += kLanes) {
    for (std::size_t j = 0; j < kLanes; ++j) {
      double num, den;
      SquaredMagnitudes(s, i + j, num, den);
      check.Add(j, num, den);
      response[i + j] = RatioDb(num, den, s.db);
    }
  }
  if (check.Unusual()) DirectWhereUnusual(s, response);
}

VELMORA_INLINE CurveStep ReplaceInCurveBody(double* VELMORA_RESTRICT curve,
                                            const double* VELMORA_RESTRICT before,
                                            const double* VELMORA_RESTRICT after) {
  StepLanes lanes;
  for (std::size_t i = 0; i < kPoints; i += kLanes) {
    for (std::size_t j = 0; j < kLanes; ++j) {
      const double step = after[i + j] - before[i + j];
      const double value = curve[i + j] + step;
      curve[i + j] = value;
      lanes.Add(j, step, value);
    }
  }
  return lanes.Result();
}

VELMORA_INLINE void AddToCurveBody(double* VELMORA_RESTRICT curve,
                                   const double* VELMORA_RESTRICT response) {
  for (std::size_t i = 0; i < kPoints; ++i) curve[i] += response[i];
}

VELMORA_INLINE double CurvePeakBody(const double* VELMORA_RESTRICT curve) {
  double lanes[kLanes] = {};
  for (std::size_t i = 0; i < kPoints; i += kLanes)
    for (std::size_t j = 0; j < kLanes; ++j) lanes[j] = curve[i + j] > lanes[j] ? curve[i + j] : lanes[j];
  double peak = 0.0;
  for (double lane : lanes)
    if (lane > peak) peak = lane;
  return peak;
}

void SectionDbPlain(const SectionTerms& terms, const GridTerms& grid, double* response) {
  SectionDbBody(terms, grid, response);
}
CurveStep ReplaceInCurvePlain(double* curve, const double* before, const double* after) {
  return ReplaceInCurveBody(curve, before, after);
}
void AddToCurvePlain(double* curve, const double* response) { AddToCurveBody(curve, response); }
double CurvePeakPlain(const double* curve) { return CurvePeakBody(curve); }

#if VELMORA_HAS_AVX2_BUILD
VELMORA_AVX2 void SectionDbAvx2(const SectionTerms& terms, const GridTerms& grid, double* response) {
  SectionDbBody(terms, grid, response);
}
VELMORA_AVX2 CurveStep ReplaceInCurveAvx2(double* curve, const double* before, const double* after) {
  return ReplaceInCurveBody(curve, before, after);
}
VELMORA_AVX2 void AddToCurveAvx2(double* curve, const double* response) { AddToCurveBody(curve, response); }
VELMORA_AVX2 double CurvePeakAvx2(const double* curve) { return CurvePeakBody(curve); }
#endif

constexpr KernelTable kPlain = {KernelSet::Plain, SectionDbPlain, ReplaceInCurvePlain, AddToCurvePlain,
                                CurvePeakPlain};
#if VELMORA_HAS_AVX2_BUILD
constexpr KernelTable kAvx2 = {KernelSet::Avx2, SectionDbAvx2, ReplaceInCurveAvx2, AddToCurveAvx2,
                               CurvePeakAvx2};
#endif

bool PlainAskedFor() {
  const char* value = std::getenv("VELMORA_PLAIN_KERNELS");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

const KernelTable& Choose() {
#if VELMORA_HAS_AVX2_BUILD
  if (!PlainAskedFor() && Avx2Available()) return kAvx2;
#endif
  return kPlain;
}

// The table in use, chosen at the first call.
const KernelTable& Active() {
  static const KernelTable& table = Choose();
  return table;
}

}  // namespace

bool Avx2Available() {
#if VELMORA_HAS_AVX2_BUILD
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

const KernelTable* Kernels(KernelSet set) {
  if (set == KernelSet::Plain) return &kPlain;
#if VELMORA_HAS_AVX2_BUILD
  if (Avx2Available()) return &kAvx2;
#endif
  return nullptr;
}

KernelSet ActiveKernelSet() { return Active().set; }

double PowerRatioDb(double num, double den) {
  if (!InFastRange(num) || !InFastRange(den)) return DirectDb(num, den);
  return RatioDb(num, den, ScaledTerms(1.0));
}

void SectionDb(const SectionTerms& terms, const GridTerms& grid, double* response) {
  Active().sectionDb(terms, grid, response);
}

CurveStep ReplaceInCurve(double* curve, const double* before, const double* after) {
  return Active().replaceInCurve(curve, before, after);
}

void AddToCurve(double* curve, const double* response) { Active().addToCurve(curve, response); }

double CurvePeak(const double* curve) { return Active().curvePeak(curve); }

}  // namespace velmora::response_kernel
