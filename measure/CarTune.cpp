/*
 * Turns impulse responses measured at one or more seats into settings for an effect block.
 * TuneFromMeasurements first goes through the measured channels, setting delay and polarity,
 * removing the bands that were playing and fitting new ones; a second pass then sets the volumes,
 * which needs every channel's level after fitting. Measurement data is indexed by position in the
 * first seat's channel list, while block offsets and options are indexed by block channel, so the
 * two must not be mixed. Edits go to a copy of the base block, which is restored if a fit fails.
 */
#include "measure/CarTune.h"

#include <algorithm>
#include <cmath>

#include "effect/Channels.h"
#include "measure/BoxEqModel.h"
#include "measure/FrequencyResponse.h"
#include "measure/ResponseText.h"

namespace velmora {
namespace {

namespace off = block_offset;

// The bands block channel holds, as the box plays them (none while its EQ is bypassed).
std::vector<EqBand> PlayedBands(const EffectBlock& block, int channel) {
  std::vector<EqBand> bands;
  if ((block.Byte(off::kPassCtrl) >> channel & 1) != 0) return bands;
  for (int k = 0; k < kEqBandCount; ++k) {
    // The word holds signed hundredths of a decibel: -350 is -3.5 dB.
    const double gain = block.SignedWord(off::EqGain(channel, k)) / 100.0;
    if (gain == 0.0) continue;
    bands.push_back({static_cast<double>(block.Word(off::EqFreq(channel, k))), gain,
                     block.Word(off::EqQ(channel, k)) / kQWordPerDrawnQ});
  }
  return bands;
}

}  // namespace

std::vector<MeasuredResponse> SeatResponses(const std::vector<CarMeasurement>& seats, std::size_t i,
                                            const std::vector<double>& grid, int smoothing,
                                            const std::optional<MeasuredResponse>& calibration) {
  std::vector<MeasuredResponse> out;
  // Zero or a negative value means no smoothing.
  const Smoothing how = smoothing > 0 ? Smoothing{Smoothing::Kind::Octave, smoothing} : Smoothing{Smoothing::Kind::None, 0};
  for (const CarMeasurement& seat : seats) {
    // Seats without this measurement are left out, so the result can be shorter than seats and its
    // positions need not match theirs.
    if (i >= seat.measurements.size()) continue;
    MeasuredResponse r = ResponseFromImpulse(seat.measurements[i].impulseResponse, grid, how, seat.reference[i]);
    if (calibration) ApplyCalibration(r, *calibration);
    out.push_back(std::move(r));
  }
  return out;
}

MeasuredResponse AveragedResponse(const std::vector<CarMeasurement>& seats, std::size_t i,
                                  const std::optional<MeasuredResponse>& calibration) {
  // All seats share one grid, which lets the loop below average them point by point.
  const std::vector<MeasuredResponse> each = SeatResponses(seats, i, LogFrequencies(20.0, 20000.0, 48), 12, calibration);
  MeasuredResponse average;
  if (each.empty()) return average;
  average.frequencyHz = each.front().frequencyHz;
  average.magnitudeDb.assign(average.frequencyHz.size(), 0.0);
  for (std::size_t k = 0; k < average.frequencyHz.size(); ++k) {
    double power = 0.0;
    // Averages power rather than decibels: 0 dB and -20 dB give (1 + 0.01) / 2, about -3 dB, where
    // a decibel mean would give -10.
    for (const MeasuredResponse& r : each) power += std::pow(10.0, r.magnitudeDb[k] / 10.0);
    average.magnitudeDb[k] = 10.0 * std::log10(std::max(power / static_cast<double>(each.size()), 1e-30));
  }
  // Phase is passed on only for a single seat; with several it is left empty.
  if (each.size() == 1) average.phaseDeg = each.front().phaseDeg;
  return average;
}

CarTuneResult TuneFromMeasurements(const std::vector<CarMeasurement>& seats, const EffectBlock& measuredWith,
                                   const EffectBlock& base, const CarTuneOptions& options) {
  CarTuneResult result;
  // Every edit below lands on this copy through the reference tuned, so values not touched keep
  // what base held.
  result.tuned = base;
  // Only the first seat is checked here, as it supplies the channel list, names and findings used
  // throughout.
  if (seats.empty() || !seats.front().ok) {
    result.error = "nothing was measured";
    result.reason = AutoEqReason::NothingMeasured;
    return result;
  }
  const CarMeasurement& first = seats.front();
  const CBoxEqModel model(options.convention);
  const std::vector<double> fitGrid = LogFrequencies(20.0, 20000.0, 96);
  // Built from the same grid as the seat responses, so that model and measurement can be
  // subtracted index by index.
  const CModelGrid modelGrid(fitGrid);
  AutoEqOptions fitOptions;
  fitOptions.boostMaxDb = options.boostMaxDb;
  fitOptions.qMax = options.qMax;
  fitOptions.limits = options.limits;
  EffectBlock& tuned = result.tuned;
  // Maps a block channel to its position among the measured ones: with channels 0, 1 and 4
  // measured, 4 gives 2 and 3 gives -1.
  const auto indexOf = [&first](int channel) -> int {
    for (std::size_t j = 0; j < first.channels.size(); ++j) {
      if (first.channels[j] == channel) return static_cast<int>(j);
    }
    return -1;
  };
  // Channel i's seats with the bands it played taken out; its fit range.
  const auto seatsOf = [&](std::size_t i) {
    std::vector<MeasuredResponse> out = SeatResponses(seats, i, fitGrid, 0, options.calibration);
    const std::vector<EqBand> played = PlayedBands(measuredWith, first.channels[i]);
    if (!played.empty()) {
      const std::vector<double> eqDb = BandsDb(model, played, modelGrid);
      for (MeasuredResponse& seat : out) {
        // Subtracting decibels undoes the band's gain: a reading of -5 dB under a -3 dB cut
        // becomes -2 dB.
        for (std::size_t k = 0; k < seat.magnitudeDb.size() && k < eqDb.size(); ++k) seat.magnitudeDb[k] -= eqDb[k];
      }
    }
    return out;
  };
  // Only ever narrows low and high, so calling it for both channels of a pair leaves their
  // overlap: 100..5000 followed by 90..4000 gives 100..4000.
  const auto rangeOf = [&](std::size_t i, double& low, double& high) {
    const ChannelFindings& f = first.findings.channels[i];
    const auto at = static_cast<std::size_t>(first.channels[i]);
    low = std::max(low, std::max(f.passLoHz, options.rangeLowHz[at]));
    high = std::min(high, std::min(f.passHiHz, options.rangeHighHz[at]));
  };
  // Stays 0 for a channel whose passband is empty or starts at 0, leaving its measured level as it
  // is.
  std::vector<double> levelChange(first.channels.size(), 0.0);
  for (std::size_t i = 0; i < first.channels.size(); ++i) {
    const int c = first.channels[i];
    const ChannelFindings& f = first.findings.channels[i];
    ChannelTune tune;
    tune.channel = c;
    tune.name = first.names[i];
    tune.delaySamples = f.delaySamples;
    tuned.SetWord(off::Delay(c), static_cast<std::uint16_t>(f.delaySamples));
    // The polarity is relative to the reference as the box played it: a channel heard
    // inverted is flipped from what the box held then.
    const bool heldInverted = (measuredWith.Byte(off::kPhaseCtrl) >> c & 1) != 0;
    // With no polarity finding, or a positive one, the channel keeps what it held during the
    // measurement.
    const bool wantInverted = f.polarity && *f.polarity < 0 ? !heldInverted : heldInverted;
    // Reported against base, which may differ from the block used while measuring.
    tune.invert = wantInverted != ((base.Byte(off::kPhaseCtrl) >> c & 1) != 0);
    tuned.SetByte(off::kPhaseCtrl, static_cast<std::uint8_t>(wantInverted ? tuned.Byte(off::kPhaseCtrl) | (1u << c)
                                                                          : tuned.Byte(off::kPhaseCtrl) & ~(1u << c)));
    const int partner = options.partner[static_cast<std::size_t>(c)];
    const int partnerIndex = partner >= 0 ? indexOf(partner) : -1;
    // Set for a linked partner even if it was not measured, whereas fittedTogether needs the
    // partner among the measured channels.
    tune.bandsSharedWith = partner >= 0 && partner < kChannelCount ? partner : -1;
    tune.fittedTogether = partnerIndex >= 0;
    const ChannelTune* fittedPartner = nullptr;
    // Finds the partner only if it came earlier in the list. The pointer is into result.channels,
    // so it must not be used after the push_back that ends this pass.
    for (const ChannelTune& done : result.channels) {
      if (partnerIndex >= 0 && done.channel == partner) fittedPartner = &done;
    }
    if (fittedPartner != nullptr) {
      // The pair was fitted together with the partner: the same bands.
      tune.fit = fittedPartner->fit;
    } else {
      // The fitted bands replace what the channel played while it was measured.
      AutoEqInput input;
      input.seats = seatsOf(i);
      double low = 20.0, high = 20000.0;
      rangeOf(i, low, high);
      if (partnerIndex >= 0) {
        // Both channels of a linked pair: their seats together, over their common range.
        std::vector<MeasuredResponse> more = seatsOf(static_cast<std::size_t>(partnerIndex));
        input.seats.insert(input.seats.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        // Narrows the range already set by this channel, so the fit covers only what both can
        // play.
        rangeOf(static_cast<std::size_t>(partnerIndex), low, high);
      }
      input.target = options.target;
      input.block = tuned;
      input.channel = c;
      AutoEqOptions channelOptions = fitOptions;
      // Capping low at 19000 leaves room for the 100 Hz minimum width and keeps the next clamp's
      // bounds in order. If the ranges do not overlap, say low 5000 and high 3000, the fit gets
      // 5000..5100.
      channelOptions.rangeLowHz = std::clamp(low, 20.0, 19000.0);
      channelOptions.rangeHighHz = std::clamp(high, channelOptions.rangeLowHz + 100.0, 20000.0);
      tune.fit = FitChannelEq(input, channelOptions, model);
    }
    if (!tune.fit.ok) {
      result.error = tune.name + ": " + tune.fit.error;
      result.reason = tune.fit.reason;
      result.measurement = tune.fit.measurement;
      result.channel = tune.name;
      // Earlier channels may already have been written, so the whole block goes back to base and
      // their results are dropped.
      result.tuned = base;
      result.channels.clear();
      return result;
    }
    // An unmeasured partner gets its bands only here, since the outer loop does not visit it.
    for (int written : {c, tune.bandsSharedWith}) {
      if (written < 0) continue;
      StoreFittedBands(tune.fit, tuned, written);
      // The fitted bands are meant to be heard.
      tuned.SetByte(off::kPassCtrl, static_cast<std::uint8_t>(tuned.Byte(off::kPassCtrl) & ~(1u << written)));
    }
    // The level the analysis measured changes with the bands: by the fitted ones' mean
    // over the band it was taken over, less the played ones'.
    if (f.passHiHz > f.passLoHz && f.passLoHz > 0.0) {
      // A logarithmic grid needs a positive lower edge, which the condition above ensures.
      const CModelGrid levelGrid(LogFrequencies(f.passLoHz, f.passHiHz, 24));
      const std::vector<EqBand> fitted(tune.fit.bands.begin(), tune.fit.bands.end());
      const std::vector<double> fittedDb = BandsDb(model, fitted, levelGrid);
      const std::vector<EqBand> played = PlayedBands(measuredWith, c);
      const std::vector<double> playedDb = played.empty() ? std::vector<double>(fittedDb.size(), 0.0)
                                                          : BandsDb(model, played, levelGrid);
      double sum = 0.0;
      for (std::size_t k = 0; k < fittedDb.size() && k < playedDb.size(); ++k) sum += fittedDb[k] - playedDb[k];
      // Fitted bands averaging -4 dB in place of played ones averaging -1 dB change the level by
      // -3 dB.
      if (!fittedDb.empty()) levelChange[i] = sum / static_cast<double>(fittedDb.size());
    }
    // tune is moved from here, so nothing after this may read it.
    result.channels.push_back(std::move(tune));
  }
  // The volume steps match every channel to the quietest as it will sound with its bands.
  double quietest = 1e9;
  for (std::size_t i = 0; i < first.channels.size(); ++i) {
    quietest = std::min(quietest, first.findings.channels[i].levelDb + levelChange[i]);
  }
  // The first pass added one entry per measured channel in order, so i fits result.channels, the
  // findings and levelChange alike.
  for (std::size_t i = 0; i < result.channels.size(); ++i) {
    ChannelTune& tune = result.channels[i];
    const int c = tune.channel;
    const double level = first.findings.channels[i].levelDb + levelChange[i];
    // Never positive, as quietest is the minimum: levels of -20 and -23.4 dB give the louder
    // channel a step of -3.
    const int step = static_cast<int>(std::lround(quietest - level));
    // Steps start from the volume held while measuring, not from base, because the levels were
    // taken at that volume. The lower limit of 1 avoids 0, which the box model treats as off.
    const int volume = std::clamp(measuredWith.Byte(off::Volume(c)) + step, 1, 66);
    // Taken after the clamp, so it is the change really made: volume 3 with a step of -5 ends at 1
    // and reports -2.
    tune.volumeStepDb = volume - measuredWith.Byte(off::Volume(c));
    tuned.SetByte(off::Volume(c), static_cast<std::uint8_t>(volume));
  }
  result.ok = true;
  return result;
}

}  // namespace velmora
