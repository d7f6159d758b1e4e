#include "measure/audio/AudioDevices.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#if VELMORA_HAVE_PORTAUDIO
#include <portaudio.h>
#if __has_include(<pa_jack.h>)
#include <pa_jack.h>
#define VELMORA_PA_JACK 1
#endif
#if VELMORA_AUDIO_ON_USE
// ALSA and JACK come with the library when it is loaded; so do their message hooks.
#include "measure/audio/AudioLibraryLoader.h"
#else
#if __has_include(<alsa/asoundlib.h>)
#include <alsa/asoundlib.h>
#define VELMORA_ALSA 1
#endif
#if VELMORA_HAVE_JACK
#include <jack/jack.h>
#endif
#endif
#endif

namespace velmora {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool AllDigits(const std::string& text) {
  // At most five digits, so std::stoi cannot overflow on the result; a longer number is looked up
  // as a name instead.
  return !text.empty() && text.size() < 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

#if VELMORA_HAVE_PORTAUDIO

#if VELMORA_ALSA
// ALSA prints every probe of a device that is not there ("Unknown PCM cards.pcm.rear");
// the reasons that matter come back as error codes.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif
#if VELMORA_HAVE_JACK
// JACK says on stderr that no server runs; without one there are simply no JACK devices.
void QuietJack(const char*) {}
#endif

// Guards the user count, the last start result and the abandoned flag, and is held across
// Pa_Initialize and Pa_Terminate so that two threads cannot start and stop the library at once.
std::mutex g_libraryMutex;
int g_libraryUsers = 0;
PaError g_libraryError = paNoError;
bool g_abandoned = false;

std::string HostName(const PaHostApiInfo* host) {
  if (host == nullptr) return "?";
  switch (host->type) {
    case paALSA: return "ALSA";
    case paJACK: return "JACK";
    case paOSS: return "OSS";
    case paMME: return "MME";
    case paDirectSound: return "DirectSound";
    case paWASAPI: return "WASAPI";
    case paWDMKS: return "WDM-KS";
    case paASIO: return "ASIO";
    case paCoreAudio: return "Core Audio";
    default: return host->name != nullptr ? host->name : "?";
  }
}

// Asks PortAudio about each rate with a single channel and the relaxed high latency, so a listed
// rate does not promise that more channels or a shorter latency work too. The index must name an
// existing device, because its info is read without a check.
std::vector<int> Rates(int index, int channels, bool input) {
  std::vector<int> rates;
  if (channels <= 0) return rates;
  PaStreamParameters p{};
  p.device = index;
  p.channelCount = 1;
  p.sampleFormat = paFloat32;
  p.suggestedLatency = input ? Pa_GetDeviceInfo(index)->defaultHighInputLatency
                             : Pa_GetDeviceInfo(index)->defaultHighOutputLatency;
  for (int rate : {44100, 48000, 96000}) {
    const PaError e = input ? Pa_IsFormatSupported(&p, nullptr, rate) : Pa_IsFormatSupported(nullptr, &p, rate);
    if (e == paFormatIsSupported) rates.push_back(rate);
  }
  return rates;
}

#endif

}  // namespace

#if VELMORA_HAVE_PORTAUDIO

CAudioLibrary::CAudioLibrary() {
  const std::lock_guard lock(g_libraryMutex);
  // Message hooks and the JACK client name have to be set before Pa_Initialize, which already
  // probes the devices and connects to JACK.
  if (g_libraryUsers == 0) {
#if VELMORA_AUDIO_ON_USE
    QuietAudioHosts();
#endif
#if VELMORA_ALSA
    snd_lib_error_set_handler(QuietAlsa);
#endif
#if VELMORA_HAVE_JACK
    jack_set_error_function(QuietJack);
    jack_set_info_function(QuietJack);
#endif
#if VELMORA_PA_JACK
    // The name the program has in a JACK graph (qjackctl, pw-jack).
    PaJack_SetClientName("velmora");
#endif
    g_libraryError = Pa_Initialize();
  }
  if (g_libraryError != paNoError) {
    m_error = std::string("the audio library did not start: ") + Pa_GetErrorText(g_libraryError);
    // A failed start is not counted as a user, so the next object tries Pa_Initialize again.
    if (g_libraryUsers == 0) return;
  }
  ++g_libraryUsers;
  m_ok = g_libraryError == paNoError;
}

CAudioLibrary::~CAudioLibrary() {
  const std::lock_guard lock(g_libraryMutex);
  if (g_libraryUsers == 0) return;
  // Pa_Terminate closes streams that are still open, so it is left out once a stream has been
  // abandoned; nothing here resets that flag. The configuration is freed only after Pa_Terminate,
  // when the library no longer uses it.
  if (--g_libraryUsers == 0 && g_libraryError == paNoError && !g_abandoned) {
    Pa_Terminate();
#if VELMORA_AUDIO_ON_USE
    FreeAudioHostConfig();
#endif
#if VELMORA_ALSA
    // ALSA keeps its parsed configuration for the next user; none follows.
    snd_config_update_free_global();
#endif
  }
}

void AbandonAudioStream() {
  const std::lock_guard lock(g_libraryMutex);
  g_abandoned = true;
}

std::vector<AudioDeviceInfo> ListAudioDevices() {
  std::vector<AudioDeviceInfo> list;
  // The count is negative when PortAudio is not initialised; the loop then does not run and the
  // list is empty.
  const int count = Pa_GetDeviceCount();
  const PaDeviceIndex defaultIn = Pa_GetDefaultInputDevice();
  const PaDeviceIndex defaultOut = Pa_GetDefaultOutputDevice();
  for (int i = 0; i < count; ++i) {
    const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
    if (d == nullptr) continue;
    AudioDeviceInfo info;
    info.index = i;
    info.host = HostName(Pa_GetHostApiInfo(d->hostApi));
    info.device = d->name != nullptr ? d->name : "?";
    info.name = info.host + ": " + info.device;
    info.inputChannels = d->maxInputChannels;
    info.outputChannels = d->maxOutputChannels;
    info.defaultRate = d->defaultSampleRate;
    // A side without channels gets no rates and is not probed.
    info.inputRates = Rates(i, d->maxInputChannels, true);
    info.outputRates = Rates(i, d->maxOutputChannels, false);
    info.defaultInput = i == defaultIn;
    info.defaultOutput = i == defaultOut;
    info.inputLatencySeconds = d->defaultLowInputLatency;
    info.outputLatencySeconds = d->defaultLowOutputLatency;
    list.push_back(std::move(info));
  }
  return list;
}

#if VELMORA_AUDIO_ON_USE
std::string AudioLibraryMissing() { return LoadAudioLibrary(); }
#else
std::string AudioLibraryMissing() { return {}; }
#endif

#else

CAudioLibrary::CAudioLibrary() : m_error(AudioLibraryMissing()) {}
CAudioLibrary::~CAudioLibrary() = default;
void AbandonAudioStream() {}
std::vector<AudioDeviceInfo> ListAudioDevices() { return {}; }
std::string AudioLibraryMissing() { return "this build of Velmora has no real audio devices (only sim:)"; }

#endif

// Tries a device number, then "default", then names from strict to loose without regard to case.
// Number and full name decide at once, even if only to report that the device lacks the wanted
// direction. The looser steps pass over devices without that direction and must leave exactly one.
std::optional<AudioDeviceInfo> FindAudioDevice(const std::vector<AudioDeviceInfo>& devices, const std::string& deviceName,
                                               AudioDirection direction, std::string& error) {
  const bool input = direction == AudioDirection::Input;
  const char* side = input ? "input" : "output";
  const auto usable = [&](const AudioDeviceInfo& d) { return (input ? d.inputChannels : d.outputChannels) > 0; };
  const auto unusable = [&](const AudioDeviceInfo& d) {
    error = "the audio device '" + d.name + "' has no " + side;
    return std::nullopt;
  };
  const std::string hint = " (velmora-cli audio devices lists them; sim:seed=N is the simulated car)";
  if (AllDigits(deviceName)) {
    const int index = std::stoi(deviceName);
    for (const AudioDeviceInfo& d : devices) {
      if (d.index == index) return usable(d) ? std::optional(d) : unusable(d);
    }
    error = "there is no audio device number " + deviceName + hint;
    return std::nullopt;
  }
  const std::string want = Lower(deviceName);
  if (want == "default") {
    for (const AudioDeviceInfo& d : devices) {
      // The default is not tested for channels, as the system itself named it for this direction.
      if (input ? d.defaultInput : d.defaultOutput) return d;
    }
    error = std::string("the system names no default ") + side + " device" + hint;
    return std::nullopt;
  }
  // The whole name, then the device's own name, then a part of the name.
  for (const AudioDeviceInfo& d : devices) {
    if (Lower(d.name) == want) return usable(d) ? std::optional(d) : unusable(d);
  }
  std::vector<const AudioDeviceInfo*> fits;
  for (const AudioDeviceInfo& d : devices) {
    if (Lower(d.device) == want && usable(d)) fits.push_back(&d);
  }
  // Parts of names count only when no device's own name matched. With devices "USB" and "USB Pro",
  // typing "usb" therefore picks the first instead of being ambiguous.
  if (fits.empty()) {
    for (const AudioDeviceInfo& d : devices) {
      if (Lower(d.name).find(want) != std::string::npos && usable(d)) fits.push_back(&d);
    }
  }
  // Returns a copy, so the result does not depend on the caller's list staying alive.
  if (fits.size() == 1) return *fits.front();
  if (fits.empty()) {
    error = "the audio device '" + deviceName + "' is not known as an " + side + hint;
    return std::nullopt;
  }
  // Several fits are refused rather than guessed between; the message gives each index, which can
  // be typed as the device name next time.
  error = "'" + deviceName + "' fits " + std::to_string(fits.size()) + " " + side + " devices:";
  for (const AudioDeviceInfo* d : fits) error += " " + std::to_string(d->index) + " '" + d->name + "';";
  // Replaces the semicolon after the last device with a space before the advice is added.
  error.back() = ' ';
  error += "give more of the name or the device's number";
  return std::nullopt;
}

}  // namespace velmora
