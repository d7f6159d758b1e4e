// Reads arbitrary text as Equalizer APO configuration and maps what it finds into a
// channel, then formats the report: nothing may crash, and the resulting block must
// hold only values a channel may store.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "effect/FilterImport.h"
#include "effect/FilterText.h"
#include "effect/ParamDisplay.h"
#include "effect/ParamTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const FilterFileContent content = ParseEqApoText(text);
  if (content.problems.size() > kMaxFileProblems || content.filters.size() > kMaxFileFilters) {
    std::abort();
  }
  FilterImportOptions options;
  options.channel = static_cast<int>(size % 6);
  const FilterImportResult r = ImportFilters(content, kDefaultEffectBlock, options);
  for (int i = 0; i < kParamCount; ++i) {
    if (!IsValidParamValue(i, StoredValue(r.block, i), options.limits)) std::abort();
  }
  (void)FormatImportReport(r, static_cast<int>(size & 1));
  return 0;
}
