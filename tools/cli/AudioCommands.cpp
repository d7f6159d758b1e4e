/*
 * Lists the sound cards, keeps a chosen input and output in the settings, and meters an input
 * live. Registration binds each subcommand's options to a shared struct, and parsing merely stores
 * an action that later calls the matching Run function. Those functions open the audio library
 * before they ask for devices and keep it open while they use them. Devices are kept and compared
 * by name, and ChooseAudioDevices turns the typed or kept names into devices for the meter and for
 * other commands.
 */
#include "tools/cli/AudioCommands.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "measure/audio/LevelMeter.h"
#include "measure/audio/PortAudioDevice.h"
#include "settings/SettingsStore.h"
#include "tools/cli/BoxCommandSupport.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/Output.h"

namespace velmora::cli {
namespace {

// Frames per second of the level capture; its length, its window and the printed times all derive
// from this.
constexpr double kRate = 48000.0;

// The devices kept in the settings: {input, output}, empty where none is.
std::pair<std::string, std::string> KeptDevices(const FileOptions& files) {
  // An unknown path gives two empty names, and the load status is ignored because the result is
  // only shown or used as a fallback. RunUse, which writes the file, checks the status itself.
  const std::string path = ResolveSettingsPath(files);
  if (path.empty()) return {};
  CSettingsStore store(path);
  (void)store.Load();
  return {store.AudioInput(), store.AudioOutput()};
}

std::string RateList(const std::vector<int>& rates) {
  std::string text;
  // Whole kilohertz plus one decimal, cut and not rounded: 44100 gives "44.1k", 48000 gives "48k",
  // 22050 gives "22.0k".
  for (int r : rates) text += (text.empty() ? "" : ",") + std::to_string(r / 1000) + (r % 1000 ? "." + std::to_string(r % 1000 / 100) : "") + "k";
  return text.empty() ? "-" : text;
}

Json RatesJson(const std::vector<int>& rates) {
  // Starting from an explicit array makes an empty list print as [] and not as null.
  Json list = Json::array();
  for (int r : rates) list.push_back(r);
  return list;
}

struct DevicesOpts {
  FileOptions files;
  bool json = false;
};

int RunDevices(const DevicesOpts& o) {
  if (!AudioLibraryMissing().empty()) return Fail(AudioLibraryMissing());
  // Has to outlive the listing below, as the devices are asked for while the library is open.
  const CAudioLibrary library;
  if (!library.Ok()) return Fail(library.Error());
  const std::vector<AudioDeviceInfo> devices = ListAudioDevices();
  const auto [keptIn, keptOut] = KeptDevices(o.files);
  if (o.json) {
    Json list = Json::array();
    for (const AudioDeviceInfo& d : devices) {
      Json j;
      j["index"] = d.index;
      j["name"] = d.name;
      j["host"] = d.host;
      j["device"] = d.device;
      j["input_channels"] = d.inputChannels;
      j["output_channels"] = d.outputChannels;
      j["default_rate"] = d.defaultRate;
      j["input_rates"] = RatesJson(d.inputRates);
      j["output_rates"] = RatesJson(d.outputRates);
      j["default_input"] = d.defaultInput;
      j["default_output"] = d.defaultOutput;
      // The empty test keeps a device without a name from counting as chosen when nothing is kept.
      j["chosen_input"] = !keptIn.empty() && d.name == keptIn;
      j["chosen_output"] = !keptOut.empty() && d.name == keptOut;
      list.push_back(std::move(j));
    }
    Json doc;
    doc["devices"] = std::move(list);
    // Names the kept device even when it is not connected; no entry of the list then has
    // chosen_input set.
    doc["chosen_input"] = keptIn.empty() ? Json(nullptr) : Json(keptIn);
    doc["chosen_output"] = keptOut.empty() ? Json(nullptr) : Json(keptOut);
    PrintJson(std::cout, doc);
    return kExitOk;
  }
  // Finding no card is an answer, not an error, hence the successful exit code. With --json the
  // same case gives an empty list.
  if (devices.empty()) {
    Say("No sound card found (is the sound server running, and may this user use the sound devices?)");
    return kExitOk;
  }
  std::printf("%3s  %-44s %5s %5s  %-14s %-14s\n", "#", "device", "in", "out", "input rates", "output rates");
  for (const AudioDeviceInfo& d : devices) {
    std::string marks;
    if (d.name == keptIn) marks += " [chosen input]";
    if (d.name == keptOut) marks += " [chosen output]";
    if (d.defaultInput) marks += " (default input)";
    if (d.defaultOutput) marks += " (default output)";
    std::printf("%3d  %-44s %5d %5d  %-14s %-14s%s\n", d.index, d.name.c_str(), d.inputChannels, d.outputChannels,
                RateList(d.inputRates).c_str(), RateList(d.outputRates).c_str(), marks.c_str());
  }
  return kExitOk;
}

struct UseOpts {
  FileOptions files;
  std::string input;
  std::string output;
};

int RunUse(const UseOpts& o) {
  const std::string path = ResolveSettingsPath(o.files);
  if (path.empty()) return Fail("The per-user data folder is unknown; name the settings file with --settings FILE");
  // Showing the kept pair needs neither the audio library nor a sound card, so it comes before
  // both checks.
  if (o.input.empty() && o.output.empty()) {
    const auto [in, out] = KeptDevices(o.files);
    Say("Input:  " + (in.empty() ? std::string("none chosen") : in));
    Say("Output: " + (out.empty() ? std::string("none chosen") : out));
    return kExitOk;
  }
  if (!AudioLibraryMissing().empty()) return Fail(AudioLibraryMissing());
  const CAudioLibrary library;
  if (!library.Ok()) return Fail(library.Error());
  const std::vector<AudioDeviceInfo> devices = ListAudioDevices();
  CSettingsStore store(path);
  const FileReadStatus status = store.Load();
  // Stops before any change, so a settings file that could not be read is not replaced by one
  // holding just the two devices.
  if (store.IsFileKept() && status != FileReadStatus::Ok) {
    return Fail("Cannot read the settings file " + path + " (" + FileReadStatusText(status) + "); it is left as it is");
  }
  // Starting from the kept values lets --input alone leave the output as it was, and the reverse.
  std::string in = store.AudioInput(), out = store.AudioOutput();
  std::string error;
  if (!o.input.empty()) {
    // The user may type a number or part of a name, but the device's full name is what gets
    // stored, because RunDevices compares whole names.
    const auto d = FindAudioDevice(devices, o.input, AudioDirection::Input, error);
    if (!d) return Fail("--input: " + error);
    in = d->name;
  }
  if (!o.output.empty()) {
    const auto d = FindAudioDevice(devices, o.output, AudioDirection::Output, error);
    if (!d) return Fail("--output: " + error);
    out = d->name;
  }
  // Comes after both lookups, so a mistyped device creates no folder.
  if (!PrepareSettingsFolder(o.files)) return kExitFailure;
  if (!store.SetAudioDevices(in, out)) {
    return Fail(store.IsFileKept() ? std::string(store.KeptMessage()) : "Cannot save the settings file " + path);
  }
  Say("Input:  " + (in.empty() ? std::string("none chosen") : in));
  Say("Output: " + (out.empty() ? std::string("none chosen") : out));
  return kExitOk;
}

struct LevelOpts {
  FileOptions files;
  std::string audio;
  double seconds = 3.0;
  bool json = false;
};

// A level of -12 dBFS gives (-12 + 60) / 2 = 24 marks and 6 dots. Levels under -60 or over 0 are
// clamped, which keeps both string lengths from going negative.
std::string Bar(double dbfs) {
  // -60 dBFS .. 0 dBFS in 30 steps.
  const int n = std::clamp(static_cast<int>(std::lround((dbfs + 60.0) / 2.0)), 0, 30);
  return std::string(static_cast<std::size_t>(n), '#') + std::string(static_cast<std::size_t>(30 - n), '.');
}

// Both results are at least six characters wide, so silence lines up with numbers: -12.34 gives "
// -12.3".
std::string Db(double dbfs) {
  char text[32];
  if (dbfs <= -299.0) return "  -inf";
  std::snprintf(text, sizeof text, "%6.1f", dbfs);
  return text;
}

int RunLevel(const LevelOpts& o) {
  if (!AudioLibraryMissing().empty()) return Fail(AudioLibraryMissing());
  if (o.audio.rfind("sim", 0) == 0) return Fail("--audio: the level meter listens to a real input, not the simulated car");
  const CAudioLibrary library;
  if (!library.Ok()) return Fail(library.Error());
  AudioChoice choice;
  std::string error;
  // Only the input is resolved here; an empty --audio falls back to the kept device.
  if (!ChooseAudioDevices(o.audio, "", o.files, false, choice, error)) return Fail("--audio: " + error);
  CPortAudioDevice device(choice.input, {}, kRate);
  // The default 3 s make 144000 frames, and a window has 12000, giving twelve readings.
  const auto length = static_cast<std::size_t>(std::lround(o.seconds * kRate));
  const std::size_t window = static_cast<std::size_t>(kRate / 4);  // four readings a second
  std::vector<float> capture;
  Json windows = Json::array();
  // Frames already reported. It lives outside the callback because each call sees the capture from
  // its start.
  std::size_t shown = 0;
  const CInterruptGuard interrupt;
  if (!o.json) Say("Listening to " + choice.input.name + " for " + Db(o.seconds).substr(2) + " s (peak / RMS in dBFS)");
  const bool ok = device.Capture(
      length, window,
      [&](std::span<const float> captured) {
        // One call may bring several windows or none. The second condition reports a shorter last
        // window once the capture is complete: 3.1 s are 148800 frames, so twelve full windows are
        // followed by one of 4800.
        while (shown + window <= captured.size() || (captured.size() == length && shown < captured.size())) {
          const std::size_t end = std::min(captured.size(), shown + window);
          const CaptureLevel l = MeasureLevel(captured.subspan(shown, end - shown));
          const double t = static_cast<double>(end) / kRate;
          if (o.json) {
            windows.push_back({{"t", std::round(t * 100) / 100}, {"peak_dbfs", std::round(l.peakDbfs * 10) / 10},
                               {"rms_dbfs", std::round(l.rmsDbfs * 10) / 10}, {"clipped", l.clipped}});
          } else {
            std::printf("%5.2f s  peak %s  rms %s  |%s|%s\n", t, Db(l.peakDbfs).c_str(), Db(l.rmsDbfs).c_str(),
                        Bar(l.peakDbfs).c_str(), l.clipped ? "  CLIPPED" : "");
            // Makes each reading appear while listening, even when the output is a pipe.
            std::fflush(stdout);
          }
          shown = end;
        }
        // Returning false asks Capture to stop, so an interrupt takes effect at the next callback.
        return !interrupt.Interrupted();
      },
      capture, error);
  if (!ok) {
    // Tells a stop by the user from a failure of the device, since Capture returns false for both.
    if (interrupt.Interrupted()) return Stopped(interrupt, "the level check");
    return Fail(error);
  }
  // Measured again over all frames, because the RMS values of windows of unequal length cannot
  // simply be averaged.
  const CaptureLevel all = MeasureLevel(capture);
  if (o.json) {
    Json doc;
    doc["device"] = choice.input.name;
    doc["seconds"] = o.seconds;
    // JSON has no minus infinity, so silence becomes null.
    doc["peak_dbfs"] = all.peakDbfs <= -299.0 ? Json(nullptr) : Json(std::round(all.peakDbfs * 100) / 100);
    doc["rms_dbfs"] = all.rmsDbfs <= -299.0 ? Json(nullptr) : Json(std::round(all.rmsDbfs * 100) / 100);
    doc["clipped"] = all.clipped;
    doc["windows"] = std::move(windows);
    PrintJson(std::cout, doc);
  } else {
    Say("Whole capture: peak " + Db(all.peakDbfs) + " dBFS, rms " + Db(all.rmsDbfs) + " dBFS" +
        (all.clipped ? "; it clipped: lower the microphone's gain" : ""));
  }
  return kExitOk;
}

}  // namespace

// The order for the output is: audioOut, the input device if it was named in audio and has
// outputs, the kept output, the kept input device if it has outputs, the system default. On
// failure choice.input may already be set, so callers must not use choice after false.
bool ChooseAudioDevices(const std::string& audio, const std::string& audioOut, const FileOptions& files,
                        bool needOutput, AudioChoice& choice, std::string& error) {
  const std::vector<AudioDeviceInfo> devices = ListAudioDevices();
  const auto [keptIn, keptOut] = KeptDevices(files);
  const std::string keptHint = " (velmora-cli audio devices lists the devices; velmora-cli audio use keeps others)";
  std::string inName = audio;
  if (inName.empty()) {
    if (keptIn.empty()) {
      error = "no input device chosen: give --audio DEVICE, or keep one with velmora-cli audio use --input DEVICE";
      return false;
    }
    inName = keptIn;
  }
  const auto in = FindAudioDevice(devices, inName, AudioDirection::Input, error);
  if (!in) {
    // The user typed no name in this case, so the lookup's message is replaced by one that points
    // to the settings. A typed name keeps the lookup's own message.
    if (audio.empty()) error = "the input '" + keptIn + "' kept in the settings is not there now" + keptHint;
    return false;
  }
  choice.input = *in;
  // Clears an output left from an earlier use of the same struct, as callers without needOutput
  // return next.
  choice.output = {};
  if (!needOutput) return true;
  if (!audioOut.empty()) {
    const auto out = FindAudioDevice(devices, audioOut, AudioDirection::Output, error);
    if (!out) return false;
    choice.output = *out;
  } else if (!audio.empty() && in->outputChannels > 0) {
    // A device named for this run goes before the kept output, so playing and recording share one
    // card.
    choice.output = *in;
  } else if (!keptOut.empty()) {
    const auto out = FindAudioDevice(devices, keptOut, AudioDirection::Output, error);
    if (!out) {
      error = "the output '" + keptOut + "' kept in the settings is not there now" + keptHint;
      return false;
    }
    choice.output = *out;
  } else if (in->outputChannels > 0) {
    // Reached only when the input came from the settings and no output is kept there.
    choice.output = *in;
  } else {
    // Last resort for an input without outputs, such as a USB microphone.
    const auto out = FindAudioDevice(devices, "default", AudioDirection::Output, error);
    if (!out) {
      error = in->name + " has no output: name the output the box listens to with --audio-out DEVICE";
      return false;
    }
    choice.output = *out;
  }
  return true;
}

// The callbacks hold action by reference, so it must outlive the parsing. The options sit in
// shared structs because the parser writes to their fields after this function has returned.
void RegisterAudioCommands(CLI::App& app, Action& action) {
  CLI::App* audio = app.add_subcommand("audio", "The sound cards a measurement plays through and records with");
  // A bare "audio" is thus a usage error and does not run anything.
  audio->require_subcommand(1);
  {
    auto o = std::make_shared<DevicesOpts>();
    CLI::App* cmd = audio->add_subcommand("devices", "List the sound cards: number, name, channels, sample rates");
    AddSettingsOption(*cmd, o->files);
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([&action, o] { action = [o] { return RunDevices(*o); }; });
  }
  {
    auto o = std::make_shared<UseOpts>();
    CLI::App* cmd = audio->add_subcommand(
        "use", "Keep the input (microphone) and output (to the box) to measure with in the settings; "
               "without options, show them");
    AddSettingsOption(*cmd, o->files);
    cmd->add_option("--input", o->input, "The microphone's device: its number, name or a unique part of its name");
    cmd->add_option("--output", o->output, "The device whose output feeds the box");
    cmd->callback([&action, o] { action = [o] { return RunUse(*o); }; });
  }
  {
    auto o = std::make_shared<LevelOpts>();
    CLI::App* cmd = audio->add_subcommand("level", "Show the input's peak and RMS level (dBFS) for a few seconds");
    AddSettingsOption(*cmd, o->files);
    cmd->add_option("--audio", o->audio, "The input device (default: the one kept by audio use)");
    // The lower limit of 0.25 s is exactly one window of RunLevel.
    cmd->add_option("--seconds", o->seconds, "How long to listen (default 3)")->check(CLI::Range(0.25, 600.0));
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([&action, o] { action = [o] { return RunLevel(*o); }; });
  }
}

}  // namespace velmora::cli
