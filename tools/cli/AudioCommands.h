#pragma once
// velmora-cli audio: the sound cards a measurement can use. `audio devices` lists them,
// `audio use` keeps the chosen input and output in the settings (section Audio, keys
// Input and Output), `audio level` shows the microphone's level for a few seconds.
// ChooseAudioDevices is what `measure run`, `measure identify` and `tune` use for a
// device that is not the simulated car.

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "measure/audio/AudioDevices.h"
#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterAudioCommands(CLI::App& app, Action& action);

struct AudioChoice {
  AudioDeviceInfo input;
  AudioDeviceInfo output;
};

/// The input named by audio (else the one kept in the settings) and the output named by
/// audioOut (else the input device when it has outputs, else the kept output, else the
/// system's default output). The audio library must be open. False with the reason.
[[nodiscard]] bool ChooseAudioDevices(const std::string& audio, const std::string& audioOut,
                                      const FileOptions& files, bool needOutput, AudioChoice& choice,
                                      std::string& error);

}  // namespace velmora::cli
