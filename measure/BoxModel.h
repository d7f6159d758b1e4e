#pragma once
// The box as measured: the complex response of one output channel of an effect block
// (master and channel volume, mute, polarity, delay, high-pass and low-pass crossovers
// and the 31 bands) at any frequencies, under a convention for what the box makes of a
// band's Q word and of a crossover's slope. The conventions are the two questions the
// drawn model answers one way and a box may answer another:
//   - Q: the drawn model's response Q is the word / 300 (what the graph draws); a box
//     may take the word / 100 (the Q the user types) as its response Q.
//   - slopes: the drawn model scales one second-order section's response by slope / 12
//     (dB and phase alike); a box may cascade sections into a true filter of the order
//     (Butterworth, Bessel, Linkwitz-Riley), corner at the frequency.
// The drawn model is the default until `measure identify` has measured the box.

#include <complex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "effect/EffectBlock.h"

namespace velmora {

enum class QConvention { Drawn, Word };
enum class SlopeConvention { Drawn, Cascade };

struct BoxConvention {
  QConvention q = QConvention::Drawn;
  SlopeConvention slopes = SlopeConvention::Drawn;
  friend bool operator==(const BoxConvention&, const BoxConvention&) = default;
};

/// "drawn", "q-word", "cascade", "q-word+cascade".
[[nodiscard]] std::string ConventionName(BoxConvention convention);
/// The convention of one of those names; nothing for any other text.
[[nodiscard]] std::optional<BoxConvention> ParseConvention(std::string_view name);
/// Every convention, the drawn model first.
[[nodiscard]] std::vector<BoxConvention> AllConventions();

/// What of a channel the response includes.
struct BoxModelParts {
  bool gain = true;        ///< master and channel volume, mute, polarity
  bool delay = true;       ///< the channel's delay
  bool crossovers = true;
  bool bands = true;       ///< the 31 bands (not while the channel's EQ is bypassed)
};

/// Complex response of block channel (0..5) at each frequency in Hz (0 <= f < 24000),
/// at 48 kHz. A muted channel or one at volume OFF answers 0 everywhere (with gain).
[[nodiscard]] std::vector<std::complex<double>> ChannelResponseAt(
    const EffectBlock& block, int channel, std::span<const double> frequencyHz,
    BoxConvention convention = {}, BoxModelParts parts = {});

/// The same in dB (magnitude only), floored at -300 dB.
[[nodiscard]] std::vector<double> ChannelMagnitudeDb(const EffectBlock& block, int channel,
                                                     std::span<const double> frequencyHz,
                                                     BoxConvention convention = {},
                                                     BoxModelParts parts = {});

/// The channel's impulse response, n samples (a power of two) at 48 kHz, from its
/// response on n bins.
[[nodiscard]] std::vector<double> ChannelImpulseResponse(const EffectBlock& block, int channel,
                                                         std::size_t n,
                                                         BoxConvention convention = {},
                                                         BoxModelParts parts = {});

}  // namespace velmora
