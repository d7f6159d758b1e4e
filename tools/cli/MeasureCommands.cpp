/*
 * Measures the car or an electrical loop through the box and turns impulse responses into delays,
 * levels, polarity or the box's filter convention. The analysis of WAV files needs no box. The two
 * commands that use one share an order: prepare the session, start the interrupt guard, measure,
 * restore the box, and only then look at the result, so that failures and signals pass through the
 * restore as well. Results go to files, to a table or to JSON built from the same findings.
 * Registration stores the chosen command in the action without running it.
 */
#include "tools/cli/MeasureCommands.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "effect/BoxReadback.h"
#include "effect/Channels.h"
#include "effect/FilterResponse.h"
#include "effect/ParamTable.h"
#include "measure/BoxIdentify.h"
#include "measure/ChannelAnalysis.h"
#include "measure/FrequencyResponse.h"
#include "measure/MeasureRun.h"
#include "measure/SimulatedCar.h"
#include "measure/WavFile.h"
#include "tools/cli/BoxCommandSupport.h"
#include "tools/cli/MeasureSession.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

// Each entry of irs is still the raw "CHn=FILE" text; RunAnalyze splits it. An empty reference
// means the first channel given.
struct AnalyzeOpts {
  std::vector<std::string> irs;
  std::string reference;
  bool json = false;
};

// "CH1=FILE" into the block channel and the file; the reason on failure.
std::optional<std::pair<int, std::string>> ChannelAssignment(const std::string& text, const char* option) {
  // Only the first '=' splits, so a file name may contain more of them. "CH2=a=b.wav" has eq 3 and
  // gives the label "CH2" and the file "a=b.wav". Without any '=' substr takes the whole text,
  // which is harmless because the next test rejects npos before eq + 1 is used.
  const std::size_t eq = text.find('=');
  const std::optional<int> channel = ParseChannelLabel(text.substr(0, eq));
  if (eq == std::string::npos || !channel || eq + 1 >= text.size()) {
    (void)Fail(std::string(option) + " takes CHn=VALUE (CH1..CH6), not '" + PrintableText(text) + "'");
    return std::nullopt;
  }
  return std::pair<int, std::string>{*channel, text.substr(eq + 1)};
}

// snr is null when the impulse responses came from files, and the column is then left out of
// heading and rows alike. Otherwise its entries run parallel to r.channels. The field widths of
// the heading count the units too: "%7.3f ms" fills the same 10 places as "%10s".
void PrintFindings(const ChannelAnalysisResult& r, const std::vector<double>* snr) {
  std::printf("%-5s %10s %8s %9s %9s %7s%s\n", "", "arrival", "delay", "polarity", "level", "volume",
              snr ? "      SNR" : "");
  for (std::size_t i = 0; i < r.channels.size(); ++i) {
    const ChannelFindings& f = r.channels[i];
    // An empty polarity means that none was determined; it prints as "?" and not as a guessed
    // sign.
    const std::string pol = !f.polarity ? "?" : (*f.polarity > 0 ? "+" : "-");
    std::printf("%-5s %7.3f ms %8d %9s %6.1f dB %4d dB", f.name.c_str(), f.arrivalMs, f.delaySamples,
                pol.c_str(), f.levelDb, f.volumeStepDb);
    if (snr && i < snr->size()) std::printf(" %5.1f dB", (*snr)[i]);
    std::printf("%s\n", static_cast<int>(i) == r.reference ? "  (reference)" : "");
  }
  for (const std::string& note : r.notes) Note(note);
}

// Loads the files in the order given, since that order decides the rows and the default reference,
// then hands all of them to AnalyseChannels at once. A malformed --ir ends with the usage code, an
// unreadable file with that of Fail.
int RunAnalyze(const AnalyzeOpts& o) {
  std::vector<ChannelMeasurement> channels;
  int reference = 0;
  for (const std::string& item : o.irs) {
    const auto a = ChannelAssignment(item, "--ir");
    if (!a) return kExitUsage;
    WavAudio wav;
    std::string error;
    if (!ReadWavFile(a->second, wav, error)) return Fail(a->second + ": " + error);
    ChannelMeasurement m;
    m.name = std::string(ChannelLabel(a->first));
    // Names come from the parsed channel number and not from the user's spelling, so two spellings
    // of one channel would still be found as duplicates.
    for (const ChannelMeasurement& other : channels) {
      if (other.name == m.name) return Fail(m.name + " is given twice");
    }
    m.impulseResponse = std::move(wav.samples);
    // The size before push_back is the index this channel is about to get. With --ir CH3=a.wav
    // --ir CH1=b.wav --reference CH1, the second round sees size 1 and sets reference to 1.
    if (!o.reference.empty() && ParseChannelLabel(o.reference) == a->first) reference = static_cast<int>(channels.size());
    channels.push_back(std::move(m));
  }
  if (!o.reference.empty() && !ParseChannelLabel(o.reference)) return Fail("--reference names a channel CH1..CH6");
  ChannelAnalysisOptions options;
  options.reference = reference;
  const ChannelAnalysisResult r = AnalyseChannels(channels, options);
  if (o.json) {
    PrintJson(std::cout, AnalysisJson(r, nullptr));
  } else {
    PrintFindings(r, nullptr);
  }
  return kExitOk;
}

