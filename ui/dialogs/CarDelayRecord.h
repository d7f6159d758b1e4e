#pragma once
// CarDelayRecord: the car geometry, the listener and speaker positions and the six
// delays of the delay settings dialog, kept in the settings file as the 232-byte
// little-endian record under Config/Delay (HexCrcText).

#include <array>
#include <cstdint>
#include <optional>

#include "settings/SettingsStore.h"
#include "ui/controls/CarLayout.h"

namespace velmora::ui {

inline constexpr int kCarDelaySpeakers = 6;

struct CarDelayRecord {
  std::int32_t carWidth = 1825;
  std::int32_t zhouJu = 2680;  ///< wheelbase
  std::int32_t xStart = -2000;
  std::int32_t yStart = -2000;
  std::int32_t mmPerScale = 500;
  std::int32_t mmPerPx = 10;
  CarPoint listener;
  /// Speakers 1 … 6 (speaker n is the channel shown as "CH n").
  std::array<CarPoint, kCarDelaySpeakers> speakers{};
  /// Delay distance of speakers 1 … 6 in millimetres.
  std::array<double, kCarDelaySpeakers> delays{};
  /// 1 once positions and delays have been stored.
  std::int32_t positionsValid = 0;

  friend bool operator==(const CarDelayRecord&, const CarDelayRecord&) = default;
};

/// The record of a first use: the default geometry, no positions.
[[nodiscard]] inline CarDelayRecord DefaultCarDelayRecord() { return CarDelayRecord{}; }

/// The 232-byte image; the reserved bytes are zero.
[[nodiscard]] CarDelayBytes EncodeCarDelayRecord(const CarDelayRecord& record);

/// Reads an image. Nothing when a value lies outside what the car view can work with:
/// a car size or scale below 1 or above the limits below, an origin, position or delay
/// so large that the pixel arithmetic would overflow, a delay that is not a finite
/// number, or a positions-valid flag other than 0 and 1.
[[nodiscard]] std::optional<CarDelayRecord> DecodeCarDelayRecord(const CarDelayBytes& bytes);

/// The stored record, or the defaults when there is none or it does not decode.
[[nodiscard]] CarDelayRecord LoadCarDelayRecord(const CSettingsStore& settings);
/// Stores the record as Config/Delay and saves the settings file; false when the save
/// failed.
[[nodiscard]] bool StoreCarDelayRecord(CSettingsStore& settings, const CarDelayRecord& record);

/// Limits of a decodable record, in millimetres (a car is a few metres; these leave
/// room for any vehicle and keep every pixel value far inside int32).
inline constexpr std::int32_t kMaxCarSizeMm = 100000;
inline constexpr std::int32_t kMaxCarCoordinateMm = 1000000;
inline constexpr std::int32_t kMaxCarScale = 1000000;
inline constexpr double kMaxCarDelayMm = 10000000.0;

}  // namespace velmora::ui
