/*
 * Predicts a channel's curve by taking the filters that were active during the measurement out of
 * it and adding those of the edited tune. SetSource must come first: it resamples the measurement
 * and target onto the graph's grid and stores the filter-free base. Update then refreshes only the
 * cached band and crossover curves that changed and sums them onto that base. The caches hold for
 * one channel and convention, so SetSource invalidates them.
 */
#include "measure/CurvePrediction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "measure/BoxModel.h"

namespace velmora {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A band this close to 0 dB changes nothing (the box model leaves it out too).
constexpr double kSilentBandDb = 0.01;

// Exact comparison on purpose: the smallest edit has to count as a change, or a stale curve would
// be kept.
bool SameArgs(const CrossoverArgs& a, const CrossoverArgs& b) {
  return a.shape == b.shape && a.frequency == b.frequency && a.slopeDbPerOct == b.slopeDbPerOct && a.q == b.q;
}

// The control byte holds one bit per channel: 0b0100 bypasses channel 2 alone.
bool Bypassed(const EffectBlock& block, int channel) {
  return ((block.Byte(block_offset::kPassCtrl) >> channel) & 1) != 0;
}

}  // namespace

// frequencyHz must rise, because the segment index j only moves forward. Points without data keep
// the NaN they start with.
std::vector<double> ResponseOnFrequencies(const MeasuredResponse& response, std::span<const double> frequencyHz) {
  std::vector<double> out(frequencyHz.size(), kNaN);
  const std::vector<double>& hz = response.frequencyHz;
  const std::vector<double>& db = response.magnitudeDb;
  const std::size_t n = std::min(hz.size(), db.size());
  if (n == 0) return out;
  if (n == 1) {
    // One point (a flat target): the whole range at its level.
    std::fill(out.begin(), out.end(), db[0]);
    return out;
  }
  std::size_t j = 0;
  for (std::size_t i = 0; i < frequencyHz.size(); ++i) {
    const double f = frequencyHz[i];
    if (!(f >= hz[0] && f <= hz[n - 1]) || f <= 0.0) continue;
    while (j + 2 < n && hz[j + 1] < f) ++j;
    const double f0 = hz[j], f1 = hz[j + 1];
    // A segment that starts at 0 Hz or has no width has no usable logarithm, so its left level is
    // taken.
    if (!(f0 > 0.0) || !(f1 > f0)) {
      out[i] = db[j];
      continue;
    }
    // Position within the segment in log frequency: between 100 Hz at 0 dB and 400 Hz at -6 dB,
    // 200 Hz gives t = 0.5 and -3 dB.
    const double t = std::log(f / f0) / std::log(f1 / f0);
    out[i] = db[j] + (db[j + 1] - db[j]) * std::clamp(t, 0.0, 1.0);
  }
  return out;
}

CCurvePrediction::CCurvePrediction(std::vector<double> frequencyHz) : m_grid(std::move(frequencyHz)) {}

EqBand CCurvePrediction::BandOf(const EffectBlock& block, int channel, int band) {
  const FilterSection section = BandSection(block, channel, band);
  return EqBand{section.frequency, section.gain, section.q};
}

bool CCurvePrediction::SameCrossovers(const EffectBlock& a, const EffectBlock& b, int channel) {
  return SameArgs(HighPassArgs(a, channel), HighPassArgs(b, channel)) &&
         SameArgs(LowPassArgs(a, channel), LowPassArgs(b, channel));
}

// Reads m_channel and m_convention, so SetSource assigns both before calling it.
std::vector<double> CCurvePrediction::FiltersDb(const EffectBlock& block) const {
  BoxModelParts parts;
  parts.gain = false;
  parts.delay = false;
  return ChannelMagnitudeDb(block, m_channel, m_grid.Hz(), m_convention, parts);
}

void CCurvePrediction::SetSource(const CTuneMeasurements& measurements, int channel) {
  m_channel = channel;
  m_convention = measurements.Convention().value_or(BoxConvention{});
  m_tuneValid = false;
  const ChannelCurves* curves = measurements.Measured(channel);
  m_hasMeasured = curves != nullptr && !curves->measured.Empty();
  const std::size_t n = m_grid.Size();
  if (m_hasMeasured) {
    m_measured = ResponseOnFrequencies(curves->measured, m_grid.Hz());
    const std::vector<double> with = FiltersDb(curves->measuredWith);
    m_base.resize(n);
    // NaN outside the measured range passes through this subtraction and later through Update's
    // sums, so the prediction has the same gaps.
    for (std::size_t i = 0; i < n; ++i) m_base[i] = m_measured[i] - with[i];
  } else {
    m_measured.clear();
    m_base.clear();
  }
  const MeasuredResponse& target = measurements.Target(channel);
  m_hasTarget = !target.Empty();
  m_target = m_hasTarget ? ResponseOnFrequencies(target, m_grid.Hz()) : std::vector<double>{};
  m_predicted.clear();
}

void CCurvePrediction::Update(const EffectBlock& block) {
  m_evaluated = 0;
  if (!m_hasMeasured || m_channel < 0 || m_channel >= kChannelCount) {
    m_predicted.clear();
    return;
  }
  const std::size_t n = m_grid.Size();
  const CBoxEqModel model(m_convention);
  const bool bypassed = Bypassed(block, m_channel);
  for (int k = 0; k < kBands; ++k) {
    BandState& state = m_bands[static_cast<std::size_t>(k)];
    const EqBand band = BandOf(block, m_channel, k);
    const bool active = !bypassed && std::fabs(band.gainDb) >= kSilentBandDb;
    // A band that stays inactive is skipped even if its frequency or q moved, since it adds
    // nothing.
    if (m_tuneValid && active == state.active && (!active || band == state.band)) continue;
    state.active = active;
    state.band = band;
    if (active) {
      state.db.resize(n);
      model.BandDb(band, m_grid, state.db);
      ++m_evaluated;
    }
  }
  // Compares with the block of the previous Update, so m_lastBlock may be replaced only after this
  // test.
  if (!m_tuneValid || !SameCrossovers(block, m_lastBlock, m_channel)) {
    m_crossoverDb.assign(n, 0.0);
    model.CrossoverDb(block, m_channel, m_grid, m_crossoverDb);
  }
  m_lastBlock = block;
  m_tuneValid = true;

  // Summed afresh from the base each time, so rounding errors do not build up over a long drag. A
  // base of -4 dB, crossovers of -1 dB and one band of +3 dB give -2 dB.
  m_predicted.assign(m_base.begin(), m_base.end());
  for (std::size_t i = 0; i < n; ++i) m_predicted[i] += m_crossoverDb[i];
  for (const BandState& state : m_bands) {
    if (!state.active) continue;
    for (std::size_t i = 0; i < n; ++i) m_predicted[i] += state.db[i];
  }
}

}  // namespace velmora
