#include "settings/TuningFile.h"

#include <cstdint>

namespace velmora {

TuningValues ReadTuningValues(const CIniStore& store) {
  const TuningValues defaults;
  TuningValues v;
  v.scale = static_cast<double>(store.GetInteger("param", "scale", 0)) / 100.0;
  v.maxVol = static_cast<int>(store.GetInteger("param", "maxvol", defaults.maxVol));
  v.minVol = static_cast<int>(store.GetInteger("param", "minvol", defaults.minVol));
  v.showFreqId = static_cast<int>(store.GetInteger("param", "ShowFreqID", defaults.showFreqId));
  // The identifiers are 32-bit words; a negative number in the file stands for its
  // two's-complement pattern.
  v.id1 = static_cast<std::uint32_t>(store.GetInteger("param", "id1", 0));
  v.id2 = static_cast<std::uint32_t>(store.GetInteger("param", "id2", 0));
  v.alertEnable = store.GetInteger("alert", "enable", 0) != 0;
  v.alertDelayMs = static_cast<int>(store.GetInteger("alert", "delay", defaults.alertDelayMs));
  v.alertMsg = store.GetText("alert", "msg", defaults.alertMsg);
  return v;
}

TuningValues ReadTuningValues(const std::string& path) {
  CIniStore store;
  if (path.empty() || store.Load(path) != FileReadStatus::Ok) return TuningValues{};
  return ReadTuningValues(store);
}

}  // namespace velmora
