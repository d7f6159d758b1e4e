#pragma once
// What passes between an audio library's callback thread and the thread that plays a
// measurement stream: the output to play and the capture to fill, both allocated
// before the stream starts, and positions, cue counts and wake-ups that the callback
// posts. The callback side only copies samples, stores atomics and releases a
// semaphore: it never allocates, never takes a lock and never calls the box. The
// calling side waits for those wake-ups and runs the cues itself.
//
// One stream per transfer: Prepare, then the callback calls Process (or, for two
// streams of two devices, ProcessInput and ProcessOutput) until it answers false,
// while the caller waits in Wait.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <semaphore.h>

#include <span>
#include <vector>

namespace velmora {

class CDuplexTransfer {
 public:
  CDuplexTransfer();
  ~CDuplexTransfer();
  CDuplexTransfer(const CDuplexTransfer&) = delete;
  CDuplexTransfer& operator=(const CDuplexTransfer&) = delete;

  /// Sets up one stream (never while a callback runs). output plays on every one of
  /// outputChannels interleaved channels (it must outlive the stream); the capture of
  /// captureLength samples, held here, takes channel inputChannel of inputChannels. A cue counts as reached when the output
  /// handed to the device is cueDelayFrames past it (the device's output latency), so
  /// that the box is switched when the sound before the cue has been heard. Every
  /// progressFrames captured frames (0: never) wake the caller too.
  void Prepare(std::span<const float> output, int outputChannels, std::size_t captureLength, int inputChannels, int inputChannel,
               std::span<const std::size_t> cues, std::size_t cueDelayFrames,
               std::size_t progressFrames = 0);

  // The callback side (the audio thread): interleaved buffers of frames frames; either
  // may be null (no such side, or the library has no data for it). False once the
  // capture is complete or the stream was aborted: the stream may end.
  bool Process(const float* input, float* output, std::size_t frames);
  bool ProcessInput(const float* input, std::size_t frames);
  bool ProcessOutput(float* output, std::size_t frames);

  // The calling side.
  /// Waits at most timeout for something the callback posted; true when woken.
  bool Wait(std::chrono::milliseconds timeout);
  /// Cues whose point the output has passed (by the cue delay).
  [[nodiscard]] std::size_t CuesReached() const { return m_cuesReached.load(std::memory_order_acquire); }
  /// Captured frames so far; the capture below it may be read.
  [[nodiscard]] std::size_t Captured() const { return m_captured.load(std::memory_order_acquire); }
  [[nodiscard]] std::size_t Played() const { return m_played.load(std::memory_order_acquire); }
  [[nodiscard]] bool CaptureComplete() const { return Captured() >= m_captureLength; }
  /// The capture's first Captured() samples are final.
  [[nodiscard]] std::span<const float> Capture() const { return {m_capture.data(), Captured()}; }
  /// The callback plays silence from now on and answers false.
  void Abort() { m_aborted.store(true, std::memory_order_release); }
  /// Calls of the callback that brought no input (the library dropped it).
  [[nodiscard]] std::size_t MissedInputs() const { return m_missedInputs.load(std::memory_order_relaxed); }
  /// The callback side: the library lost samples on the way in or out (an overflow or
  /// underflow) after the stream had started; the timing of the capture is broken.
  void NoteDropout() { m_dropouts.fetch_add(1, std::memory_order_relaxed); }
  [[nodiscard]] std::size_t Dropouts() const { return m_dropouts.load(std::memory_order_relaxed); }

 private:
  std::span<const float> m_output;
  int m_outputChannels = 1;
  std::vector<float> m_capture;
  std::size_t m_captureLength = 0;
  int m_inputChannels = 1;
  int m_inputChannel = 0;
  std::span<const std::size_t> m_cues;
  std::size_t m_cueDelay = 0;
  std::size_t m_progressFrames = 0;
  std::size_t m_nextProgress = 0;

  // Written only by the callback (the caller reads them).
  std::atomic<std::size_t> m_played{0};
  std::atomic<std::size_t> m_captured{0};
  std::atomic<std::size_t> m_cuesReached{0};
  std::atomic<std::size_t> m_missedInputs{0};
  std::atomic<std::size_t> m_dropouts{0};
  // Set by the caller.
  std::atomic<bool> m_aborted{false};
  // Published last by Prepare: the callback acts only once it reads true.
  std::atomic<bool> m_ready{false};
  // A POSIX semaphore: posting never blocks nor allocates (libstdc++ 12's timed wait on
  // std::counting_semaphore may return at once, which would turn waiting into spinning).
  sem_t m_wake;
};

}  // namespace velmora
