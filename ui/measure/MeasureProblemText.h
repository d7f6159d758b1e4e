#pragma once
// The measurement engine's reasons (MeasureProblem), the response file reader's
// (ResponseTextResult) and the fit's (CarTuneResult) in the interface language: one
// sentence per reason, with what it names and its figures.

#include <QString>

#include "measure/CarTune.h"
#include "measure/MeasureProblem.h"
#include "measure/ResponseText.h"

namespace velmora::ui {

/// problem in words (no full stop: it goes into "The measurement failed: %1"); the
/// sound system's own text stands only where nothing else is known.
[[nodiscard]] QString MeasureProblemText(const MeasureProblem& problem);

/// Why a calibration, target or measurement file was refused, with its line and figures
/// (no full stop: it goes into "The calibration file cannot be read: %1"); the reader's
/// English text stands only for a result without a reason.
[[nodiscard]] QString ResponseTextProblemText(const ResponseTextResult& result);

/// Why the bands could not be fitted, naming the channel (no full stop: it goes into
/// "The bands could not be fitted: %1"); the English text stands only without a reason.
[[nodiscard]] QString FitProblemText(const CarTuneResult& result);

}  // namespace velmora::ui
