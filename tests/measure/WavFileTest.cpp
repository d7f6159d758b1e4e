// WAV files: every supported format and rate read back to the samples written, the
// 48 kHz float writer read by the reader, and broken or hostile files refused with a
// reason.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "measure/Resampler.h"
#include "measure/WavFile.h"

namespace velmora::testing {
namespace {

// The low byte goes first, as WAV wants. Masking lets codes above 32767 and negative samples
// through alike: -2 becomes FE FF.
void Put16(std::vector<std::uint8_t>& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
// Copies four characters and no terminating zero, so t must have at least four.
void Tag(std::vector<std::uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
}

// A WAV file built by hand: format code, channels, rate, bits and the data bytes.
std::vector<std::uint8_t> Wav(int format, int channels, std::uint32_t rate, int bits,
                              const std::vector<std::uint8_t>& data, bool extensible = false) {
  std::vector<std::uint8_t> fmt;
  // 0xFFFE says that the real format code stands in the extension below.
  Put16(fmt, extensible ? 0xFFFE : format);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, rate * static_cast<std::uint32_t>(channels * bits / 8));
  Put16(fmt, channels * bits / 8);
  Put16(fmt, bits);
  if (extensible) {
    // 22 is what follows this field: 2 bytes of valid bits, 4 of channel mask and a 16-byte
    // sub-format. With it the chunk grows from 16 to 40 bytes.
    Put16(fmt, 22);
    Put16(fmt, bits);
    Put32(fmt, 4);
    Put16(fmt, format);
    // The sub-format's other 14 bytes stay zero, so only a reader that goes by its first two
    // accepts these files.
    for (int i = 0; i < 14; ++i) fmt.push_back(0);
  }
  std::vector<std::uint8_t> b;
  Tag(b, "RIFF");
  Put32(b, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
  Tag(b, "WAVE");
  Tag(b, "LIST");  // a chunk the reader skips
  // The length says three but four bytes follow: chunks are padded to an even size and the pad is
  // not counted. A reader that forgot it would look for the next tag one byte early.
  Put32(b, 3);
  for (std::uint8_t v : {'a', 'b', 'c', '\0'}) b.push_back(v);
  Tag(b, "fmt ");
  Put32(b, static_cast<std::uint32_t>(fmt.size()));
  for (std::uint8_t v : fmt) b.push_back(v);
  Tag(b, "data");
  Put32(b, static_cast<std::uint32_t>(data.size()));
  for (std::uint8_t v : data) b.push_back(v);
  return b;
}

// Format 3 is float, 64-bit unless bits is 32; other codes are integers, scaled so that 1.0 is the
// largest positive value. Nothing is clipped, so integer input must stay within -1 to 1.
std::vector<std::uint8_t> Encode(const std::vector<double>& x, int format, int bits) {
  std::vector<std::uint8_t> d;
  for (double v : x) {
    if (format == 3 && bits == 32) {
      const float f = static_cast<float>(v);
      std::uint32_t raw;
      std::memcpy(&raw, &f, 4);
      Put32(d, raw);
    } else if (format == 3) {
      std::uint64_t raw;
      std::memcpy(&raw, &v, 8);
      Put32(d, static_cast<std::uint32_t>(raw));
      Put32(d, static_cast<std::uint32_t>(raw >> 32));
    } else if (bits == 16) {
      Put16(d, static_cast<int>(std::lround(v * 32767.0)));
    } else if (bits == 24) {
      // 0.5 scales to 4194303.5, rounds to 0x400000 and is stored as 00 00 40.
      const auto s = static_cast<std::int32_t>(std::lround(v * 8388607.0));
      d.push_back(static_cast<std::uint8_t>(s & 0xFF));
      d.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
      d.push_back(static_cast<std::uint8_t>((s >> 16) & 0xFF));
    } else {
      Put32(d, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 2147483647.0))));
    }
  }
  return d;
}

