// The greeting of a vhid socket comes from another process: any text must parse or be
// refused, and a parsed one must hold lengths within the accepted range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/HidDevice/backends/VhidGreeting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::VhidGreeting greeting;
  if (velmora::ParseVhidGreeting(std::string_view(reinterpret_cast<const char*>(data), size), greeting)) {
    if (greeting.inputLength < 1 || greeting.inputLength > velmora::kVhidMaxReportLength ||
        greeting.outputLength < 1 || greeting.outputLength > velmora::kVhidMaxReportLength)
      std::abort();
  }
  return 0;
}
