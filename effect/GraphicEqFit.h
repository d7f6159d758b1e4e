#pragma once
// Fitting the gains of the 31 bands at their default frequencies and Q so that the
// channel's drawn response follows a target curve. Neighbouring bands overlap, so
// setting each band to the curve's value at its own frequency overshoots; the fit
// minimises the squared difference over the response grid instead, within the gain
// limits (bounded Gauss-Newton: each step solves the linearised problem by projected
// coordinate descent, since a band's dB response is nearly but not quite linear in its
// gain).

#include <array>
#include <cstdint>

#include "effect/EffectBlock.h"
#include "effect/FilterResponse.h"
#include "effect/ParamTable.h"

namespace velmora {

struct GraphicEqFitInput {
  /// Wanted response in dB on the import grid (FilterImportGrid()).
  std::array<double, kResponsePoints> target{};
  GainLimits limits;
  /// Grid points between these frequencies count (Hz).
  double fromHz = 20.0;
  double toHz = 20000.0;
};

struct GraphicEqFit {
  std::array<std::int16_t, kEqBandCount> gains{};  ///< stored 0.01 dB
  int iterations = 0;
};

/// The fitted gains, rounded to 0.01 dB within the limits.
[[nodiscard]] GraphicEqFit FitDefaultBands(const GraphicEqFitInput& input);

/// Drawn response on the import grid of the 31 bands at their default frequencies and
/// Q with the given stored gains.
[[nodiscard]] std::array<double, kResponsePoints> DefaultBandsResponse(
    const std::array<std::int16_t, kEqBandCount>& gains);

}  // namespace velmora
