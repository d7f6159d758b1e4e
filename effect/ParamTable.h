#pragma once
// The parameter table: every field of the effect block as a numbered, named parameter.
// Change batching addresses the block by these indexes; the entries run in ascending
// offset order and tile the 1206 bytes without gaps.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "effect/EffectBlock.h"

namespace velmora {

inline constexpr int kParamCount = 618;

enum class SizeKind : std::int32_t { Byte = 1, Word = 2 };

struct ParamEntry {
  std::int32_t id;       // equals the entry's index
  std::int32_t offset;   // byte offset in the effect block
  SizeKind sizeKind;
  std::string_view name; // e.g. "Box3_EQ12_Gain"; points into static storage
};

/// Parameter indexes of the fields (n = block channel 0..5, k = EQ band 0..30).
namespace param_index {
inline constexpr int kMuteCtrl = 0;
inline constexpr int kPassCtrl = 1;
inline constexpr int kPhaseCtrl = 2;
inline constexpr int kResetCtrl = 3;
inline constexpr int kMainVol = 4;
inline constexpr int kNoiseGate = 617;

constexpr int Volume(int n) { return 5 + n; }
constexpr int Delay(int n) { return 11 + n; }
constexpr int HighPassType(int n) { return 17 + 2 * n; }
constexpr int HighPassFreq(int n) { return 18 + 2 * n; }
constexpr int LowPassType(int n) { return 29 + 2 * n; }
constexpr int LowPassFreq(int n) { return 30 + 2 * n; }
constexpr int EqFreq(int n, int k) { return 41 + 93 * n + 3 * k; }
constexpr int EqQ(int n, int k) { return EqFreq(n, k) + 1; }
constexpr int EqGain(int n, int k) { return EqFreq(n, k) + 2; }
constexpr int Threshold(int n) { return 599 + 3 * n; }
constexpr int Attack(int n) { return 600 + 3 * n; }
constexpr int Release(int n) { return 601 + 3 * n; }
}  // namespace param_index

/// What a parameter holds; decides its valid stored values and its display.
enum class ParamKind {
  Mask,           // one bit per block channel
  Volume,         // 0..66, dB = value - 60
  Delay,          // samples at 48 kHz
  CrossoverType,  // packed type (bits 7-6) and slope (bits 4-0)
  HighPassFreq,   // Hz, 0 = off
  LowPassFreq,    // Hz
  EqFreq,         // Hz
  EqQ,            // Q x 100
  EqGain,         // 0.01 dB, signed
  Threshold,      // 0.01 dBu, signed
  Attack,         // 0.01 ms
  Release,        // release factor index
  NoiseGate,      // 0..20
};

/// Valid stored values of a kind, as the signed value StoredValue() gives.
struct ParamRange {
  int min;
  int max;
  bool isSigned;
};

/// Gain limits in dB for EQ gains (the settings' minvol/maxvol; default -20..+20).
struct GainLimits {
  double minDb = -20.0;
  double maxDb = 20.0;
};

class ParamTable {
 public:
  /// All 618 entries; entry i has id i.
  [[nodiscard]] static std::span<const ParamEntry> Entries();

  /// The entry of index, or nullptr outside 0..617.
  [[nodiscard]] static const ParamEntry* At(int index);

  /// Index of the parameter with exactly this name (letter case counts), or nullopt.
  [[nodiscard]] static std::optional<int> Find(std::string_view name);

  /// Index of the parameter whose name matches ignoring ASCII letter case, for typed
  /// command-line names; nullopt when none does.
  [[nodiscard]] static std::optional<int> FindIgnoringCase(std::string_view name);

  /// Kind of parameter index (ParamKind::Mask for indexes 0..3). Outside 0..617 the
  /// answer is Mask; callers check the index first.
  [[nodiscard]] static ParamKind KindOf(int index);

  /// Block channel a per-channel parameter belongs to, or -1 for the global ones
  /// (masks, MainVol, NoiseGate) and indexes outside the table.
  [[nodiscard]] static int ChannelOf(int index);

  /// EQ band (0..30) of an EQ parameter, or -1.
  [[nodiscard]] static int BandOf(int index);
};

/// Valid stored range of a kind. EQ gains use the given limits (whole 0.01 dB).
[[nodiscard]] ParamRange RangeOf(ParamKind kind, const GainLimits& limits = {});

/// True when value (signed for EQ gains and thresholds) is a value the parameter may
/// hold: inside its range, and for crossover type bytes a type 0..2 with bit 5 clear
/// and a slope 0..8, for high-pass corners 0 or 20..20000, for masks bits 0..5 only.
/// False for an index outside the table.
[[nodiscard]] bool IsValidParamValue(int index, int value, const GainLimits& limits = {});

}  // namespace velmora
