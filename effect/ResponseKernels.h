#pragma once
// The inner loops of the response model, over the 1024 grid points: one section's dB
// magnitude, the channel curve's sums and its peak. They are written so that the
// compiler vectorises them (no calls, no branches in the loop bodies, the reductions
// split into fixed lanes), and on x86-64 each loop is built twice, for the baseline
// instruction set ("plain") and for AVX2; the AVX2 set is used where the processor has
// it, unless the environment variable VELMORA_PLAIN_KERNELS is set (not empty, not 0),
// which forces the plain set for benchmarks and tests. Every lane computes the same
// operations in the same order, so the results do not depend on the instruction set.

#include <cstddef>
#include <cstdint>

namespace velmora::response_kernel {

inline constexpr std::size_t kPoints = 1024;  // the grid size, a multiple of the lanes

/// A section's coefficients (a0 = 1 is implied by the formulas but kept as given) and
/// the factor its dB values are scaled by (the slope factor of a crossover, 1 for a band).
struct SectionTerms {
  double a0 = 1.0, a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;
  double scale = 1.0;
};

/// cos and sin of -w and -2w per grid point.
struct GridTerms {
  const double* cos1;
  const double* sin1;
  const double* cos2;
  const double* sin2;
};

/// 10·log10(num / den) for num and den in [2^-1021, 2^1022), within a few units in the
/// last place of the exact value: den is scaled by the power of two 2^k that brings it
/// within a factor 1.5 of num (k whole octaves), and the logarithm of the remaining
/// ratio m is 2·atanh(s) with s = (m - 1)/(m + 1), a polynomial in s². Other values
/// (zero, subnormal, huge, infinite, NaN) get the direct formula.
[[nodiscard]] double PowerRatioDb(double num, double den);

/// response[i] = 20·log10(|N(w_i)| / |D(w_i)|) · scale, computed as 10·log10 of
/// |N|² / |D|². Points whose squared magnitudes lie outside PowerRatioDb's fast range
/// (zero, subnormal, huge, infinite or NaN) get the value of the direct formula (so
/// -inf, +inf or NaN as before).
void SectionDb(const SectionTerms& terms, const GridTerms& grid, double* response);

/// What one replaced section did to the curve.
struct CurveStep {
  double peak = 0.0;        // max(0, curve) after the step
  double errorBound = 0.0;  // bound on the rounding this step added to any point
  bool finite = true;       // false when a point became infinite or NaN
};

/// curve[i] += after[i] - before[i]; the peak and the rounding bound of the result.
[[nodiscard]] CurveStep ReplaceInCurve(double* curve, const double* before, const double* after);

/// curve[i] += response[i].
void AddToCurve(double* curve, const double* response);

/// max(0, curve[i]) with the comparison "value > peak" of a running scan.
[[nodiscard]] double CurvePeak(const double* curve);

enum class KernelSet { Plain, Avx2 };

/// The four loops of one instruction set.
struct KernelTable {
  KernelSet set;
  void (*sectionDb)(const SectionTerms&, const GridTerms&, double*);
  CurveStep (*replaceInCurve)(double*, const double*, const double*);
  void (*addToCurve)(double*, const double*);
  double (*curvePeak)(const double*);
};

/// The set the functions above use (fixed at their first call).
[[nodiscard]] KernelSet ActiveKernelSet();
/// Whether this build and this processor have the AVX2 set.
[[nodiscard]] bool Avx2Available();
/// One set's loops, for tests that compare the sets; nullptr where the set is missing.
[[nodiscard]] const KernelTable* Kernels(KernelSet set);

}  // namespace velmora::response_kernel