// The initial values here are the real defaults; the help texts in RegisterMeasureCommands repeat
// them (2000 Hz, -6 dBFS, 30 dB, 1 s, 1/12) and have to follow a change.
struct RunOpts {
  DeviceOptions device;
  std::string audio;
  std::string audioOut;
  std::string channels;
  std::vector<std::string> roles;
  double tweeterCorner = 2000.0;
  double maxLevel = -6.0;
  double wantedSnr = 30.0;
  double sweepSeconds = 1.0;
  std::string smoothing = "1/12";
  std::string output;
  bool force = false;
  bool json = false;
};

// Everything that can fail without the box comes first: the smoothing text, an earlier result in
// the folder, the folder itself. A long measurement is thus not lost to a mistyped option. Files
// are written only after the box has been put back.
int RunMeasureRun(const RunOpts& o) {
  const std::optional<Smoothing> smoothing = ParseSmoothing(o.smoothing);
  if (!smoothing) return Fail("--smoothing is none, var or 1/N (N 1..96), not '" + PrintableText(o.smoothing) + "'");
  const fs::path dir(o.output);
  // summary.json stands for the whole result because it is written last. A folder where a run
  // broke off before it has only CHn files, and they are replaced without --force.
  if (!o.force && PathExists((dir / "summary.json").string())) {
    return Fail((dir / "summary.json").string() + " exists already (use --force to replace it)");
  }
  MeasureSessionOptions session;
  session.device = o.device;
  session.audio = o.audio;
  session.audioOut = o.audioOut;
  session.channels = o.channels;
  session.roles = o.roles;
  session.tweeterCornerHz = o.tweeterCorner;
  session.run.maxLevelDbfs = o.maxLevel;
  session.run.wantedSnrDb = o.wantedSnr;
  session.run.sweep.sweepSeconds = o.sweepSeconds;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The return value of create_directories is no use here, as it is false for a folder that exists
  // already. is_directory catches a path that names something else.
  if (ec || !fs::is_directory(dir)) return Fail("Cannot create the folder " + o.output);

  CMeasureSession measure(session);
  const int prepared = measure.Prepare();
  if (prepared != kExitOk) return prepared;
  // Starts after Prepare, so Ctrl-C still ends the program at once while connecting. It lives to
  // the end of the function, so a signal during the writing of the files does not cut them short.
  const CInterruptGuard interrupt;
  const MeasuredCar car = measure.Measure(interrupt, measure.OriginalBlock());
  // Runs before car.ok is looked at, so a failed or interrupted measurement puts the box back too.
  const bool restored = measure.Restore();
  if (!car.ok) {
    // Asked before the error is reported, so that a stop by the user is told as one and not as a
    // failed measurement.
    if (interrupt.Interrupted()) {
      return Stopped(interrupt, std::string("nothing was measured; ") + (restored ? "the box is as it was" : "the box could not be put back"));
    }
    return Fail(car.error + (restored ? "; the box is as it was" : ""));
  }
  // Without a restored box the command counts as failed and no file is written, even though the
  // measurement itself succeeded.
  if (!restored) return kExitFailure;

  // The files: CHn.wav, CHn.txt, summary.json.
  const std::vector<double> grid = LogFrequencies(20.0, 20000.0, 48);
  // names, measurements, reference and snrDb in car are parallel: index i is the same channel in
  // each. All channels use the one grid, so the rows of their text files line up by frequency.
  for (std::size_t i = 0; i < car.names.size(); ++i) {
    const std::string wav = (dir / (car.names[i] + ".wav")).string();
    std::string error;
    if (!WriteWavFile(wav, car.measurements[i].impulseResponse, error)) return Fail(wav + ": " + error);
    const MeasuredResponse response = ResponseFromImpulse(car.measurements[i].impulseResponse, grid, *smoothing,
                                                          car.reference[i]);
    std::ostringstream text;
    text << "* Measurement by velmora-cli measure run (" << car.deviceName << ")\n"
         << "* Channel " << car.names[i] << ", smoothing " << SmoothingName(*smoothing) << ", level "
         << car.levelDbfs << " dBFS, signal-to-noise " << std::lround(car.snrDb[i]) << " dB\n"
         << "* Freq(Hz) SPL(dB) Phase(degrees)\n";
    char line[96];
    for (std::size_t k = 0; k < response.frequencyHz.size(); ++k) {
      // A row like "20000.000 -120.000 -180.00" takes 27 characters with its newline, well within
      // the 96; snprintf would cut a longer one and not overrun the buffer.
      std::snprintf(line, sizeof line, "%.3f %.3f %.2f\n", response.frequencyHz[k], response.magnitudeDb[k],
                    response.phaseDeg[k]);
      text << line;
    }
    const std::string txt = (dir / (car.names[i] + ".txt")).string();
    std::ofstream out(txt, std::ios::trunc);
    if (!(out << text.str()) || !out.flush()) return Fail(txt + ": cannot write the file: " + FileWriteProblem(txt));
  }
  Json summary = AnalysisJson(car.findings, &car);
  const std::string summaryPath = (dir / "summary.json").string();
  {
    std::ofstream out(summaryPath, std::ios::trunc);
    PrintJson(out, summary);
    // A failed open or write leaves the stream in its failed state, so this one test after the
    // flush covers all the steps above it.
    if (!out.flush()) return Fail(summaryPath + ": cannot write the file: " + FileWriteProblem(summaryPath));
  }
  if (o.json) {
    PrintJson(std::cout, summary);
  } else {
    PrintFindings(car.findings, &car.snrDb);
    char text[160];
    std::snprintf(text, sizeof text, "Clock difference %.2f ppm, level %.0f dBFS; files in %s", car.driftPpm,
                  car.levelDbfs, o.output.c_str());
    Say(text);
  }
  // A signal that came too late to stop the measurement still decides how the command ends, after
  // the files and the table are complete.
  if (interrupt.Interrupted()) return Stopped(interrupt, "the measurement; the box is as it was");
  return kExitOk;
}

