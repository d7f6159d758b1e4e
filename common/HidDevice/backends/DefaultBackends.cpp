#include "common/HidDevice/backends/DefaultBackends.h"

#include "common/HidDevice/backends/HidapiBackend.h"
#include "common/HidDevice/backends/VhidBackend.h"

namespace velmora {
namespace {

// One set per process: the device list and every connection must agree on it, and the
// backends hold no per-caller state.
struct ProcessBackends {
  HidapiBackend hidapi;
  VhidBackend vhid;
  EmuBackend emu;
  HidBackendSet set;

  ProcessBackends() {
    set.Add(&hidapi);
    set.Add(&vhid);
    set.Add(&emu);
  }
};

ProcessBackends& Instance() {
  static ProcessBackends backends;
  return backends;
}

}  // namespace

const HidBackendSet& DefaultHidBackends() { return Instance().set; }

EmuBackend& DefaultEmuBackend() { return Instance().emu; }

}  // namespace velmora
