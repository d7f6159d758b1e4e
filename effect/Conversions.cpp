/*
 * Turns typed numbers and texts into the block's stored integers, and those back into display
 * text. On the way in a value is clamped in its own unit, scaled, cut with TruncateEntry and only
 * then narrowed, so a typed NaN or huge number is gone before the integer cast. The text readers
 * reduce their input to a number and join the same path. On the way out, the texts for Q and
 * attack change their decimals with the size of the value, matching the resolution kept on entry.
 */
#include "effect/Conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace velmora {
namespace {

// Clamps value to lo..hi; a value that is not a number counts as lo.
double Clamp(double value, double lo, double hi) {
  // std::clamp would let a NaN through, as both of its comparisons are false, and casting a NaN to
  // an integer is undefined.
  if (std::isnan(value)) return lo;
  return std::clamp(value, lo, hi);
}

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n < 0) return {};
  // snprintf returns the length the full text would have had, so the count is cut to the 63
  // characters the buffer really holds.
  return std::string(buffer, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof buffer) - 1)));
}

}  // namespace

double TruncateEntry(double value) {
  if (!std::isfinite(value)) return value;
  // 0.57 x 100 comes out just under 57 and would truncate to 56; the allowance lifts it over. It
  // takes the sign of the value, so -0.57 gives -57 in the same way.
  const double allowance = 1e-9 * std::max(1.0, std::fabs(value));
  return std::trunc(value + std::copysign(allowance, value));
}

