#include "settings/TuningFile.h"

#include <cstdint>

namespace velmora {
namespace {

// The largest gain in whole dB that the box's 16-bit field of 0.01 dB holds.
constexpr long kGainLimitDb = 327;

}  // namespace

TuningValues ReadTuningValues(const CIniStore& store) {
  const TuningValues defaults;
  TuningValues v;
  v.scale = static_cast<double>(store.GetInteger("param", "scale", 0)) / 100.0;
  // The gain limits bound typed EQ gains and give the graph its dB range: a limit the
  // box's gain field (0.01 dB in 16 bits) cannot hold, or a pair whose lower limit is
  // not below the upper one, is not a range; the defaults stay then.
  const long maxVol = store.GetInteger("param", "maxvol", defaults.maxVol);
  const long minVol = store.GetInteger("param", "minvol", defaults.minVol);
  const auto holdable = [](long db) { return db >= -kGainLimitDb && db <= kGainLimitDb; };
  if (holdable(maxVol) && holdable(minVol) && minVol < maxVol) {
    v.maxVol = static_cast<int>(maxVol);
    v.minVol = static_cast<int>(minVol);
  }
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
