// Loads arbitrary bytes as a settings file and reads its PC presets; writing them back
// and loading again must give the same blocks.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "effect/PcPresetStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::CIniStore store;
  if (!store.LoadText(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const velmora::PcPresetList list = velmora::LoadPcPresets(store);
  if (velmora::WritePcPresets(store, list) != list.size()) std::abort();

  velmora::CIniStore again;
  if (!again.LoadText(store.ToText())) std::abort();
  const velmora::PcPresetList reloaded = velmora::LoadPcPresets(again);
  if (reloaded.size() != list.size()) std::abort();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!(reloaded[i].Block() == list[i].Block())) std::abort();
  }
  return 0;
}