std::optional<double> ParseLeadingNumber(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  // The sign is taken off by hand because std::from_chars does not accept a leading plus.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only plain decimal numbers: no "inf", "nan" or a second sign.
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
    return std::nullopt;
  double value = 0.0;
  const std::errc error = std::from_chars(text.data(), text.data() + text.size(), value,
                                          std::chars_format::general).ec;
  // Reached by a lone "." with no digits, which passes the test of the first character.
  if (error == std::errc::invalid_argument) return std::nullopt;
  // from_chars leaves value untouched here, so it has to be set: "1e999" becomes infinity and
  // "1e-999" becomes 0.
  if (error == std::errc::result_out_of_range) {
    // Beyond what a double holds: a negative exponent means a tiny value, anything
    // else a huge one that clamps like any other large entry.
    const bool tiny = text.find("e-") != std::string_view::npos ||
                      text.find("E-") != std::string_view::npos;
    value = tiny ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

bool IsOffText(std::string_view text) {
  text = TrimBlanks(text);
  if (text.size() != 3) return false;
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(text[0]) == 'o' && lower(text[1]) == 'f' && lower(text[2]) == 'f';
}

// Volume

std::uint8_t VolumeFromDb(double db) {
  const double clamped = Clamp(db, kVolumeMinDb, kVolumeMaxDb);
  // Truncation goes toward zero: -12.5 dB becomes -12 and is stored as 48. The clamp keeps the sum
  // in 0..66; -60 dB gives 0, which is shown as OFF.
  return static_cast<std::uint8_t>(static_cast<int>(TruncateEntry(clamped)) + kVolumeZeroDb);
}

std::optional<std::uint8_t> VolumeFromText(std::string_view text) {
  // Tested before the number, since "OFF" has no leading number and would be refused.
  if (IsOffText(text)) return std::uint8_t{0};
  const std::optional<double> db = ParseLeadingNumber(text);
  if (!db) return std::nullopt;
  return VolumeFromDb(*db);
}

std::string VolumeText(int stored) {
  if (stored == 0) return "OFF";
  return Format("%ddB", VolumeDb(stored));
}

// Delay

std::uint16_t DelaySamplesFromMs(double ms) {
  const double clamped = Clamp(ms, 0.0, kDelayMaxMs);
  const double samples = TruncateEntry(clamped * kSamplesPerMs);
  return static_cast<std::uint16_t>(std::min(samples, static_cast<double>(kDelayMaxSamples)));
}

std::uint16_t DelaySamplesFromCm(double cm) {
  // Each unit's limit equals 20 ms: 692 / 34.6 = 20, stored as 960 samples. An entry of 34.6 cm is
  // 1 ms, or 48 samples.
  return DelaySamplesFromMs(Clamp(cm, 0.0, kDelayMaxCm) / kCmPerMs);
}

std::uint16_t DelaySamplesFromInch(double inch) {
  return DelaySamplesFromMs(Clamp(inch, 0.0, kDelayMaxInch) / kInchPerMs);
}

std::uint16_t DelaySamplesFrom(double value, DelayUnit unit) {
  switch (unit) {
    case DelayUnit::Cm: return DelaySamplesFromCm(value);
    case DelayUnit::Inch: return DelaySamplesFromInch(value);
    case DelayUnit::Ms: break;
  }
  return DelaySamplesFromMs(value);
}

// 346 mm of path take 1 ms, the same sound speed as kCmPerMs; 1730 mm give 5 ms.
double DelayMsFromMm(double mm) { return Clamp(mm / 346.0, 0.0, kDelayMaxMs); }

double DelayIn(int samples, DelayUnit unit) {
  switch (unit) {
    case DelayUnit::Cm: return DelayCm(samples);
    case DelayUnit::Inch: return DelayInch(samples);
    case DelayUnit::Ms: break;
  }
  return DelayMs(samples);
}

double DelayShown(int samples, DelayUnit unit) {
  // The scale must match the decimals DelayText prints, or the printed value would be rounded a
  // second time.
  const double scale = unit == DelayUnit::Ms ? 1000.0 : 100.0;
  // The allowance keeps an exact value (48 samples are 1 ms) from rounding up a step
  // because of the binary fraction it is held in.
  const double steps = DelayIn(samples, unit) * scale;
  // 58 samples are 41.808 cm, shown as 41.81, which reads back as 58. For 0 samples ceil yields
  // -0.0, and max with 0.0 first keeps the text from reading "-0.000".
  return std::max(0.0, std::ceil(steps - 1e-9 * std::max(1.0, steps))) / scale;
}

std::string DelayText(int samples, DelayUnit unit) {
  const double value = DelayShown(samples, unit);
  return unit == DelayUnit::Ms ? Format("%0.03f", value) : Format("%0.02f", value);
}

// Crossover

std::string_view CrossoverTypeText(int type) {
  constexpr std::array<std::string_view, kCrossoverTypeCount> kTypes = {"Butterworth", "Bessel",
                                                                        "Linkwitz"};
  return type >= 0 && type < kCrossoverTypeCount ? kTypes[static_cast<std::size_t>(type)]
                                                 : std::string_view{};
}

std::string_view CrossoverSlopeText(int slope) {
  // Indexed by slope bits; OFF must stay at index 8, equal to kSlopeOff.
  constexpr std::array<std::string_view, 9> kSlopes = {
      "6dB/Oct",  "12dB/Oct", "18dB/Oct", "24dB/Oct", "30dB/Oct",
      "36dB/Oct", "42dB/Oct", "48dB/Oct", "OFF"};
  return slope >= 0 && slope <= kSlopeOff ? kSlopes[static_cast<std::size_t>(slope)]
                                          : std::string_view{};
}

// Frequencies

std::uint16_t HighPassFromHz(double hz) {
  // A low entry switches the filter off instead of being raised to the minimum: 19 gives 0 here
  // but 20 in LowPassFromHz.
  if (std::isnan(hz) || hz < kFrequencyMin) return 0;
  return static_cast<std::uint16_t>(TruncateEntry(std::min(hz, double{kFrequencyMax})));
}

std::uint16_t LowPassFromHz(double hz) {
  return static_cast<std::uint16_t>(TruncateEntry(Clamp(hz, kFrequencyMin, kFrequencyMax)));
}

std::uint16_t EqFreqFromHz(double hz) { return LowPassFromHz(hz); }

std::string HighPassText(int stored) {
  return stored < kFrequencyMin ? std::string("OFF") : FrequencyText(stored);
}

std::string FrequencyText(int stored) { return Format("%dHz", stored); }

// Q

std::uint16_t QFromValue(double q) {
  if (std::isnan(q) || q < 0.4) return kQMin;
  // Each branch keeps just the digits QText shows for its range: 2.346 is stored as 234, 23.46 as
  // 2340 and 123.4 as 12300.
  if (q < 10.0) return static_cast<std::uint16_t>(std::max(TruncateEntry(q * 100.0), double{kQMin}));
  if (q < 100.0) return static_cast<std::uint16_t>(TruncateEntry(q * 10.0) * 10.0);
  if (q <= 128.0) return static_cast<std::uint16_t>(TruncateEntry(q) * 100.0);
  return kQMax;
}

std::optional<std::uint16_t> QFromText(std::string_view text) {
  const std::optional<double> q = ParseLeadingNumber(text);
  if (!q) return std::nullopt;
  return QFromValue(*q);
}

std::string QText(int stored) {
  if (stored <= 999) return Format("%0.02f", stored / 100.0);
  if (stored <= 9999) return Format("%0.01f", stored / 100.0);
  return Format("%d", stored / 100);
}

int NearestQIndex(std::uint16_t value) {
  // The table is searched in one of three overlapping stretches, then bisected.
  int lo = 61;
  int hi = kQStepCount - 1;
  // Each stretch reaches one entry past its limit, so a value on the border still has neighbours
  // on both sides: indexes 0..29 hold 40..210, 28..62 hold 200..1400, and 61 onward start at 1350.
  if (value <= 200) {
    lo = 0;
    hi = 29;
  } else if (value <= 1350) {
    lo = 28;
    hi = 62;
  }
  const auto at = [](int i) { return static_cast<int>(QStepTable[static_cast<std::size_t>(i)]); };
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    // With lo and hi adjacent, mid equals lo and the loop could go on forever; leaving here keeps
    // both neighbours for the distance test.
    if (mid == lo || mid == hi) break;
    if (value < at(mid)) {
      hi = mid;
    } else if (value > at(mid)) {
      lo = mid;
    } else {
      return mid;
    }
  }
  if (lo == hi) return lo;
  const int below = std::abs(static_cast<int>(value) - at(lo));
  const int above = std::abs(static_cast<int>(value) - at(hi));
  // For 205 the search ends between 200 and 210, both 5 away, and the strict comparison picks 200.
  // Values beyond the table end up at its first or last entry.
  return above < below ? hi : lo;
}

std::uint16_t StepQ(std::uint16_t current, int steps) {
  // A value between entries snaps first and then moves: 205 with one step up goes to index 28,
  // then 29, giving 210.
  const int index = std::clamp(NearestQIndex(current) + steps, 0, kQStepCount - 1);
  return QStepTable[static_cast<std::size_t>(index)];
}

// Gain

std::int16_t GainFromDb(double db, double minDb, double maxDb) {
  // std::clamp is undefined when its lower bound exceeds the upper, so reversed limits are put in
  // order.
  if (minDb > maxDb) std::swap(minDb, maxDb);
  const double hundredths = TruncateEntry(Clamp(db, minDb, maxDb) * 100.0);
  // The limits come from the caller and may exceed what 16 bits hold: 400 dB would be 40000 and is
  // held at 32767.
  return static_cast<std::int16_t>(std::clamp(hundredths, -32768.0, 32767.0));
}

std::string GainText(std::int16_t stored) { return Format("%0.01f", stored / 100.0); }

// Dynamics

std::int16_t ThresholdFromDbu(double dbu) {
  const double tenths = TruncateEntry(Clamp(dbu, kThresholdMinDbu, kThresholdMaxDbu) * 10.0);
  // Cutting at tenths before scaling to hundredths drops the second decimal: -12.34 becomes -123,
  // then -1230.
  return static_cast<std::int16_t>(tenths * 10.0);
}

std::string ThresholdText(std::int16_t stored) { return Format("%0.01fdBu", stored / 100.0); }

std::uint16_t AttackFromMs(double ms) {
  const double clamped = Clamp(ms, kAttackMinMs, kAttackMaxMs);
  // 0.57 ms becomes 5 tenths, stored as 50; from 1 ms on the fraction goes entirely, so 12.7 ms is
  // stored as 1200.
  if (clamped < 1.0) return static_cast<std::uint16_t>(TruncateEntry(clamped * 10.0) * 10.0);
  return static_cast<std::uint16_t>(TruncateEntry(clamped) * 100.0);
}

std::string AttackText(int stored) {
  if (stored > 99) return Format("%dms", stored / 100);
  return Format("%0.01fms", stored / 100.0);
}

std::string_view ReleaseText(int index) {
  constexpr std::array<std::string_view, kReleaseCount> kTexts = {"Atk*2", "Atk*4",  "Atk*6",
                                                                  "Atk*8", "Atk*16", "Atk*32"};
  return index >= 0 && index < kReleaseCount ? kTexts[static_cast<std::size_t>(index)]
                                             : std::string_view{};
}

int ReleaseFactor(int index) {
  // Must keep the same order as the texts in ReleaseText, since one stored index selects from
  // both.
  constexpr std::array<int, kReleaseCount> kFactors = {2, 4, 6, 8, 16, 32};
  return index >= 0 && index < kReleaseCount ? kFactors[static_cast<std::size_t>(index)] : 0;
}

std::string NoiseGateText(int stored) { return Format("%d", stored); }

}  // namespace velmora
