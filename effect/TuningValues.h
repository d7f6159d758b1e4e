#pragma once
// The installation's fixed tuning values (caedata.dat beside the program): EQ gain
// limits, the gain-compensation coefficient, the band-label choice, the handshake
// identifiers and the too-much-gain warning. Read once at start; never changed.

#include <cstdint>
#include <string>

namespace velmora {

struct TuningValues {
  /// Coefficient of the automatic gain compensation (the file's scale / 100); 0 = off.
  double scale = 0.0;
  /// EQ band gain limits in dB.
  int maxVol = 20;
  int minVol = -20;
  /// Non-zero: the EQ panel shows band numbers instead of frequency-range labels.
  int showFreqId = 1;
  /// Identifiers sent to the box in the connect handshake.
  std::uint32_t id1 = 0;
  std::uint32_t id2 = 0;
  /// The EQ gain warning: on/off, delay after the edit, text.
  bool alertEnable = false;
  int alertDelayMs = 8000;
  std::string alertMsg = "EQ增益调得太大，可能会爆音！";
};

}  // namespace velmora
