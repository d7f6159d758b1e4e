#pragma once
// The simulated car: an audio device whose output goes through the box's current block
// (read from the box for every part of the stream, through the box model and its
// convention), through each channel's speaker-to-seat impulse response, summed at the
// microphone with noise, a microphone clock that runs off by a few ppm, a random start
// offset and clipping at the capture's full scale. The tests, the CLI (`--audio sim:`)
// and `measure identify`'s electrical loop use it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "measure/AudioDevice.h"
#include "measure/BoxModel.h"
#include "measure/Fft.h"

namespace velmora {

/// The direct sound of a synthetic cabin's channel: what an analysis must find.
struct CabinPath {
  double delaySamples = 200.0;  ///< arrival of the direct sound, fractional
  double gainDb = 0.0;
  int polarity = 1;
};

/// A speaker-to-seat impulse response (16384 samples at 48 kHz): a speaker (second-
/// order high-pass at 45 Hz, first-order roll-off at 16 kHz) whose direct sound is
/// path, then early reflections and a decaying diffuse tail drawn from roomSeed. The
/// reflections start 1.5 ms after the direct sound; cabins of one roomSeed reflect
/// alike (relative to their direct sound), so that their levels differ as their paths.
[[nodiscard]] std::vector<double> SyntheticCabin(std::uint64_t roomSeed, const CabinPath& path);
/// The seeded cabin of a channel: a car's distances (1.0 to 2.6 m), levels within
/// 6 dB, every speaker in polarity.
[[nodiscard]] CabinPath SeededCabinPath(std::uint64_t seed, int channel);

struct SimulatedCarOptions {
  std::uint64_t seed = 1;
  double driftPpm = 0.0;           ///< microphone clock minus output clock
  double snrDb = 60.0;             ///< of a -12 dBFS sweep through a 0 dB path
  double clipDbfs = 0.0;           ///< the capture saturates at this level
  double maxStartOffsetSeconds = 0.05;
  BoxConvention convention;        ///< what the simulated box makes of Q and slopes
  /// Speaker-to-seat responses by block channel; an empty one is silent. Filled from
  /// the seed by the "sim:seed=N" form.
  std::array<std::vector<double>, kChannelCount> cabins;
};

/// Reads "sim:seed=N", "sim:ir=CH1=a.wav,CH2=b.wav,...", "sim:loop=CH1" (an electrical
/// loop: only that box output, straight into the input) with any of the options
/// drift=PPM, snr=DB, clip=DBFS, model=drawn|q-word|cascade|q-word+cascade, seed=N.
/// False with the reason for a text it cannot use (a WAV file that cannot be read
/// names the file and why).
[[nodiscard]] bool ParseSimulatedCar(const std::string& deviceName, SimulatedCarOptions& options,
                                     std::string& error);

class CSimulatedCar final : public IAudioDevice {
 public:
  /// readBlock answers the box's current block (false with the reason when the box
  /// cannot give it); it is asked at the start of the stream and after every cue.
  using BlockSource = std::function<bool(EffectBlock& block, std::string& error)>;

  CSimulatedCar(SimulatedCarOptions options, BlockSource readBlock);

  [[nodiscard]] double SampleRate() const override { return 48000.0; }
  [[nodiscard]] std::string Name() const override;
  [[nodiscard]] bool PlayAndCapture(std::span<const float> output, std::size_t captureLength,
                                    const StreamHooks& hooks, std::vector<float>& capture,
                                    std::string& error) override;

  /// The start offset (microphone samples) and drift of the last stream, for tests.
  [[nodiscard]] double LastStartOffset() const { return m_lastOffset; }
  [[nodiscard]] const SimulatedCarOptions& Options() const { return m_options; }

 private:
  // Sum of every channel's box response times its cabin, on n bins, cached by what the
  // block holds for the channels.
  const std::vector<Complex>& PathSpectrum(const EffectBlock& block, std::size_t n);

  SimulatedCarOptions m_options;
  BlockSource m_readBlock;
  std::uint64_t m_streams = 0;
  double m_lastOffset = 0.0;
  std::map<std::size_t, std::array<std::vector<Complex>, kChannelCount>> m_cabinSpectra;
  std::map<std::string, std::vector<Complex>> m_pathCache;
};

}  // namespace velmora
