#pragma once
// The auto-EQ's response model for a box of a known convention (see BoxModel): the
// same bands and crossovers, with the Q and slopes the box was identified to use. With
// the drawn convention it answers what the drawn model answers.

#include "measure/BoxModel.h"
#include "measure/EqResponseModel.h"

namespace velmora {

class CBoxEqModel final : public IEqResponseModel {
 public:
  explicit CBoxEqModel(BoxConvention convention) : m_convention(convention) {}
  void BandDb(const EqBand& band, const CModelGrid& grid, std::span<double> out) const override;
  void CrossoverDb(const EffectBlock& block, int channel, const CModelGrid& grid,
                   std::span<double> out) const override;

 private:
  BoxConvention m_convention;
};

}  // namespace velmora
