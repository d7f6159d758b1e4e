/*
 * Converts the delay dialog's record to and from its fixed byte image and passes that image to the
 * settings store. The Put and Get helpers move single numbers byte by byte, so the image does not
 * depend on the machine's byte order or struct padding. Encoding and decoding must use the same
 * offsets. Decoding reads every field first and then checks it, and one bad value rejects the
 * whole record, which loading answers with the defaults.
 */
#include "ui/dialogs/CarDelayRecord.h"

#include <cmath>
#include <cstring>

namespace velmora::ui {
namespace {

// Six points of 8 bytes fill 32 to 79 and six doubles fill 128 to 175; the gaps after them stay
// zero. Moving an offset makes stored records unreadable.
constexpr std::size_t kSpeakersOffset = 32;
constexpr std::size_t kDelaysOffset = 128;
constexpr std::size_t kValidOffset = 224;

void PutInt(CarDelayBytes& bytes, std::size_t at, std::int32_t value) {
  // Shifting the unsigned form is well defined for negative values: -2000 is 0xFFFFF830 and is
  // stored as 30 F8 FF FF. The caller must leave room for four bytes from the given offset.
  const auto u = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetInt(const CarDelayBytes& bytes, std::size_t at) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

void PutDouble(CarDelayBytes& bytes, std::size_t at, double value) {
  std::uint64_t u = 0;
  // Copies the bit pattern rather than converting the number, so GetDouble restores exactly the
  // same value.
  std::memcpy(&u, &value, sizeof u);
  for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

double GetDouble(const CarDelayBytes& bytes, std::size_t at) {
  std::uint64_t u = 0;
  for (std::size_t i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
  double value = 0.0;
  std::memcpy(&value, &u, sizeof value);
  return value;
}

bool InRange(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

bool PointInRange(CarPoint p) {
  return InRange(p.x, -kMaxCarCoordinateMm, kMaxCarCoordinateMm) &&
         InRange(p.y, -kMaxCarCoordinateMm, kMaxCarCoordinateMm);
}

}  // namespace

// Ranges are not checked here: a value outside the limits DecodeCarDelayRecord tests makes the
// next load return the defaults.
CarDelayBytes EncodeCarDelayRecord(const CarDelayRecord& record) {
  // The braces zero the whole image, which gives the reserved bytes their fixed value.
  CarDelayBytes bytes{};
  PutInt(bytes, 0, record.carWidth);
  PutInt(bytes, 4, record.zhouJu);
  PutInt(bytes, 8, record.xStart);
  PutInt(bytes, 12, record.yStart);
  PutInt(bytes, 16, record.mmPerScale);
  PutInt(bytes, 20, record.mmPerPx);
  PutInt(bytes, 24, record.listener.x);
  PutInt(bytes, 28, record.listener.y);
  for (std::size_t n = 0; n < record.speakers.size(); ++n) {
    PutInt(bytes, kSpeakersOffset + 8 * n, record.speakers[n].x);
    PutInt(bytes, kSpeakersOffset + 8 * n + 4, record.speakers[n].y);
    PutDouble(bytes, kDelaysOffset + 8 * n, record.delays[n]);
  }
  PutInt(bytes, kValidOffset, record.positionsValid);
  return bytes;
}

std::optional<CarDelayRecord> DecodeCarDelayRecord(const CarDelayBytes& bytes) {
  CarDelayRecord r;
  r.carWidth = GetInt(bytes, 0);
  r.zhouJu = GetInt(bytes, 4);
  r.xStart = GetInt(bytes, 8);
  r.yStart = GetInt(bytes, 12);
  r.mmPerScale = GetInt(bytes, 16);
  r.mmPerPx = GetInt(bytes, 20);
  r.listener = {GetInt(bytes, 24), GetInt(bytes, 28)};
  for (std::size_t n = 0; n < r.speakers.size(); ++n) {
    r.speakers[n] = {GetInt(bytes, kSpeakersOffset + 8 * n), GetInt(bytes, kSpeakersOffset + 8 * n + 4)};
    r.delays[n] = GetDouble(bytes, kDelaysOffset + 8 * n);
  }
  r.positionsValid = GetInt(bytes, kValidOffset);

  if (!InRange(r.carWidth, 1, kMaxCarSizeMm) || !InRange(r.zhouJu, 1, kMaxCarSizeMm)) return std::nullopt;
  if (!InRange(r.xStart, -kMaxCarCoordinateMm, kMaxCarCoordinateMm) ||
      !InRange(r.yStart, -kMaxCarCoordinateMm, kMaxCarCoordinateMm))
    return std::nullopt;
  if (!InRange(r.mmPerScale, 1, kMaxCarScale) || !InRange(r.mmPerPx, 1, kMaxCarScale)) return std::nullopt;
  if (r.positionsValid != 0 && r.positionsValid != 1) return std::nullopt;
  if (!PointInRange(r.listener)) return std::nullopt;
  for (std::size_t n = 0; n < r.speakers.size(); ++n) {
    if (!PointInRange(r.speakers[n])) return std::nullopt;
    // The finite test is needed beside the limit because a NaN compares false with everything and
    // would pass the second test. The limit applies to the magnitude, so negative delays down to
    // it are accepted.
    if (!std::isfinite(r.delays[n]) || std::fabs(r.delays[n]) > kMaxCarDelayMm) return std::nullopt;
  }
  return r;
}

CarDelayRecord LoadCarDelayRecord(const CSettingsStore& settings) {
  const std::optional<CarDelayBytes> stored = settings.DelayRecord();
  if (!stored) return DefaultCarDelayRecord();
  // No field is repaired singly: a record with one bad speaker also loses its good geometry.
  return DecodeCarDelayRecord(*stored).value_or(DefaultCarDelayRecord());
}

bool StoreCarDelayRecord(CSettingsStore& settings, const CarDelayRecord& record) {
  const CarDelayBytes bytes = EncodeCarDelayRecord(record);
  return settings.SetDelayRecord(bytes);
}

}  // namespace velmora::ui
