#include "measure/audio/AudioLibraryLoader.h"

#include <dlfcn.h>

#include <mutex>

#include <portaudio.h>
#if __has_include(<pa_jack.h>)
#include <pa_jack.h>
#define VELMORA_PA_JACK 1
#endif

#ifndef VELMORA_PORTAUDIO_SONAME
#define VELMORA_PORTAUDIO_SONAME "libportaudio.so.2"
#endif

namespace velmora {
namespace {

struct LoadedLibrary {
  void* handle = nullptr;
  std::string problem;
};

const LoadedLibrary& Library() {
  static std::once_flag once;
  static LoadedLibrary library;
  std::call_once(once, [] {
    // Local: the library's symbols serve only the lookups below; ALSA and JACK, which
    // it depends on, come with it and are found through its handle.
    library.handle = dlopen(VELMORA_PORTAUDIO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
      const char* why = dlerror();
      library.problem = std::string("the audio library could not be loaded (") +
                        (why != nullptr ? why : VELMORA_PORTAUDIO_SONAME) + ")";
    }
  });
  return library;
}

// The library's own definition of name (or of one of the libraries it brought in), or
// null when the library is missing or lacks it.
void* Symbol(const char* name) {
  const LoadedLibrary& library = Library();
  return library.handle != nullptr ? dlsym(library.handle, name) : nullptr;
}

template <typename Function>
Function Resolve(const char* name) {
  return reinterpret_cast<Function>(Symbol(name));
}

// ALSA's and JACK's message hooks, by their C signatures (as in alsa/error.h and
// jack/jack.h; declared here so that no header of theirs is needed).
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);
using AlsaFreeConfig = int (*)();
using JackMessageHandler = void (*)(const char*);
using JackSetMessageHandler = void (*)(JackMessageHandler);

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

const char* const kNotLoaded = "the audio library is not loaded";

}  // namespace

const std::string& LoadAudioLibrary() { return Library().problem; }

void QuietAudioHosts() {
  if (const auto set = Resolve<AlsaSetErrorHandler>("snd_lib_error_set_handler")) (void)set(QuietAlsa);
  if (const auto set = Resolve<JackSetMessageHandler>("jack_set_error_function")) set(QuietJack);
  if (const auto set = Resolve<JackSetMessageHandler>("jack_set_info_function")) set(QuietJack);
}

void FreeAudioHostConfig() {
  if (const auto free = Resolve<AlsaFreeConfig>("snd_config_update_free_global")) (void)free();
}

}  // namespace velmora

// PortAudio's functions that velmora_audio uses, each passed on to the loaded
// library's. While the library is missing they answer as PortAudio does before it is
// initialised: an error code, no device, no information.
#define VELMORA_PA_FORWARD(Result, Name, Parameters, Arguments, Missing)                  \
  extern "C" Result Name Parameters {                                                     \
    static const auto real = velmora::Resolve<Result(*) Parameters>(#Name);               \
    return real != nullptr ? real Arguments : Missing;                                    \
  }

VELMORA_PA_FORWARD(PaError, Pa_Initialize, (void), (), paNotInitialized)
VELMORA_PA_FORWARD(PaError, Pa_Terminate, (void), (), paNotInitialized)
VELMORA_PA_FORWARD(const char*, Pa_GetErrorText, (PaError code), (code),
                   velmora::Library().problem.empty() ? velmora::kNotLoaded
                                                      : velmora::Library().problem.c_str())
VELMORA_PA_FORWARD(PaDeviceIndex, Pa_GetDeviceCount, (void), (), paNotInitialized)
VELMORA_PA_FORWARD(PaDeviceIndex, Pa_GetDefaultInputDevice, (void), (), paNoDevice)
VELMORA_PA_FORWARD(PaDeviceIndex, Pa_GetDefaultOutputDevice, (void), (), paNoDevice)
VELMORA_PA_FORWARD(const PaDeviceInfo*, Pa_GetDeviceInfo, (PaDeviceIndex device), (device), nullptr)
VELMORA_PA_FORWARD(const PaHostApiInfo*, Pa_GetHostApiInfo, (PaHostApiIndex host), (host), nullptr)
VELMORA_PA_FORWARD(const PaHostErrorInfo*, Pa_GetLastHostErrorInfo, (void), (), nullptr)
VELMORA_PA_FORWARD(PaError, Pa_IsFormatSupported,
                   (const PaStreamParameters* input, const PaStreamParameters* output, double rate),
                   (input, output, rate), paNotInitialized)
VELMORA_PA_FORWARD(PaError, Pa_OpenStream,
                   (PaStream * *stream, const PaStreamParameters* input, const PaStreamParameters* output,
                    double rate, unsigned long framesPerBuffer, PaStreamFlags flags,
                    PaStreamCallback* callback, void* userData),
                   (stream, input, output, rate, framesPerBuffer, flags, callback, userData),
                   paNotInitialized)
VELMORA_PA_FORWARD(PaError, Pa_StartStream, (PaStream * stream), (stream), paNotInitialized)
VELMORA_PA_FORWARD(PaError, Pa_AbortStream, (PaStream * stream), (stream), paNotInitialized)
VELMORA_PA_FORWARD(PaError, Pa_CloseStream, (PaStream * stream), (stream), paNotInitialized)
VELMORA_PA_FORWARD(PaError, Pa_IsStreamActive, (PaStream * stream), (stream), paNotInitialized)
VELMORA_PA_FORWARD(const PaStreamInfo*, Pa_GetStreamInfo, (PaStream * stream), (stream), nullptr)
#if VELMORA_PA_JACK
VELMORA_PA_FORWARD(PaError, PaJack_SetClientName, (const char* name), (name), paNotInitialized)
#endif
