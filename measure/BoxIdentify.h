#pragma once
// Identifying the box's convention (see BoxModel): in an electrical loop (PC output →
// box → PC input) one channel is set to known crossovers and bands, measured, and the
// measured response is compared with what each convention predicts for those settings
// (the level of the loop left free). The convention that predicts it best is the
// box's; it is kept in a small file that the fit and the prediction read.

#include <optional>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "measure/BoxModel.h"

namespace velmora {

/// base with block channel set to the identification settings: sounding (unmuted,
/// 0 dB, in polarity, no delay, EQ on), a 48 dB/oct Butterworth high-pass at 100 Hz, a
/// 24 dB/oct Linkwitz-Riley low-pass at 6 kHz and three bands (300 Hz +6 dB Q 3,
/// 1200 Hz -8 dB Q 6, 3 kHz +4 dB Q 1.5), the other bands flat.
[[nodiscard]] EffectBlock IdentificationBlock(const EffectBlock& base, int channel);

struct ConventionFit {
  BoxConvention convention;
  double rmsDb = 0.0;  ///< measured against predicted, level aligned, 40 Hz .. 12 kHz
};

struct IdentifyResult {
  bool ok = false;
  std::string error;
  BoxConvention best;
  std::vector<ConventionFit> fits;  ///< every convention, best first
};

/// Compares the impulse response measured with block (its channel) with each convention.
/// Refuses (with the reason) when even the best one is more than 1.5 dB RMS off: the
/// box then does something none of them describes, or the loop is not wired as asked.
[[nodiscard]] IdentifyResult IdentifyConvention(const std::vector<double>& impulseResponse,
                                                const EffectBlock& block, int channel);

/// Where the box's convention is kept for the program and the command line:
/// box-model.txt in the folder of the settings file; empty without one.
[[nodiscard]] std::string BoxModelPathBeside(const std::string& settingsPath);

/// The box-model file: "velmora-box-model 1" then "convention NAME".
[[nodiscard]] bool SaveConvention(const std::string& path, BoxConvention convention, std::string& error);
/// Nothing (with the reason) when the file is missing or not a box-model file.
[[nodiscard]] std::optional<BoxConvention> LoadConvention(const std::string& path, std::string& error);

}  // namespace velmora
