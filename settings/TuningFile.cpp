#include "settings/TuningFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace velmora {
namespace {

// The largest gain in whole dB that the box's 16-bit field of 0.01 dB holds.
constexpr long kGainLimitDb = 327;

// A 32-bit handshake identifier (decimal, or hexadecimal after "0x"), read as a wider
// number than long: long has 32 bits on Windows, where "0xCAFEBABE" would saturate.
// 0 when the key is missing or not a whole number.
std::uint32_t ReadIdentifier(const CIniStore& store, const char* key) {
  const std::optional<std::string> text = store.GetText("param", key);
  if (!text || text->empty()) return 0;
  const char* start = text->c_str();
  const bool hex = text->size() > 2 && start[0] == '0' && (start[1] == 'x' || start[1] == 'X');
  char* end = nullptr;
  const long long value = std::strtoll(hex ? start + 2 : start, &end, hex ? 16 : 10);
  if (end == nullptr || *end != '\0' || end == (hex ? start + 2 : start)) return 0;
  return static_cast<std::uint32_t>(value);
}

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
  v.id1 = ReadIdentifier(store, "id1");
  v.id2 = ReadIdentifier(store, "id2");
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
