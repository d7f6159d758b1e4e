/*
 * Builds the rig in a fixed order: device registered, backend added to the set, manager created on
 * it, receive thread started, controller initialised. Connecting is a separate later step, which
 * returns false while there is no manager.
 */
#include "tests/support/EmuBoxRig.h"

namespace velmora::testing {

CEmuBoxRig::~CEmuBoxRig() { StopRig(); }

bool CEmuBoxRig::StartRig(std::shared_ptr<IVirtualHidDevice> device, const std::string& name) {
  if (!m_emu.Register(name, device ? std::move(device) : m_box)) return false;
  return StartManager();
}

bool CEmuBoxRig::StartRigWithoutBox() { return StartManager(); }

bool CEmuBoxRig::StartManager() {
  m_backends.Add(&m_emu);
  m_manager = std::make_unique<CDeviceManager>(m_backends);
  if (m_manager->CreateRecvThread() != 1) return false;
  m_controller.Init(m_manager.get(), m_tuning);
  return true;
}

bool CEmuBoxRig::ConnectBox() {
  return m_manager != nullptr && m_manager->RefreshDeviceList() >= 1 && m_manager->ConnectDevice(0) == 1;
}

}  // namespace velmora::testing
