/*
 * Turns a "sim:" device text into per-channel impulse responses and plays a stream through them as
 * a microphone would hear it. ParseSimulatedCar reads the options first, then fills the cabins
 * from the seed, from WAV files or from a single loop pulse. PlayAndCapture cuts the output at its
 * cues, reads the box's block for each part and convolves that part with PathSpectrum's cached sum
 * over the channels. The result is then resampled to the microphone's clock, given noise and
 * clipped, in that order. The cabins must be filled before the object is built, as it works on its
 * own options.
 */
#include "measure/SimulatedCar.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include "effect/Channels.h"
#include "measure/Resampler.h"
#include "measure/WavFile.h"

namespace velmora {
namespace {

constexpr std::size_t kCabinLength = 16384;
// Longest box response the simulation keeps (EQ bands ring, crossovers delay).
constexpr std::size_t kBoxResponseLength = 16384;
constexpr double kRate = 48000.0;

// Empty text gives no parts, and a separator at the very end adds none; two in a row give an empty
// part, which ParseSimulatedCar skips.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// The number must fill the whole text: "12x" stops after 2 of 3 characters and is refused.
// std::stod throws on empty or out-of-range text, which counts as a refusal too.
bool ParseNumber(const std::string& text, double& value) {
  try {
    std::size_t used = 0;
    value = std::stod(text, &used);
    return used == text.size() && std::isfinite(value);
  } catch (...) {
    return false;
  }
}

// The bytes of the block that decide a channel's sound.
std::string ChannelKey(const EffectBlock& block, int c) {
  namespace off = block_offset;
  std::string key;
  // Just this channel's bit of the three control bytes enters the key, so bits that belong to no
  // channel do not split the cache.
  key += static_cast<char>((block.Byte(off::kMuteCtrl) >> c) & 1);
  key += static_cast<char>((block.Byte(off::kPassCtrl) >> c) & 1);
  key += static_cast<char>((block.Byte(off::kPhaseCtrl) >> c) & 1);
  key += static_cast<char>(block.Byte(off::kMainVol));
  key += static_cast<char>(block.Byte(off::Volume(c)));
  for (int o : {off::Delay(c), off::HighPassFreq(c), off::LowPassFreq(c)}) {
    key += static_cast<char>(block.Byte(o));
    key += static_cast<char>(block.Byte(o + 1));
  }
  key += static_cast<char>(block.Byte(off::HighPassType(c)));
  key += static_cast<char>(block.Byte(off::LowPassType(c)));
  for (int i = 0; i < off::kEqChannelStride; ++i) key += static_cast<char>(block.Byte(off::EqFreq(c, 0) + i));
  return key;
}

}  // namespace

// The same seed and channel give the same path. The distance is drawn before the level, so
// swapping the two draws would change the seeded cabins. At 343 m/s, 1.0 m is about 140 samples
// and 2.6 m about 364.
CabinPath SeededCabinPath(std::uint64_t seed, int channel) {
  std::mt19937_64 rng(seed * 1000003u + static_cast<std::uint64_t>(channel) * 7919u + 17u);
  std::uniform_real_distribution<double> distance(1.0, 2.6);
  std::uniform_real_distribution<double> level(-6.0, 0.0);
  CabinPath path;
  path.delaySamples = distance(rng) / 343.0 * kRate;
  path.gainDb = level(rng);
  path.polarity = 1;
  return path;
}

std::vector<double> SyntheticCabin(std::uint64_t roomSeed, const CabinPath& path) {
  std::mt19937_64 rng(roomSeed * 7777777u + 3u);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const std::size_t n = kCabinLength;
  struct Tap {
    double delay;
    double gain;
  };
  // The first tap is the direct sound. Its gain carries the polarity, and the reflections are
  // scaled from it, so a reversed speaker reverses them as well.
  std::vector<Tap> taps{{path.delaySamples, path.polarity * std::pow(10.0, path.gainDb / 20.0)}};
  for (int i = 0; i < 10; ++i) {
    const double after = 72.0 + uniform(rng) * 700.0;  // 1.5 .. 16 ms later
    const double db = -6.0 - uniform(rng) * 14.0;
    const double sign = uniform(rng) < 0.5 ? -1.0 : 1.0;
    taps.push_back({path.delaySamples + after, taps[0].gain * sign * std::pow(10.0, db / 20.0)});
  }
  std::vector<Complex> spectrum(n);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    const double f = kRate * static_cast<double>(k) / static_cast<double>(n);
    const double w = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    // The speaker: second-order high-pass at 45 Hz (Q 0.7), first-order low-pass at 16 kHz.
    const Complex s(0.0, f / 45.0);
    // At 0 Hz s is zero, so the speaker passes no DC.
    const Complex driver = (s * s) / (s * s + s / 0.7 + 1.0) / Complex(1.0, f / 16000.0);
    Complex sum(0.0, 0.0);
    // Delays are applied as phase, so a fractional arrival such as 200.4 samples needs no rounding
    // to the sample grid.
    for (const Tap& t : taps) sum += t.gain * std::polar(1.0, -w * t.delay);
    spectrum[k] = driver * sum;
    // The upper half mirrors the lower as conjugates, which makes the inverse transform real. Bins
    // 0 and n/2 are their own mirrors and are left out; the latter is made real below.
    if (k > 0 && k < n / 2) spectrum[n - k] = std::conj(spectrum[k]);
  }
  spectrum[n / 2] = Complex(spectrum[n / 2].real(), 0.0);
  std::vector<double> ir = InverseToReal(std::move(spectrum));
  // The diffuse tail: noise decaying with a reverberation time of 60 ms.
  std::normal_distribution<double> gauss(0.0, 1.0);
  // The tail starts 240 samples (5 ms) after the direct sound.
  const auto start = static_cast<std::size_t>(path.delaySamples + 240.0);
  // 6.91 is ln(1000), a fall of 60 dB in amplitude, so the time constant is 0.06 / 6.91 * 48000,
  // about 417 samples.
  const double tau = 0.06 / 6.91 * kRate;
  const double tailLevel = 0.02 * taps[0].gain;  // a reversed speaker reverses its echoes too
  for (std::size_t i = start; i < n; ++i) {
    ir[i] += tailLevel * gauss(rng) * std::exp(-static_cast<double>(i - start) / tau);
  }
  return ir;
}

