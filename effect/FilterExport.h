#pragma once
// A channel's filters as text that measurement tools read: Room EQ Wizard filter
// settings or Equalizer APO configuration. The active bands (gain not 0) become
// peaking filters with the Q convention of FilterImport.h in reverse (file Q = word /
// 300 by the drawn response, word / 100 as shown), and an active crossover becomes one
// second-order high- or low-pass per 12 dB/oct with the Q of its type. Crossover slopes
// that are not a multiple of 12 dB/oct cannot be written as second-order filters; they
// appear as a comment line only. Importing the text gives back the same stored values.

#include <string>

#include "effect/EffectBlock.h"
#include "effect/FilterImport.h"
#include "effect/FilterText.h"

namespace velmora {

/// The text of channel (0..5) of block; lines end with CR LF, as both tools write.
[[nodiscard]] std::string ExportFilters(const EffectBlock& block, int channel,
                                        FilterFileFormat format, QConvention convention);

}  // namespace velmora
