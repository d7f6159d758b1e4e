/*
 * Plays a signal and records a microphone through PortAudio, or records alone, and turns failures
 * into a sentence and a structured reason. Both public entries end in Run, which opens one duplex
 * stream or two separate ones, prepares a shared transfer, starts the streams and then loops on
 * the calling thread. The callbacks only move samples through the transfer; cues, progress reports
 * and stop requests are handled in that loop. The transfer has to outlive the streams that hold
 * its address, which decides the order of cleanup on each way out.
 */
#include "measure/audio/PortAudioDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "measure/audio/DuplexTransfer.h"

#if VELMORA_HAVE_PORTAUDIO
#include <portaudio.h>
#endif

namespace velmora {

// The lambda returns the sentence and fills facts as a side effect, so each case sets both and
// they stay in step. The caller may pass null for reason when the sentence is enough.
std::string AudioOpenProblem(int libraryError, long hostError, const std::string& hostText,
                             const std::string& device, double rate, MeasureProblem* reason) {
  MeasureProblem facts;
  const std::string text = [&]() -> std::string {
    char line[400];
    const std::string busy = device +
                             " is busy: another program is using it (close that program, or choose the device "
                             "through PipeWire or PulseAudio, e.g. 'ALSA: pipewire' or 'ALSA: pulse')";
    const std::string gone = device + " is not there any more (unplugged?)";
#if VELMORA_HAVE_PORTAUDIO
    switch (libraryError) {
      case paDeviceUnavailable: facts = Problem(MeasureReason::DeviceBusy, device); return busy;
      case paInvalidDevice: facts = Problem(MeasureReason::DeviceGone, device); return gone;
      case paInvalidSampleRate:
        facts = Problem(MeasureReason::DeviceRate, device, rate);
        std::snprintf(line, sizeof line, "%s does not take %.0f Hz (the measurement runs at %.0f Hz)", device.c_str(),
                      rate, rate);
        return line;
      case paInvalidChannelCount:
        facts = Problem(MeasureReason::DeviceChannels, device);
        return device + " does not take the number of channels asked for";
      case paUnanticipatedHostError:
        // The host's own code is compared with negated errno values, the form in which ALSA
        // returns its errors. This gives a busy or vanished device the same answer whether
        // PortAudio recognised the condition itself or passed the host's code through.
        if (hostError == -EBUSY || hostError == -EAGAIN) {
          facts = Problem(MeasureReason::DeviceBusy, device);
          return busy;
        }
        if (hostError == -ENODEV || hostError == -ENOENT || hostError == -ENXIO) {
          facts = Problem(MeasureReason::DeviceGone, device);
          return gone;
        }
        facts = Problem(MeasureReason::DeviceRefused, device);
        // The detail stays empty when the host gave no text, while the sentence falls back to a
        // general phrase.
        facts.detail = hostText;
        return device + ": " + (hostText.empty() ? "the sound system refused it" : hostText);
      default:
        facts = Problem(MeasureReason::DeviceRefused, device);
        facts.detail = Pa_GetErrorText(libraryError);
        return device + ": " + Pa_GetErrorText(libraryError);
    }
#else
    (void)libraryError;
    (void)hostError;
    (void)hostText;
    (void)rate;
    (void)line;
    (void)busy;
    (void)gone;
    facts = OtherProblem(AudioLibraryMissing());
    return device + ": " + AudioLibraryMissing();
#endif
  }();
  if (reason != nullptr) *reason = facts;
  return text;
}

CPortAudioDevice::CPortAudioDevice(AudioDeviceInfo input, AudioDeviceInfo output, double rate)
    : m_input(std::move(input)), m_output(std::move(output)), m_rate(rate) {}

std::string CPortAudioDevice::Name() const {
  // A negative output index means there is no output device. With one device for both directions
  // its name is given once, without the in and out prefixes.
  if (m_output.index < 0 || m_output.index == m_input.index) return m_input.name;
  return "in " + m_input.name + ", out " + m_output.name;
}

bool CPortAudioDevice::PlayAndCapture(std::span<const float> output, std::size_t captureLength,
                                      const StreamHooks& hooks, std::vector<float>& capture, std::string& error) {
  m_problem = {};
  // Checked here because Run takes the presence of hooks as the sign that it must play, and would
  // then look this index up.
  if (m_output.index < 0) {
    error = "no output device to play the measurement through";
    m_problem = Problem(MeasureReason::DeviceGone);
    return false;
  }
  return Run(output, captureLength, &hooks, 0, nullptr, capture, error);
}

bool CPortAudioDevice::Capture(std::size_t length, std::size_t progressFrames,
                               const std::function<bool(std::span<const float>)>& onProgress,
                               std::vector<float>& capture, std::string& error) {
  // Null hooks make Run open the input alone, with no cues and no stop request; a capture is ended
  // early by onProgress answering false.
  return Run({}, length, nullptr, progressFrames, &onProgress, capture, error);
}

#if VELMORA_HAVE_PORTAUDIO
namespace {

// Samples lost on either side once sound is going; the first blocks of a stream may
// report an underflow while the device fills its buffers.
void CheckFlags(CDuplexTransfer& transfer, PaStreamCallbackFlags flags) {
  constexpr PaStreamCallbackFlags kLost = paInputUnderflow | paInputOverflow | paOutputUnderflow | paOutputOverflow;
  // Runs before the block is processed, so the very first callback sees both positions at zero and
  // its flags are ignored. Blocks that PortAudio marks as priming the output are left out too.
  if ((flags & kLost) != 0 && (flags & paPrimingOutput) == 0 && transfer.Played() + transfer.Captured() > 0) {
    transfer.NoteDropout();
  }
}

int DuplexCallback(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags flags, void* user) {
  auto* transfer = static_cast<CDuplexTransfer*>(user);
  CheckFlags(*transfer, flags);
  // paComplete lets PortAudio play out the buffers already handed over and then makes the stream
  // inactive, which the loop in Run must tell apart from a lost device.
  return transfer->Process(static_cast<const float*>(in), static_cast<float*>(out), frames) ? paContinue : paComplete;
}

int InputCallback(const void* in, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags flags, void* user) {
  auto* transfer = static_cast<CDuplexTransfer*>(user);
  CheckFlags(*transfer, flags);
  return transfer->ProcessInput(static_cast<const float*>(in), frames) ? paContinue : paComplete;
}

int OutputCallback(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags flags, void* user) {
  auto* transfer = static_cast<CDuplexTransfer*>(user);
  CheckFlags(*transfer, flags);
  // The output stream plays on (silence after the end) until the capture is complete.
  (void)transfer->ProcessOutput(static_cast<float*>(out), frames);
  // Only the input decides when a two-stream measurement ends, so this stream runs until Run
  // aborts it or its closer does.
  return paContinue;
}

// Closes what it holds on every way out.
struct StreamCloser {
  // Run declares its closers after the transfer, so they are destroyed first and a callback does
  // not outlive the transfer it points to. Null means there is nothing to close, which is why a
  // failed open resets the pointer.
  PaStream* stream = nullptr;
  bool started = false;
  bool gone = false;  // its device went away: see AbandonAudioStream
  ~StreamCloser() {
    if (stream == nullptr || gone) return;
    if (started) Pa_AbortStream(stream);
    Pa_CloseStream(stream);
  }
};

std::string OpenProblem(PaError e, const std::string& device, double rate, MeasureProblem* reason) {
  long hostError = 0;
  std::string hostText;
  // PortAudio's last host error describes this failure only for this code; for others it could be
  // left from an earlier one, so the number stays 0 and the text empty.
  if (e == paUnanticipatedHostError) {
    const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
    if (info != nullptr) {
      hostError = info->errorCode;
      if (info->errorText != nullptr) hostText = info->errorText;
    }
  }
  return AudioOpenProblem(e, hostError, hostText, device, rate, reason);
}

PaStreamParameters Parameters(const AudioDeviceInfo& device, int channels, bool input) {
  PaStreamParameters p{};
  p.device = device.index;
  p.channelCount = channels;
  p.sampleFormat = paFloat32;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device.index);
  // A measurement wants no dropouts, not a short delay: the device's safe latency.
  p.suggestedLatency = info == nullptr ? 0.1 : (input ? info->defaultHighInputLatency : info->defaultHighOutputLatency);
  return p;
}

}  // namespace

