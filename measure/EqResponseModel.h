#pragma once
// The response model the auto-EQ fits with: the dB magnitude of one EQ band and of a
// channel's crossovers at any set of frequencies. The fit only sees this interface, so
// that a model identified from the box itself can stand in for the drawn one.
//
// A band's q is its Q word / 300, the quality factor the EQ graph draws it with; a
// model of a box that uses another convention maps the same word its own way.

#include <span>
#include <vector>

#include "effect/EffectBlock.h"

namespace velmora {

/// One EQ band as the fit sees it (continuous values before rounding).
struct EqBand {
  double frequencyHz = 1000.0;
  double gainDb = 0.0;
  double q = 1.0;  ///< Q word / 300

  friend bool operator==(const EqBand&, const EqBand&) = default;
};

/// Q word / kQWordPerDrawnQ is the drawn q of a band.
inline constexpr double kQWordPerDrawnQ = 300.0;

/// Frequencies a model is evaluated at, with the terms a second-order section at 48 kHz
/// needs there (cos and sin of -w and -2w), computed once.
class CModelGrid {
 public:
  CModelGrid() = default;
  explicit CModelGrid(std::vector<double> frequencyHz);

  [[nodiscard]] std::size_t Size() const { return m_hz.size(); }
  [[nodiscard]] const std::vector<double>& Hz() const { return m_hz; }
  [[nodiscard]] const double* Cos1() const { return m_cos1.data(); }
  [[nodiscard]] const double* Sin1() const { return m_sin1.data(); }
  [[nodiscard]] const double* Cos2() const { return m_cos2.data(); }
  [[nodiscard]] const double* Sin2() const { return m_sin2.data(); }

 private:
  std::vector<double> m_hz, m_cos1, m_sin1, m_cos2, m_sin2;
};

class IEqResponseModel {
 public:
  virtual ~IEqResponseModel() = default;
  /// dB magnitude of band at every grid point into out (grid.Size() values).
  virtual void BandDb(const EqBand& band, const CModelGrid& grid, std::span<double> out) const = 0;
  /// The same with the derivatives of the dB by ln(frequency), by the gain in dB and by
  /// ln(q). The default takes central differences of BandDb; a model that knows its
  /// formulas may do better.
  virtual void BandDbAndSlopes(const EqBand& band, const CModelGrid& grid, std::span<double> db,
                               std::span<double> dLogF, std::span<double> dGain,
                               std::span<double> dLogQ) const;
  /// dB magnitude of the high-pass and low-pass of block channel (0..5) together.
  virtual void CrossoverDb(const EffectBlock& block, int channel, const CModelGrid& grid,
                           std::span<double> out) const = 0;
};

/// The model the EQ graph draws (one peaking section per band at 48 kHz, q = word / 300;
/// a crossover is one section whose dB is scaled by slope / 12).
class CDrawnEqModel final : public IEqResponseModel {
 public:
  void BandDb(const EqBand& band, const CModelGrid& grid, std::span<double> out) const override;
  void BandDbAndSlopes(const EqBand& band, const CModelGrid& grid, std::span<double> db,
                       std::span<double> dLogF, std::span<double> dGain,
                       std::span<double> dLogQ) const override;
  void CrossoverDb(const EffectBlock& block, int channel, const CModelGrid& grid,
                   std::span<double> out) const override;
};

/// The drawn model, for callers that have no identified one.
[[nodiscard]] const IEqResponseModel& DrawnEqModel();

/// Sum of the dB of bands at every grid point.
[[nodiscard]] std::vector<double> BandsDb(const IEqResponseModel& model,
                                          std::span<const EqBand> bands, const CModelGrid& grid);

}  // namespace velmora
