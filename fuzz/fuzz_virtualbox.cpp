// Whatever a host writes, the box emulator must answer or ignore it without fault.
// Input: one control byte (bit 0: give the frames a valid check byte so that they reach
// the command handlers; bits 1..3: a fault kind injected on half the requests), then
// frames of up to 64 bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "emulator/VirtualBox.h"

namespace {

class NullHost final : public velmora::IVirtualHidHost {
 public:
  void PushInputReport(std::span<const std::uint8_t> report, int) override {
    if (report.size() != 65 || report[0] != 0) std::abort();
  }
  void Disconnect() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  velmora::CVirtualBox box;
  NullHost host;
  if (!box.Attach(&host)) std::abort();
  velmora::FaultRule rule;
  rule.kind = static_cast<velmora::FaultKind>((control >> 1) & 0x7);
  rule.probability = 0.5;
  rule.delayMs = 1;
  box.AddFault(rule);
  box.SetFaultSeed(control);

  for (std::size_t at = 1; at < size; at += velmora::CVirtualBox::kFrameSize) {
    velmora::CVirtualBox::Frame frame{};
    const std::size_t n = std::min<std::size_t>(velmora::CVirtualBox::kFrameSize, size - at);
    std::copy_n(data + at, n, frame.begin());
    if (control & 1) velmora::CVirtualBox::Seal(frame);
    std::vector<std::uint8_t> report(1, 0);
    report.insert(report.end(), frame.begin(), frame.end());
    if (!box.IsPresent()) {
      box.Replug();
      if (!box.Attach(&host)) std::abort();
    }
    if (!box.OnOutputReport(report)) std::abort();
  }
  box.Detach(&host);
  return 0;
}
