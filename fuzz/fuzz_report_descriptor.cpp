// HID report descriptors come from the device: any byte string must parse or be refused
// without fault, and a parsed result must be sane.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/HidDevice/backends/ReportDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::ReportLengths lengths;
  if (velmora::ParseReportDescriptor(std::span(data, size), lengths)) {
    for (int length : {lengths.input, lengths.output, lengths.feature})
      if (length < 0 || length > 65536) std::abort();
  }
  return 0;
}