// Options take effect as they are read, so a refusal further on leaves the earlier ones set. The
// cabins are built after the loop, which lets seed= stand anywhere in the text.
bool ParseSimulatedCar(const std::string& deviceName, SimulatedCarOptions& options, std::string& error) {
  if (deviceName.rfind("sim:", 0) != 0 && deviceName != "sim") {
    error = "the audio device '" + deviceName + "' is not known (sim:seed=N, sim:ir=CH1=FILE,..., sim:loop=CH1)";
    return false;
  }
  // Both "sim" and "sim:" give an empty body and so the seeded car with the options as passed in.
  const std::string body = deviceName.size() > 4 ? deviceName.substr(4) : "";
  bool seeded = true;
  int loop = -1;
  std::array<std::string, kChannelCount> files;
  bool inIr = false;
  for (const std::string& item : Split(body, ',')) {
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    const std::optional<int> ch = ParseChannelLabel(key);
    // A channel label counts as a key just while an ir= list is open. In "ir=CH1=a.wav,CH2=b.wav"
    // the comma splits the list, and the second item arrives here on its own.
    if (ch && inIr) {
      if (value.empty()) {
        error = "sim: " + key + "= needs a WAV file";
        return false;
      }
      files[static_cast<std::size_t>(*ch)] = value;
      continue;
    }
    if (key == "ir") {
      // ir=CH1=a.wav: the first channel follows in the value.
      inIr = true;
      seeded = false;
      const std::size_t eq2 = value.find('=');
      const std::optional<int> first = ParseChannelLabel(value.substr(0, eq2));
      if (!first || eq2 == std::string::npos || eq2 + 1 >= value.size()) {
        error = "sim: ir= takes CHn=FILE, one per channel (ir=CH1=a.wav,CH2=b.wav)";
        return false;
      }
      files[static_cast<std::size_t>(*first)] = value.substr(eq2 + 1);
      continue;
    }
    // Another option closes the ir= list, so a CHn= after it is refused as unknown.
    inIr = false;
    double number = 0.0;
    if (key == "seed" || key == "drift" || key == "snr" || key == "clip") {
      if (!ParseNumber(value, number)) {
        error = "sim: " + key + "= needs a number, not '" + value + "'";
        return false;
      }
      if (key == "seed") {
        if (number < 0 || number != std::floor(number)) {
          error = "sim: seed= needs a whole number";
          return false;
        }
        options.seed = static_cast<std::uint64_t>(number);
      } else if (key == "drift") {
        if (std::fabs(number) > 1000.0) {
          error = "sim: drift= is limited to +-1000 ppm";
          return false;
        }
        options.driftPpm = number;
      } else if (key == "snr") {
        options.snrDb = number;
      } else {
        // A level above full scale is held at 0 dBFS: clip=3 becomes 0.
        options.clipDbfs = std::min(0.0, number);
      }
    } else if (key == "model") {
      const std::optional<BoxConvention> c = ParseConvention(value);
      if (!c) {
        error = "sim: model= is drawn, q-word, cascade or q-word+cascade, not '" + value + "'";
        return false;
      }
      options.convention = *c;
    } else if (key == "loop") {
      const std::optional<int> c = ParseChannelLabel(value);
      if (!c) {
        error = "sim: loop= names one channel (loop=CH1)";
        return false;
      }
      loop = *c;
      seeded = false;
    } else {
      error = "sim: unknown option '" + key + "' (seed, ir, loop, drift, snr, clip, model)";
      return false;
    }
  }
  for (int c = 0; c < kChannelCount; ++c) {
    auto& cabin = options.cabins[static_cast<std::size_t>(c)];
    cabin.clear();
    // The loop wins over ir= files wherever the two stand in the text. The other channels stay
    // empty and therefore silent.
    if (loop >= 0) {
      if (c == loop) {
        cabin.assign(256, 0.0);
        cabin[48] = 1.0;  // 1 ms through the cables and converters
      }
    } else if (seeded) {
      // Each channel gets its own room seed, so the reflections differ between channels: seed 2
      // with c = 3 gives room 35.
      cabin = SyntheticCabin(options.seed * 16 + static_cast<std::uint64_t>(c), SeededCabinPath(options.seed, c));
    } else if (!files[static_cast<std::size_t>(c)].empty()) {
      WavAudio wav;
      std::string why;
      if (!ReadWavFile(files[static_cast<std::size_t>(c)], wav, why)) {
        error = files[static_cast<std::size_t>(c)] + ": " + why;
        return false;
      }
      cabin = std::move(wav.samples);
    }
  }
  return true;
}

