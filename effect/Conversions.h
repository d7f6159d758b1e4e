#pragma once
// Conversions between the stored integers of the effect block and the values a user
// types and sees. All are pure functions. Typed values are clamped, never refused;
// the text readers answer nullopt only for a text that holds no number at all.
//
// Truncation: decimal entries such as 0.57 or 272.44 are not exact in binary, and
// scaling them (x 100, / 13.622 x 48) can land a hair below the whole number the user
// meant. TruncateEntry() adds a relative 1e-9 away from zero before truncating, far
// below the resolution of any entry.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Integer part of an entered value after the rounding-error allowance.
[[nodiscard]] double TruncateEntry(double value);

/// The leading number of a text (blanks around it ignored, a unit after it such as
/// "dB", "Hz" or "ms" ignored); nullopt when the text does not start with a number.
[[nodiscard]] std::optional<double> ParseLeadingNumber(std::string_view text);

/// True when text, blanks removed, is "OFF" in any letter case.
[[nodiscard]] bool IsOffText(std::string_view text);

// Volume (MainVol, Volume_n): 0..66, dB = value - 60, 0 shown as "OFF"

inline constexpr int kVolumeMax = 66;
inline constexpr int kVolumeZeroDb = 60;
inline constexpr int kVolumeMinDb = -60;
inline constexpr int kVolumeMaxDb = 6;

/// Stored volume of a level in dB: clamped to -60..+6, truncated to whole dB.
[[nodiscard]] std::uint8_t VolumeFromDb(double db);
/// Stored volume of a typed text: "OFF" (any case) is 0, otherwise the leading number
/// in dB as VolumeFromDb. nullopt for a text without a number.
[[nodiscard]] std::optional<std::uint8_t> VolumeFromText(std::string_view text);
/// Level in dB of a stored volume (value - 60).
[[nodiscard]] constexpr int VolumeDb(int stored) { return stored - kVolumeZeroDb; }
/// "OFF" for 0, otherwise "%ddB" of the level ("0dB", "6dB", "-12dB").
[[nodiscard]] std::string VolumeText(int stored);

// Delay: samples at 48 kHz, at most 20 ms

inline constexpr int kDelayMaxSamples = 960;
inline constexpr double kDelayMaxMs = 20.0;
inline constexpr double kDelayMaxCm = 692.0;
inline constexpr double kDelayMaxInch = 272.44;
inline constexpr double kSamplesPerMs = 48.0;
inline constexpr double kCmPerMs = 34.6;      // sound speed 346 m/s
inline constexpr double kInchPerMs = 13.622;

enum class DelayUnit { Ms = 0, Cm = 1, Inch = 2 };

/// Samples of a delay in ms: clamped to 0..20 ms, integer part of ms x 48.
[[nodiscard]] std::uint16_t DelaySamplesFromMs(double ms);
/// Samples of a delay in cm: clamped to 0..692, ms = cm / 34.6.
[[nodiscard]] std::uint16_t DelaySamplesFromCm(double cm);
/// Samples of a delay in inches: clamped to 0..272.44, ms = in / 13.622.
[[nodiscard]] std::uint16_t DelaySamplesFromInch(double inch);
/// Samples of a delay in the given unit.
[[nodiscard]] std::uint16_t DelaySamplesFrom(double value, DelayUnit unit);
/// Delay in ms of a car-view distance in millimetres: mm / 346, 0..20.
[[nodiscard]] double DelayMsFromMm(double mm);

[[nodiscard]] constexpr double DelayMs(int samples) { return samples / kSamplesPerMs; }
[[nodiscard]] constexpr double DelayCm(int samples) { return DelayMs(samples) * kCmPerMs; }
[[nodiscard]] constexpr double DelayInch(int samples) {
  return DelayMs(samples) * kInchPerMs;
}
/// Delay of samples in unit: ms, cm or inches.
[[nodiscard]] double DelayIn(int samples, DelayUnit unit);
/// Decimals a delay is shown with: 3 for ms, 2 for cm and inches.
[[nodiscard]] constexpr int DelayDecimals(DelayUnit unit) { return unit == DelayUnit::Ms ? 3 : 2; }
/// The delay of samples in unit as it is shown: rounded up to the shown decimals, so
/// that entering the shown value (which DelaySamplesFrom truncates) gives the same
/// samples again. 58 samples: 1.209 ms, not the 1.208 ms that reads back as 57.
[[nodiscard]] double DelayShown(int samples, DelayUnit unit);
/// DelayShown as "%0.03f" for ms, "%0.02f" for cm or inches (no unit suffix).
[[nodiscard]] std::string DelayText(int samples, DelayUnit unit);

