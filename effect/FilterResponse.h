#pragma once
// The response model behind the EQ graph. Every EQ band and each crossover of a channel
// is one normalised second-order section at 48 kHz; its magnitude in dB is evaluated on
// a shared grid of 1024 log-spaced frequencies and cached per section, and the channel
// curve is the sum of the cached responses. Steeper crossover slopes scale the dB of one
// section instead of cascading sections.
//
// The effect controller owns the six ChannelResponse records and calls the updates when
// a band or crossover changes; the EQ graph only reads them. Until the grid exists the
// updates store parameters and coefficients only.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "effect/Conversions.h"
#include "effect/EffectBlock.h"

namespace velmora {

inline constexpr int kResponsePoints = 1024;
inline constexpr int kSectionCount = 33;
inline constexpr int kBandSectionCount = 31;
inline constexpr int kHighPassSection = 31;
inline constexpr int kLowPassSection = 32;
inline constexpr double kResponseSampleRate = 48000.0;
/// Most the rounding of single-section updates may move a curve point away from a
/// re-sum of the sections before the next update re-sums (dB).
inline constexpr double kMaxCurveSumError = 1e-10;

enum class SectionKind : std::int32_t { Band = 0, HighPass = 1, LowPass = 2 };
enum class ResponseShape : std::int32_t { Peaking = 0, Linkwitz = 1, Bessel = 2, Butterworth = 3 };

/// Shape of a crossover shape code of the block (1 Linkwitz, 2 Bessel, anything else
/// Butterworth).
[[nodiscard]] constexpr ResponseShape ToResponseShape(int shapeCode) {
  return shapeCode == 1 ? ResponseShape::Linkwitz
                        : (shapeCode == 2 ? ResponseShape::Bessel : ResponseShape::Butterworth);
}

/// The frequency grid all channels are drawn on.
struct ResponseGrid {
  double startFrequency = -1.0;                    // Hz; negative until built
  std::array<double, kResponsePoints> omega{};     // radians per sample (pi = 24 kHz)
  // cos and sin of -omega and -2 omega per point, so that a section's evaluation does
  // not repeat them; the values are the ones a per-section computation would get.
  std::array<double, kResponsePoints> cos1{}, sin1{}, cos2{}, sin2{};
};

/// The process's one grid. There is exactly one because every channel of every curve
/// must be drawn on the same frequencies, and the graph decides its start frequency
/// once, on the first full recompute; records of all channels read it.
[[nodiscard]] const ResponseGrid& SharedResponseGrid();

/// One second-order section. For a band, gain is dB and q the drawn quality factor; for
/// a crossover, gain is the slope in dB per octave (-6 .. -48, 0 = off) and q is unused.
struct FilterSection {
  SectionKind kind = SectionKind::Band;
  ResponseShape shape = ResponseShape::Peaking;
  double frequency = 0.0;
  double gain = 0.0;
  double q = 1.0;
  double a0 = 1.0, a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;
  std::vector<double> response;  // kResponsePoints dB values once allocated; empty = flat
};

/// The drawn response of one output channel.
struct ChannelResponse {
  std::vector<FilterSection> sections;  // 0..30 bands, 31 high-pass, 32 low-pass
  std::int32_t highPassIndex = -1;      // 31 once the high-pass has been set
  std::int32_t lowPassIndex = -1;       // 32 once the low-pass has been set
  std::int32_t bandCount = 0;           // 31 after initialisation
  std::vector<double> curve;            // summed dB, kResponsePoints values
  std::int32_t selected = -1;           // section to highlight, or -1
  double peak = 0.0;                    // largest curve value, never below 0
  std::int32_t visible = 0;             // drawn while another channel is current
  // Kept by the single-section updates, which change curve by the difference of a
  // section's old and new responses instead of re-summing all 33: the buffer the
  // replaced response goes to, and a bound on how far the rounding of those steps has
  // moved curve from a re-sum; above a small limit the next update re-sums.
  std::vector<double> spare;
  double sumErrorBound = 0.0;
};

/// Fills the shared grid from startHz clamped to 10..20 Hz; always rebuilds.
void BuildResponseGrid(double startHz);
/// Fills grid the same way (for callers that keep their own grid).
void BuildResponseGrid(ResponseGrid& grid, double startHz);
/// Marks the shared grid unset so that the next RecomputeChannel builds it again.
void ClearResponseGrid();

/// Allocates the 33 sections and the curve, loads the 31 bands, computes and sums. A
/// section's response is allocated when the section is first evaluated or replaced; an
/// empty one is flat (0 dB at every point). bandCount becomes 31, both crossover indexes stay -1. False when
/// an allocation fails; the record then keeps what was allocated.
[[nodiscard]] bool InitChannelResponse(ChannelResponse& record,
                                       std::span<const FilterSection, kBandSectionCount> bands);

/// Loads band index (0..30) into its section and updates the curve when that changes it
/// (by the section's difference; within kMaxCurveSumError dB of a re-sum). True when the
/// curve was updated; false when the gain stayed below 0.01 dB, for an index outside
/// 0..30 or a record that was never initialised.
bool UpdateBand(ChannelResponse& record, int index, const FilterSection& band);

/// Reloads all 31 bands; false (nothing done) when the record has no sections or does
/// not hold 31 bands.
bool UpdateAllBands(ChannelResponse& record,
                    std::span<const FilterSection, kBandSectionCount> bands);

/// Sets the high-pass (section 31) or low-pass (section 32) crossover. The section is
/// evaluated when 20 <= frequencyHz <= 19999 and |slope| >= 0.01, and becomes selected
/// whenever the frequency is in that range (flat when the slope is off). Nothing
/// happens on a record that was never initialised.
void UpdateHighPass(ChannelResponse& record, ResponseShape shape, double frequencyHz,
                    double slopeDbPerOct, double q);
void UpdateLowPass(ChannelResponse& record, ResponseShape shape, double frequencyHz,
                   double slopeDbPerOct, double q);

/// Builds the shared grid from startHz if it is unset, then re-evaluates every active
/// section and re-sums.
void RecomputeChannel(ChannelResponse& record, double startHz);

/// curve = sum of the band responses and of each set crossover, per point in section
/// order; peak = max(0, curve); sumErrorBound = 0. Does nothing while the grid is unset
/// or the record has no sections.
void SumChannel(ChannelResponse& record);

/// Coefficients of the section from kind, shape, frequency, gain and q (a0 = 1).
void ComputeCoefficients(FilterSection& section);
/// dB magnitude of the section's coefficients on grid into section.response (allocated
/// if missing). Does nothing while grid is unset.
void ComputeSectionResponse(FilterSection& section, const ResponseGrid& grid);
/// The same on the shared grid.
void ComputeSectionResponse(FilterSection& section);

// NearestQIndex (QStepTable) is declared in Conversions.h.

// From the effect block to sections

/// Band section of band (0..30) of block channel (0..5): frequency in Hz, gain in dB
/// (signed word / 100), drawn q = Q word / 100 / 3.
[[nodiscard]] FilterSection BandSection(const EffectBlock& block, int channel, int band);
/// The 31 band sections of a channel.
[[nodiscard]] std::array<FilterSection, kBandSectionCount> ChannelBands(
    const EffectBlock& block, int channel);

/// Arguments of UpdateHighPass / UpdateLowPass for a channel's crossover.
struct CrossoverArgs {
  ResponseShape shape = ResponseShape::Butterworth;
  double frequency = 0.0;      // Hz
  double slopeDbPerOct = 0.0;  // SlopeTable value; 0 = off (also slopes 9..31)
  double q = 1.0;
};
[[nodiscard]] CrossoverArgs HighPassArgs(const EffectBlock& block, int channel);
[[nodiscard]] CrossoverArgs LowPassArgs(const EffectBlock& block, int channel);

/// UpdateHighPass / UpdateLowPass with arguments from HighPassArgs / LowPassArgs.
void UpdateHighPass(ChannelResponse& record, const CrossoverArgs& args);
void UpdateLowPass(ChannelResponse& record, const CrossoverArgs& args);

}  // namespace velmora
