#include "common/HidDevice/backends/DueReports.h"
#include "common/HidDevice/backends/EmuBackend.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

/// The host side of one emu connection: a queue of input reports ordered by due time,
/// each readable from then on. Read waits on a condition variable.
class EmuHost final : public IVirtualHidHost {
 public:
  void PushInputReport(std::span<const std::uint8_t> report, int delayMs) override {
    Push(report, delayMs, true);
  }
  void PushLateInputReport(std::span<const std::uint8_t> report, int delayMs) override {
    Push(report, delayMs, false);
  }

  void Push(std::span<const std::uint8_t> report, int delayMs, bool inOrder) {
    {
      std::lock_guard lock(m_mutex);
      if (m_gone) return;
      m_queue.Push(report, delayMs, inOrder);
    }
    m_cv.notify_all();
  }

  void Disconnect() override {
    {
      std::lock_guard lock(m_mutex);
      m_gone = true;
      m_queue.Clear();
    }
    m_cv.notify_all();
  }

  void Wake() {
    {
      std::lock_guard lock(m_mutex);
      // The flag stays set until a Read consumes it, so a Wake between two reads is not lost.
      // Several Wakes before that Read count as one.
      m_wake = true;
    }
    m_cv.notify_all();
  }

  [[nodiscard]] bool IsGone() const {
    std::lock_guard lock(m_mutex);
    return m_gone;
  }

  int Read(std::uint8_t* buffer, int capacity, int timeoutMs) {
    std::unique_lock lock(m_mutex);
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
      if (m_wake) {
        m_wake = false;
        return 0;
      }
      if (m_gone) return -1;
      const Clock::time_point now = Clock::now();
      if (m_queue.FirstDue(now) != nullptr) {
        const std::vector<std::uint8_t> report = m_queue.TakeFirst();
        if (buffer == nullptr || capacity <= 0) return 0;
        const int n = std::min(capacity, static_cast<int>(report.size()));
        std::memcpy(buffer, report.data(), static_cast<std::size_t>(n));
        return n;
      }
      if (limited && now >= deadline) return 0;
      // Sleep until the next report is due, the deadline passes or someone notifies.
      Clock::time_point until = Clock::time_point::max();
      if (!m_queue.Empty()) until = m_queue.NextDue();
      if (limited) until = std::min(until, deadline);
      if (until == Clock::time_point::max())
        m_cv.wait(lock);
      else
        m_cv.wait_until(lock, until);
    }
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  CDueReports m_queue;  // guarded by m_mutex
  bool m_wake = false;
  bool m_gone = false;
};

class EmuConnection final : public HidConnection {
 public:
  EmuConnection(std::shared_ptr<IVirtualHidDevice> device, std::shared_ptr<EmuHost> host)
      : m_device(std::move(device)), m_host(std::move(host)),
        m_inputLength(m_device->InputReportLength()),
        m_outputLength(m_device->OutputReportLength()) {}

  // The device was given a raw host pointer in Attach, so it has to let go of it before m_host
  // releases the host.
  ~EmuConnection() override { m_device->Detach(m_host.get()); }

  [[nodiscard]] int InputReportLength() const override { return m_inputLength; }
  [[nodiscard]] int OutputReportLength() const override { return m_outputLength; }

  int Read(std::uint8_t* buffer, int capacity, int timeoutMs) override {
    return m_host->Read(buffer, capacity, timeoutMs);
  }

  int Write(const std::uint8_t* report, int length) override {
    if (report == nullptr || length <= 0 || length > m_outputLength) return -1;
    if (m_host->IsGone()) return -1;
    // No host or backend lock is held here, so the device may push its answer from inside this
    // call.
    if (!m_device->OnOutputReport(std::span<const std::uint8_t>(report, static_cast<std::size_t>(length))))
      return -1;
    return length;
  }

  void Wake() override { m_host->Wake(); }

 private:
  // Declared before the lengths because their initialisers call through m_device.
  std::shared_ptr<IVirtualHidDevice> m_device;
  std::shared_ptr<EmuHost> m_host;
  int m_inputLength;
  int m_outputLength;
};

}  // namespace

struct EmuBackend::Entry {
  std::string name;
  std::shared_ptr<IVirtualHidDevice> device;
  /// Hosts of the connections opened on this entry, to disconnect when it is removed.
  std::vector<std::weak_ptr<EmuHost>> hosts;
};

EmuBackend::EmuBackend() = default;

EmuBackend::~EmuBackend() { Clear(); }

bool EmuBackend::Register(const std::string& name, std::shared_ptr<IVirtualHidDevice> device) {
  if (name.empty() || device == nullptr) return false;
  std::lock_guard lock(m_mutex);
  for (const auto& entry : m_entries)
    if (entry->name == name) return false;
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->device = std::move(device);
  m_entries.push_back(std::move(entry));
  return true;
}

bool EmuBackend::Unregister(const std::string& name) {
  // Keeps the entry alive after it leaves the list. Once erased, Open can no longer find it, so
  // its hosts can be walked without the lock.
  std::shared_ptr<Entry> removed;
  {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const auto& entry) { return entry->name == name; });
    if (it == m_entries.end()) return false;
    removed = *it;
    m_entries.erase(it);
  }
  for (const auto& weak : removed->hosts)
    if (auto host = weak.lock()) host->Disconnect();
  return true;
}

void EmuBackend::Clear() {
  // Names are copied first because Unregister takes the same non-recursive mutex and changes the
  // list being walked.
  std::vector<std::string> names;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_entries) names.push_back(entry->name);
  }
  for (const auto& name : names) Unregister(name);
}

std::string EmuBackend::PathFor(std::string_view name) {
  return std::string(kPathPrefix) + std::string(name);
}

void EmuBackend::Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                           std::vector<HidDeviceEntry>& out) {
  std::lock_guard lock(m_mutex);
  for (const auto& entry : m_entries) {
    const IVirtualHidDevice& device = *entry->device;
    if (!device.IsPresent() || device.VendorId() != vendorId || device.ProductId() != productId)
      continue;
    out.push_back({PathFor(entry->name), device.VendorId(), device.ProductId()});
  }
}

bool EmuBackend::Handles(std::string_view path) const { return path.starts_with(kPathPrefix); }

std::unique_ptr<HidConnection> EmuBackend::Open(const std::string& path) {
  if (!Handles(path)) return nullptr;
  const std::string_view name = std::string_view(path).substr(kPathPrefix.size());
  // Held across Attach, so a device must not call back into this backend from there. In return,
  // Unregister cannot slip in between the lookup and the recording of the host.
  std::lock_guard lock(m_mutex);
  auto it = std::find_if(m_entries.begin(), m_entries.end(),
                         [&](const auto& entry) { return entry->name == name; });
  if (it == m_entries.end()) return nullptr;
  Entry& entry = **it;
  auto host = std::make_shared<EmuHost>();
  if (!entry.device->Attach(host.get())) return nullptr;
  // Drops hosts of closed connections, so repeated opening does not grow the list without bound.
  std::erase_if(entry.hosts, [](const auto& weak) { return weak.expired(); });
  entry.hosts.push_back(host);
  return std::make_unique<EmuConnection>(entry.device, std::move(host));
}

}  // namespace velmora
