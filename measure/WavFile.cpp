/*
 * Turns WAV bytes into 48 kHz doubles and back. Reading walks the RIFF chunks to find the format
 * and the data, checks the format fields, and only then decodes each sample and resamples; the
 * result is stored at the very end, so a refused file leaves the caller's audio untouched.
 * ReadWavFile loads the bytes and hands them to ParseWav, and WriteWavFile puts the bytes of
 * FormatWav on disk. All numbers are assembled byte by byte in little-endian order, so the host's
 * byte order does not matter.
 */
#include "measure/WavFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "measure/Resampler.h"

namespace velmora {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Expects a width that ParseWav has already accepted: floats other than 32-bit are read as 64-bit,
// integers other than 16- and 24-bit as 32-bit. Integers are divided by the size of their negative
// full scale, so 16-bit -32768 gives -1.0 and 32767 gives just under 1.
double Sample(const std::uint8_t* p, int bits, bool isFloat) {
  if (isFloat) {
    if (bits == 32) {
      const std::uint32_t raw = U32(p);
      float f;
      std::memcpy(&f, &raw, sizeof f);
      // NaN and infinity become silence; a single one would otherwise spread through the
      // resampler's sums into its neighbours.
      return std::isfinite(f) ? static_cast<double>(f) : 0.0;
    }
    const std::uint64_t raw = static_cast<std::uint64_t>(U32(p)) |
                              (static_cast<std::uint64_t>(U32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return std::isfinite(d) ? d : 0.0;
  }
  switch (bits) {
    case 16: return static_cast<std::int16_t>(U16(p)) / 32768.0;
    case 24: {
      std::int32_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
      // Extends the sign of a 24-bit value by hand: the bytes FF FF FF give 16777215, less
      // 16777216 is -1.
      if ((v & 0x800000) != 0) v -= 0x1000000;
      return v / 8388608.0;
    }
    default: return static_cast<std::int32_t>(U32(p)) / 2147483648.0;
  }
}

}  // namespace

bool ParseWav(std::span<const std::uint8_t> bytes, WavAudio& out, std::string& error) {
  if (bytes.size() > kMaxWavBytes) {
    error = "the file is larger than " + std::to_string(kMaxWavBytes / (1024 * 1024)) + " MiB";
    return false;
  }
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a WAV file (no RIFF/WAVE header)";
    return false;
  }
  bool haveFormat = false;
  std::uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* data = nullptr;
  std::size_t dataSize = 0;
  std::size_t at = 12;
  // Each turn needs a full 8-byte chunk header. What is left after it is the bound for the chunk's
  // claimed size, and a claim beyond that is checked before the position moves, so the position
  // cannot run past the end or wrap around.
  while (at + 8 <= bytes.size()) {
    const std::uint8_t* chunk = bytes.data() + at;
    const std::size_t size = U32(chunk + 4);
    const std::size_t available = bytes.size() - at - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > available) {
        error = "the format chunk is broken";
        return false;
      }
      format = U16(chunk + 8);
      channels = U16(chunk + 10);
      rate = U32(chunk + 12);
      blockAlign = U16(chunk + 20);
      bits = U16(chunk + 22);
      if (format == kFormatExtensible) {
        // An extensible format chunk has a 40-byte body, with the sub-format at body offset 24,
        // which is byte 32 counted from the chunk header.
        if (size < 40) {
          error = "the format chunk is broken";
          return false;
        }
        format = U16(chunk + 32);  // the sub-format GUID starts with the format code
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      // A data chunk that claims more than the file holds (streamed files write
      // 0xFFFFFFFF) is read as far as the file goes.
      dataSize = size > available ? available : size;
      // With the format known, the first data chunk ends the search. If the data came first, the
      // walk goes on to look for a format chunk behind it.
      if (haveFormat) break;
    }
    if (size > available) break;
    // Chunks start on even offsets, so an odd size is followed by a pad byte: a 5-byte body moves
    // the position by 14, not 13.
    at += 8 + size + (size & 1);
  }
  if (!haveFormat) {
    error = "the file has no format chunk";
    return false;
  }
  if (data == nullptr) {
    error = "the file has no data chunk";
    return false;
  }
  if (format != kFormatPcm && format != kFormatFloat) {
    error = "the samples are neither integers nor floats (format " + std::to_string(format) + ")";
    return false;
  }
  if (channels != 1) {
    error = "the file has " + std::to_string(channels) +
            " channels; an impulse response is one channel";
    return false;
  }
  const bool isFloat = format == kFormatFloat;
  const bool bitsOk = isFloat ? (bits == 32 || bits == 64) : (bits == 16 || bits == 24 || bits == 32);
  if (!bitsOk) {
    error = std::to_string(bits) + "-bit " + (isFloat ? "float" : "integer") +
            " samples are not supported (16, 24 or 32-bit integers, 32 or 64-bit floats)";
    return false;
  }
  // For one channel a block is exactly one sample. This makes the block size a non-zero divisor
  // and a correct stride below; 24-bit samples stored in 4 bytes are refused here.
  if (blockAlign != bits / 8) {
    error = "the format chunk is broken (block size " + std::to_string(blockAlign) + ")";
    return false;
  }
  if (rate < 8000 || rate > 384000) {
    error = "the sample rate " + std::to_string(rate) + " Hz is not supported (8 to 384 kHz)";
    return false;
  }
  // The division drops an incomplete last sample, as a file cut short may have: 10 bytes of 32-bit
  // samples count as 2.
  const std::size_t count = dataSize / blockAlign;
  if (static_cast<double>(count) > kMaxWavSeconds * rate) {
    error = "the file holds more than " + std::to_string(static_cast<int>(kMaxWavSeconds)) +
            " s of sound";
    return false;
  }
  if (count == 0) {
    error = "the file holds no samples";
    return false;
  }
  std::vector<double> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = Sample(data + i * blockAlign, bits, isFloat);
  // A file already at 48 kHz skips the resampler and keeps its samples exactly.
  std::vector<double> at48k = rate == kMeasureRate ? std::move(samples) : ResampleRate(samples, rate, kMeasureRate);
  // A few samples at a high rate leave nothing at 48 kHz.
  if (at48k.empty()) {
    error = "the file holds too few samples to make one at 48 kHz";
    return false;
  }
  out.sampleRate = rate;
  out.bitsPerSample = bits;
  out.isFloat = isFloat;
  out.samples = std::move(at48k);
  return true;
}

