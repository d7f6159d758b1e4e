#pragma once
// CCurvePrediction: the curves the EQ graph draws for one measured channel, on the
// graph's own frequencies: what was measured, what the tune being edited is predicted to
// give, and the target. The prediction is
//
//     predicted(f) = measured(f) - F(measuredWith, f) + F(tune, f)
//
// where F(block, f) is the dB magnitude of the channel's filters in block — its 31 bands
// (none while the channel's EQ is bypassed) and its two crossovers, without level,
// polarity or delay — under the box's convention (the identified one, else the drawn
// model). The measurement's own term is computed once per measurement; the tune's is
// kept per band and per crossover pair, so that an edit of one band costs one band's
// evaluation and a sum: Update follows a drag at the speed of the graph.
//
// Points outside what was measured (or outside the target) are NaN: the graph leaves
// them out.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "effect/EffectBlock.h"
#include "effect/FilterResponse.h"
#include "measure/BoxEqModel.h"
#include "measure/EqResponseModel.h"
#include "measure/MeasuredResponse.h"
#include "measure/TuneMeasurements.h"

namespace velmora {

class CCurvePrediction {
 public:
  /// frequencyHz: the graph's points, rising, 0 < f < 24000.
  explicit CCurvePrediction(std::vector<double> frequencyHz = {});

  [[nodiscard]] const std::vector<double>& Frequencies() const { return m_grid.Hz(); }

  /// Takes channel's measurement and target from measurements (none: nothing to show)
  /// under their convention; the tune's term is recomputed on the next Update.
  void SetSource(const CTuneMeasurements& measurements, int channel);
  [[nodiscard]] int Channel() const { return m_channel; }
  [[nodiscard]] bool HasMeasured() const { return m_hasMeasured; }
  [[nodiscard]] bool HasTarget() const { return m_hasTarget; }

  /// Brings the prediction to the tune in block (the channel set by SetSource). Only
  /// the bands and crossovers that differ from the last Update are evaluated again.
  void Update(const EffectBlock& block);

  /// dB per frequency (NaN where there is nothing); empty before SetSource found one.
  [[nodiscard]] const std::vector<double>& Measured() const { return m_measured; }
  [[nodiscard]] const std::vector<double>& Predicted() const { return m_predicted; }
  [[nodiscard]] const std::vector<double>& Target() const { return m_target; }

  /// Bands evaluated by the last Update (for the tests of the incremental path).
  [[nodiscard]] int BandsEvaluatedLastUpdate() const { return m_evaluated; }

 private:
  static constexpr int kBands = kEqBandCount;
  struct BandState {
    bool active = false;  ///< |gain| >= 0.01 dB and the EQ not bypassed
    EqBand band;
    std::vector<double> db;
  };
  [[nodiscard]] static EqBand BandOf(const EffectBlock& block, int channel, int band);
  [[nodiscard]] static bool SameCrossovers(const EffectBlock& a, const EffectBlock& b, int channel);
  /// F(block) on the grid (used once per measurement).
  [[nodiscard]] std::vector<double> FiltersDb(const EffectBlock& block) const;

  CModelGrid m_grid;
  int m_channel = -1;
  BoxConvention m_convention;
  bool m_hasMeasured = false;
  bool m_hasTarget = false;
  std::vector<double> m_measured;
  std::vector<double> m_base;  ///< measured - F(measuredWith)
  std::vector<double> m_target;
  std::vector<double> m_predicted;

  // The tune's term, per part.
  bool m_tuneValid = false;
  EffectBlock m_lastBlock;
  std::array<BandState, kBands> m_bands;
  std::vector<double> m_crossoverDb;
  int m_evaluated = 0;
};

/// dB of response at each frequency, linear in log frequency between its points and
/// NaN outside its range (the graph draws nothing there).
[[nodiscard]] std::vector<double> ResponseOnFrequencies(const MeasuredResponse& response,
                                                        std::span<const double> frequencyHz);

}  // namespace velmora
