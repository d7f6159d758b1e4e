#pragma once
// A measured (or predicted, or target) magnitude response: what the measurement layer
// hands between its readers, the analysis, the auto-EQ fit and the writers.

#include <vector>

namespace velmora {

/// Points in rising frequency. phaseDeg is empty when the source has no phase, otherwise
/// it has one value per point.
struct MeasuredResponse {
  std::vector<double> frequencyHz;
  std::vector<double> magnitudeDb;
  std::vector<double> phaseDeg;

  [[nodiscard]] bool HasPhase() const { return !phaseDeg.empty(); }
  [[nodiscard]] bool Empty() const { return frequencyHz.empty(); }
};

}  // namespace velmora
