/*
 * Finds out which convention a box follows and keeps the answer in a small text file. A channel is
 * first set up with settings whose response differs between conventions; the impulse response
 * measured with that same block is then compared in shape with the prediction of each convention,
 * and the smallest RMS error wins. The block passed to the comparison must therefore be the one
 * that was on the box during the measurement. The saved name is read back through the same name
 * functions that wrote it.
 */
#include "measure/BoxIdentify.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "measure/FrequencyResponse.h"

namespace velmora {

// Works on a copy of base, so the other channels keep their settings and their bits in the shared
// control bytes. For channel 2 the bit is 0x04, and only that bit is cleared in each byte.
EffectBlock IdentificationBlock(const EffectBlock& base, int channel) {
  namespace off = block_offset;
  EffectBlock block = base;
  const auto bit = static_cast<std::uint8_t>(1u << channel);
  block.SetByte(off::kMuteCtrl, static_cast<std::uint8_t>(block.Byte(off::kMuteCtrl) & ~bit));
  block.SetByte(off::kPassCtrl, static_cast<std::uint8_t>(block.Byte(off::kPassCtrl) & ~bit));
  block.SetByte(off::kPhaseCtrl, static_cast<std::uint8_t>(block.Byte(off::kPhaseCtrl) & ~bit));
  block.SetByte(off::Volume(channel), 60);
  block.SetWord(off::Delay(channel), 0);
  block.SetByte(off::HighPassType(channel), 0x07);  // Butterworth, 48 dB/oct
  block.SetWord(off::HighPassFreq(channel), 100);
  block.SetByte(off::LowPassType(channel), 0x83);   // Linkwitz, 24 dB/oct
  block.SetWord(off::LowPassFreq(channel), 6000);
  // All gains go to zero before the three test bands are set; the other way round this loop would
  // wipe them. The remaining bands keep the frequency and Q of base, which have no effect at 0 dB.
  for (int k = 0; k < kEqBandCount; ++k) block.SetWord(off::EqGain(channel, k), 0);
  struct Band {
    int k, hz, q, gain;
  };
  for (const Band& b : {Band{0, 300, 300, 600}, Band{1, 1200, 600, -800}, Band{2, 3000, 150, 400}}) {
    block.SetWord(off::EqFreq(channel, b.k), static_cast<std::uint16_t>(b.hz));
    block.SetWord(off::EqQ(channel, b.k), static_cast<std::uint16_t>(b.q));
    // Gains are signed hundredths of a dB stored in an unsigned word: -800 (-8 dB) goes through
    // int16 and is stored as 64736.
    block.SetWord(off::EqGain(channel, b.k), static_cast<std::uint16_t>(static_cast<std::int16_t>(b.gain)));
  }
  return block;
}

IdentifyResult IdentifyConvention(const std::vector<double>& impulseResponse, const EffectBlock& block,
                                  int channel) {
  IdentifyResult result;
  const std::vector<double> grid = LogFrequencies(40.0, 12000.0, 24);
  const MeasuredResponse measured = ResponseFromImpulse(impulseResponse, grid, Smoothing{Smoothing::Kind::None, 0});
  for (const BoxConvention& c : AllConventions()) {
    BoxModelParts parts;
    parts.delay = false;
    const std::vector<double> predicted = ChannelMagnitudeDb(block, channel, grid, c, parts);
    // Only where the channel passes sound: far down the crossovers' slopes the loop's
    // noise is all there is to compare.
    const double top = *std::max_element(predicted.begin(), predicted.end());
    // The mean difference is the unknown gain of the loop. Taking it out leaves only the
    // difference in shape: a loop that is 12 dB quieter everywhere still gives an error of zero.
    double mean = 0.0;
    int used = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      if (predicted[i] < top - 30.0) continue;
      mean += measured.magnitudeDb[i] - predicted[i];
      ++used;
    }
    mean /= std::max(used, 1);
    double sum = 0.0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      // This must be the same test as in the first pass, so that the mean and the squares cover
      // the same points. With a predicted peak of +6 dB, points predicted below -24 dB are left
      // out of both.
      if (predicted[i] < top - 30.0) continue;
      const double e = measured.magnitudeDb[i] - predicted[i] - mean;
      sum += e * e;
    }
    const double rms = std::sqrt(sum / std::max(used, 1));
    result.fits.push_back({c, rms});
  }
  // After sorting, the first entry is the best one, which the lines below rely on; the list of
  // conventions must not be empty.
  std::sort(result.fits.begin(), result.fits.end(),
            [](const ConventionFit& a, const ConventionFit& b) { return a.rmsDb < b.rmsDb; });
  result.best = result.fits.front().convention;
  // On a refusal best and fits stay filled in, so a caller can still show how close each
  // convention came; only ok tells whether best may be used.
  if (result.fits.front().rmsDb > 1.5) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "no convention describes the measured response (the best, %s, is %.1f dB RMS "
                  "off): is the box's output wired straight to the input?",
                  ConventionName(result.best).c_str(), result.fits.front().rmsDb);
    result.error = text;
    return result;
  }
  result.ok = true;
  return result;
}

// A settings path without a folder gives the bare file name, which is relative to the working
// directory.
std::string BoxModelPathBeside(const std::string& settingsPath) {
  if (settingsPath.empty()) return {};
  return (std::filesystem::path(settingsPath).parent_path() / "box-model.txt").string();
}

// Writes a temporary file beside the target and renames it over the target, so a write that fails
// halfway leaves the earlier convention file as it was.
bool SaveConvention(const std::string& path, BoxConvention convention, std::string& error) {
  const std::string temp = path + ".tmp";
  {
    // The inner scope closes the stream before the rename, since Windows can refuse to rename a
    // file that is still open. The flush comes before the state check so that an error in writing
    // buffered text is noticed.
    std::ofstream out(temp, std::ios::trunc);
    out << "velmora-box-model 1\nconvention " << ConventionName(convention) << "\n";
    out.flush();
    if (!out) {
      error = "the file could not be written";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    error = ec.message();
    return false;
  }
  return true;
}

std::optional<BoxConvention> LoadConvention(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "the file cannot be read";
    return std::nullopt;
  }
  std::string header, key, name;
  std::getline(in, header);
  in >> key >> name;
  // The header line must match exactly, version number included, so a file of another version is
  // turned down and not half understood.
  if (header != "velmora-box-model 1" || key != "convention") {
    error = "not a box-model file";
    return std::nullopt;
  }
  std::optional<BoxConvention> c = ParseConvention(name);
  if (!c) error = "unknown convention '" + name.substr(0, 40) + "'";
  return c;
}

}  // namespace velmora
