#pragma once
// The measurement engine's reasons (MeasureProblem) in the interface language: one
// sentence per reason, with the channel or device it names and its figures.

#include <QString>

#include "measure/MeasureProblem.h"

namespace velmora::ui {

/// problem in words (no full stop: it goes into "The measurement failed: %1"); the
/// sound system's own text stands only where nothing else is known.
[[nodiscard]] QString MeasureProblemText(const MeasureProblem& problem);

}  // namespace velmora::ui
