#pragma once
// The effect block: the box's complete DSP parameter set as one flat 1206-byte image.
// The same bytes are read from and written to the box, mirrored by the effect
// controller and stored in PC presets and scene files. Words are 16-bit little-endian
// and many sit at odd offsets, so every access goes byte by byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

inline constexpr std::size_t kEffectBlockSize = 1206;
inline constexpr int kChannelCount = 6;
inline constexpr int kEqBandCount = 31;

/// Byte offsets of the fields (n = block channel 0..5, k = EQ band 0..30).
namespace block_offset {
inline constexpr int kMuteCtrl = 0;
inline constexpr int kPassCtrl = 1;
inline constexpr int kPhaseCtrl = 2;
inline constexpr int kResetCtrl = 3;
inline constexpr int kMainVol = 4;
inline constexpr int kNoiseGate = 1205;
/// Bytes of one channel's equaliser: 31 bands of frequency, Q and gain words.
inline constexpr int kEqChannelStride = 186;
inline constexpr int kEqBandStride = 6;

constexpr int Volume(int n) { return 5 + n; }
constexpr int Delay(int n) { return 11 + 2 * n; }
constexpr int HighPassType(int n) { return 23 + 3 * n; }
constexpr int HighPassFreq(int n) { return 24 + 3 * n; }
constexpr int LowPassType(int n) { return 41 + 3 * n; }
constexpr int LowPassFreq(int n) { return 42 + 3 * n; }
constexpr int EqFreq(int n, int k) { return 59 + kEqChannelStride * n + kEqBandStride * k; }
constexpr int EqQ(int n, int k) { return EqFreq(n, k) + 2; }
constexpr int EqGain(int n, int k) { return EqFreq(n, k) + 4; }
constexpr int Threshold(int n) { return 1175 + 5 * n; }
constexpr int Attack(int n) { return 1177 + 5 * n; }
constexpr int Release(int n) { return 1179 + 5 * n; }
}  // namespace block_offset

