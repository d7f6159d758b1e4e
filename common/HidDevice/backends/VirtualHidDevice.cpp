#include "common/HidDevice/backends/VirtualHidDevice.h"

#include <algorithm>

namespace velmora {

bool VirtualHidDeviceBase::IsPresent() const {
  std::lock_guard lock(m_hostMutex);
  return m_present;
}

bool VirtualHidDeviceBase::Attach(IVirtualHidHost* host) {
  if (host == nullptr) return false;
  std::lock_guard lock(m_hostMutex);
  if (!m_present) return false;
  // Attaching a host twice succeeds but lists it once, so it gets each report once.
  if (std::find(m_hosts.begin(), m_hosts.end(), host) == m_hosts.end()) m_hosts.push_back(host);
  return true;
}

void VirtualHidDeviceBase::Detach(IVirtualHidHost* host) {
  std::lock_guard lock(m_hostMutex);
  std::erase(m_hosts, host);
}

void VirtualHidDeviceBase::Unplug() {
  std::lock_guard lock(m_hostMutex);
  m_present = false;
  // The mutex is not recursive: a host calling Detach from within Disconnect would deadlock.
  for (IVirtualHidHost* host : m_hosts) host->Disconnect();
  m_hosts.clear();
}

void VirtualHidDeviceBase::Replug() {
  std::lock_guard lock(m_hostMutex);
  m_present = true;
}

int VirtualHidDeviceBase::HostCount() const {
  std::lock_guard lock(m_hostMutex);
  return static_cast<int>(m_hosts.size());
}

void VirtualHidDeviceBase::SendInputReport(std::span<const std::uint8_t> report, int delayMs) {
  std::lock_guard lock(m_hostMutex);
  for (IVirtualHidHost* host : m_hosts) host->PushInputReport(report, delayMs);
}

void VirtualHidDeviceBase::SendLateInputReport(std::span<const std::uint8_t> report, int delayMs) {
  std::lock_guard lock(m_hostMutex);
  for (IVirtualHidHost* host : m_hosts) host->PushLateInputReport(report, delayMs);
}

}  // namespace velmora
