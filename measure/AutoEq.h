#pragma once
// The auto-EQ: the 31 bands of one channel fitted so that the measured response follows
// a target curve, within what the box can store.
//
// The measurements of several seats are averaged in power on a 1/96-octave grid and
// smoothed (1/N octave, in power). The fit covers the channel's passband as its
// crossovers set it (intersected with the wanted range and what was measured); the
// target is the target curve plus the crossovers' drawn response, so that at the
// corners it follows the crossover's slope instead of asking the bands to undo it.
// Where the speaker itself rolls off more than 6 dB below the rest at the ends of that
// range, the range ends before the roll-off; and a cuts-only fit pulls every band a
// little towards flat, so that between fits about as good it takes the one that lowers
// the channel less. Only the shape counts: the level between the result and the target
// is free (the level offset), and the residual is taken after it.
//
// The bands are placed greedily, largest error first, cuts before boosts (with boosts
// allowed, the first round takes only errors above 1 dB so that the cuts leave bands
// for the boosts), each one refined on its own; then all of them and the level offset
// are refined together by a bounded Levenberg-Marquardt over (ln frequency, gain, ln q),
// on a 1/24-octave grid an octave around the fitted range; a parameter on its bound is
// held there while the gradient pushes past it. Boosts are allowed only up to the boost
// ceiling (0 = cuts only), which bounds the summed boost of all bands at every point of
// a 1/48-octave grid from 20 Hz to 20 kHz, not each band on its own; over a narrow deep
// dip (narrower than the smoothing, at least kNarrowDipDepthDb deep, and not confirmed
// by at least two thirds of the seats, nor by any when there is only one) the ceiling is
// 0 dB, so the fit never boosts into it, and the residual leaves it out.
// Finally the bands are rounded to what the box stores (whole Hz 20..20000, Q words a
// typed Q can hold within the Q limits, gains in 0.01 dB within the gain limits), the
// ceiling is checked again on the rounded bands (the boost that adds most where it is
// exceeded is lowered, by at least 0.01 dB at a time,
// until the sum keeps it), and the residual is taken on a 1/12-octave grid.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "effect/ParamTable.h"
#include "measure/EqResponseModel.h"
#include "measure/MeasuredResponse.h"

namespace velmora {

inline constexpr double kNarrowDipDepthDb = 6.0;
/// Smallest and largest drawn q a band can be stored with (Q words 40 and 12800).
inline constexpr double kMinDrawnQ = 40.0 / kQWordPerDrawnQ;
inline constexpr double kMaxDrawnQ = 12800.0 / kQWordPerDrawnQ;

struct AutoEqOptions {
  /// Largest summed boost anywhere (dB); 0 fits with cuts only.
  double boostMaxDb = 0.0;
  /// Largest drawn q of a band (Q word / 300), within kMinDrawnQ..kMaxDrawnQ.
  double qMax = 6.0;
  /// The wanted range (Hz); the fit covers its overlap with the passband.
  double rangeLowHz = 20.0;
  double rangeHighHz = 20000.0;
  /// Smoothing of the averaged measurement: 1/N octave (N 1..96).
  int smoothingFraction = 12;
  /// Narrow the range at its ends to where the speaker plays: a roll-off of the
  /// measurement (without what the crossovers take) more than 6 dB below the range's
  /// median is left out, as a cuts-only fit would otherwise pull the whole channel down
  /// to it.
  bool trimToPlayedBand = true;
  GainLimits limits;
};

struct AutoEqInput {
  /// The channel's measurements, one per seat (calibrated), in rising frequency.
  std::vector<MeasuredResponse> seats;
  /// The target curve (frequency, dB), interpolated in log frequency and held beyond its
  /// ends. An empty target is flat.
  MeasuredResponse target;
  /// The block whose crossovers the channel has (its bands are ignored) and the block
  /// channel 0..5.
  EffectBlock block = kDefaultEffectBlock;
  int channel = 2;
};

/// A narrow deep dip the fit leaves as it is.
struct NarrowDip {
  double lowHz = 0.0, highHz = 0.0;
  double centreHz = 0.0;
  double depthDb = 0.0;  ///< below the smoothed response
  int seatsShowing = 0;  ///< seats whose own response has the dip
};

/// One point of the residual grid.
struct ResidualPoint {
  double frequencyHz = 0.0;
  double residualDb = 0.0;  ///< result - target - level offset
  bool inDip = false;       ///< inside a narrow deep dip: not counted
};

/// Why there is no fit, as a fact for the window to word (the English error text
/// beside it is what the command line prints).
enum class AutoEqReason {
  None,
  NoSuchChannel,        ///< the channel is not one of the box's
  TargetUnusable,       ///< the target's values are not finite or do not rise in frequency
  NoMeasurement,        ///< there is no measurement
  MeasurementUnusable,  ///< measurement (from 1) has too few points or points that do not rise
  NoCommonRange,        ///< the measurements share less than a third of an octave
  RangeTooNarrow,       ///< the range to fit is narrower than a third of an octave
  AllInDips,            ///< every point of the range lies in a narrow dip
  NothingMeasured,      ///< a tune from measurements: no seat was measured
};

struct AutoEqResult {
  bool ok = false;
  std::string error;  ///< why there is no fit (when !ok)
  AutoEqReason reason = AutoEqReason::None;
  int measurement = 0;  ///< MeasurementUnusable: which one, from 1

  /// The 31 bands as the box stores them: used bands in rising frequency first, then the
  /// unused ones flat at their default frequencies and Q.
  std::array<std::uint16_t, kEqBandCount> frequencyWords{};
  std::array<std::uint16_t, kEqBandCount> qWords{};
  std::array<std::int16_t, kEqBandCount> gainWords{};
  int usedBands = 0;
  /// The same bands as the model sees them (q = Q word / 300).
  std::array<EqBand, kEqBandCount> bands{};

  double fitLowHz = 0.0, fitHighHz = 0.0;  ///< the range fitted and reported
  double levelOffsetDb = 0.0;  ///< result - target on average over the residual grid
  double rmsDb = 0.0;          ///< RMS of the residual (dips left out)
  double maxDb = 0.0;          ///< largest |residual|
  double within1Db = 0.0;      ///< fraction 0..1 of residual points within +-1 dB
  /// RMS of the residual before the fit, for comparison (same grid and rule).
  double rmsBeforeDb = 0.0;
  /// Largest summed EQ of the rounded bands on a 1/48-octave grid 20 Hz..20 kHz.
  double peakBoostDb = 0.0;
  std::vector<NarrowDip> dips;
  std::vector<ResidualPoint> residual;  ///< 1/12-octave grid over the fitted range
};

/// Fits the bands of one channel. Never throws; an input that cannot be fitted gives
/// !ok with the reason.
[[nodiscard]] AutoEqResult FitChannelEq(const AutoEqInput& input, const AutoEqOptions& options,
                                        const IEqResponseModel& model = DrawnEqModel());

/// Stores the result's 31 bands in block channel (0..5); nothing when !ok.
void StoreFittedBands(const AutoEqResult& result, EffectBlock& block, int channel);

/// Points spaced 1/perOctave octave from lowHz (inclusive) up to highHz (inclusive
/// within rounding).
[[nodiscard]] std::vector<double> LogGrid(double lowHz, double highHz, int perOctave);

/// dB of response at frequencyHz, linear in log frequency between points and held
/// beyond the ends; 0 for an empty response.
[[nodiscard]] double InterpolateDb(const MeasuredResponse& response, double frequencyHz);

}  // namespace velmora
