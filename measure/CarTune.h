#pragma once
// The tune a measurement of the car asks for: per measured channel the delay that makes
// it arrive with the latest, its polarity, the volume step that matches it to the
// quietest as it will sound with its fitted bands, and its 31 bands fitted to a
// target: what the window's auto-tune applies.
//
// The channels were measured through the block the box held (bands and all): the bands
// it held are taken out of every seat's response (by the box model) before the fit, so
// that the fitted bands replace them instead of adding to them. Delays, polarity and
// levels come from the first seat; the fit averages every seat.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "effect/ParamTable.h"
#include "measure/AutoEq.h"
#include "measure/BoxMeasurement.h"
#include "measure/BoxModel.h"
#include "measure/MeasuredResponse.h"

namespace velmora {

struct CarTuneOptions {
  MeasuredResponse target;    ///< empty: flat
  double boostMaxDb = 0.0;    ///< 0: cuts only
  double qMax = 6.0;
  /// The wanted fit range of each block channel (Hz); the fit covers its overlap with
  /// the channel's measured passband.
  std::array<double, kChannelCount> rangeLowHz{20.0, 20.0, 20.0, 20.0, 20.0, 20.0};
  std::array<double, kChannelCount> rangeHighHz{20000.0, 20000.0, 20000.0, 20000.0, 20000.0, 20000.0};
  std::optional<MeasuredResponse> calibration;  ///< the microphone's, taken out of every seat
  BoxConvention convention;
  GainLimits limits;
  /// The linked partner of each block channel (-1: none). A linked pair gets the same
  /// bands, as an edit of either would give both: fitted to the seats of both channels
  /// together when both were measured, otherwise the measured one's fit written to both.
  /// Delays, polarity and levels stay each channel's own.
  std::array<int, kChannelCount> partner{-1, -1, -1, -1, -1, -1};
};

struct ChannelTune {
  int channel = 0;          ///< block channel
  std::string name;
  int delaySamples = 0;
  bool invert = false;      ///< the polarity is flipped against what the box had
  int volumeStepDb = 0;
  AutoEqResult fit;
  /// The block channel of the linked partner that got the same bands; -1: none.
  int bandsSharedWith = -1;
  /// The bands were fitted to both channels of the pair together.
  bool fittedTogether = false;
};

struct CarTuneResult {
  bool ok = false;
  std::string error;
  /// Why, as facts: the fit's reason and the measurement it names (from 1), and the
  /// channel that could not be fitted ("CH3"; empty when nothing was measured).
  AutoEqReason reason = AutoEqReason::None;
  int measurement = 0;
  std::string channel;
  EffectBlock tuned;        ///< base with the delays, polarity, volumes and bands set
  std::vector<ChannelTune> channels;
};

/// The response of the measured channel at index i of every seat, calibrated, with the
/// bands of block (the block it was measured with) still in it: on grid (Hz), smoothed
/// 1/smoothing octave, one response per seat.
[[nodiscard]] std::vector<MeasuredResponse> SeatResponses(const std::vector<CarMeasurement>& seats, std::size_t i,
                                                          const std::vector<double>& grid, int smoothing,
                                                          const std::optional<MeasuredResponse>& calibration);

/// The seats' responses of channel index i averaged in power (on a 1/48-octave grid,
/// smoothed 1/12 octave): the measured curve the EQ graph shows.
[[nodiscard]] MeasuredResponse AveragedResponse(const std::vector<CarMeasurement>& seats, std::size_t i,
                                                const std::optional<MeasuredResponse>& calibration);

/// The tune for seats (each measured with measuredWith, the same channels in the same
/// order), starting from base (what the window holds now). !ok with the reason when a
/// channel cannot be fitted; nothing of base changes then.
[[nodiscard]] CarTuneResult TuneFromMeasurements(const std::vector<CarMeasurement>& seats,
                                                 const EffectBlock& measuredWith, const EffectBlock& base,
                                                 const CarTuneOptions& options);

}  // namespace velmora
