#pragma once
// WAV files of impulse responses: reading mono files at any common rate (44.1, 48 and
// 96 kHz and others from 8 to 384 kHz) in 16-, 24- or 32-bit integers or 32- or 64-bit
// floats, brought to 48 kHz; and writing 32-bit float mono files at 48 kHz. The reader
// takes outside files: every length is checked against the bytes that are there, and
// a file is refused, with the reason, when it is larger than kMaxWavBytes or holds more
// than kMaxWavSeconds of sound.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora {

inline constexpr std::size_t kMaxWavBytes = 64u * 1024u * 1024u;
inline constexpr double kMaxWavSeconds = 60.0;
inline constexpr double kMeasureRate = 48000.0;

struct WavAudio {
  double sampleRate = 0.0;     ///< of the file
  int bitsPerSample = 0;
  bool isFloat = false;
  std::vector<double> samples; ///< at 48 kHz, full scale = 1
};

/// Parses the bytes of a WAV file. False, with the reason in error ("the file has 2
/// channels; an impulse response is one channel"), for anything it cannot read.
[[nodiscard]] bool ParseWav(std::span<const std::uint8_t> bytes, WavAudio& out, std::string& error);

/// Reads path (at most kMaxWavBytes) and parses it; the reason on failure.
[[nodiscard]] bool ReadWavFile(const std::string& path, WavAudio& out, std::string& error);

/// The bytes of a 32-bit float mono WAV file at 48 kHz holding samples.
[[nodiscard]] std::vector<std::uint8_t> FormatWav(std::span<const double> samples);

/// Writes FormatWav(samples) to path through a temporary file renamed over it; the
/// reason on failure.
[[nodiscard]] bool WriteWavFile(const std::string& path, std::span<const double> samples,
                                std::string& error);

}  // namespace velmora
