#pragma once
// Small helpers for the storage tests: a private temporary folder (with whole-file I/O
// from the test support, ReadFileText and WriteFileText).

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "tests/support/TempDir.h"
#include "effect/ParamTable.h"

namespace velmora::testing {

/// A private temporary folder (the test support's), with the path as a filesystem path.
class TempFolder {
 public:
  [[nodiscard]] std::string File(const std::string& name) const { return (m_path / name).string(); }
  [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
  /// Names of the files in the folder, for checking that no temporary stayed behind.
  [[nodiscard]] std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(m_path)) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }

 private:
  CTempDir m_dir{"velmora-storage"};
  std::filesystem::path m_path{m_dir.Path()};
};

inline std::string DataFile(const std::string& name) {
  return std::string(VELMORA_TEST_DATA_DIR) + "/" + name;
}

/// Bytes from a fixed seed, different per seed.
template <std::size_t N>
std::array<std::uint8_t, N> PatternBytes(unsigned seed) {
  std::mt19937 gen(seed);
  std::array<std::uint8_t, N> out{};
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

/// A block from a fixed seed, different per seed, whose every parameter holds a value it
/// may (inside the default gain limits): what the box or a scene file may carry.
inline EffectBlock ValidPatternBlock(unsigned seed) {
  std::mt19937 gen(seed);
  const auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  EffectBlock block;
  for (int index = 0; index < kParamCount; ++index) {
    const ParamKind kind = ParamTable::KindOf(index);
    const ParamRange range = RangeOf(kind);
    int value = pick(range.min, range.max);
    if (index == param_index::kResetCtrl) value = 0;
    if (kind == ParamKind::CrossoverType) value = pick(0, 2) << 6 | pick(0, 8);
    if (kind == ParamKind::HighPassFreq && value < 20) value = 0;
    block.SetParamValue(index, static_cast<std::uint16_t>(value & 0xFFFF));
  }
  return block;
}

}  // namespace velmora::testing
