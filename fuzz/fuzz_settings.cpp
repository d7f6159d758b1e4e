// Loads arbitrary bytes as a settings file and reads its PC presets and its car
// geometry ("Config"/"Delay", as CSettingsStore reads it); writing them back and loading
// again must give the same blocks, the same damaged records (their raw texts, in order)
// and the same geometry bytes.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effect/HexCrcText.h"
#include "effect/PcPresetStore.h"
#include "settings/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::CIniStore store;
  if (!store.LoadText(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const velmora::PcPresetList list = velmora::LoadPcPresets(store);
  const std::vector<velmora::DamagedPcPreset> damaged = velmora::FindDamagedPcPresets(store);
  if (velmora::WritePcPresets(store, list) != list.size()) std::abort();

  velmora::CIniStore again;
  if (!again.LoadText(store.ToText())) std::abort();
  const velmora::PcPresetList reloaded = velmora::LoadPcPresets(again);
  if (reloaded.size() != list.size()) std::abort();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!(reloaded[i].Block() == list[i].Block())) std::abort();
  }
  const std::vector<velmora::DamagedPcPreset> kept = velmora::FindDamagedPcPresets(again);
  if (kept.size() != damaged.size()) std::abort();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].position != static_cast<long>(list.size() + i) || kept[i].name != damaged[i].name ||
        kept[i].text != damaged[i].text || kept[i].damage != damaged[i].damage) {
      std::abort();
    }
  }

  const std::optional<std::string> delay = store.GetText(velmora::kConfigSection, velmora::kDelayKey);
  velmora::CarDelayBytes record{};
  if (!delay || !velmora::HexCrcText::Decode(*delay, record)) return 0;
  if (!again.SetText(velmora::kConfigSection, velmora::kDelayKey, velmora::HexCrcText::Encode(record)))
    std::abort();
  velmora::CIniStore third;
  if (!third.LoadText(again.ToText())) std::abort();
  const std::optional<std::string> back = third.GetText(velmora::kConfigSection, velmora::kDelayKey);
  velmora::CarDelayBytes backRecord{};
  if (!back || !velmora::HexCrcText::Decode(*back, backRecord) || backRecord != record) std::abort();
  return 0;
}
