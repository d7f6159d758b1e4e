/*
 * Predicts band and crossover levels in dB with the Q and slopes of the convention the model was
 * built with, so that a fit using it works on what the box will play. Results go into the caller's
 * span, and neither method writes past its end.
 */
#include "measure/BoxEqModel.h"

#include <cmath>

#include "effect/FilterResponse.h"

namespace velmora {

void CBoxEqModel::BandDb(const EqBand& band, const CModelGrid& grid, std::span<double> out) const {
  FilterSection section;
  section.kind = SectionKind::Band;
  section.shape = ResponseShape::Peaking;
  section.frequency = band.frequencyHz;
  section.gain = band.gainDb;
  // The fit's q is the word / 300; a box that takes the word / 100 as its Q has three
  // times the q for the same word.
  section.q = m_convention.q == QConvention::Word ? band.q * 3.0 : band.q;
  // Every field of the section has to be set before this call, which turns them into the biquad
  // coefficients read below.
  ComputeCoefficients(section);
  for (std::size_t i = 0; i < grid.Size() && i < out.size(); ++i) {
    const double c1 = grid.Cos1()[i], s1 = grid.Sin1()[i], c2 = grid.Cos2()[i], s2 = grid.Sin2()[i];
    // Numerator and denominator are evaluated on the unit circle from the grid's cosines and sines
    // of the angle and its double. Both imaginary parts carry the opposite sign to the usual form,
    // which leaves the squared magnitudes unchanged. As these are squares, the factor is 10 and
    // not 20.
    const double nr = section.b0 + section.b1 * c1 + section.b2 * c2;
    const double ni = section.b1 * s1 + section.b2 * s2;
    const double dr = section.a0 + section.a1 * c1 + section.a2 * c2;
    const double di = section.a1 * s1 + section.a2 * s2;
    out[i] = 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
  }
}

void CBoxEqModel::CrossoverDb(const EffectBlock& block, int channel, const CModelGrid& grid,
                              std::span<double> out) const {
  BoxModelParts parts;
  parts.gain = false;
  parts.delay = false;
  parts.bands = false;
  const std::vector<double> db = ChannelMagnitudeDb(block, channel, grid.Hz(), m_convention, parts);
  for (std::size_t i = 0; i < db.size() && i < out.size(); ++i) out[i] = db[i];
}

}  // namespace velmora
