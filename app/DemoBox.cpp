/*
 * Sets a virtual box's identifiers before registering it with the backend, which must outlive this
 * object, and unregisters it only if registration succeeded.
 */
#include "app/DemoBox.h"

#include "common/HidDevice/backends/EmuBackend.h"
#include "emulator/VirtualBox.h"

namespace velmora::app {

CDemoBox::CDemoBox(EmuBackend& backend, std::uint32_t id1, std::uint32_t id2)
    : m_backend(backend), m_pBox(std::make_shared<CVirtualBox>()) {
  m_pBox->SetIdentifiers(id1, id2);
  m_plugged = m_backend.Register(kName, m_pBox);
}

CDemoBox::~CDemoBox() {
  if (m_plugged) m_backend.Unregister(kName);
}

}  // namespace velmora::app