CSimulatedCar::CSimulatedCar(SimulatedCarOptions options, BlockSource readBlock)
    : m_options(std::move(options)), m_readBlock(std::move(readBlock)) {}

std::string CSimulatedCar::Name() const {
  std::ostringstream text;
  text << "sim:seed=" << m_options.seed << ",drift=" << m_options.driftPpm
       << ",snr=" << m_options.snrDb << ",model=" << ConventionName(m_options.convention);
  return text.str();
}

// The reference points into the cache and is good until a later call clears it, so the caller must
// finish with it before asking again.
const std::vector<Complex>& CSimulatedCar::PathSpectrum(const EffectBlock& block, std::size_t n) {
  // The length is part of the key because the same block gives a different spectrum for another n.
  std::string key = std::to_string(n) + ":";
  for (int c = 0; c < kChannelCount; ++c) key += ChannelKey(block, c);
  auto found = m_pathCache.find(key);
  if (found != m_pathCache.end()) return found->second;
  if (m_pathCache.size() > 64) m_pathCache.clear();

  auto& cabins = m_cabinSpectra[n];
  std::vector<double> freqs(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) freqs[k] = kRate * static_cast<double>(k) / static_cast<double>(n);
  // The last bin is evaluated just below half the sample rate, at 23999.952 Hz, instead of exactly
  // on it.
  freqs[n / 2] = kRate * (0.5 - 1e-6);
  std::vector<Complex> sum(n / 2 + 1);
  for (int c = 0; c < kChannelCount; ++c) {
    const auto ci = static_cast<std::size_t>(c);
    if (m_options.cabins[ci].empty()) continue;
    // Cabin spectra do not depend on the block, so they are kept per length and survive a change
    // of block.
    if (cabins[ci].empty()) cabins[ci] = RealSpectrum(m_options.cabins[ci], n);
    const std::vector<Complex> box = ChannelResponseAt(block, c, freqs, m_options.convention);
    // The channels add as complex values, so their delays and polarities reinforce or cancel as
    // they would at one microphone.
    for (std::size_t k = 0; k <= n / 2; ++k) sum[k] += box[k] * cabins[ci][k];
  }
  return m_pathCache.emplace(key, std::move(sum)).first->second;
}

