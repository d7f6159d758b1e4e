#pragma once
// Reading the installation's tuning values from caedata.dat (sections "param" and
// "alert"). The file is optional and never written.

#include <string>

#include "effect/IniStore.h"
#include "effect/TuningValues.h"

namespace velmora {

/// The values of store; each missing or non-numeric key keeps its default. The gain
/// limits are taken only as a pair with minvol < maxvol, each within +-327 dB.
[[nodiscard]] TuningValues ReadTuningValues(const CIniStore& store);
/// The values of the file at path; all defaults when it is missing or unreadable.
[[nodiscard]] TuningValues ReadTuningValues(const std::string& path);

}  // namespace velmora
