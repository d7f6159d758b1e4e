/*
 * Keeps the drawn frequency response of one channel: biquad coefficients per section, each
 * section's dB values on a log-spaced grid, and the curve that is their sum. Parameters come out
 * of an EffectBlock as FilterSection or CrossoverArgs values and enter a ChannelResponse through
 * the Init and Update functions, which recompute the changed sections and then re-sum or patch the
 * curve. These record functions share one process-wide grid. Until it is built, parameters and
 * coefficients are stored but responses and the curve stay flat, and RecomputeChannel then fills
 * them in. A record has to pass InitChannelResponse before the updates have any effect.
 */
#include "effect/FilterResponse.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "effect/ResponseKernels.h"

namespace velmora {
namespace {

// The kernels take bare pointers without a length, so their point count has to equal the size of
// the vectors and grid arrays handed to them.
static_assert(kResponsePoints == static_cast<int>(response_kernel::kPoints));

constexpr double kPi = 3.14159265358979;
constexpr double kTwoPi = 6.28318530717958;
constexpr double kGridStep = 0.0009765625;  // 1 / 1024
// Stored gains are whole hundredths of a dB, so a gain word of 1 or -1 gives 0.01 dB and already
// counts as active; among stored values just 0 is flat.
constexpr double kMinActiveGain = 0.01;     // dB; a band below this is flat
constexpr double kMinActiveSlope = 0.01;    // dB per octave; below this a crossover is off
// Both corner limits are inclusive, so a corner stored as 20000 Hz switches the crossover off
// while 19999 Hz still draws it.
constexpr double kMinCornerHz = 20.0;
constexpr double kMaxCornerHz = 19999.0;
// Smallest q a band can be drawn with (Q 0.40 / 3); a box that reports a Q word of 0
// would otherwise divide by zero and fill the curve with NaN.
constexpr double kMinDrawnQ = 0.4 / 3.0;

ResponseGrid& MutableGrid() {
  static ResponseGrid grid;
  return grid;
}

// A negative start frequency marks a grid that is not built. The comparison is also false for NaN,
// which is why BuildResponseGrid never stores one.
bool GridBuilt(const ResponseGrid& grid) { return grid.startFrequency >= 0.0; }

// Guards the raw indexing and the kernel calls below: a record that was never initialised, or
// whose curve could not be allocated, fails here and the update functions leave it alone.
bool HasSections(const ChannelResponse& record) {
  return record.sections.size() == static_cast<std::size_t>(kSectionCount) &&
         record.curve.size() == static_cast<std::size_t>(kResponsePoints);
}

void ZeroResponse(FilterSection& section) {
  std::fill(section.response.begin(), section.response.end(), 0.0);
}

// Coefficients and response are not copied, so they still describe the old filter afterwards; the
// caller has to recompute them, or zero the response if the band is flat.
void CopyParameters(FilterSection& target, const FilterSection& source) {
  target.kind = source.kind;
  target.shape = source.shape;
  target.frequency = source.frequency;
  target.gain = source.gain;
  target.q = source.q;
}

// Coefficients, a cleared response and, once the grid exists, the evaluated response.
void Evaluate(FilterSection& section) {
  ComputeCoefficients(section);
  // ComputeSectionResponse returns early without a grid, so clearing first keeps the previous
  // filter's response from surviving next to the new coefficients.
  ZeroResponse(section);
  ComputeSectionResponse(section);
}

bool CrossoverActive(const FilterSection& section) {
  return section.frequency >= kMinCornerHz && section.frequency <= kMaxCornerHz &&
         std::fabs(section.gain) >= kMinActiveSlope;
}

// Replaces section index's response (evaluated when evaluate is set, else flat) and
// brings the curve up to date. A section that was already part of the curve and stays
// active is swapped out by the difference of its old and new responses, one pass over
// the grid; the rounding of those passes is bounded and, once the bound passes
// kMaxCurveSumError or a point is no longer finite, the curve is re-summed. A section
// that goes flat re-sums, so that a channel whose sections are all off is exactly 0 dB.
void ReplaceResponse(ChannelResponse& record, int index, bool evaluate, bool wasSummed) {
  // The coefficients must already match the new parameters when evaluate is set; this function
  // computes responses but no coefficients.
  FilterSection& section = record.sections[static_cast<std::size_t>(index)];
  const ResponseGrid& grid = MutableGrid();
  const std::size_t points = static_cast<std::size_t>(kResponsePoints);
  // A section that has never been evaluated has no response yet: it is flat, and
  // takes part in the curve as zeros from here on.
  if (section.response.size() != points) {
    try {
      section.response.assign(points, 0.0);
    } catch (const std::bad_alloc&) {
      // An empty response rules out the incremental path below, and SumChannel skips it, so
      // running out of memory costs this section's share of the curve and nothing else.
      section.response.clear();
    }
  }
  if (record.spare.size() != points) {
    try {
      record.spare.assign(points, 0.0);
    } catch (const std::bad_alloc&) {
      // Without the spare buffer the old response cannot be kept for the difference, so the full
      // re-sum is used instead; the result is the same, just slower.
      record.spare.clear();
    }
  }
  const bool incremental = evaluate && wasSummed && GridBuilt(grid) &&
                           record.spare.size() == points && section.response.size() == points;
  if (!incremental) {
    ZeroResponse(section);
    if (evaluate) ComputeSectionResponse(section, grid);
    SumChannel(record);
    return;
  }
  // Swapping avoids an allocation per edit. The section now holds leftovers of an earlier edit, so
  // the evaluation that follows has to overwrite every point before the curve is touched.
  std::swap(section.response, record.spare);  // spare: the response being replaced
  ComputeSectionResponse(section, grid);
  const response_kernel::CurveStep step = response_kernel::ReplaceInCurve(
      record.curve.data(), record.spare.data(), section.response.data());
  record.sumErrorBound += step.errorBound;
  // The bound is tested as a negated <= so that a NaN bound also forces the re-sum; a plain >
  // would let it pass.
  if (!step.finite || !(record.sumErrorBound <= kMaxCurveSumError)) {
    SumChannel(record);
    return;
  }
  record.peak = step.peak;
}

void LoadBands(ChannelResponse& record, std::span<const FilterSection, kBandSectionCount> bands) {
  record.selected = -1;
  // SumChannel does nothing while there is no grid, so the curve is cleared here to keep the
  // previous bands from staying visible in it.
  std::fill(record.curve.begin(), record.curve.end(), 0.0);
  for (int k = 0; k < kBandSectionCount; ++k) {
    FilterSection& section = record.sections[static_cast<std::size_t>(k)];
    // Flat bands are not evaluated below, yet SumChannel adds every full-size response, so the old
    // values must go. The crossover sections are untouched and are summed in again.
    ZeroResponse(section);
    CopyParameters(section, bands[static_cast<std::size_t>(k)]);
  }
  for (int k = 0; k < kBandSectionCount; ++k) {
    FilterSection& section = record.sections[static_cast<std::size_t>(k)];
    if (std::fabs(section.gain) >= kMinActiveGain) Evaluate(section);
  }
  SumChannel(record);
}

void UpdateCrossover(ChannelResponse& record, int index, SectionKind kind, ResponseShape shape,
                     double frequencyHz, double slopeDbPerOct, double q) {
  if (!HasSections(record)) return;
  std::int32_t& setIndex =
      kind == SectionKind::HighPass ? record.highPassIndex : record.lowPassIndex;
  // Read before the index is stored: a crossover set for the first time is not in the curve yet,
  // so there is nothing to swap out and ReplaceResponse must re-sum. One that was set but off is
  // in the curve as zeros and can be patched.
  const bool wasSummed = setIndex >= 0;
  setIndex = index;
  FilterSection& section = record.sections[static_cast<std::size_t>(index)];
  section.kind = kind;
  section.shape = shape;
  section.frequency = frequencyHz;
  // For a crossover the gain field carries the slope in dB per octave, which
  // ComputeSectionResponse later turns into a scale factor.
  section.gain = slopeDbPerOct;
  section.q = q;
  const bool inRange = frequencyHz >= kMinCornerHz && frequencyHz <= kMaxCornerHz;
  const bool active = inRange && std::fabs(slopeDbPerOct) >= kMinActiveSlope;
  if (active) ComputeCoefficients(section);
  ReplaceResponse(record, index, active, wasSummed);
  // Selection depends on the corner alone, so a crossover with a valid corner and a zero slope is
  // selected although it draws flat.
  record.selected = inRange ? index : -1;
}

}  // namespace

const ResponseGrid& SharedResponseGrid() { return MutableGrid(); }

void BuildResponseGrid(double startHz) { BuildResponseGrid(MutableGrid(), startHz); }

void BuildResponseGrid(ResponseGrid& grid, double startHz) {
  // std::clamp would pass NaN through, and the grid would then count as not built, hence the
  // separate case. Other values are held to 10..20 Hz.
  const double f0 = std::isnan(startHz) ? 10.0 : std::clamp(startHz, 10.0, 20.0);
  grid.startFrequency = f0;
  // Points are evenly spaced in log10 of the angular frequency at 48 kHz, from the start frequency
  // towards pi (24000 Hz). From 20 Hz the exponent runs from about -2.582 to 0.497, a step of
  // 0.00301, so each point lies about 0.7 % above the last.
  const double b = std::log10(kPi * f0 / 24000.0);
  const double c = (std::log10(kPi) - b) * kGridStep;
  double exponent = b;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kResponsePoints); ++i) {
    const double w = std::pow(10.0, exponent);
    grid.omega[i] = w;
    // Real and imaginary parts of z^-1 and z^-2 on the unit circle, stored so that evaluating a
    // section needs no trigonometry per point.
    grid.cos1[i] = std::cos(-w);
    grid.sin1[i] = std::sin(-w);
    grid.cos2[i] = std::cos(-2.0 * w);
    grid.sin2[i] = std::sin(-2.0 * w);
    exponent += c;
  }
}

