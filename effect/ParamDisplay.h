#pragma once
// User-facing text and signed value of any parameter, for listings such as the
// command-line front end's. The texts follow the main window's display rules.

#include <string>

#include "effect/EffectBlock.h"

namespace velmora {

/// The parameter's value as the program shows it: masks as the set channels' labels
/// ("CH1 CH3", "none"), volumes "6dB" / "OFF", delays "%0.03fms", crossover type bytes
/// "Butterworth 12dB/Oct" / "Bessel OFF", corners "%dHz" / "OFF", Q "7.60", gains
/// "-1.50dB", thresholds "6.0dBu", attacks "0.3ms" / "20ms", releases "Atk*4", the noise
/// gate "0".."20". Empty for an index outside 0..617.
[[nodiscard]] std::string FormatParamValue(const EffectBlock& block, int index);

/// The stored value of parameter index: EQ gains and thresholds as two's complement,
/// every other parameter unsigned. 0 for an index outside 0..617.
[[nodiscard]] int StoredValue(const EffectBlock& block, int index);

}  // namespace velmora