/// Default centre frequency of EQ band k, the same on every channel.
inline constexpr std::array<std::uint16_t, kEqBandCount> kDefaultEqFrequencies = {
    20,   25,   32,   40,   50,   63,   80,   100,  125,   160,   200,
    250,  315,  400,  500,  630,  800,  1000, 1250, 1600,  2000,  2500,
    3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

/// Default field values a fresh controller starts with and a channel reset restores.
namespace block_default {
inline constexpr std::uint8_t kVolume = 60;          // 0 dB
inline constexpr std::uint8_t kCrossoverType = 0x01; // Butterworth, 12 dB/octave
inline constexpr std::uint16_t kHighPassFreq = 0;    // off
inline constexpr std::uint16_t kLowPassFreq = 20000;
inline constexpr std::uint16_t kEqQ = 760;           // Q 7.60
inline constexpr std::int16_t kThreshold = 600;      // +6.0 dBu
inline constexpr std::uint16_t kAttack = 2000;       // 20 ms
inline constexpr std::uint8_t kRelease = 0;          // attack x 2
}  // namespace block_default

class EffectBlock {
 public:
  using Bytes = std::array<std::uint8_t, kEffectBlockSize>;

  /// An all-zero image (not the default parameter set; see kDefaultEffectBlock).
  constexpr EffectBlock() = default;
  constexpr explicit EffectBlock(const Bytes& bytes) : m_bytes(bytes) {}

  /// Copies exactly kEffectBlockSize bytes; false (block unchanged) for another size.
  [[nodiscard]] bool Assign(std::span<const std::uint8_t> bytes);

  /// Byte at offset; 0 for an offset outside the block.
  [[nodiscard]] constexpr std::uint8_t Byte(int offset) const {
    return InRange(offset, 1) ? m_bytes[static_cast<std::size_t>(offset)] : 0;
  }
  /// Little-endian word at offset (low byte first); 0 outside the block.
  [[nodiscard]] constexpr std::uint16_t Word(int offset) const {
    if (!InRange(offset, 2)) return 0;
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(m_bytes[at] | (m_bytes[at + 1] << 8));
  }
  /// The word at offset read as two's complement (EQ gains, thresholds).
  [[nodiscard]] constexpr std::int16_t SignedWord(int offset) const {
    return static_cast<std::int16_t>(Word(offset));
  }

  /// Stores value at offset; false (nothing written) outside the block.
  constexpr bool SetByte(int offset, std::uint8_t value) {
    if (!InRange(offset, 1)) return false;
    m_bytes[static_cast<std::size_t>(offset)] = value;
    return true;
  }
  /// Stores value little-endian at offset; false (nothing written) outside the block.
  constexpr bool SetWord(int offset, std::uint16_t value) {
    if (!InRange(offset, 2)) return false;
    const auto at = static_cast<std::size_t>(offset);
    m_bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    m_bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return true;
  }

  /// Value of parameter index (0..617): the byte (zero-extended) or the word at the
  /// parameter's offset. 0 for an index outside the table.
  [[nodiscard]] std::uint16_t ParamValue(int index) const;
  /// Stores the low 8 bits (byte parameters) or the 16 bits (word parameters) of value.
  /// False (nothing written) for an index outside the table.
  bool SetParamValue(int index, std::uint16_t value);

  [[nodiscard]] constexpr const Bytes& bytes() const { return m_bytes; }
  [[nodiscard]] std::span<const std::uint8_t> data() const { return m_bytes; }
  [[nodiscard]] std::span<std::uint8_t> data() { return m_bytes; }

  friend constexpr bool operator==(const EffectBlock&, const EffectBlock&) = default;

 private:
  static constexpr bool InRange(int offset, int width) {
    return offset >= 0 && offset + width <= static_cast<int>(kEffectBlockSize);
  }

  Bytes m_bytes{};
};

/// Builds the default parameter set from the default field values above.
[[nodiscard]] constexpr EffectBlock BuildDefaultEffectBlock() {
  namespace off = block_offset;
  namespace def = block_default;
  EffectBlock block;
  block.SetByte(off::kMainVol, def::kVolume);
  for (int n = 0; n < kChannelCount; ++n) {
    block.SetByte(off::Volume(n), def::kVolume);
    block.SetByte(off::HighPassType(n), def::kCrossoverType);
    block.SetWord(off::HighPassFreq(n), def::kHighPassFreq);
    block.SetByte(off::LowPassType(n), def::kCrossoverType);
    block.SetWord(off::LowPassFreq(n), def::kLowPassFreq);
    for (int k = 0; k < kEqBandCount; ++k) {
      block.SetWord(off::EqFreq(n, k), kDefaultEqFrequencies[static_cast<std::size_t>(k)]);
      block.SetWord(off::EqQ(n, k), def::kEqQ);
      block.SetWord(off::EqGain(n, k), 0);
    }
    block.SetWord(off::Threshold(n), static_cast<std::uint16_t>(def::kThreshold));
    block.SetWord(off::Attack(n), def::kAttack);
    block.SetByte(off::Release(n), def::kRelease);
  }
  return block;
}

/// The default image: the mirror's initial contents and the source of a channel reset.
inline constexpr EffectBlock kDefaultEffectBlock = BuildDefaultEffectBlock();

/// False for an image the box reports when it holds no parameter set: one whose first
/// two bytes are both 0xFF. Such an image must never reach the mirror. A span of any
/// length other than kEffectBlockSize is not an image either.
[[nodiscard]] constexpr bool IsValidImage(std::span<const std::uint8_t> image) {
  if (image.size() != kEffectBlockSize) return false;
  return !(image[0] == 0xFF && image[1] == 0xFF);
}
[[nodiscard]] constexpr bool IsValidImage(const EffectBlock& block) {
  return !(block.Byte(0) == 0xFF && block.Byte(1) == 0xFF);
}

}  // namespace velmora
