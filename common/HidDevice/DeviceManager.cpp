#include "common/HidDevice/DeviceManager.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "common/HidDevice/Log.h"
#include "common/HidDevice/WindowsDevicePath.h"
#include "common/HidDevice/backends/HidrawAccess.h"

namespace velmora {
namespace {

constexpr std::uint8_t kNotifyReportCode = 0x7E;
constexpr int kNotifyPayloadOffset = 4;
constexpr int kNotifyPayloadLength = 59;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

CDeviceManager::CDeviceManager(const HidBackendSet& backends) : m_backends(backends) {}

CDeviceManager::~CDeviceManager() {
  if (IsConnected()) DisconnectDevice();
  if (m_pSendThread) {
    m_pSendThread->SetNotify({});
    m_pSendThread->Stop();
    m_pSendThread.reset();
  }
  if (m_pRecvThread) {
    if (m_pRecvThread->Stop()) {
      m_pRecvThread.reset();
    } else {
      // Still blocked in a read that ignored every wake-up, the thread runs in the
      // object and in the connections it holds: they are kept for the rest of the
      // process rather than freed under it, and the program is not held up.
      VELMORA_LOG_ERROR("receive thread left running at shutdown; its objects are kept.");
      m_pRecvThread->Abandon();
      (void)m_pRecvThread.release();
    }
  }
}

int CDeviceManager::CreateRecvThread() {
  if (m_pRecvThread) return 0;
  m_pRecvThread.reset(new (std::nothrow) CHidRecvThread());
  if (!m_pRecvThread) return 0;
  if (!m_pRecvThread->Start()) {
    m_pRecvThread.reset();
    return 0;
  }
  return 1;
}

int CDeviceManager::CreateSendThread() {
  if (m_pSendThread) return 0;
  m_pSendThread.reset(new (std::nothrow) CHidSendThread());
  if (!m_pSendThread) return 0;
  m_pSendThread->SetNotify([this] {
    std::lock_guard<std::mutex> lock(m_sinkMutex);
    if (IMainWindowSink* sink = m_pSink.load()) sink->PostConnectionMessage(DeviceConnectionMessage::kSendDone, 0);
  });
  if (!m_pSendThread->Start()) {
    m_pSendThread.reset();
    return 0;
  }
  return 1;
}

int CDeviceManager::RefreshDeviceList() {
  for (std::string& path : m_foundPaths) path.clear();
  const int found = CHidBase::EnumDevices(m_backends, &m_foundPaths, m_vendorId, m_productId);
  m_count = std::min(found, kMaxDevices);
  return m_count;
}

int CDeviceManager::ConnectDevice(int index) {
  if (index < 0 || index >= m_count) {
    VELMORA_TRACE("ERROR - CDeviceManager::ConnectDevice invalid parameter.\n");
    return 0;
  }
  // A copy: the list may be refreshed while the connection is made.
  return ConnectPath(std::string(m_foundPaths[static_cast<std::size_t>(index)]));
}

int CDeviceManager::ConnectDevicePath(std::string_view path) { return ConnectPath(std::string(path)); }

bool CDeviceManager::CreateDeviceProtocol() {
  m_pProtocol.reset(new (std::nothrow) CProtocolDev(m_backends));
  return m_pProtocol != nullptr;
}

void CDeviceManager::UseBoxLock(std::string who, std::string folder) {
  m_useLock = true;
  m_lockWho = std::move(who);
  m_lock.SetFolder(std::move(folder));
}

int CDeviceManager::RetryBusyBox() {
  if (!m_boxBusy || IsConnected()) return 0;
  if (RefreshDeviceList() < 1) {
    m_boxBusy = false;
    m_busyHolder = {};
    Send(DeviceConnectionMessage::kRefresh, DeviceConnectionMessage::kDisconnected);
    return 0;
  }
  return ConnectDevice(0);
}

int CDeviceManager::ConnectPath(const std::string& path) {
  // A connection made during the pause after a removal ends it: its search would undo
  // what was chosen meanwhile.
  m_pendingPause = 0;
  m_pauseGone.clear();
  if (IsConnected()) DisconnectDevice();
  m_boxBusy = false;
  m_connectUnanswered = false;
  m_busyHolder = {};
  if (m_useLock) {
    // Never waits: the window must not freeze; it tries again while the box is busy.
    switch (m_lock.Acquire(path, BoxLockMode::Exclusive, 0, m_lockWho)) {
      case BoxLockResult::Acquired: break;
      case BoxLockResult::Busy:
      case BoxLockResult::Interrupted:
        m_boxBusy = true;
        m_busyHolder = m_lock.Holder();
        VELMORA_TRACE("the box is held by another program %s\n", m_busyHolder.Text().c_str());
        Send(DeviceConnectionMessage::kRefresh, DeviceConnectionMessage::kBoxBusy);
        return 0;
      case BoxLockResult::Failed:
        // Without a lock file the box still connects, as before there was a lock.
        VELMORA_LOG_ERROR("the box cannot be locked: %s", m_lock.Error().c_str());
        break;
    }
  }
  if (!CreateDeviceProtocol()) {
    VELMORA_TRACE("ERROR - CreateDeviceProtocol failed.\n");
    m_lock.Release();
    return 0;
  }
  m_pProtocol->SetOwner(this);
  m_pProtocol->SetConnectionSerial(++m_lastSerial);
  if (!m_pProtocol->Init(m_vendorId, m_productId, path)) {
    VELMORA_TRACE("ERROR - CDeviceManager::ConnectDevice Init false\n");
    DisconnectDevice();
    return 0;
  }
  if (!m_pProtocol->OnConnectDevice(0)) {
    VELMORA_TRACE("ERROR - OnConnectDevice failed.\n");
    m_connectUnanswered = m_pProtocol->OpeningUnanswered();
    DisconnectDevice();
    return 0;
  }
  m_connectedPath = path;
  // The effect controller takes the connection over: handshake, then the block.
  if (m_pEffect != nullptr && m_pEffect->ConnectHandshake() == 0) (void)m_pEffect->ReadDeviceBlock();
  Send(DeviceConnectionMessage::kRefresh, DeviceConnectionMessage::kConnected);
  return 1;
}

void CDeviceManager::DisconnectDevice() {
  if (!m_pProtocol) {
    m_lock.Release();
    return;
  }
  // The send thread lets go of the protocol first: what it still had to send for this
  // connection ends unsent, a transaction under way ends at once.
  if (m_pSendThread) m_pSendThread->Forget(*m_pProtocol);
  m_pProtocol->OnDisconnectDevice();
  // The receive thread deletes the protocol once it no longer reads into it, which for a
  // transport that ignores the wake-up may be later than now.
  if (m_pRecvThread)
    m_pRecvThread->Release(std::move(m_pProtocol));
  else
    m_pProtocol.reset();
  // Closed: another program may have the box now.
  m_lock.Release();
  m_goneSerial.store(0);
  if (m_pEffect != nullptr) m_pEffect->ConnectionLost();
  Send(DeviceConnectionMessage::kRefresh, DeviceConnectionMessage::kDisconnected);
}

void CDeviceManager::OnUnsolicitedReport(CProtocol& source, const std::uint8_t* report) {
  if (report == nullptr) return;
  Frame copy{};
  std::copy(report, report + kFrameSize, copy.begin());
  // The report comes from the live connection's receive loop, so source is the current
  // protocol; it is used rather than m_pProtocol, which belongs to the other thread.
  (void)source.OnDeviceNotify(copy.data() + kNotifyPayloadOffset, kNotifyPayloadLength);
  if (copy[0] == kNotifyReportCode) {
    if (IMainWindowSink* sink = m_pSink.load())
      sink->PostConnectionMessage(DeviceConnectionMessage::kDeviceReport, 0);
  }
}

void CDeviceManager::SetMainWindowSink(IMainWindowSink* sink) {
  std::lock_guard<std::mutex> lock(m_sinkMutex);
  m_pSink.store(sink);
  // The serial is stored before the sink is looked at (OnDeviceGone) and looked at after
  // the sink is stored (here): one of the two posts it, or both (the second is ignored).
  const int gone = m_goneSerial.load();
  if (sink != nullptr && gone != 0) sink->PostConnectionMessage(DeviceConnectionMessage::kDeviceGone, gone);
}

void CDeviceManager::OnDeviceGone(CProtocol& source) {
  const auto* device = dynamic_cast<const CProtocolDev*>(&source);
  if (device == nullptr) return;
  m_goneSerial.store(device->ConnectionSerial());
  if (IMainWindowSink* sink = m_pSink.load())
    sink->PostConnectionMessage(DeviceConnectionMessage::kDeviceGone, device->ConnectionSerial());
}

int CDeviceManager::OnConnectionGone(int serial) {
  if (m_defer && m_defer([this, serial] { (void)OnConnectionGone(serial); })) return 0;
  if (!IsConnected() || serial == 0 || m_pProtocol->ConnectionSerial() != serial) return 0;
  VELMORA_LOG_ERROR("the box closed the connection: %s", m_connectedPath.c_str());
  std::string gone = m_connectedPath;
  DisconnectDevice();
  // Another box takes over, as after an unplug. The one that failed is not opened again
  // at once: a device that fails every read would be connected and lost over and over;
  // it comes back through its arrival (a virtual box's new socket, a plugged-in box) or
  // the connection button.
  PauseAfterRemoval(std::move(gone));
  return 0;
}

void CDeviceManager::PauseAfterRemoval(std::string gone) {
  const int pause = ++m_lastPause;
  IMainWindowSink* sink = m_pSink.load();
  if (sink != nullptr &&
      sink->PostConnectionMessageLater(DeviceConnectionMessage::kRemovalPaused, pause, kRemovalPauseMs)) {
    // The window goes on meanwhile and comes back through OnRemovalPauseEnd.
    m_pendingPause = pause;
    m_pauseGone = std::move(gone);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kRemovalPauseMs));
  ConnectAfterRemoval(gone);
}

int CDeviceManager::OnRemovalPauseEnd(int pause) {
  if (m_defer && m_defer([this, pause] { (void)OnRemovalPauseEnd(pause); })) return 0;
  if (pause == 0 || pause != m_pendingPause) return 0;
  m_pendingPause = 0;
  const std::string gone = std::move(m_pauseGone);
  m_pauseGone.clear();
  if (IsConnected()) return 0;
  ConnectAfterRemoval(gone);
  return 0;
}

void CDeviceManager::ConnectAfterRemoval(const std::string& gone) {
  const int count = RefreshDeviceList();
  for (int i = 0; i < count; ++i) {
    if (gone.empty() || !EqualsIgnoringCase(m_foundPaths[static_cast<std::size_t>(i)], gone)) {
      (void)ConnectDevice(i);
      break;
    }
  }
}

int CDeviceManager::OnDeviceChange(HotplugEventKind kind, std::string_view path,
                                   std::uint16_t vendorId, std::uint16_t productId) {
  if (path.empty()) return 0;
  if (m_defer && m_defer([this, kind, copy = std::string(path), vendorId, productId] {
        (void)OnDeviceChange(kind, copy, vendorId, productId);
      }))
    return 0;
  if (kind == HotplugEventKind::Removal) {
    if (IsConnected() && EqualsIgnoringCase(path, m_connectedPath)) {
      DisconnectDevice();
      PauseAfterRemoval({});
    }
    return 0;
  }

  if (IsConnected()) return 0;
  // Windows paths carry the ids; elsewhere the monitor reports them, or 0/0 when it
  // cannot know them (a virtual box), in which case the backends are asked after the
  // wait, once the device has had time to become reachable.
  std::uint16_t vid = vendorId;
  std::uint16_t pid = productId;
  if (HasWindowsDeviceIdForm(path) && !ParseWindowsDevicePath(path, vid, pid)) return 0;
  const bool idsUnknown = vid == 0 && pid == 0;
  if (!idsUnknown && (vid != m_vendorId || pid != m_productId)) return 0;

  const std::string arriving(path);
  (void)WaitPumping(kArrivalWaitMs);
  // Messages dispatched during the wait may have connected a box meanwhile.
  if (IsConnected()) return 0;
  if (idsUnknown) {
    const std::vector<HidDeviceEntry> present = m_backends.Enumerate(m_vendorId, m_productId);
    const bool isBox = std::any_of(present.begin(), present.end(), [&](const HidDeviceEntry& entry) {
      return EqualsIgnoringCase(entry.path, arriving);
    });
    if (!isBox) return 0;
  }
  (void)ConnectPath(arriving);
  return 0;
}

int CDeviceManager::OnResumeFromSleep() {
  if (m_defer && m_defer([this] { (void)OnResumeFromSleep(); })) return 1;
  VELMORA_TRACE("休眠唤醒");
  DisconnectDevice();
  if (RefreshDeviceList() >= 1) (void)ConnectDevice(0);
  return 1;
}

int CDeviceManager::WaitPumping(int milliseconds) {
  if (m_pPump != nullptr) return m_pPump->WaitPumping(milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return milliseconds;
}

void CDeviceManager::Send(unsigned wParam, int lParam) {
  if (IMainWindowSink* sink = m_pSink.load()) sink->SendConnectionMessage(wParam, lParam);
}

namespace {

std::vector<HidrawNodeAccess> NodesOf(std::vector<HidrawNodeAccess> nodes, std::string_view path) {
  if (!path.empty())
    std::erase_if(nodes, [path](const HidrawNodeAccess& access) { return access.node != path; });
  return nodes;
}

}  // namespace

std::vector<std::string> CDeviceManager::AccessDeniedNodes(std::string_view path) const {
  return DeniedNodes(NodesOf(ProbeHidrawAccess(m_vendorId, m_productId, m_sysfsRoot, m_devRoot), path));
}

}  // namespace velmora
