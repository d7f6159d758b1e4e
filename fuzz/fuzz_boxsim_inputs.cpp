// The two texts velmora-boxsim reads from outside, the fault plan of --faults and the
// state file of --state: any text must parse or be refused without fault. A state that
// parses must format back to a text that parses to the same state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "emulator/BoxState.h"
#include "emulator/FaultPlan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  velmora::FaultPlan plan;
  std::string error;
  (void)velmora::ParseFaultPlan(text, plan, error);

  velmora::CVirtualBox::State state;
  if (velmora::ParseBoxState(text, state, error)) {
    velmora::CVirtualBox::State again;
    if (!velmora::ParseBoxState(velmora::FormatBoxState(state), again, error)) std::abort();
    if (again.slots != state.slots || again.currentSlot != state.currentSlot || again.password != state.password)
      std::abort();
  }
  return 0;
}
