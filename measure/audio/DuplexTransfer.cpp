/*
 * Moves samples between an audio callback and a waiting thread through atomic counters and one
 * semaphore. The callback side copies a block, then stores its new position with release order,
 * and posts the semaphore when a cue, a progress mark or the end of the capture is passed. The
 * waiting side reads the counters with acquire order, so the samples below a count are visible to
 * it. Prepare has to run before the streams start.
 */
#include "measure/audio/DuplexTransfer.h"

#include <algorithm>

#include <cerrno>
#include <ctime>

namespace velmora {

CDuplexTransfer::CDuplexTransfer() { sem_init(&m_wake, 0, 0); }

CDuplexTransfer::~CDuplexTransfer() { sem_destroy(&m_wake); }

// Leaves the position counters as they are, so a second stream needs a transfer of its own.
void CDuplexTransfer::Prepare(std::span<const float> output, int outputChannels, std::size_t captureLength, int inputChannels, int inputChannel,
                              std::span<const std::size_t> cues, std::size_t cueDelayFrames,
                              std::size_t progressFrames) {
  m_capture.assign(captureLength, 0.0f);
  m_output = output;
  m_outputChannels = std::max(1, outputChannels);
  m_captureLength = captureLength;
  m_inputChannels = std::max(1, inputChannels);
  m_inputChannel = std::clamp(inputChannel, 0, m_inputChannels - 1);
  m_cues = cues;
  m_cueDelay = cueDelayFrames;
  m_progressFrames = progressFrames;
  m_nextProgress = progressFrames;
  // Stored last, so that a callback which reads true also sees the fields written above.
  m_ready.store(true, std::memory_order_release);
}

bool CDuplexTransfer::Process(const float* input, float* output, std::size_t frames) {
  const bool more = ProcessOutput(output, frames);
  // ProcessInput stands first in the expression so that a false from the output side cannot skip
  // the capture of this block.
  return ProcessInput(input, frames) && more;
}

bool CDuplexTransfer::ProcessOutput(float* output, std::size_t frames) {
  const auto channels = static_cast<std::size_t>(m_outputChannels);
  if (!m_ready.load(std::memory_order_acquire) || m_aborted.load(std::memory_order_acquire)) {
    if (output != nullptr) std::fill(output, output + frames * channels, 0.0f);
    return false;
  }
  const std::size_t played = m_played.load(std::memory_order_relaxed);
  if (output != nullptr) {
    for (std::size_t i = 0; i < frames; ++i) {
      const std::size_t at = played + i;
      const float v = at < m_output.size() ? m_output[at] : 0.0f;
      for (std::size_t c = 0; c < channels; ++c) output[i * channels + c] = v;
    }
  }
  const std::size_t now = played + frames;
  m_played.store(now, std::memory_order_release);
  std::size_t reached = m_cuesReached.load(std::memory_order_relaxed);
  bool woke = false;
  // One block can pass several cues. With a cue at 48000 and a delay of 960, blocks of 512 reach
  // it at 49152, the first position not below 48960.
  while (reached < m_cues.size() && now >= m_cues[reached] + m_cueDelay) {
    ++reached;
    woke = true;
  }
  if (woke) {
    m_cuesReached.store(reached, std::memory_order_release);
    sem_post(&m_wake);
  }
  return true;
}

bool CDuplexTransfer::ProcessInput(const float* input, std::size_t frames) {
  if (!m_ready.load(std::memory_order_acquire) || m_aborted.load(std::memory_order_acquire)) return false;
  const std::size_t captured = m_captured.load(std::memory_order_relaxed);
  if (captured >= m_captureLength) return false;
  const std::size_t take = std::min(frames, m_captureLength - captured);
  const auto channels = static_cast<std::size_t>(m_inputChannels);
  const auto channel = static_cast<std::size_t>(m_inputChannel);
  if (input != nullptr) {
    for (std::size_t i = 0; i < take; ++i) m_capture[captured + i] = input[i * channels + channel];
  } else {
    // The library had no input for this block (an overflow): the capture keeps its
    // length with silence, so that the output's timing stays right after it.
    std::fill(m_capture.begin() + static_cast<std::ptrdiff_t>(captured),
              m_capture.begin() + static_cast<std::ptrdiff_t>(captured + take), 0.0f);
    m_missedInputs.fetch_add(1, std::memory_order_relaxed);
  }
  const std::size_t now = captured + take;
  m_captured.store(now, std::memory_order_release);
  bool wake = now >= m_captureLength;
  // A large block may pass several marks: with marks every 1000 frames and 2500 captured, the next
  // becomes 3000 and one wake is posted.
  if (m_progressFrames > 0 && now >= m_nextProgress) {
    while (m_nextProgress <= now) m_nextProgress += m_progressFrames;
    wake = true;
  }
  if (wake) sem_post(&m_wake);
  return now < m_captureLength;
}

bool CDuplexTransfer::Wait(std::chrono::milliseconds timeout) {
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  // sem_timedwait takes an absolute time with nanoseconds below one second: 900 ms past the second
  // plus a timeout of 200 ms becomes the next second and 100 ms.
  const long long ns = static_cast<long long>(until.tv_nsec) + static_cast<long long>(timeout.count()) * 1000000LL;
  until.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  until.tv_nsec = static_cast<long>(ns % 1000000000LL);
  int rc = 0;
  while ((rc = sem_timedwait(&m_wake, &until)) != 0 && errno == EINTR) {
  }
  return rc == 0;
}

}  // namespace velmora
