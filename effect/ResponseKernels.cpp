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

constexpr std::uint64_t kExponentOne = 0x3ff0000000000000ULL;
constexpr std::uint64_t kMantissaMask = 0x000fffffffffffffULL;
// 2^52 as a double: OR-ing a small integer into its mantissa and subtracting 2^52
// converts that integer to double with integer operations only.
constexpr std::uint64_t kTwo52Bits = 0x4330000000000000ULL;
constexpr double kTwo52 = 4503599627370496.0;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtHalf = 0.70710678118654752;
constexpr double kDbPerOctave = 3.0102999566398119521;  // 10·log10(2)
constexpr double kDbPerNeper = 4.3429448190325182765;   // 10 / ln(10)
// The lanes the reductions are split into: two AVX2 registers of doubles.
constexpr std::size_t kLanes = 8;
// Unit roundoff of double (round to nearest).
constexpr double kUnitRoundoff = 1.1102230246251565e-16;  // 2^-53

VELMORA_INLINE std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
VELMORA_INLINE double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// 1 when x is not a positive normal number (zero, subnormal, negative, infinite, NaN).
VELMORA_INLINE std::uint64_t NotPositiveNormal(double x) {
  const std::uint64_t field = Bits(x) >> 52;  // sign and exponent
  return ((field - 1) >> 63) | ((field + 1) >> 11);
}

// The direct form the dB values are defined by.
double DirectDb(double num, double den) { return 20.0 * std::log10(std::sqrt(num) / std::sqrt(den)); }

VELMORA_INLINE double RatioDb(double num, double den) {
  const std::uint64_t numBits = Bits(num);
  const std::uint64_t denBits = Bits(den);
  // num = 2^kn · mn and den = 2^kd · md with mn, md in [1, 2).
  const double kn = FromBits(kTwo52Bits | (numBits >> 52)) - kTwo52;
  const double kd = FromBits(kTwo52Bits | (denBits >> 52)) - kTwo52;
  const double mn = FromBits((numBits & kMantissaMask) | kExponentOne);
  const double mdRaw = FromBits((denBits & kMantissaMask) | kExponentOne);
  // Scale md by 2 or 1/2 (exactly, in its exponent) so that mn / md lies in
  // [1/sqrt(2), sqrt(2)]; the comparisons are on the bit patterns, which order positive
  // doubles like their values.
  const std::uint64_t mnBits = Bits(mn);
  const std::uint64_t up = (Bits(mdRaw * kSqrt2) - mnBits) >> 63;     // mn > md·sqrt(2)
  const std::uint64_t down = (mnBits - Bits(mdRaw * kSqrtHalf)) >> 63;  // mn < md/sqrt(2)
  const double md = FromBits(Bits(mdRaw) + ((up - down) << 52));
  const double octaves =
      kn - kd + (FromBits(kTwo52Bits | (up + 1 - down)) - (kTwo52 + 1.0));
  // ln(mn / md) = 2·atanh(s); mn - md is exact because the two are within a factor 2.
  const double s = (mn - md) / (mn + md);
  const double z = s * s;
  const double series =
      1.0 / 3.0 +
      z * (1.0 / 5.0 +
           z * (1.0 / 7.0 +
                z * (1.0 / 9.0 +
                     z * (1.0 / 11.0 +
                          z * (1.0 / 13.0 + z * (1.0 / 15.0 + z * (1.0 / 17.0 + z * (1.0 / 19.0))))))));
  const double nepers = 2.0 * s + 2.0 * s * (z * series);
  return octaves * kDbPerOctave + kDbPerNeper * nepers;
}