// Crossover type byte: bits 7-6 type, bits 4-0 slope

inline constexpr int kCrossoverTypeCount = 3;   // Butterworth, Bessel, Linkwitz
inline constexpr int kSlopeOff = 8;              // slope index meaning "no filter"

/// Drawn slope in dB per octave by slope index 0..8 (index 8 is off).
inline constexpr std::array<double, 9> SlopeTable = {-6.0,  -12.0, -18.0, -24.0, -30.0,
                                                     -36.0, -42.0, -48.0, 0.0};

[[nodiscard]] constexpr int CrossoverTypeIndex(std::uint8_t byte) { return byte >> 6; }
[[nodiscard]] constexpr int CrossoverSlopeIndex(std::uint8_t byte) { return byte & 0x1F; }
/// Type byte of type index 0..3 and slope index 0..31.
[[nodiscard]] constexpr std::uint8_t MakeCrossoverByte(int type, int slope) {
  return static_cast<std::uint8_t>(((type & 0x03) << 6) | (slope & 0x1F));
}
/// byte with its type replaced: the slope bits 4-0 are kept, bit 5 (always 0 on the
/// box) is cleared.
[[nodiscard]] constexpr std::uint8_t WithCrossoverType(std::uint8_t byte, int type) {
  return static_cast<std::uint8_t>((byte & 0x1F) | ((type & 0x03) << 6));
}
/// byte with its slope replaced: the type bits 7-6 are kept, bit 5 is cleared.
[[nodiscard]] constexpr std::uint8_t WithCrossoverSlope(std::uint8_t byte, int slope) {
  return static_cast<std::uint8_t>((byte & 0xC0) | (slope & 0x1F));
}
/// Curve shape code of the response model (1 Linkwitz, 2 Bessel, 3 Butterworth): type
/// 0 -> 3, 1 -> 2, 2 -> 1, 3 -> 3.
[[nodiscard]] constexpr int CrossoverShapeCode(std::uint8_t byte) {
  constexpr std::array<int, 4> kShapes = {3, 2, 1, 3};
  return kShapes[static_cast<std::size_t>(CrossoverTypeIndex(byte))];
}
/// Drawn slope of the byte in dB per octave (SlopeTable); slope indices 9..31 never come
/// from the user and draw as off (0).
[[nodiscard]] constexpr double CrossoverSlopeDb(std::uint8_t byte) {
  const int slope = CrossoverSlopeIndex(byte);
  return slope <= kSlopeOff ? SlopeTable[static_cast<std::size_t>(slope)] : 0.0;
}
/// "Butterworth", "Bessel", "Linkwitz" for type 0..2; empty otherwise.
[[nodiscard]] std::string_view CrossoverTypeText(int type);
/// "6dB/Oct" .. "48dB/Oct" for slope 0..7, "OFF" for 8; empty otherwise.
[[nodiscard]] std::string_view CrossoverSlopeText(int slope);

// Corners and EQ frequency (Hz)

inline constexpr int kFrequencyMin = 20;
inline constexpr int kFrequencyMax = 20000;

/// Typed high-pass corner: below 20 is 0 (off), above 20000 is 20000, else truncated.
[[nodiscard]] std::uint16_t HighPassFromHz(double hz);
/// Typed low-pass corner or EQ frequency: clamped to 20..20000, truncated.
[[nodiscard]] std::uint16_t LowPassFromHz(double hz);
[[nodiscard]] std::uint16_t EqFreqFromHz(double hz);
/// "OFF" for a high-pass corner below 20 (0 is off), otherwise "%dHz".
[[nodiscard]] std::string HighPassText(int stored);
/// "%dHz".
[[nodiscard]] std::string FrequencyText(int stored);

// EQ Q: stored as Q x 100, 40..12800

inline constexpr int kQMin = 40;
inline constexpr int kQMax = 12800;
inline constexpr int kQStepCount = 101;