// Returns true only with the whole capture copied out; on false, error and m_problem say why and
// capture is left untouched. A null hooks means record only. The hooks and onProgress are called
// on this thread, so a slow one delays the next cue but does not hold up the audio callback.
bool CPortAudioDevice::Run(std::span<const float> output, std::size_t captureLength, const StreamHooks* hooks,
                           std::size_t progressFrames, const std::function<bool(std::span<const float>)>* onProgress,
                           std::vector<float>& capture, std::string& error) {
  m_last = {};
  m_problem = {};
  if (!m_library.Ok()) {
    error = m_library.Error();
    m_problem = OtherProblem(error);
    return false;
  }
  const bool playing = hooks != nullptr;
  // The device may have gone since it was listed, so its channels are asked for again instead of
  // trusting the stored counts.
  const PaDeviceInfo* inInfo = Pa_GetDeviceInfo(m_input.index);
  const PaDeviceInfo* outInfo = playing ? Pa_GetDeviceInfo(m_output.index) : nullptr;
  if (inInfo == nullptr || inInfo->maxInputChannels <= 0) {
    error = m_input.name + " is not there any more as an input (unplugged?)";  // named: it may be either
    m_problem = Problem(MeasureReason::DeviceGone, m_input.name);
    return false;
  }
  if (playing && (outInfo == nullptr || outInfo->maxOutputChannels <= 0)) {
    error = m_output.name + " is not there any more as an output (unplugged?)";
    m_problem = Problem(MeasureReason::DeviceGone, m_output.name);
    return false;
  }
  // The first input channel is the microphone; the output plays on the first two
  // channels alike, as the box takes a stereo signal.
  const int inChannels = 1;
  // A mono output gets one channel, and one with eight channels still gets two.
  const int outChannels = playing ? std::min(2, outInfo->maxOutputChannels) : 0;
  const PaStreamParameters inParams = Parameters(m_input, inChannels, true);
  const PaStreamParameters outParams = playing ? Parameters(m_output, outChannels, false) : PaStreamParameters{};

  // Errors name the device when there are two; the caller names the one device.
  const bool twoDevices = playing && m_output.index != m_input.index;
  const std::string inWho = m_input.name;
  const std::string outWho = twoDevices ? m_output.name : m_input.name;
  auto transfer = std::make_unique<CDuplexTransfer>();
  StreamCloser duplex, inStream, outStream;
  // PortAudio cannot join devices of different host APIs in one stream, so such a pair goes
  // straight to two streams.
  bool oneStream = playing && inInfo->hostApi == outInfo->hostApi;
  if (oneStream) {
    const PaError e = Pa_OpenStream(&duplex.stream, &inParams, &outParams, m_rate, paFramesPerBufferUnspecified,
                                    paDitherOff, DuplexCallback, transfer.get());
    // The library refused only the pairing, so each device is still tried on its own below. Other
    // errors end the run here.
    if (e == paBadIODeviceCombination) {
      duplex.stream = nullptr;
      oneStream = false;
    } else if (e != paNoError) {
      duplex.stream = nullptr;
      error = OpenProblem(e, twoDevices ? Name() : m_input.name, m_rate, &m_problem);
      return false;
    }
  }
  if (!oneStream) {
    PaError e = Pa_OpenStream(&inStream.stream, &inParams, nullptr, m_rate, paFramesPerBufferUnspecified,
                              paDitherOff, InputCallback, transfer.get());
    if (e != paNoError) {
      inStream.stream = nullptr;
      error = OpenProblem(e, inWho, m_rate, &m_problem);
      return false;
    }
    if (playing) {
      e = Pa_OpenStream(&outStream.stream, nullptr, &outParams, m_rate, paFramesPerBufferUnspecified, paDitherOff,
                        OutputCallback, transfer.get());
      // The input stream is already open at this point; its closer closes it on return.
      if (e != paNoError) {
        outStream.stream = nullptr;
        error = OpenProblem(e, outWho, m_rate, &m_problem);
        return false;
      }
    }
  }
  m_last.duplex = oneStream;
  // The latencies the stream reports; some host APIs (JACK through PortAudio) report
  // nonsense, and then the latency asked for stands in.
  const auto plausible = [](double seconds, double asked) {
    // Missing timing arrives here as -1.0 and fails the range check, so it too is replaced by the
    // latency asked for. A reported 0.02 is kept, while 3.0 is not.
    return std::isfinite(seconds) && seconds >= 0.0 && seconds <= 0.5 ? seconds : asked;
  };
  const PaStreamInfo* timing = Pa_GetStreamInfo(oneStream ? duplex.stream : inStream.stream);
  m_last.inputLatencySeconds = plausible(timing != nullptr ? timing->inputLatency : -1.0, inParams.suggestedLatency);
  // With two streams the output latency has to come from the second one; a duplex stream's single
  // record holds both.
  if (!oneStream && outStream.stream != nullptr) timing = Pa_GetStreamInfo(outStream.stream);
  if (playing) {
    m_last.outputLatencySeconds = plausible(timing != nullptr ? timing->outputLatency : -1.0, outParams.suggestedLatency);
  }
  // Seconds become frames: 0.02 s at 48000 Hz delays each cue by 960 frames.
  const auto cueDelay = static_cast<std::size_t>(std::lround(m_last.outputLatencySeconds * m_rate));
  std::span<const std::size_t> cues;
  if (hooks != nullptr) cues = hooks->cues;
  // Done after opening, because the cue delay needs the stream's latency, and before starting,
  // because the callbacks read these fields. The output and cues are held as spans, so the
  // caller's data must stay in place during the run.
  transfer->Prepare(output, outChannels, captureLength, inChannels, 0, cues, cueDelay, progressFrames);

  // The capture first, so that it holds the output's start.
  for (StreamCloser* s : {&duplex, &inStream, &outStream}) {
    if (s->stream == nullptr) continue;
    const PaError e = Pa_StartStream(s->stream);
    if (e != paNoError) {
      error = OpenProblem(e, s == &outStream ? outWho : inWho, m_rate, &m_problem);
      return false;
    }
    // Set only after a successful start, so a later failure aborts the streams that run and merely
    // closes the others.
    s->started = true;
  }

  using Clock = std::chrono::steady_clock;
  std::size_t cuesRun = 0;
  std::size_t lastCaptured = 0;
  std::size_t lastProgress = 0;
  Clock::time_point lastMoved = Clock::now();
  // The limit grows with the latency, since large buffers arrive in rare, big steps: 0.1 s each
  // way gives at least 0.8 s, whatever m_stallSeconds holds.
  const auto stall = std::chrono::duration<double>(
      std::max(m_stallSeconds, 4.0 * (m_last.inputLatencySeconds + m_last.outputLatencySeconds)));
  // For endings where the device still answers: the streams are closed by their closers on return.
  // The exact word "stopped" selects the Stopped reason, and other text is passed on as it is.
  const auto fail = [&](std::string why) {
    transfer->Abort();
    m_last.missedInputs = transfer->MissedInputs();
    m_problem = why == "stopped" ? Problem(MeasureReason::Stopped) : OtherProblem(why);
    error = std::move(why);
    return false;
  };
  // Each turn waits at most 50 ms and ignores whether it was woken, because the counters are read
  // afresh anyway. A stop request or a dead device is therefore noticed even when no callback
  // posts.
  for (;;) {
    (void)transfer->Wait(std::chrono::milliseconds(50));
    if (hooks != nullptr) {
      const std::size_t reached = transfer->CuesReached();
      // Several cues may have been reached since the last turn; they run one by one in order, and
      // the first that fails ends the measurement.
      for (; cuesRun < reached; ++cuesRun) {
        std::string why;
        if (hooks->onCue && !hooks->onCue(cuesRun, why)) return fail(why.empty() ? "stopped" : why);
      }
      if (hooks->stopRequested && hooks->stopRequested()) return fail("stopped");
    }
    const std::size_t captured = transfer->Captured();
    // Wakes for cues and timeouts also come through here, so the distance is checked again: with
    // 4800 frames per report, 4700 new ones wait. The last, shorter stretch is reported once the
    // capture is full.
    if (onProgress != nullptr && *onProgress && captured > lastProgress &&
        (captured >= captureLength || captured - lastProgress >= progressFrames)) {
      lastProgress = captured;
      // Capture() may already have grown since the count was read; first(captured) keeps the
      // report equal to the count stored in lastProgress.
      if (!(*onProgress)(transfer->Capture().first(captured))) return fail("stopped");
    }
    if (transfer->CaptureComplete()) break;
    const Clock::time_point now = Clock::now();
    if (captured != lastCaptured) {
      lastCaptured = captured;
      lastMoved = now;
    }
    // A device that was unplugged, or whose sound server went away, stops calling back:
    // the stream is no longer active, or nothing arrives any more.
    bool active = true;
    for (StreamCloser* s : {&duplex, &inStream, &outStream}) {
      if (s->stream != nullptr && Pa_IsStreamActive(s->stream) != 1) active = false;
    }
    // Completion is asked again because the capture may have filled after the check above, and its
    // stream then turns inactive in the normal way. The time limit covers a stream that still
    // calls itself active but delivers nothing.
    if ((!active && !transfer->CaptureComplete()) || now - lastMoved > stall) {
      // Left as they are, with what their callback uses (the output is the caller's,
      // but an aborted transfer no longer reads it).
      for (StreamCloser* s : {&duplex, &inStream, &outStream}) s->gone = s->stream != nullptr;
      AbandonAudioStream();
      // The streams stay open with the transfer's address, so ownership is given up below and the
      // object is deliberately never freed. A callback that still comes finds it aborted and plays
      // silence.
      transfer->Abort();
      m_last.missedInputs = transfer->MissedInputs();
      (void)transfer.release();
      char text[300];
      std::snprintf(text, sizeof text,
                    "%s: the sound stopped after %.1f s of %.1f s: the device was unplugged, another program "
                    "took it, or its sound server stopped",
                    (twoDevices ? Name() : m_input.name).c_str(), static_cast<double>(captured) / m_rate, static_cast<double>(captureLength) / m_rate);
      error = text;
      m_problem = Problem(MeasureReason::DeviceStopped, twoDevices ? Name() : m_input.name,
                          static_cast<double>(captured) / m_rate, static_cast<double>(captureLength) / m_rate);
      return false;
    }
  }
  // Cues the callback reached together with the end of the capture.
  if (hooks != nullptr) {
    // The loop ends as soon as the capture is full, so cues counted after its last look would
    // otherwise be skipped.
    for (const std::size_t reached = transfer->CuesReached(); cuesRun < reached; ++cuesRun) {
      std::string why;
      if (hooks->onCue && !hooks->onCue(cuesRun, why)) return fail(why.empty() ? "stopped" : why);
    }
  }
  m_last.missedInputs = transfer->MissedInputs();
  // Dropouts do not fail the run; the count is left in m_last beside the missed inputs.
  m_last.dropouts = transfer->Dropouts();
  const std::span<const float> captured = transfer->Capture();
  capture.assign(captured.begin(), captured.end());
  for (StreamCloser* s : {&duplex, &inStream, &outStream}) {
    if (s->stream == nullptr) continue;
    // Aborting drops the output still queued, as the capture is already complete. Clearing started
    // then leaves the closer only the closing.
    Pa_AbortStream(s->stream);
    s->started = false;
  }
  return true;
}

#else

// Built without PortAudio, a run fails at once with the reason the library is absent, and capture
// is not touched.
bool CPortAudioDevice::Run(std::span<const float>, std::size_t, const StreamHooks*, std::size_t,
                           const std::function<bool(std::span<const float>)>*, std::vector<float>&,
                           std::string& error) {
  error = AudioLibraryMissing();
  m_problem = OtherProblem(error);
  return false;
}

#endif

}  // namespace velmora
