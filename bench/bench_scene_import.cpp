// Importing many scene files into the PC preset list, as `velmora-cli presets import`
// and the My Preset dialog do: BM_ImportScenes/<files> reads that many scene files
// (each with its own name and a valid block) into an empty list and saves the settings
// file. Counter: the mean milliseconds per import.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "effect/EffectBlock.h"
#include "effect/IniStore.h"
#include "effect/PcPresetStore.h"
#include "effect/SceneFile.h"
#include "effect/SceneImport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace velmora;
namespace fs = std::filesystem;

// A private folder with count scene files, removed at the end.
class CSceneFolder {
 public:
  explicit CSceneFolder(int count) {
    for (int i = 0; i < count; ++i) {
      SceneRecord record;
      record.SetName("Scene " + std::to_string(i));
      record.Block() = kDefaultEffectBlock;
      record.Block().SetWord(block_offset::EqGain(2, i % kEqBandCount), static_cast<std::uint16_t>(i % 2000));
      const std::string file = (m_path / ("scene-" + std::to_string(i) + ".ziv")).string();
      if (WriteSceneFile(file, record) == SceneFileError::None) m_files.push_back(file);
    }
  }
  [[nodiscard]] const std::vector<std::string>& Files() const { return m_files; }
  [[nodiscard]] std::string Settings() const { return (m_path / "config_4x6_31.ini").string(); }

 private:
  velmora::testing::CTempDir m_folder{"velmora-bench-import"};
  fs::path m_path{m_folder.Path()};
  std::vector<std::string> m_files;
};

void BM_ImportScenes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const CSceneFolder folder(count);
  if (static_cast<int>(folder.Files().size()) != count) {
    state.SkipWithError("the scene files could not be written");
    return;
  }
  const DuplicateQuestion ask = [](const std::string&) { return DuplicateAnswer::No; };
  for (auto _ : state) {
    CIniStore store;
    PcPresetList list;
    const SceneImportResult result = ImportScenes(store, list, folder.Settings(), folder.Files(), ask);
    if (result.imported != count) {
      state.SkipWithError("not every scene was imported");
      return;
    }
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["files"] = count;
}
BENCHMARK(BM_ImportScenes)->Arg(100)->Arg(200)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