/// The selectable Q values (Q x 100, ascending) that Q steps move through.
inline constexpr std::array<std::uint16_t, kQStepCount> QStepTable = {
    40,   42,   45,   47,   50,   53,   56,    59,    63,    67,    71,    75,   79,
    84,   89,   94,   100,  106,  112,  119,   126,   130,   140,   150,   160,  170,
    180,  190,  200,  210,  220,  240,  250,   270,   280,   300,   320,   340,  360,
    380,  400,  420,  450,  480,  500,  530,   570,   600,   630,   670,   710,  760,
    800,  850,  900,  950,  1010, 1070, 1130,  1200,  1270,  1350,  1400,  1500, 1600,
    1700, 1800, 1900, 2000, 2100, 2300, 2400,  2500,  2700,  2900,  3000,  3200, 3400,
    3600, 3800, 4000, 4300, 4500, 4800, 5100,  5400,  5700,  6000,  6400,  6800, 7200,
    7600, 8100, 8500, 9100, 9600, 10200, 10800, 11400, 12100, 12800};

/// Stored Q of a typed Q: 40 below 0.4; below 10 two decimals, below 100 one decimal,
/// up to 128 whole numbers (all truncated); 12800 above 128.
[[nodiscard]] std::uint16_t QFromValue(double q);
/// Stored Q of a typed text; nullopt for a text without a number.
[[nodiscard]] std::optional<std::uint16_t> QFromText(std::string_view text);
/// "%0.02f" of q / 100 up to 999, "%0.01f" for 1000..9999, "%d" of q / 100 from 10000.
[[nodiscard]] std::string QText(int stored);
/// Index of the QStepTable entry nearest to value; on equal distance the lower index.
[[nodiscard]] int NearestQIndex(std::uint16_t value);
/// Stored Q after moving steps entries (negative: down) from the entry nearest to
/// current, clamped to the table.
[[nodiscard]] std::uint16_t StepQ(std::uint16_t current, int steps);

// EQ gain: 0.01 dB, signed

/// Stored gain of a level in dB clamped to minDb..maxDb, integer part of dB x 100.
[[nodiscard]] std::int16_t GainFromDb(double db, double minDb, double maxDb);
[[nodiscard]] constexpr double GainDb(std::int16_t stored) { return stored / 100.0; }
/// "%0.01f" of stored / 100, the gain edit's text (no unit).
[[nodiscard]] std::string GainText(std::int16_t stored);

// Dynamics

inline constexpr double kThresholdMinDbu = -30.0;
inline constexpr double kThresholdMaxDbu = 6.0;
inline constexpr double kAttackMinMs = 0.3;
inline constexpr double kAttackMaxMs = 100.0;
inline constexpr int kReleaseCount = 6;
inline constexpr int kNoiseGateMax = 20;

/// Stored threshold (0.01 dBu) of a level in dBu: clamped to -30..+6, kept to 0.1 dBu
/// (truncated), so always a multiple of 10 in -3000..600.
[[nodiscard]] std::int16_t ThresholdFromDbu(double dbu);
/// "%0.01fdBu" of stored / 100.
[[nodiscard]] std::string ThresholdText(std::int16_t stored);

/// Stored attack (0.01 ms) of a time in ms: clamped to 0.3..100; below 1 ms kept to
/// 0.1 ms, from 1 ms on to whole ms (truncated). Range 30..10000.
[[nodiscard]] std::uint16_t AttackFromMs(double ms);
/// "%0.01fms" of stored / 100 below 100, else "%dms" of the whole ms.
[[nodiscard]] std::string AttackText(int stored);

/// "Atk*2", "Atk*4", "Atk*6", "Atk*8", "Atk*16", "Atk*32" for index 0..5; empty
/// otherwise.
[[nodiscard]] std::string_view ReleaseText(int index);
/// Release time factor (2, 4, 6, 8, 16, 32) of index 0..5; 0 otherwise.
[[nodiscard]] int ReleaseFactor(int index);

/// Noise-gate value clamped to 0..20.
[[nodiscard]] constexpr std::uint8_t NoiseGateFromValue(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : (value > kNoiseGateMax ? kNoiseGateMax : value));
}
/// "0" .. "20".
[[nodiscard]] std::string NoiseGateText(int stored);

}  // namespace velmora
