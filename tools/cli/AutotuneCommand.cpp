/*
 * Computes equalizer bands that bring measured channels to a target curve and puts them into a
 * scene file or the box. The measurements are grouped into one job per channel, each job is fitted
 * against the block of the scene or box it starts from, and the results are then stored, sent and
 * reported. Every fit succeeds before anything is written, so one failing channel leaves the
 * destination as it was. The loading and fitting helpers print their own reason and return an
 * empty value or false, which the command turns into its exit code.
 */
#include "tools/cli/AutotuneCommand.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

#include "effect/Channels.h"
#include "effect/EffectController.h"
#include "effect/SceneFile.h"
#include "measure/AutoEq.h"
#include "measure/BoxEqModel.h"
#include "measure/ResponseText.h"
#include "tools/cli/BoxCommandSupport.h"
#include "tools/cli/DeviceSession.h"
#include "tools/cli/FileCommands.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/MeasureSession.h"
#include "tools/cli/Output.h"

namespace velmora::cli {
namespace {

// The initial values double as the defaults in the help text, since registration captures several
// of them from here.
struct AutotuneOpts {
  std::vector<std::string> measurements;  ///< CHn=FILE, repeated per seat
  std::string calibration;
  std::string target = "flat";
  double boostMax = 0.0;
  double qMax = 6.0;
  std::string range;
  int smoothing = 12;
  std::string scenePath;
  std::string output;
  bool force = false;
  bool json = false;
  bool toBox = false;  ///< --vhid or --device was given
  std::string boxModel;  ///< --box-model: a convention's name or a file of measure identify
  DeviceOptions device;
};

// All that belongs to one channel. files and input.seats grow together, one entry per seat, and
// result means nothing until FitAll has succeeded.
struct ChannelJob {
  int channel = 0;
  std::string label;
  std::vector<std::string> files;
  AutoEqInput input;
  AutoEqResult result;
};

// The number must fill the whole text, so "60Hz" is refused. The finite test is needed because
// from_chars also accepts "inf" and "nan".
std::optional<double> ParseHz(std::string_view text) {
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// "LO-HI" in Hz, 20 <= LO < HI <= 20000.
bool ParseRange(const std::string& text, AutoEqOptions& options) {
  // The search skips the first character so that a leading minus is not taken for the separator:
  // "-5-100" splits into -5 and 100 and is then refused by the range test. "60-16000" splits into
  // 60 and 16000.
  const std::size_t dash = text.find('-', 1);
  if (dash == std::string::npos) {
    Fail("--range \"" + PrintableText(text) + "\" is not LO-HI in Hz (e.g. 60-16000)");
    return false;
  }
  const std::optional<double> lo = ParseHz(std::string_view(text).substr(0, dash));
  const std::optional<double> hi = ParseHz(std::string_view(text).substr(dash + 1));
  if (!lo || !hi || *lo < 20.0 || *hi > 20000.0 || !(*lo < *hi)) {
    Fail("--range \"" + PrintableText(text) + "\" is not LO-HI with 20 <= LO < HI <= 20000 Hz");
    return false;
  }
  // options is written only after both limits passed, so a refused range leaves it untouched.
  options.rangeLowHz = *lo;
  options.rangeHighHz = *hi;
  return true;
}

std::optional<MeasuredResponse> LoadTarget(const std::string& name) {
  // Built-in names go first; a file with the same bare name is not read.
  if (std::optional<MeasuredResponse> builtIn = BuiltInTarget(name)) return builtIn;
  const ResponseTextResult r = ReadResponseFile(name, ResponseFileKind::Target);
  if (!r.ok) {
    Fail(PrintableText(name) + ": " + r.error + " (--target takes flat, bk, car or a target file)");
    return std::nullopt;
  }
  return r.response;
}

// The measurements by channel, in the order the channels were first named.
std::optional<std::vector<ChannelJob>> LoadMeasurements(const AutotuneOpts& o) {
  // Read once, ahead of the measurements, so a bad calibration file ends the command before any of
  // them is opened.
  std::optional<MeasuredResponse> calibration;
  if (!o.calibration.empty()) {
    const ResponseTextResult cal = ReadResponseFile(o.calibration, ResponseFileKind::Calibration);
    if (!cal.ok) {
      Fail(PrintableText(o.calibration) + ": " + cal.error);
      return std::nullopt;
    }
    calibration = cal.response;
  }
  std::vector<ChannelJob> jobs;
  for (const std::string& m : o.measurements) {
    const std::size_t eq = m.find('=');
    // Without an equals sign the channel stays empty, and the test below stops there before it
    // uses eq. The first sign splits, so a path may contain others: "CH1=a=b.txt" names the file
    // "a=b.txt". "CH2=" is refused for its empty path.
    const std::optional<int> channel =
        eq == std::string::npos ? std::nullopt : ParseChannelLabel(std::string_view(m).substr(0, eq));
    if (!channel || eq + 1 >= m.size()) {
      Fail("--measurement \"" + PrintableText(m) + "\" is not CHn=FILE (CH1 .. CH6)");
      return std::nullopt;
    }
    const std::string path = m.substr(eq + 1);
    ResponseTextResult r = ReadResponseFile(path, ResponseFileKind::Measurement);
    if (!r.ok) {
      Fail(PrintableText(path) + ": " + r.error);
      return std::nullopt;
    }
    for (const std::string& note : r.notes) Note(PrintableText(path) + ": " + note);
    // Applied to each seat separately, before the seats are combined by the fit.
    if (calibration) ApplyCalibration(r.response, *calibration);
    // Naming CH1 twice and CH2 once gives two jobs, the first with two seats. A linear search is
    // enough for so few channels and keeps the order in which they were named.
    auto it = std::find_if(jobs.begin(), jobs.end(), [&](const ChannelJob& j) { return j.channel == *channel; });
    if (it == jobs.end()) {
      jobs.push_back({});
      // Taken anew because push_back may move the jobs and invalidate the old iterator.
      it = jobs.end() - 1;
      it->channel = *channel;
      it->label = std::string(ChannelLabel(*channel));
      it->input.channel = *channel;
    }
    it->files.push_back(path);
    // Moves the response out of r, so this has to stay the last use of it.
    it->input.seats.push_back(std::move(r.response));
  }
  return jobs;
}

Json ChannelJson(const ChannelJob& job) {
  const AutoEqResult& r = job.result;
  Json c;
  c["name"] = job.label;
  c["seats"] = job.files.size();
  Json bands = Json::array();
  // Only the bands the fit used are listed; they are numbered from 1 although the arrays start at
  // 0.
  for (int k = 0; k < r.usedBands; ++k) {
    const auto at = static_cast<std::size_t>(k);
    Json b;
    b["band"] = k + 1;
    b["freq"] = r.frequencyWords[at];
    // Back from the box's integer word to the drawn Q. By the 300 words per unit that the help of
    // --q-max names, a word of 600 gives q 2, while q_shown below is 6.
    b["q"] = std::round(r.qWords[at] / kQWordPerDrawnQ * 10000.0) / 10000.0;
    // Gain words are hundredths of a decibel: -350 is -3.5 dB.
    b["gain_db"] = r.gainWords[at] / 100.0;
    b["q_shown"] = r.qWords[at] / 100.0;
    bands.push_back(std::move(b));
  }
  c["bands"] = std::move(bands);
  auto round3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
  c["rms_db"] = round3(r.rmsDb);
  c["max_db"] = round3(r.maxDb);
  c["within_1db"] = round3(r.within1Db);
  c["level_offset_db"] = round3(r.levelOffsetDb);
  c["rms_before_db"] = round3(r.rmsBeforeDb);
  c["peak_boost_db"] = round3(r.peakBoostDb);
  c["fit_low_hz"] = round3(r.fitLowHz);
  c["fit_high_hz"] = round3(r.fitHighHz);
  Json dips = Json::array();
  for (const NarrowDip& d : r.dips) {
    dips.push_back({{"freq_hz", round3(d.centreHz)},
                    {"low_hz", round3(d.lowHz)},
                    {"high_hz", round3(d.highHz)},
                    {"depth_db", round3(d.depthDb)}});
  }
  c["dips"] = std::move(dips);
  return c;
}

std::string ChannelLine(const ChannelJob& job) {
  const AutoEqResult& r = job.result;
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(2);
  s << job.label << ": " << r.usedBands << " band(s) from " << job.files.size() << " seat(s), "
    << r.fitLowHz << ".." << r.fitHighHz << " Hz; residual " << r.rmsDb << " dB RMS (before "
    << r.rmsBeforeDb << "), max " << r.maxDb << " dB, ";
  // The precision stays in force until changed, so it is switched around the whole-number parts.
  // within1Db is a fraction: 0.93 prints as "93%".
  s.precision(0);
  s << r.within1Db * 100.0 << "% within 1 dB; ";
  s.precision(2);
  s << "level offset " << r.levelOffsetDb << " dB";
  if (!r.dips.empty()) {
    s << "; narrow dips left:";
    s.precision(0);
    for (const NarrowDip& d : r.dips) s << ' ' << d.centreHz << " Hz";
  }
  return s.str();
}

// Fits every channel against the crossovers of base; false (reason printed) when one
// cannot be fitted.
bool FitAll(std::vector<ChannelJob>& jobs, const EffectBlock& base, const MeasuredResponse& target,
            const AutoEqOptions& options, const IEqResponseModel& model) {
  // Each job starts from the same base, so no channel is fitted against bands just computed for
  // another. The loop stops at the first failure, when later jobs have no result yet; callers must
  // not store anything after false.
  for (ChannelJob& job : jobs) {
    job.input.block = base;
    job.input.target = target;
    job.result = FitChannelEq(job.input, options, model);
    if (!job.result.ok) {
      Fail(job.label + ": " + job.result.error);
      return false;
    }
  }
  return true;
}

void Report(const std::vector<ChannelJob>& jobs, const AutotuneOpts& o, const std::string& where,
            const std::string& boxModel) {
  if (o.json) {
    Json doc = CommandJson("autotune");
    doc["target"] = o.target;
    doc["box_model"] = boxModel;
    doc["boost_max_db"] = o.boostMax;
    doc["q_max"] = o.qMax;
    doc["written_to"] = where;
    Json channels = Json::array();
    for (const ChannelJob& job : jobs) channels.push_back(ChannelJson(job));
    doc["channels"] = std::move(channels);
    PrintJson(std::cout, doc);
    return;
  }
  // Quiet silences only the text form; the JSON above was asked for explicitly and is printed
  // regardless.
  if (CurrentVerbosity() == Verbosity::Quiet) return;
  Note("The bands are fitted by the box's response as " + PrintableText(boxModel));
  for (const ChannelJob& job : jobs) std::cout << PrintableText(ChannelLine(job)) << '\n';
}

int RunAutotune(const AutotuneOpts& o) {
  const bool toBox = o.toBox;
  if (o.output.empty() && !toBox) {
    // The box is changed only when it is named.
    return Fail("Say where the bands go: -o OUT.ziv, or --vhid DIR / --device for the box");
  }
  AutoEqOptions options;
  options.boostMaxDb = o.boostMax;
  options.qMax = o.qMax;
  options.smoothingFraction = o.smoothing;
  // The limits come from the user's tuning settings, so the fit keeps to the gains allowed there.
  options.limits = GainLimitsOf(LoadTuning(o.device.files));
  if (!o.range.empty() && !ParseRange(o.range, options)) return kExitFailure;
  const std::optional<MeasuredResponse> target = LoadTarget(o.target);
  if (!target) return kExitFailure;
  std::optional<std::vector<ChannelJob>> jobs = LoadMeasurements(o);
  if (!jobs) return kExitFailure;
  // The box's own response once measure identify has measured it, the drawn one before.
  std::string modelSource;
  // Also fills modelSource, which the report shows so that the reader can tell which response the
  // bands were fitted with.
  const std::optional<BoxConvention> convention = ChooseBoxConvention(o.boxModel, o.device.files, modelSource);
  if (!convention) return kExitFailure;
  const CBoxEqModel model(*convention);
  const std::string modelText = ConventionName(*convention) + " (" + modelSource + ")";

  if (!toBox) {
    // Writing back to the very file given with --scene needs no --force. The paths are compared as
    // text, so "./a.ziv" and "a.ziv" count as different files.
    if (!o.force && PathExists(o.output) && o.output != o.scenePath) {
      return Fail(o.output + " exists already (use --force to replace its scene)");
    }
    // Without --scene the fit starts from the default block under this name; with it the whole
    // record is replaced, name included.
    SceneRecord record;
    record.SetName("Autotune");
    record.Block() = kDefaultEffectBlock;
    if (!o.scenePath.empty()) {
      std::optional<SceneRecord> in = ReadSceneForCommand(o.scenePath);
      if (!in) return kExitFailure;
      record = *in;
    }
    if (!FitAll(*jobs, record.Block(), *target, options, model)) return kExitFailure;
    // Runs after all fits, and only for measured channels; the other channels keep what the scene
    // held.
    for (const ChannelJob& job : *jobs) StoreFittedBands(job.result, record.Block(), job.channel);
    if (!WriteSceneForCommand(o.output, record)) return kExitFailure;
    Report(*jobs, o, o.output, modelText);
    if (!o.json) Say("Wrote " + o.output);
    return kExitOk;
  }

  CDeviceSession session(o.device);
  if (!session.Open()) return kExitFailure;
  // The fit needs the crossovers the box holds now, so nothing can be done without its block.
  if (!session.BlockRead()) return session.BlockNotRead();
  CEffectController& controller = session.Controller();
  // Asked before the fitting, because a protected slot would refuse the bands anyway.
  if (!controller.CanEditCurrentPreset()) {
    return Fail("Sorry, you do not have permission to operate. (the current slot " +
                SlotLabel(controller.CurrentDevicePreset()) + " is protected; sign in with --login)");
  }
  // Every fit is done before the box is touched: a channel that cannot be fitted
  // changes nothing.
  if (!FitAll(*jobs, controller.Block(), *target, options, model)) return kExitFailure;

  // From here an interrupt is only remembered and looked at after the bands are sent, so it does
  // not leave the box with half a curve.
  const CInterruptGuard interrupt;
  // A quiet period first, so that the throttle holds every change and the closing
  // flush sends them together.
  (void)controller.FlushNow();
  // The result of the flush above is dropped on purpose; the one after this loop decides.
  for (const ChannelJob& job : *jobs) {
    // Goes over every band and not just the used ones, so that no earlier setting stays mixed in
    // with the fitted curve.
    for (int k = 0; k < kEqBandCount; ++k) {
      const auto at = static_cast<std::size_t>(k);
      controller.SetEqFreq(job.channel, k, job.result.frequencyWords[at]);
      controller.SetEqQ(job.channel, k, job.result.qWords[at]);
      controller.SetEqGain(job.channel, k, job.result.gainWords[at]);
    }
  }
  bool ok = controller.FlushNow();
  // The fitted bands are meant to be heard: a bypassed channel's bypass ends with them.
  for (const ChannelJob& job : *jobs) {
    // The parameter has one bit per channel: channel 2 is tested with 1 << 2 = 4. Doing this after
    // the flush means a bypass ends only once the new bands have been sent.
    if ((controller.GetParam(param_index::kPassCtrl) & (1 << job.channel)) != 0) {
      // The call stands before "&& ok" so that it runs for every bypassed channel even after an
      // earlier failure.
      ok = controller.CancelEqBypass(job.channel) && ok;
    }
  }
  if (!ok) {
    return Fail(BoxGone(session) ? "The box was unplugged before it took the bands"
                                 : "The box did not take the bands");
  }
  std::string labels;
  for (const ChannelJob& job : *jobs) labels += (labels.empty() ? "" : ", ") + job.label;
  Report(*jobs, o, "box", modelText);
  if (!o.json) Say("The box took the bands of " + labels);
  // The report comes first, since the bands did arrive; the interrupt changes only the closing
  // message and the exit code.
  if (interrupt.Interrupted()) return Stopped(interrupt, "the box took the bands of " + labels);
  return kExitOk;
}

}  // namespace

void RegisterAutotuneCommand(CLI::App& app, Action& action) {
  // Shared with the callback and the action, because the parser fills the fields after this
  // function has returned and the action reads them later still.
  auto o = std::make_shared<AutotuneOpts>();
  CLI::App* cmd = app.add_subcommand(
      "autotune",
      "Fit the 31 bands of each measured channel to a target curve, within the box's limits, "
      "into a scene file (-o) or the box (--vhid/--device)");
  cmd->add_option("--measurement", o->measurements,
                  "CHn=FILE: a measurement of channel CHn (REW text or .frd); repeat a "
                  "channel for more seats, averaged in power")
      ->required();
  cmd->add_option("--calibration", o->calibration,
                  "A microphone calibration file, taken out of every measurement");
  cmd->add_option("--target", o->target, "flat, bk, car or a target file (frequency, dB)")
      ->capture_default_str();
  cmd->add_option("--boost-max", o->boostMax,
                  "Largest summed boost in dB anywhere (0: cuts only)")
      ->check(CLI::Range(0.0, 20.0))
      ->capture_default_str();
  cmd->add_option("--q-max", o->qMax, "Largest band Q (the drawn Q, Q word / 300)")
      ->check(CLI::Range(kMinDrawnQ, kMaxDrawnQ))
      ->capture_default_str();
  cmd->add_option("--range", o->range, "LO-HI: fit only between these frequencies (Hz)");
  cmd->add_option("--smoothing", o->smoothing, "Smoothing of the measurements: 1/N octave")
      ->check(CLI::Range(1, 96))
      ->capture_default_str();
  CLI::Option* scene = cmd->add_option(
      "--scene", o->scenePath, "The scene file whose crossovers and other channels to start from");
  CLI::Option* out = cmd->add_option("-o,--output", o->output, "The scene file to write");
  cmd->add_flag("--force", o->force, "Replace the scene of an existing output file");
  AddSettingsOption(*cmd, o->device.files);
  cmd->add_option("--box-model", o->boxModel,
                  "The box's convention (drawn, q-word, cascade, q-word+cascade) or a file of "
                  "measure identify (default: the one measure identify kept, else drawn)");
  cmd->add_flag("--json", o->json,
                "Print the bands and the residual of each channel as one JSON object");
  AddDeviceOptions(*cmd, o->device, true, false);
  // The run reads the block, fits against it and only then writes, so the box is claimed
  // exclusively throughout.
  o->device.lock = BoxLockMode::Exclusive;
  // Has to follow AddDeviceOptions: get_option throws for a name that is not registered yet. The
  // exclusions make file and box two separate modes, so RunAutotune never has to choose between
  // them.
  for (const char* name : {"--vhid", "--device", "--login"}) {
    out->excludes(cmd->get_option(name));
    scene->excludes(cmd->get_option(name));
  }
  cmd->callback([&action, o, cmd] {
    // Counts the options instead of looking at their values, so --login alone does not select the
    // box.
    o->toBox = cmd->count("--vhid") > 0 || cmd->count("--device") > 0;
    action = [o] { return RunAutotune(*o); };
  });
}

}  // namespace velmora::cli
