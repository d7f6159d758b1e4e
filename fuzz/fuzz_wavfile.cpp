// Reads arbitrary bytes as a WAV file: nothing may crash, a file that is accepted holds
// finite samples within the bounds the reader promises, and a refusal says why.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "measure/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  WavAudio wav;
  std::string error;
  if (ParseWav(std::span<const std::uint8_t>(data, size), wav, error)) {
    if (wav.samples.empty() || wav.samples.size() > kMaxWavSeconds * kMeasureRate + 64) std::abort();
    for (double s : wav.samples) {
      if (!std::isfinite(s)) std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
