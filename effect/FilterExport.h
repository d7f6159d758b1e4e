#pragma once
// A channel's filters as text that measurement tools read: Room EQ Wizard filter
// settings or Equalizer APO configuration. Band k becomes peaking filter number k+1
// (bands that are flat at their default frequency and Q are left out) with the Q
// convention of FilterImport.h in reverse (file Q = word / 300 by the drawn response,
// word / 100 as shown), and an active crossover becomes one second-order high- or
// low-pass per 12 dB/oct with the Q of its type, numbered from 32. Crossover slopes that
// are not a multiple of 12 dB/oct cannot be written as second-order filters; they are
// written as a comment line that the import reads back. Importing the text gives back
// the same stored values in the same bands.

#include <string>

#include "effect/EffectBlock.h"
#include "effect/FilterImport.h"
#include "effect/FilterText.h"

namespace velmora {

/// The text of channel (0..5) of block; lines end with CR LF, as both tools write.
[[nodiscard]] std::string ExportFilters(const EffectBlock& block, int channel,
                                        FilterFileFormat format, QConvention convention);

}  // namespace velmora
