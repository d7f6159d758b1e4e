#pragma once
// The backends of the process, shared by everything that opens a box: real boxes first
// (hidapi), then virtual boxes on vhid sockets, then virtual boxes inside this process.

#include "common/HidDevice/backends/EmuBackend.h"
#include "common/HidDevice/backends/HidBackend.h"

namespace velmora {

/// The process's backend set in the order hidapi, vhid, emu. Created on first use and
/// alive until the process ends.
[[nodiscard]] const HidBackendSet& DefaultHidBackends();

/// The in-process backend inside DefaultHidBackends(), where the demo mode registers
/// its virtual box.
[[nodiscard]] EmuBackend& DefaultEmuBackend();

}  // namespace velmora