struct IdentifyOpts {
  DeviceOptions device;
  std::string audio;
  std::string audioOut;
  std::string channel = "CH1";
  std::string save;
  bool json = false;
};

// Measures one channel while the box plays a known test block, then compares the response with
// what each convention predicts for that same block. The convention is saved only if the
// identification succeeded and the box was put back.
int RunIdentify(const IdentifyOpts& o) {
  const std::optional<int> channel = ParseChannelLabel(o.channel);
  if (!channel) return Fail("--channel names one channel CH1..CH6");
  MeasureSessionOptions session;
  session.device = o.device;
  session.audio = o.audio;
  session.audioOut = o.audioOut;
  session.channels = o.channel;
  session.identifying = true;
  CMeasureSession measure(session);
  const int prepared = measure.Prepare();
  if (prepared != kExitOk) return prepared;
  const CInterruptGuard interrupt;
  // Derived from the original block and kept in a variable, because the comparison below needs
  // exactly the settings that were measured.
  const EffectBlock test = IdentificationBlock(measure.OriginalBlock(), *channel);
  const MeasuredCar car = measure.Measure(interrupt, test);
  const bool restored = measure.Restore();
  if (!car.ok) {
    if (interrupt.Interrupted()) return Stopped(interrupt, "nothing was identified; the box is as it was");
    return Fail(car.error + (restored ? "; the box is as it was" : ""));
  }
  if (!restored) return kExitFailure;
  // The session was given a single channel, so its measurement is the one at index 0.
  const IdentifyResult r = IdentifyConvention(car.measurements[0].impulseResponse, test, *channel);
  Json doc;
  doc["channel"] = o.channel;
  doc["convention"] = r.ok ? Json(ConventionName(r.best)) : Json(nullptr);
  Json fits = Json::array();
  for (const ConventionFit& f : r.fits) fits.push_back({{"convention", ConventionName(f.convention)}, {"rms_db", f.rmsDb}});
  doc["fits"] = std::move(fits);
  // With --json the fits are printed even without a winner, convention being null, and the exit
  // code still reports the failure.
  if (!r.ok) {
    if (o.json) PrintJson(std::cout, doc);
    return Fail(r.error);
  }
  const std::string path = o.save.empty() ? DefaultBoxModelPath(o.device.files) : o.save;
  if (path.empty()) return Fail("No data folder to keep the result in (use --save FILE)");
  // Only the default path needs the settings folder made ready; with --save the folder is the
  // user's affair.
  if (o.save.empty() && !PrepareSettingsFolder(o.device.files)) return kExitFailure;
  std::string error;
  if (!SaveConvention(path, r.best, error)) return Fail(path + ": " + error);
  // Added after the save, so the key appears in the JSON only when the file was written.
  doc["saved"] = path;
  if (o.json) {
    PrintJson(std::cout, doc);
  } else {
    for (const ConventionFit& f : r.fits) std::printf("%-16s %6.2f dB RMS\n", ConventionName(f.convention).c_str(), f.rmsDb);
    Say("The box uses the " + ConventionName(r.best) + " convention; kept in " + path);
  }
  return kExitOk;
}