bool CSimulatedCar::PlayAndCapture(std::span<const float> output, std::size_t captureLength,
                                   const StreamHooks& hooks, std::vector<float>& capture,
                                   std::string& error) {
  ++m_streams;
  // The stream count enters the seed: a second stream gets another offset and noise, yet a fresh
  // object repeats the same sequence.
  std::mt19937_64 rng(m_options.seed * 31337u + m_streams);
  std::vector<std::size_t> bounds{0};
  for (std::size_t cue : hooks.cues) {
    // Cues that do not rise or that lie outside the output are dropped, so no part is empty
    // between cues. An output of 1000 samples with cues 400 and 700 gives the parts 0-400, 400-700
    // and 700-1000.
    if (cue > bounds.back() && cue < output.size()) bounds.push_back(cue);
  }
  bounds.push_back(output.size());
  std::size_t cabinLength = 0;
  for (const auto& cabin : m_options.cabins) cabinLength = std::max(cabinLength, cabin.size());
  const std::size_t tail = cabinLength + kBoxResponseLength;

  // The sound at the microphone on the output's clock, part by part: each part of the
  // stream goes through the block the box held while it played.
  std::vector<double> clean(output.size() + NextPowerOfTwo(output.size() + tail), 0.0);
  for (std::size_t part = 0; part + 1 < bounds.size(); ++part) {
    // The cue hook runs before the block is read, so a switch it makes already applies to the part
    // that follows.
    if (part > 0 && hooks.onCue && !hooks.onCue(part - 1, error)) return false;
    if (hooks.stopRequested && hooks.stopRequested()) {
      error = "stopped";
      return false;
    }
    EffectBlock block;
    if (!m_readBlock || !m_readBlock(block, error)) {
      if (error.empty()) error = "the box's block could not be read";
      return false;
    }
    const std::size_t begin = bounds[part];
    const std::size_t length = bounds[part + 1] - begin;
    // The transform holds the part plus the longest tail, so the circular convolution does not
    // wrap the ringing back onto the start.
    const std::size_t n = NextPowerOfTwo(length + tail);
    bool silent = true;
    for (std::size_t i = 0; i < length && silent; ++i) silent = output[begin + i] == 0.0f;
    if (silent) continue;
    const std::vector<Complex>& path = PathSpectrum(block, n);
    std::vector<Complex> x = RealSpectrum(output.subspan(begin, length), n);
    for (std::size_t k = 0; k <= n / 2; ++k) {
      x[k] *= path[k];
      if (k > 0 && k < n / 2) x[n - k] = std::conj(x[k]);
    }
    const std::vector<double> y = InverseToReal(std::move(x));
    // Parts are added, not copied: the ringing of one part runs on under the next, still shaped by
    // the block it was played through.
    for (std::size_t i = 0; i < n && begin + i < clean.size(); ++i) clean[begin + i] += y[i];
  }

  // The microphone's clock: its sample m is taken at output time (m - offset) / (1 + e).
  std::uniform_real_distribution<double> offsetDist(0.0, m_options.maxStartOffsetSeconds * kRate);
  m_lastOffset = offsetDist(rng);
  const double ratio = 1.0 + m_options.driftPpm * 1e-6;
  // Microphone sample m reads output time (m - offset) / ratio, hence a start of -offset / ratio
  // and a step of 1 / ratio. With an offset of 1000, sample 1000 hears the output's first sample.
  std::vector<double> mic = ResampleAt(clean, -m_lastOffset / ratio, 1.0 / ratio, captureLength);

  // A car's noise: pink (equal power per octave), as road and engine noise fall with
  // frequency; white noise through Kellet's pink filter (within 0.05 dB of -3 dB per
  // octave from 10 Hz up).
  const double sigma = std::pow(10.0, -12.0 / 20.0) / std::sqrt(2.0) * std::pow(10.0, -m_options.snrDb / 20.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<double> noise(captureLength);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, power = 0.0;
  for (std::size_t i = 0; i < captureLength; ++i) {
    const double white = gauss(rng);
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.96900 * b2 + white * 0.1538520;
    b3 = 0.86650 * b3 + white * 0.3104856;
    b4 = 0.55000 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.0168980;
    noise[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
    // Set after the sum, so the filter uses the previous sample's white value here.
    b6 = white * 0.115926;
    power += noise[i] * noise[i];
  }
  // Scaling by the noise's own measured RMS gives the wanted level whatever the filter's gain.
  const double noiseScale = power > 0.0 ? sigma / std::sqrt(power / static_cast<double>(captureLength)) : 0.0;
  const double full = std::pow(10.0, m_options.clipDbfs / 20.0);
  capture.resize(captureLength);
  for (std::size_t i = 0; i < captureLength; ++i) {
    // The noise is added before the clamp, so it clips together with the sound. clip=-6 limits
    // both sides at about 0.501.
    const double v = std::clamp(mic[i] + noiseScale * noise[i], -full, full);
    capture[i] = static_cast<float>(v);
  }
  return true;
}

}  // namespace velmora