// The loop bodies; each is built into a baseline and an AVX2 function below.
VELMORA_INLINE void SectionDbBody(const SectionTerms& terms, const GridTerms& grid,
                                  double* VELMORA_RESTRICT response) {
  const double a0 = terms.a0, a1 = terms.a1, a2 = terms.a2;
  const double b0 = terms.b0, b1 = terms.b1, b2 = terms.b2;
  const double scale = terms.scale;
  const double* VELMORA_RESTRICT cos1 = grid.cos1;
  const double* VELMORA_RESTRICT sin1 = grid.sin1;
  const double* VELMORA_RESTRICT cos2 = grid.cos2;
  const double* VELMORA_RESTRICT sin2 = grid.sin2;
  std::uint64_t unusual = 0;
  for (std::size_t i = 0; i < kPoints; ++i) {
    const double nr = b0 + b1 * cos1[i] + b2 * cos2[i];
    const double ni = b1 * sin1[i] + b2 * sin2[i];
    const double dr = a0 + a1 * cos1[i] + a2 * cos2[i];
    const double di = a1 * sin1[i] + a2 * sin2[i];
    const double num = nr * nr + ni * ni;
    const double den = dr * dr + di * di;
    unusual |= NotPositiveNormal(num) | NotPositiveNormal(den);
    response[i] = RatioDb(num, den) * scale;
  }
  if (unusual == 0) return;
  // Rare: a zero, an overflow or a NaN somewhere; those points take the direct form.
  for (std::size_t i = 0; i < kPoints; ++i) {
    const double nr = b0 + b1 * cos1[i] + b2 * cos2[i];
    const double ni = b1 * sin1[i] + b2 * sin2[i];
    const double dr = a0 + a1 * cos1[i] + a2 * cos2[i];
    const double di = a1 * sin1[i] + a2 * sin2[i];
    const double num = nr * nr + ni * ni;
    const double den = dr * dr + di * di;
    if ((NotPositiveNormal(num) | NotPositiveNormal(den)) != 0) response[i] = DirectDb(num, den) * scale;
  }
}

VELMORA_INLINE CurveStep ReplaceInCurveBody(double* VELMORA_RESTRICT curve,
                                            const double* VELMORA_RESTRICT before,
                                            const double* VELMORA_RESTRICT after) {
  double peak[kLanes] = {};
  double largestStep[kLanes] = {};
  double largestValue[kLanes] = {};
  double poison[kLanes] = {};  // stays 0 unless a value is infinite or NaN (x·0 = NaN)
  for (std::size_t i = 0; i < kPoints; i += kLanes) {
    for (std::size_t j = 0; j < kLanes; ++j) {
      const double step = after[i + j] - before[i + j];
      const double value = curve[i + j] + step;
      curve[i + j] = value;
      const double stepSize = std::fabs(step);
      const double valueSize = std::fabs(value);
      peak[j] = value > peak[j] ? value : peak[j];
      largestStep[j] = stepSize > largestStep[j] ? stepSize : largestStep[j];
      largestValue[j] = valueSize > largestValue[j] ? valueSize : largestValue[j];
      poison[j] += value * 0.0;
    }
  }
  CurveStep result;
  double stepMax = 0.0;
  double valueMax = 0.0;
  for (std::size_t j = 0; j < kLanes; ++j) {
    if (peak[j] > result.peak) result.peak = peak[j];
    if (largestStep[j] > stepMax) stepMax = largestStep[j];
    if (largestValue[j] > valueMax) valueMax = largestValue[j];
    if (poison[j] != 0.0) result.finite = false;  // also true for NaN
  }
  // Rounding to nearest moves each of the two operations by at most u times its result.
  result.errorBound = kUnitRoundoff * (stepMax + valueMax);
  return result;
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

double PowerRatioDb(double num, double den) { return RatioDb(num, den); }

void SectionDb(const SectionTerms& terms, const GridTerms& grid, double* response) {
  Active().sectionDb(terms, grid, response);
}

CurveStep ReplaceInCurve(double* curve, const double* before, const double* after) {
  return Active().replaceInCurve(curve, before, after);
}

void AddToCurve(double* curve, const double* response) { Active().addToCurve(curve, response); }

double CurvePeak(const double* curve) { return Active().curvePeak(curve); }

}  // namespace velmora::response_kernel