// Only the marker changes. Records keep their curves, and the next RecomputeChannel builds a grid
// from the start frequency it is given.
void ClearResponseGrid() { MutableGrid().startFrequency = -1.0; }

bool InitChannelResponse(ChannelResponse& record,
                         std::span<const FilterSection, kBandSectionCount> bands) {
  record.bandCount = kBandSectionCount;
  record.highPassIndex = -1;
  record.lowPassIndex = -1;
  try {
    // A section's response is allocated when it is first evaluated (or replaced);
    // until then it is flat and adds nothing to the curve. Most of the 198 sections of
    // a tune are flat.
    record.sections.assign(static_cast<std::size_t>(kSectionCount), FilterSection{});
    record.curve.assign(static_cast<std::size_t>(kResponsePoints), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  LoadBands(record, bands);
  return true;
}

// Returns true when the curve was brought up to date, false when the arguments are unusable or the
// band was flat and stays flat. In the flat case the new frequency and Q are still stored.
bool UpdateBand(ChannelResponse& record, int index, const FilterSection& band) {
  if (!HasSections(record) || index < 0 || index >= record.bandCount ||
      index >= kBandSectionCount)
    return false;
  FilterSection& section = record.sections[static_cast<std::size_t>(index)];
  const double previousGain = section.gain;
  CopyParameters(section, band);
  record.selected = -1;
  const bool active = std::fabs(section.gain) >= kMinActiveGain;
  if (!active && std::fabs(previousGain) < kMinActiveGain) {
    ZeroResponse(section);
    return false;
  }
  if (active) {
    ComputeCoefficients(section);
    record.selected = index;
  }
  // Bands always count as summed, since SumChannel includes all of them and a flat one contributes
  // zeros.
  ReplaceResponse(record, index, active, true);
  return true;
}

bool UpdateAllBands(ChannelResponse& record,
                    std::span<const FilterSection, kBandSectionCount> bands) {
  if (!HasSections(record) || record.bandCount != kBandSectionCount) return false;
  LoadBands(record, bands);
  return true;
}

void UpdateHighPass(ChannelResponse& record, ResponseShape shape, double frequencyHz,
                    double slopeDbPerOct, double q) {
  UpdateCrossover(record, kHighPassSection, SectionKind::HighPass, shape, frequencyHz,
                  slopeDbPerOct, q);
}

void UpdateLowPass(ChannelResponse& record, ResponseShape shape, double frequencyHz,
                   double slopeDbPerOct, double q) {
  UpdateCrossover(record, kLowPassSection, SectionKind::LowPass, shape, frequencyHz,
                  slopeDbPerOct, q);
}

// startHz matters only while no grid exists; to move the start of an existing grid, call
// ClearResponseGrid first. Flat sections are skipped because their responses are already zero or
// empty.
void RecomputeChannel(ChannelResponse& record, double startHz) {
  if (!GridBuilt(MutableGrid())) BuildResponseGrid(startHz);
  if (!HasSections(record)) return;
  const int bands = std::clamp(record.bandCount, 0, kBandSectionCount);
  for (int k = 0; k < bands; ++k) {
    FilterSection& section = record.sections[static_cast<std::size_t>(k)];
    if (std::fabs(section.gain) >= kMinActiveGain) Evaluate(section);
  }
  for (int index : {record.highPassIndex, record.lowPassIndex}) {
    // Drops the -1 of a crossover that was never set, and any index that would point at a band.
    if (index < kBandSectionCount || index >= kSectionCount) continue;
    FilterSection& section = record.sections[static_cast<std::size_t>(index)];
    if (CrossoverActive(section)) Evaluate(section);
  }
  SumChannel(record);
}

void SumChannel(ChannelResponse& record) {
  if (!GridBuilt(MutableGrid()) || !HasSections(record)) return;
  // Summed array by array; per point this adds the sections in index order from 0.
  std::fill(record.curve.begin(), record.curve.end(), 0.0);
  const auto add = [&record](const FilterSection& section) {
    if (section.response.size() != record.curve.size()) return;
    response_kernel::AddToCurve(record.curve.data(), section.response.data());
  };
  const int bands = std::clamp(record.bandCount, 0, kBandSectionCount);
  for (int k = 0; k < bands; ++k) add(record.sections[static_cast<std::size_t>(k)]);
  if (record.highPassIndex >= 0) add(record.sections[static_cast<std::size_t>(kHighPassSection)]);
  if (record.lowPassIndex >= 0) add(record.sections[static_cast<std::size_t>(kLowPassSection)]);
  record.peak = response_kernel::CurvePeak(record.curve.data());
  // A fresh sum starts a new error budget for the incremental passes of ReplaceResponse.
  record.sumErrorBound = 0.0;
}

void ComputeCoefficients(FilterSection& section) {
  const double w = kTwoPi * section.frequency / kResponseSampleRate;
  const double s = std::sin(w);
  const double c = std::cos(w);
  section.a0 = 1.0;
  if (section.shape == ResponseShape::Peaking) {
    const double q = section.q > 0.0 ? section.q : kMinDrawnQ;
    // Dividing by 40 gives the square root of the linear gain: alpha is multiplied by it in the
    // numerator and divided by it in the denominator, so the centre gain is its square. For 6 dB,
    // a is 1.413 and a * a is 1.995, which is 6 dB again.
    const double a = std::pow(10.0, section.gain / 40.0);
    const double alpha = s / (2.0 * q);
    const double n = 1.0 + alpha / a;
    section.a1 = -2.0 * c / n;
    section.a2 = (1.0 - alpha / a) / n;
    section.b0 = (1.0 + alpha * a) / n;
    section.b1 = -2.0 * c / n;
    section.b2 = (1.0 - alpha * a) / n;
    return;
  }
  // d is twice the section's Q, and section.q is not read for crossovers. A second-order section's
  // magnitude at its corner equals its Q, so Linkwitz draws -3.0 dB there, Bessel -4.8 dB and
  // Butterworth -1.3 dB, each before slope scaling.
  double d = 1.718;  // Butterworth as drawn (equivalent Q 0.859)
  if (section.shape == ResponseShape::Linkwitz) d = 2.0 / std::sqrt(2.0);
  if (section.shape == ResponseShape::Bessel) d = 2.0 / std::sqrt(3.0);
  const double alpha = s / d;
  const double n = 1.0 + alpha;
  section.a1 = -2.0 * c / n;
  section.a2 = (1.0 - alpha) / n;
  if (section.kind == SectionKind::LowPass) {
    section.b0 = (1.0 - c) / (2.0 * n);
    section.b1 = (1.0 - c) / n;
  } else {
    section.b0 = (1.0 + c) / (2.0 * n);
    section.b1 = -(1.0 + c) / n;
  }
  section.b2 = section.b0;
}

void ComputeSectionResponse(FilterSection& section, const ResponseGrid& grid) {
  if (!GridBuilt(grid)) return;
  if (section.response.size() != static_cast<std::size_t>(kResponsePoints)) {
    try {
      section.response.assign(static_cast<std::size_t>(kResponsePoints), 0.0);
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  // 20·log10(|N| / |D|), computed as 10·log10(|N|² / |D|²); a crossover's dB are scaled
  // by its slope (multiplying a band's by 1 changes nothing).
  response_kernel::SectionTerms terms;
  terms.a0 = section.a0;
  terms.a1 = section.a1;
  terms.a2 = section.a2;
  terms.b0 = section.b0;
  terms.b1 = section.b1;
  terms.b2 = section.b2;
  // Slopes are expected as negative numbers: -24 gives a scale of 2, the same as two identical 12
  // dB/oct sections in series, so a Linkwitz corner goes from -3.0 to -6.0 dB. A positive slope
  // would turn the cut into a boost.
  terms.scale = section.shape != ResponseShape::Peaking ? section.gain / -12.0 : 1.0;
  const response_kernel::GridTerms points{grid.cos1.data(), grid.sin1.data(), grid.cos2.data(),
                                          grid.sin2.data()};
  response_kernel::SectionDb(terms, points, section.response.data());
}

void ComputeSectionResponse(FilterSection& section) {
  ComputeSectionResponse(section, MutableGrid());
}

FilterSection BandSection(const EffectBlock& block, int channel, int band) {
  FilterSection section;
  section.kind = SectionKind::Band;
  section.shape = ResponseShape::Peaking;
  if (channel < 0 || channel >= kChannelCount || band < 0 || band >= kEqBandCount) return section;
  section.frequency = block.Word(block_offset::EqFreq(channel, band));
  section.gain = block.SignedWord(block_offset::EqGain(channel, band)) / 100.0;
  // The word is Q x 100 and the drawn q is a third of the shown Q: a word of 1290 is shown as 12.9
  // and drawn with 4.3.
  section.q = block.Word(block_offset::EqQ(channel, band)) / 100.0 / 3.0;
  return section;
}

std::array<FilterSection, kBandSectionCount> ChannelBands(const EffectBlock& block, int channel) {
  std::array<FilterSection, kBandSectionCount> bands;
  for (int k = 0; k < kBandSectionCount; ++k)
    bands[static_cast<std::size_t>(k)] = BandSection(block, channel, k);
  return bands;
}

namespace {
CrossoverArgs ArgsOf(const EffectBlock& block, int typeOffset, int freqOffset) {
  // One byte holds both the shape and the slope of a crossover, so both are decoded from the same
  // read.
  const std::uint8_t byte = block.Byte(typeOffset);
  CrossoverArgs args;
  args.shape = ToResponseShape(CrossoverShapeCode(byte));
  args.frequency = block.Word(freqOffset);
  args.slopeDbPerOct = CrossoverSlopeDb(byte);
  // Fills the field without affecting the drawing, because ComputeCoefficients takes a crossover's
  // Q from its shape.
  args.q = 1.0;
  return args;
}
}  // namespace

CrossoverArgs HighPassArgs(const EffectBlock& block, int channel) {
  if (channel < 0 || channel >= kChannelCount) return {};
  return ArgsOf(block, block_offset::HighPassType(channel), block_offset::HighPassFreq(channel));
}

CrossoverArgs LowPassArgs(const EffectBlock& block, int channel) {
  if (channel < 0 || channel >= kChannelCount) return {};
  return ArgsOf(block, block_offset::LowPassType(channel), block_offset::LowPassFreq(channel));
}

void UpdateHighPass(ChannelResponse& record, const CrossoverArgs& args) {
  UpdateHighPass(record, args.shape, args.frequency, args.slopeDbPerOct, args.q);
}

void UpdateLowPass(ChannelResponse& record, const CrossoverArgs& args) {
  UpdateLowPass(record, args.shape, args.frequency, args.slopeDbPerOct, args.q);
}

}  // namespace velmora