// Shared by run and identify so that both accept the same devices. The two strings are bound by
// reference and have to outlive the parsing, which the callers' shared options see to.
void AddAudioOption(CLI::App& cmd, std::string& audio, std::string& audioOut) {
  cmd.add_option("--audio", audio,
                 "The audio device: a sound card (its number, name or a unique part of it, as "
                 "velmora-cli audio devices lists them; default: the one kept by audio use), "
                 "sim:seed=N (a simulated car), sim:ir=CH1=a.wav,CH2=b.wav,... (a car from "
                 "impulse responses), sim:loop=CH1 (an electrical loop); sim options drift=PPM, "
                 "snr=DB, clip=DBFS, model=CONVENTION");
  cmd.add_option("--audio-out", audioOut,
                 "The sound card whose output feeds the box, when it is not the --audio one");
}

}  // namespace

// Each block makes its own options struct, bound to CLI11 by reference and kept alive by the
// shared_ptr in the callback and later in the action. The range checks reject a value during
// parsing, before any box or sound card is opened.
void RegisterMeasureCommands(CLI::App& app, Action& action) {
  CLI::App* measure = app.add_subcommand("measure", "Measure the car through the box, analyse impulse responses, identify the box");
  measure->require_subcommand(1);
  {
    auto o = std::make_shared<AnalyzeOpts>();
    CLI::App* cmd = measure->add_subcommand(
        "analyze", "Arrival times, delays, polarity and levels from impulse responses (WAV)");
    cmd->add_option("--ir", o->irs, "CHn=FILE: a channel's impulse response (once per channel)")->required();
    cmd->add_option("--reference", o->reference, "The reference channel (default: the first given)");
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([&action, o] { action = [o] { return RunAnalyze(*o); }; });
  }
  {
    auto o = std::make_shared<RunOpts>();
    CLI::App* cmd = measure->add_subcommand(
        "run", "Measure every channel through the box, one at a time with the others muted, and "
               "put the box back as it was");
    AddAudioOption(*cmd, o->audio, o->audioOut);
    AddDeviceOptions(*cmd, o->device, false, false);
    // The command changes the box and later puts the old state back, so it asks for the box alone;
    // identify does the same.
    o->device.lock = BoxLockMode::Exclusive;
    AddSettingsOption(*cmd, o->device.files);
    cmd->add_option("--channels", o->channels,
                    "CH1,CH2,...: the channels to measure, the first is the reference (default: "
                    "every channel that is not muted)");
    cmd->add_option("--role", o->roles, "CHn=tweeter|mid|woofer|sub|full (once per channel)");
    cmd->add_option("--tweeter-corner", o->tweeterCorner,
                    "A tweeter is swept only behind a high-pass at or above this (Hz, default 2000)")
        ->check(CLI::Range(500.0, 20000.0));
    // 0 dBFS is digital full scale, hence the upper bound.
    cmd->add_option("--level", o->maxLevel, "Highest excitation level in dBFS (default -6; starts at -30)")
        ->check(CLI::Range(-60.0, 0.0));
    cmd->add_option("--snr", o->wantedSnr, "Signal-to-noise ratio to reach (dB, default 30)")
        ->check(CLI::Range(6.0, 100.0));
    cmd->add_option("--sweep-seconds", o->sweepSeconds, "Length of each sweep (default 1)")
        ->check(CLI::Range(0.1, 20.0));
    cmd->add_option("--smoothing", o->smoothing, "Smoothing of CHn.txt: none, var or 1/N (default 1/12)");
    cmd->add_option("-o,--output", o->output, "Folder for CHn.wav, CHn.txt and summary.json")->required();
    cmd->add_flag("--force", o->force, "Replace the files of an earlier run");
    cmd->add_flag("--json", o->json, "Print the summary as JSON");
    cmd->callback([&action, o] { action = [o] { return RunMeasureRun(*o); }; });
  }
  {
    auto o = std::make_shared<IdentifyOpts>();
    CLI::App* cmd = measure->add_subcommand(
        "identify", "With the box in an electrical loop (PC out -> box -> PC in), find which "
                    "convention for Q and slopes it uses, and keep it for autotune and tune");
    AddAudioOption(*cmd, o->audio, o->audioOut);
    AddDeviceOptions(*cmd, o->device, false, false);
    o->device.lock = BoxLockMode::Exclusive;
    AddSettingsOption(*cmd, o->device.files);
    cmd->add_option("--channel", o->channel, "The channel wired into the loop (default CH1)");
    cmd->add_option("--save", o->save, "Keep the result in this file (default: box-model.txt in the data folder)");
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([&action, o] { action = [o] { return RunIdentify(*o); }; });
  }
}

}  // namespace velmora::cli