TEST(WavFile, EveryFormatAndRateReadsBackAt48k) {
  struct Case {
    int format, bits;
    std::uint32_t rate;
    bool extensible;
    double tolerance;
  };
  // At 48 kHz the tolerance follows the sample format: a 16-bit step is about 3e-5, a 24-bit one
  // about 1.2e-7. The rows at other rates allow 2e-3 at any depth, since resampling adds an error
  // of its own.
  const Case cases[] = {{1, 16, 48000, false, 1e-4}, {1, 24, 48000, false, 1e-6}, {1, 32, 48000, true, 1e-8},
                        {3, 32, 48000, false, 1e-7}, {3, 64, 48000, true, 1e-12}, {1, 24, 44100, false, 2e-3},
                        {3, 32, 96000, false, 2e-3}, {1, 16, 44100, true, 2e-3}};
  for (const Case& c : cases) {
    // A 1 kHz tone: after resampling it must be the same tone at 48 kHz.
    std::vector<double> x(c.rate / 10);
    // A tenth of a second at the file's rate: 4410 samples at 44100 Hz, 9600 at 96000 Hz, and 4800
    // in both cases once read.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / c.rate);
    WavAudio wav;
    std::string error;
    ASSERT_TRUE(ParseWav(Wav(c.format, 1, c.rate, c.bits, Encode(x, c.format, c.bits), c.extensible), wav, error))
        << error << " " << c.bits << " bit at " << c.rate;
    // The file's own rate is reported, although the samples are already at 48 kHz.
    EXPECT_EQ(wav.sampleRate, c.rate);
    ASSERT_NEAR(static_cast<double>(wav.samples.size()), 4800.0, 1.0);
    // Away from the ends, where the resampler sees zeros outside the file.
    for (std::size_t i = 200; i + 200 < wav.samples.size(); ++i) {
      // Comparing sample by sample checks timing as well as pitch: a shift by one sample would be
      // off by up to 0.065, far above any tolerance here.
      ASSERT_NEAR(wav.samples[i], 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0), c.tolerance)
          << c.bits << " bit at " << c.rate << ", sample " << i;
    }
  }
}

TEST(WavFile, WrittenFilesReadBack) {
  // -1.5 lies beyond full scale and must not be clipped; 1e-6 is smaller than a 16-bit step and
  // must not vanish.
  const std::vector<double> x{0.0, 0.25, -1.5, 1e-6};
  WavAudio wav;
  std::string error;
  ASSERT_TRUE(ParseWav(FormatWav(x), wav, error)) << error;
  EXPECT_TRUE(wav.isFloat);
  ASSERT_EQ(wav.samples.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_FLOAT_EQ(static_cast<float>(wav.samples[i]), static_cast<float>(x[i]));
}

TEST(WavFile, BrokenFilesAreRefusedWithTheReason) {
  const std::vector<std::uint8_t> good = Wav(1, 1, 48000, 16, {1, 0, 2, 0});
  // Changes one byte in a copy, so good stays whole for the next case.
  auto with = [&](std::size_t at, std::uint8_t v) {
    std::vector<std::uint8_t> b = good;
    b[at] = v;
    return b;
  };
  // This adds up to 44: the fmt chunk starts at 24, its fields at 32, and the block size is the
  // field 12 bytes in. The right value there is 2.
  const std::size_t blockAlignAt = 12 + 8 + 4 + 8 + 12;  // RIFF header, LIST chunk, fmt fields
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  // Byte 30 falls inside the fmt chunk's header, after its tag but before its length is complete.
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 30);
  // Offset 8 is the first letter of "WAVE". In the 227072 Hz case, 3 * 48000 / 227072 is about
  // 0.63, less than one sample.
  const Case cases[] = {
      {{}, "not a WAV file"},
      {with(8, 'X'), "not a WAV file"},
      {Wav(1, 2, 48000, 16, {1, 0, 2, 0}), "2 channels"},
      {Wav(1, 1, 48000, 8, {1, 2}), "8-bit integer samples are not supported"},
      {Wav(2, 1, 48000, 16, {1, 0}), "neither integers nor floats"},
      {Wav(1, 1, 4000, 16, {1, 0}), "4000 Hz is not supported"},
      {Wav(1, 1, 48000, 16, {}), "no samples"},
      // Found by the fuzz target: three samples at 227 kHz are none at 48 kHz.
      {Wav(1, 1, 227072, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9}), "too few samples"},
      {with(blockAlignAt, 3), "block size"},
      {truncated, "no format chunk"},
  };
  for (const Case& c : cases) {
    WavAudio wav;
    std::string error;
    EXPECT_FALSE(ParseWav(c.bytes, wav, error)) << c.reason;
    // Only a part of the message is looked for, so its other wording may change.
    EXPECT_NE(error.find(c.reason), std::string::npos) << "wanted '" << c.reason << "', got '" << error << "'";
  }
}

TEST(Resampler, FractionalShiftsOfABandLimitedSignalAreExact) {
  // A sum of tones up to 18 kHz, shifted by a fraction of a sample and a clock 200 ppm off.
  std::vector<double> x(8192);
  auto signal = [](double t) {
    return std::sin(0.01 * t) + 0.5 * std::sin(2.0 * std::numbers::pi * 18000.0 / 48000.0 * t + 1.0);
  };
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = signal(static_cast<double>(i));
  // Output m is the signal at 100.37 + m * 1.0002. The last one needs input near 7101, well inside
  // the 8192 samples, and the clock error adds 1.4 samples over the run, so the fractional part
  // passes through a whole cycle.
  const std::vector<double> y = ResampleAt(x, 100.37, 1.0002, 7000);
  double worst = 0.0;
  for (std::size_t m = 100; m < 6900; ++m) worst = std::max(worst, std::fabs(y[m] - signal(100.37 + m * 1.0002)));
  EXPECT_LT(worst, 2e-3);
}

}  // namespace
}  // namespace velmora::testing
