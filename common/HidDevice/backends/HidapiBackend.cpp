/*
 * Reaches real devices through hidapi and adapts its reads to the HidConnection contract. Open
 * takes the report lengths from the kernel's descriptor file, or fallback values, and they decide
 * the buffer size and whether a report id has to be put in front. Read splits its wait into short
 * slices so that it can notice Wake, which just sets an atomic flag. A failed read marks the
 * connection as failed for later reads and writes.
 */
#include "common/HidDevice/backends/HidapiBackend.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace velmora {
namespace {

/// hid_init once per process; hidapi is left initialised until the process ends.
bool EnsureHidapi() {
  // call_once makes concurrent first callers wait for the result. A failed hid_init is remembered
  // and not tried again.
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = hid_init() == 0; });
  return ok;
}

class HidapiConnection final : public HidConnection {
 public:
  // Takes ownership of device, which the destructor closes. The buffer has at least one byte, so
  // that size() - skip in Read cannot wrap when skip is 1.
  HidapiConnection(hid_device* device, ReportLengths lengths)
      : m_device(device), m_lengths(lengths), m_readBuffer(static_cast<std::size_t>(std::max(lengths.input, 1))) {}
  ~HidapiConnection() override { hid_close(m_device); }

  [[nodiscard]] int InputReportLength() const override { return m_lengths.input; }
  [[nodiscard]] int OutputReportLength() const override { return m_lengths.output; }

  int Read(std::uint8_t* buffer, int capacity, int timeoutMs) override {
    if (m_failed.load()) return -1;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // Without report ids hidraw gives the data alone; put report id 0 in front so that
    // every backend hands out reports id first.
    const std::size_t skip = m_lengths.numbered ? 0 : 1;
    for (;;) {
      // Checked before each slice, and cleared by the same atomic step, so one Wake ends one Read.
      if (m_wake.exchange(false)) return 0;
      int slice = HidapiBackend::kReadSliceMs;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Timeout 0 is exempt: its deadline has already passed, yet it must still poll the device
        // once, with a slice of 0, before the check at the end of the loop returns.
        if (left <= 0 && timeoutMs > 0) return 0;
        // A timeout of 120 ms with no data becomes waits of about 50, 50 and 20 ms; a negative
        // timeout uses full slices without end.
        slice = static_cast<int>(std::min<long long>(slice, std::max<long long>(left, 0)));
      }
      const int n = hid_read_timeout(m_device, m_readBuffer.data() + skip, m_readBuffer.size() - skip, slice);
      if (n < 0) {
        m_failed.store(true);
        return -1;
      }
      if (n > 0) {
        if (skip == 1) m_readBuffer[0] = 0;
        if (buffer == nullptr || capacity <= 0) return 0;
        // For an unnumbered device a 64-byte read returns 65, as the added id byte counts.
        const int length = std::min(capacity, n + static_cast<int>(skip));
        std::memcpy(buffer, m_readBuffer.data(), static_cast<std::size_t>(length));
        return length;
      }
      if (timeoutMs == 0) return 0;
    }
  }

  int Write(const std::uint8_t* report, int length) override {
    if (report == nullptr || length <= 0 || length > m_lengths.output || m_failed.load()) return -1;
    // hidapi takes the report id as the first byte and drops id 0 for devices without ids.
    const int n = hid_write(m_device, report, static_cast<std::size_t>(length));
    return n < 0 ? -1 : length;
  }

  void Wake() override { m_wake.store(true); }

 private:
  hid_device* m_device;
  ReportLengths m_lengths;
  std::vector<std::uint8_t> m_readBuffer;
  // Atomic because Wake, Read and Write may run on different threads without a lock.
  std::atomic<bool> m_wake{false};
  std::atomic<bool> m_failed{false};
};

}  // namespace

void HidapiBackend::Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                              std::vector<HidDeviceEntry>& out) {
  if (!EnsureHidapi()) return;
  hid_device_info* list = hid_enumerate(vendorId, productId);
  for (hid_device_info* info = list; info != nullptr; info = info->next) {
    // hid_enumerate treats 0 as "any"; the caller asked for exact ids.
    if (info->path == nullptr || info->vendor_id != vendorId || info->product_id != productId) continue;
    // The path is copied into a std::string here, as info->path dies with the list below.
    out.push_back({info->path, info->vendor_id, info->product_id});
  }
  hid_free_enumeration(list);
}

bool HidapiBackend::Handles(std::string_view path) const {
  // Other prefixes must be refused because a HidBackendSet opens through the first backend that
  // accepts the path, and DefaultHidBackends puts this one first.
  return !path.empty() && !path.starts_with("emu:") && !path.starts_with("vhid:");
}

std::unique_ptr<HidConnection> HidapiBackend::Open(const std::string& path) {
  if (!Handles(path) || !EnsureHidapi()) return nullptr;
  hid_device* device = hid_open_path(path.c_str());
  if (device == nullptr) return nullptr;
  const std::string descriptorPath = DescriptorPathFor(path);
  const ReportLengths lengths =
      descriptorPath.empty() ? kFallbackReportLengths : ReportLengthsFromFile(descriptorPath);
  return std::make_unique<HidapiConnection>(device, lengths);
}

std::string HidapiBackend::DescriptorPathFor(std::string_view devicePath) {
  constexpr std::string_view kDev = "/dev/";
  if (!devicePath.starts_with(kDev)) return {};
  const std::string_view node = devicePath.substr(kDev.size());
  if (!node.starts_with("hidraw") || node.size() == 6) return {};
  // Digits alone may follow "hidraw", so no slash or ".." from the device path can end up in the
  // sysfs path.
  if (!std::all_of(node.begin() + 6, node.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  return "/sys/class/hidraw/" + std::string(node) + "/device/report_descriptor";
}

ReportLengths HidapiBackend::ReportLengthsFromFile(const std::string& descriptorPath) {
  std::ifstream file(descriptorPath, std::ios::binary);
  if (!file) return kFallbackReportLengths;
  // HID descriptors are at most 4096 bytes (HID_MAX_DESCRIPTOR_SIZE).
  std::vector<std::uint8_t> bytes;
  // The loop may read one byte past the limit, 4097 in all, which tells an oversized file from one
  // of exactly 4096 bytes.
  char c;
  while (bytes.size() <= 4096 && file.get(c)) bytes.push_back(static_cast<std::uint8_t>(c));
  if (bytes.empty() || bytes.size() > 4096) return kFallbackReportLengths;
  // Parsed into a local that is returned on success only, so a half-parsed descriptor cannot leak
  // partial lengths.
  ReportLengths lengths;
  if (!ParseReportDescriptor(bytes, lengths)) return kFallbackReportLengths;
  return lengths;
}

}  // namespace velmora
