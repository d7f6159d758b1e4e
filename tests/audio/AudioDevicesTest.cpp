// Choosing a sound card by what a user types, the reasons given for a stream that does
// not open, and the level meter.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <numbers>
#include <portaudio.h>

#include "measure/audio/AudioDevices.h"
#include "measure/audio/LevelMeter.h"
#include "measure/audio/PortAudioDevice.h"

namespace velmora {
namespace {

// The full name is built as host, colon, device, so "JACK: system" can be typed whole. The default
// flags are not set here.
AudioDeviceInfo Device(int index, const std::string& host, const std::string& name, int in, int out) {
  AudioDeviceInfo d;
  d.index = index;
  d.host = host;
  d.device = name;
  d.name = host + ": " + name;
  d.inputChannels = in;
  d.outputChannels = out;
  return d;
}

// Each index equals its position in the list, so list[3] below is the device numbered 3. Device 1
// has no outputs and both "hw:" entries have inputs, which the refusals rely on.
std::vector<AudioDeviceInfo> Devices() {
  std::vector<AudioDeviceInfo> list{
      Device(0, "ALSA", "HDA Intel PCH: ALC892 Analog (hw:0,0)", 2, 8),
      Device(1, "ALSA", "USB Audio Device: - (hw:2,0)", 1, 0),
      Device(2, "ALSA", "pipewire", 64, 64),
      Device(3, "ALSA", "default", 64, 64),
      Device(4, "JACK", "system", 2, 2),
      Device(5, "JACK", "velmora_car", 1, 1),
  };
  list[3].defaultInput = list[3].defaultOutput = true;
  return list;
}

TEST(AudioDevicesTest, ChoosesByNumberNameOrAUniquePart) {
  struct Case {
    std::string deviceName;
    AudioDirection direction;
    int index;           // -1: refused
    std::string reason;  // part of the reason when refused
  };
  const auto in = AudioDirection::Input;
  const auto out = AudioDirection::Output;
  // A part of a name must fit exactly one device that has channels in the wanted direction: "hw:2"
  // fits only device 1, while "hw:" fits 0 and 1 and is refused with both listed. Case does not
  // matter. A number picks its device first, so "1" as an output is refused for lacking outputs,
  // not as unknown.
  const std::vector<Case> cases = {
      {"5", in, 5, ""},
      {"JACK: system", out, 4, ""},
      {"jack: SYSTEM", in, 4, ""},
      {"pipewire", in, 2, ""},
      {"usb", in, 1, ""},
      {"hw:2", in, 1, ""},
      {"default", out, 3, ""},
      {"velmora", out, 5, ""},
      // The microphone has no output; the part fits no output then.
      {"usb", out, -1, "is not known as an output"},
      {"1", out, -1, "has no output"},
      {"9", in, -1, "no audio device number 9"},
      {"hw:", in, -1, "fits 2 input devices: 0 'ALSA: HDA Intel PCH: ALC892 Analog (hw:0,0)'; 1 'ALSA: USB"},
      {"nosuchcard", in, -1, "is not known"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto d = FindAudioDevice(Devices(), c.deviceName, c.direction, error);
    if (c.index < 0) {
      EXPECT_FALSE(d) << c.deviceName;
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.deviceName << ": " << error;
    } else {
      // Stops the test on a refusal, because the next line dereferences the result.
      ASSERT_TRUE(d) << c.deviceName << ": " << error;
      EXPECT_EQ(d->index, c.index) << c.deviceName;
    }
  }
}

TEST(AudioDevicesTest, AStreamThatDoesNotOpenSaysWhyInWords) {
  struct Case {
    int library;
    long host;
    std::string text;
    std::string reason;
  };
  // A busy or vanished device can be reported by the library's own code or as a host error with a
  // negative errno; both must give the same words. The last host error has no wording of its own,
  // so the host's text is passed on.
  const std::vector<Case> cases = {
      {paDeviceUnavailable, 0, "", "USB mic is busy: another program is using it"},
      {paUnanticipatedHostError, -EBUSY, "Device or resource busy", "USB mic is busy"},
      {paUnanticipatedHostError, -ENODEV, "No such device", "USB mic is not there any more (unplugged?)"},
      {paInvalidDevice, 0, "", "not there any more"},
      {paInvalidSampleRate, 0, "", "USB mic does not take 48000 Hz"},
      {paUnanticipatedHostError, -5, "Input/output error", "USB mic: Input/output error"},
  };
  for (const Case& c : cases) {
    const std::string why = AudioOpenProblem(c.library, c.host, c.text, "USB mic", 48000.0);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(AudioDevicesTest, TheLevelMeterReadsPeakAndRmsInDbfs) {
  std::vector<float> tone(48000);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    // One second at 48000 Hz holds 1000 whole cycles of 48 samples, so sample 12 lands on the
    // crest: the peak is 0.1, or -20 dBFS, and the RMS 0.1/√2, or -23.01 dBFS.
    tone[i] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0));
  }
  CaptureLevel l = MeasureLevel(tone);
  EXPECT_NEAR(l.peakDbfs, -20.0, 0.01);
  EXPECT_NEAR(l.rmsDbfs, -23.01, 0.01);
  EXPECT_FALSE(l.clipped);
  // One full-scale sample is enough to count as clipped, on the negative side too.
  tone[100] = -1.0f;
  EXPECT_TRUE(MeasureLevel(tone).clipped);
  // Silence has no finite level in decibels, so the meter answers exactly -300 for both.
  l = MeasureLevel(std::vector<float>(100, 0.0f));
  EXPECT_EQ(l.peakDbfs, -300.0);
  EXPECT_EQ(l.rmsDbfs, -300.0);
}

}  // namespace
}  // namespace velmora
