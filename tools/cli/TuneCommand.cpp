/*
 * Runs one tuning pass over the chosen channels and reports how well the result matches its own
 * forecast. RunTune measures the car through a copy of the box's settings with flat bands, then
 * builds a second copy channel by channel from the findings and the fitted bands. It measures
 * through that copy, writes it, and only then works out the report. One CMeasureSession spans the
 * whole run, so a failure after preparation can put the box back. RegisterTuneCommand fills the
 * options that RunTune reads and hands it over as the action to run after parsing.
 */
#include "tools/cli/TuneCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include "effect/Channels.h"
#include "measure/AutoEq.h"
#include "measure/BoxEqModel.h"
#include "measure/BoxIdentify.h"
#include "measure/Fft.h"
#include "measure/FrequencyResponse.h"
#include "measure/ResponseText.h"
#include "tools/cli/BoxCommandSupport.h"
#include "tools/cli/MeasureSession.h"

namespace velmora::cli {
namespace {

// The initial values apply when an option is left out. The help texts in RegisterTuneCommand
// repeat some of them (2000, 0, 6, 1), so change both together.
struct TuneOpts {
  DeviceOptions device;
  std::string audio;
  std::string audioOut;
  std::string channels;
  std::vector<std::string> roles;
  double tweeterCorner = 2000.0;
  std::string target = "flat";
  double boostMax = 0.0;
  double qMax = 6.0;
  std::string boxModel;
  double sweepSeconds = 1.0;
  bool json = false;
};

// Built-in names win over files, so a file named like a built-in target is not opened. The failure
// is printed here; the caller only has to return the exit code.
std::optional<MeasuredResponse> LoadTuneTarget(const std::string& name) {
  if (std::optional<MeasuredResponse> builtIn = BuiltInTarget(name)) return builtIn;
  const ResponseTextResult r = ReadResponseFile(name, ResponseFileKind::Target);
  if (!r.ok) {
    (void)Fail(PrintableText(name) + ": " + r.error + " (--target takes flat, bk, car or a target file)");
    return std::nullopt;
  }
  return r.response;
}

int RunTune(const TuneOpts& o) {
  const std::optional<MeasuredResponse> target = LoadTuneTarget(o.target);
  if (!target) return kExitFailure;
  std::string conventionSource;
  const std::optional<BoxConvention> convention = ChooseBoxConvention(o.boxModel, o.device.files, conventionSource);
  if (!convention) return kExitFailure;
  const CBoxEqModel model(*convention);

  MeasureSessionOptions options;
  options.device = o.device;
  options.audio = o.audio;
  options.audioOut = o.audioOut;
  options.channels = o.channels;
  options.roles = o.roles;
  options.tweeterCornerHz = o.tweeterCorner;
  options.run.sweep.sweepSeconds = o.sweepSeconds;
  // The prediction is checked down to the lowest fitted frequency, where car noise is
  // strongest: the loop measures louder than a plain run.
  options.run.wantedSnrDb = 50.0;
  // Prepare must succeed before the original block or the channel list is read from the session;
  // its own exit code is passed on unchanged.
  CMeasureSession session(options);
  const int prepared = session.Prepare();
  if (prepared != kExitOk) return prepared;
  const CInterruptGuard interrupt;
  // Shared exit for failures from the first measurement up to the write. The box is restored
  // first, so the message can say whether that worked. An interruption outranks the given reason,
  // because a stopped measurement also comes back as a failure.
  auto failed = [&](const std::string& why) {
    const bool restored = session.Restore();
    if (interrupt.Interrupted()) {
      return Stopped(interrupt, std::string("nothing was tuned; ") +
                                    (restored ? "the box is as it was" : "the box could not be put back"));
    }
    return Fail(why + (restored ? "; the box is as it was" : ""));
  };

  // 1. Measured with the tuned channels' bands flat and their EQ on.
  namespace off = block_offset;
  // Starts from the box's own settings, so whatever the loop does not touch stays as it was.
  // Clearing a channel's bit in the pass byte switches its EQ on: channel index 2 clears 0x04.
  EffectBlock flat = session.OriginalBlock();
  for (int c : session.Channels()) {
    for (int k = 0; k < kEqBandCount; ++k) flat.SetWord(off::EqGain(c, k), 0);
    flat.SetByte(off::kPassCtrl, static_cast<std::uint8_t>(flat.Byte(off::kPassCtrl) & ~(1u << c)));
  }
  const MeasuredCar before = session.Measure(interrupt, flat);
  if (!before.ok) return failed(before.error);

  // 2. Delays, polarity, levels and bands.
  EffectBlock tuned = flat;
  const std::vector<double> fitGrid = LogFrequencies(20.0, 20000.0, 96);
  const std::vector<double> checkGrid = LogFrequencies(20.0, 20000.0, 12);
  std::vector<AutoEqResult> fits;
  std::vector<int> volumeChange;
  AutoEqOptions fitOptions;
  fitOptions.boostMaxDb = o.boostMax;
  fitOptions.qMax = o.qMax;
  // The index i runs through the parallel lists of the first measurement, while c is the channel's
  // number in the block. With channels 0 and 2 tuned, i = 1 goes with c = 2.
  for (std::size_t i = 0; i < before.channels.size(); ++i) {
    const int c = before.channels[i];
    const ChannelFindings& f = before.findings.channels[i];
    tuned.SetWord(off::Delay(c), static_cast<std::uint16_t>(f.delaySamples));
    // The bit is flipped, not set, because the measurement was made with the present phase
    // setting: a channel already inverted that measures negative goes back to normal. An
    // undetermined polarity leaves the bit alone.
    if (f.polarity && *f.polarity < 0) {
      tuned.SetByte(off::kPhaseCtrl, static_cast<std::uint8_t>(tuned.Byte(off::kPhaseCtrl) ^ (1u << c)));
    }
    // The step is limited to the byte range 1 to 66, and the change really made is kept for the
    // prediction. From 64 with a step of +5 the volume becomes 66, so the recorded change is 2,
    // not 5.
    const int volume = std::clamp(tuned.Byte(off::Volume(c)) + f.volumeStepDb, 1, 66);
    volumeChange.push_back(volume - tuned.Byte(off::Volume(c)));
    tuned.SetByte(off::Volume(c), static_cast<std::uint8_t>(volume));
    AutoEqInput input;
    input.seats.push_back(ResponseFromImpulse(before.measurements[i].impulseResponse, fitGrid,
                                              Smoothing{Smoothing::Kind::None, 0}, before.reference[i]));
    input.target = *target;
    // Copied after delay, phase and volume are set, so the fit sees this channel's new settings,
    // along with the bands already stored for earlier channels.
    input.block = tuned;
    input.channel = c;
    // Within the band the speaker plays as measured: below its roll-off (and above it)
    // a cuts-only fit to the target could only pull the whole channel down.
    AutoEqOptions channelOptions = fitOptions;
    // Capping the low end at 19000 keeps the next clamp valid: its lower bound is then at most
    // 19100, below 20000. The fit range is therefore at least 100 Hz wide.
    channelOptions.rangeLowHz = std::clamp(f.passLoHz, 20.0, 19000.0);
    channelOptions.rangeHighHz = std::clamp(f.passHiHz, channelOptions.rangeLowHz + 100.0, 20000.0);
    AutoEqResult fit = FitChannelEq(input, channelOptions, model);
    if (!fit.ok) return failed(before.names[i] + ": " + fit.error);
    StoreFittedBands(fit, tuned, c);
    fits.push_back(std::move(fit));
  }
  // Catches a stop requested during the fitting, before the second round of sweeps starts.
  if (interrupt.Interrupted()) return failed("stopped");

  // 3. Written, measured again, against the prediction.
  const MeasuredCar after = session.Measure(interrupt, tuned);
  if (!after.ok) return failed(after.error);
  std::string error;
  // Keep follows only a successful Apply; until then each failure goes through failed, which
  // restores the original settings.
  if (!session.Apply(tuned, error)) return failed(error);
  session.Keep();

  Json doc = CommandJson("tune");
  doc["target"] = o.target;
  doc["box_model"] = ConventionName(*convention);
  doc["box_model_from"] = conventionSource;
  Json list = Json::array();
  const Smoothing compare{Smoothing::Kind::Octave, 12};
  for (std::size_t i = 0; i < before.channels.size(); ++i) {
    const int c = before.channels[i];
    const AutoEqResult& fit = fits[i];
    // The prediction: the first measurement through the new bands and volume as the box
    // model says, windowed and smoothed as the second measurement is.
    BoxModelParts eqOnly;
    eqOnly.gain = false;
    eqOnly.delay = false;
    eqOnly.crossovers = false;
    std::vector<double> eqIr = ChannelImpulseResponse(tuned, c, 32768, *convention, eqOnly);
    // Decibels to an amplitude factor: a change of +2 gives about 1.26, and -6 about 0.50.
    const double gain = std::pow(10.0, volumeChange[i] / 20.0);
    for (double& v : eqIr) v *= gain;
    const std::vector<double>& ir0 = before.measurements[i].impulseResponse;
    std::vector<double> predictedIr = Convolve(ir0, eqIr);
    // Convolution lengthens the response, so it is brought to the second measurement's length
    // before both are evaluated alike.
    predictedIr.resize(after.measurements[i].impulseResponse.size());
    const MeasuredResponse mp = ResponseFromImpulse(predictedIr, checkGrid, compare);
    const MeasuredResponse m1 = ResponseFromImpulse(after.measurements[i].impulseResponse, checkGrid, compare);
    // Compared over the fitted range where the speaker plays: within 10 dB of the
    // first measurement's median there (below its roll-off the car's noise decides).
    const MeasuredResponse m0 = ResponseFromImpulse(ir0, checkGrid, compare);
    std::vector<double> inRange;
    for (std::size_t k = 0; k < checkGrid.size(); ++k) {
      if (checkGrid[k] >= fit.fitLowHz && checkGrid[k] <= fit.fitHighHz) inRange.push_back(m0.magnitudeDb[k]);
    }
    std::sort(inRange.begin(), inRange.end());
    // The middle element of the sorted levels, the upper one when the count is even. A median of
    // 82 dB puts the floor at 72 dB. An empty range gives a floor that excludes nothing, and the
    // index is never evaluated.
    const double floorDb = inRange.empty() ? -1e9 : inRange[inRange.size() / 2] - 10.0;
    double sum = 0.0, mean = 0.0, lowHz = 0.0, highHz = 0.0;
    int used = 0;
    for (std::size_t k = 0; k < checkGrid.size(); ++k) {
      if (checkGrid[k] < fit.fitLowHz || checkGrid[k] > fit.fitHighHz || m0.magnitudeDb[k] < floorDb) continue;
      if (used == 0) lowHz = checkGrid[k];
      highHz = checkGrid[k];
      const double predicted = mp.magnitudeDb[k];
      // Positive where the car measures louder than predicted. Squares feed the RMS and signed
      // errors the offset: errors of +1 and -1 dB give an RMS of 1 but an offset of 0.
      const double e = m1.magnitudeDb[k] - predicted;
      sum += e * e;
      mean += e;
      ++used;
    }
    Json ch;
    ch["name"] = before.names[i];
    ch["delay_samples"] = tuned.Word(off::Delay(c));
    ch["polarity"] = before.findings.channels[i].polarity ? Json(*before.findings.channels[i].polarity) : Json(nullptr);
    ch["phase_inverted"] = ((tuned.Byte(off::kPhaseCtrl) >> c) & 1) != 0;
    // Byte 60 stands for 0 dB, so the permitted 1 to 66 reads as -59 to +6 dB.
    ch["volume_db"] = tuned.Byte(off::Volume(c)) - 60;
    Json bands = Json::array();
    // Only the bands the fit used are listed. Words are scaled for reading: a Q word of 600 is Q
    // 2, a gain word of 150 is 1.5 dB.
    for (int k = 0; k < fit.usedBands; ++k) {
      const auto ki = static_cast<std::size_t>(k);
      bands.push_back({{"freq", fit.frequencyWords[ki]},
                       {"q", fit.qWords[ki] / 300.0},
                       {"gain_db", fit.gainWords[ki] / 100.0}});
    }
    ch["bands"] = std::move(bands);
    ch["rms_db"] = std::round(fit.rmsDb * 1000.0) / 1000.0;
    ch["max_db"] = std::round(fit.maxDb * 1000.0) / 1000.0;
    ch["within_1db"] = std::round(fit.within1Db * 1000.0) / 1000.0;
    ch["level_offset_db"] = std::round(fit.levelOffsetDb * 1000.0) / 1000.0;
    // When no point was compared, the RMS, the offset and both ends of the range are reported as
    // 0.
    ch["predicted_rms_db"] = used > 0 ? std::round(std::sqrt(sum / used) * 1000.0) / 1000.0 : 0.0;
    ch["predicted_range_hz"] = {std::round(lowHz), std::round(highHz)};
    ch["predicted_offset_db"] = used > 0 ? std::round(mean / used * 1000.0) / 1000.0 : 0.0;
    list.push_back(std::move(ch));
  }
  doc["channels"] = std::move(list);
  doc["clock_difference_ppm"] = std::round(after.driftPpm * 1000.0) / 1000.0;
  if (o.json) {
    PrintJson(std::cout, WithInterruption(doc, interrupt));
  } else {
    std::printf("%-5s %7s %5s %7s %6s %8s %10s\n", "", "delay", "phase", "volume", "bands", "fit RMS", "predicted");
    // The table is read back from the JSON document, so both forms of output show the same rounded
    // values.
    for (const auto& ch : doc["channels"]) {
      std::printf("%-5s %7d %5s %4d dB %6zu %5.2f dB %7.2f dB\n", ch["name"].get<std::string>().c_str(),
                  ch["delay_samples"].get<int>(), ch["phase_inverted"].get<bool>() ? "inv" : "norm",
                  ch["volume_db"].get<int>(), ch["bands"].size(), ch["rms_db"].get<double>(),
                  ch["predicted_rms_db"].get<double>());
    }
    Say("Tuned; the box holds the new settings (velmora-cli save USER-N keeps them in a slot)");
  }
  return kExitOk;
}

}  // namespace

void RegisterTuneCommand(CLI::App& app, Action& action) {
  // CLI11 writes into these fields during parsing, after this function has returned. The callback
  // and the action each hold a shared pointer, which keeps the options alive until the command has
  // run.
  auto o = std::make_shared<TuneOpts>();
  CLI::App* cmd = app.add_subcommand(
      "tune", "Measure the car, set delays, polarity, levels and bands, write them, measure "
              "again and compare with the prediction");
  cmd->add_option("--audio", o->audio, "The audio device (see measure run; default: the sound card kept by audio use)");
  cmd->add_option("--audio-out", o->audioOut, "The sound card whose output feeds the box, when it is not the --audio one");
  AddDeviceOptions(*cmd, o->device, false, false);
  o->device.lock = BoxLockMode::Exclusive;
  AddSettingsOption(*cmd, o->device.files);
  cmd->add_option("--channels", o->channels, "CH1,CH2,...: the channels to tune (default: every channel not muted)");
  cmd->add_option("--role", o->roles, "CHn=tweeter|mid|woofer|sub|full (once per channel)");
  cmd->add_option("--tweeter-corner", o->tweeterCorner, "Safe high-pass corner of a tweeter (Hz, default 2000)")
      ->check(CLI::Range(500.0, 20000.0));
  cmd->add_option("--target", o->target, "flat, bk, car or a target file (frequency, dB)");
  cmd->add_option("--boost-max", o->boostMax, "Largest summed boost (dB, default 0 = cuts only)")
      ->check(CLI::Range(0.0, 20.0));
  cmd->add_option("--q-max", o->qMax, "Largest band Q (the drawn Q, Q word / 300; default 6)")
      ->check(CLI::Range(0.14, 42.0));
  cmd->add_option("--box-model", o->boxModel,
                  "The box's convention (drawn, q-word, cascade, q-word+cascade) or a file of "
                  "measure identify (default: the one measure identify kept, else drawn)");
  cmd->add_option("--sweep-seconds", o->sweepSeconds, "Length of each sweep (default 1)")->check(CLI::Range(0.1, 20.0));
  cmd->add_flag("--json", o->json, "Print JSON");
  // Parsing only stores the action; main calls it once the whole command line is accepted, so a
  // usage error never starts a sweep.
  cmd->callback([&action, o] { action = [o] { return RunTune(*o); }; });
}

}  // namespace velmora::cli
