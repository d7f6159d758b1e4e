#pragma once
// CEmuBoxRig: an effect controller against an emulated box in this process. A
// CVirtualBox (or another virtual device) is plugged into the in-process backend and
// reached through a real CDeviceManager and its receive thread, as the program reaches
// a box on USB. The controller, the main-window fixtures, the benchmarks, the fuzz
// target and the screenshots build on it.

#include <memory>
#include <string>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/EmuBackend.h"
#include "effect/EffectController.h"
#include "effect/TuningValues.h"
#include "emulator/VirtualBox.h"

namespace velmora::testing {

class CEmuBoxRig {
 public:
  CEmuBoxRig() = default;
  ~CEmuBoxRig();
  CEmuBoxRig(const CEmuBoxRig&) = delete;
  CEmuBoxRig& operator=(const CEmuBoxRig&) = delete;

  /// Plugs device in under name (m_box unless another device is given), starts the
  /// device manager with its receive thread and sets the controller up on it, not
  /// connected. A clock or timer host the controller is to use is set before. False
  /// when the device or the receive thread cannot be set up.
  [[nodiscard]] bool StartRig(std::shared_ptr<IVirtualHidDevice> device = {}, const std::string& name = "box");
  /// The same with no device plugged in.
  [[nodiscard]] bool StartRigWithoutBox();
  /// Connects the way the program does at start-up: the device manager finds the box
  /// and opens it, the controller's handshake and block read run inside. False when
  /// no box was found or the connection failed.
  [[nodiscard]] bool ConnectBox();
  /// Ends the device manager and its receive thread (before the box goes).
  void StopRig() { m_manager.reset(); }

  std::shared_ptr<CVirtualBox> m_box = std::make_shared<CVirtualBox>();
  EmuBackend m_emu;
  HidBackendSet m_backends;
  TuningValues m_tuning;
  CEffectController m_controller;
  std::unique_ptr<CDeviceManager> m_manager;

 private:
  [[nodiscard]] bool StartManager();
};

}  // namespace velmora::testing