bool ReadWavFile(const std::string& path, WavAudio& out, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  // Looking at the size first keeps a huge file out of memory; ParseWav checks again on the bytes
  // really read.
  if (size > kMaxWavBytes) {
    error = "the file is larger than " + std::to_string(kMaxWavBytes / (1024 * 1024)) + " MiB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseWav(bytes, out, error);
}

std::vector<std::uint8_t> FormatWav(std::span<const double> samples) {
  std::vector<std::uint8_t> out;
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 4);
  // 58 is the header: 12 bytes for RIFF and WAVE, 26 for the format chunk, 12 for the fact chunk
  // and 8 for the data chunk's header.
  out.reserve(58 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own 8-byte header, so it is the file's length less 8: 48000
  // samples make 192000 data bytes, 192050 here and a file of 192058.
  Put32(out, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 18);
  Put16(out, kFormatFloat);
  Put16(out, 1);
  Put32(out, static_cast<std::uint32_t>(kMeasureRate));
  Put32(out, static_cast<std::uint32_t>(kMeasureRate) * 4);
  Put16(out, 4);
  Put16(out, 32);
  // Size of the format extension: none follows, but the field itself makes the chunk 18 bytes
  // rather than 16.
  Put16(out, 0);
  PutTag(out, "fact");
  Put32(out, 4);
  Put32(out, static_cast<std::uint32_t>(samples.size()));
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (double s : samples) {
    const float f = static_cast<float>(s);
    std::uint32_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    Put32(out, raw);
  }
  return out;
}

bool WriteWavFile(const std::string& path, std::span<const double> samples, std::string& error) {
  const std::vector<std::uint8_t> bytes = FormatWav(samples);
  // The temporary file lies beside the target, so the rename stays within one directory, and an
  // existing file at path keeps its content until the new one is complete.
  const std::string temp = path + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) {
      error = std::strerror(errno);
      return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors such as a full disk while the old file is still in place. The
    // enclosing block then closes the file before the rename, which Windows needs.
    file.flush();
    if (!file) {
      error = "the file could not be written";
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    error = ec.message();
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace velmora
