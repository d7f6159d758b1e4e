#pragma once
// The effect controller against an emulated box in this process (CEmuBoxRig: a
// CVirtualBox behind the emu backend, reached through a real CDeviceManager and its
// receive thread), with a manual clock and a fake window timer so that the throttle runs
// without sleeping.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/HidDevice/CheckByte.h"
#include "effect/ParamTable.h"
#include "effect/TimerHost.h"
#include "tests/support/EmuBoxRig.h"

namespace velmora::testing {

/// Window timers that fire only when the test says so.
class CFakeTimerHost final : public ITimerHost {
 public:
  bool SetTimer(int id, unsigned intervalMs) override {
    m_armed[id] = intervalMs;
    ++setCount;
    return true;
  }
  void KillTimer(int id) override {
    m_armed.erase(id);
    ++killCount;
  }
  [[nodiscard]] bool IsArmed(int id) const { return m_armed.count(id) != 0; }
  [[nodiscard]] unsigned Interval(int id) const {
    auto it = m_armed.find(id);
    return it == m_armed.end() ? 0 : it->second;
  }

  int setCount = 0;
  int killCount = 0;

 private:
  std::map<int, unsigned> m_armed;
};

class CManualClock final : public IClock {
 public:
  [[nodiscard]] std::uint32_t TickCount() const override { return now; }
  void Advance(std::uint32_t ms) { now += ms; }
  std::uint32_t now = 100000;
};

/// A box whose replies to one command are changed before they are sent: a sane reply
/// with one field broken. Everything else is answered by the wrapped emulator.
class CEditedBox final : public VirtualHidDeviceBase {
 public:
  using Frame = CVirtualBox::Frame;
  using Edit = std::function<void(Frame& reply)>;

  explicit CEditedBox(std::shared_ptr<CVirtualBox> box) : m_box(std::move(box)) {}

  void EditReplies(std::uint8_t command, Edit edit) {
    std::lock_guard lock(m_mutex);
    m_edits[command] = std::move(edit);
  }
  [[nodiscard]] int RequestCount(std::uint8_t command) const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const Frame& f : m_requests) n += f[0] == command ? 1 : 0;
    return n;
  }

  [[nodiscard]] std::uint16_t VendorId() const override { return CVirtualBox::kVendorId; }
  [[nodiscard]] std::uint16_t ProductId() const override { return CVirtualBox::kProductId; }
  [[nodiscard]] int InputReportLength() const override { return CVirtualBox::kReportLength; }
  [[nodiscard]] int OutputReportLength() const override { return CVirtualBox::kReportLength; }
  [[nodiscard]] bool OnOutputReport(std::span<const std::uint8_t> report) override {
    if (report.empty() || report[0] != 0) return false;
    Frame request{};
    std::copy_n(report.begin() + 1, std::min<std::size_t>(report.size() - 1, request.size()),
                request.begin());
    std::optional<Frame> reply = m_box->Process(request);
    {
      std::lock_guard lock(m_mutex);
      m_requests.push_back(request);
      auto edit = m_edits.find(request[0]);
      if (reply && edit != m_edits.end()) {
        edit->second(*reply);
        CVirtualBox::Seal(*reply);
      }
    }
    if (!reply) return true;
    std::array<std::uint8_t, CVirtualBox::kReportLength> out{};
    std::copy(reply->begin(), reply->end(), out.begin() + 1);
    SendInputReport(out, 0);
    return true;
  }

 private:
  std::shared_ptr<CVirtualBox> m_box;
  mutable std::mutex m_mutex;
  std::map<std::uint8_t, Edit> m_edits;
  std::vector<Frame> m_requests;
};

/// One 0x9C item as the box receives it.
struct BatchItem {
  int offset = 0;
  int sizeKind = 0;
  int value = 0;
  friend bool operator==(const BatchItem&, const BatchItem&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const BatchItem& item) {
  return out << "{offset " << item.offset << ", kind " << item.sizeKind << ", value "
             << item.value << "}";
}

inline std::vector<BatchItem> ItemsOf(const CVirtualBox::Frame& packet) {
  std::vector<BatchItem> items;
  for (int i = 0; i < packet[4]; ++i) {
    const auto at = static_cast<std::size_t>(5 + 5 * i);
    items.push_back({packet[at] | (packet[at + 1] << 8), packet[at + 2],
                     packet[at + 3] | (packet[at + 4] << 8)});
  }
  return items;
}

/// The item SetParam(index, ...) produces, from the parameter table.
inline BatchItem ItemFor(int index, int value) {
  const ParamEntry* entry = ParamTable::At(index);
  return {entry->offset, static_cast<int>(entry->sizeKind), value & 0xFFFF};
}

class ControllerTest : public ::testing::Test, protected CEmuBoxRig {
 protected:
  using Frame = CVirtualBox::Frame;

  /// Plugs device in (the emulator itself unless a test gives another one) and starts
  /// the device manager; the controller is set up but not connected.
  void SetUpWith(std::shared_ptr<IVirtualHidDevice> device) {
    m_controller.SetClock(&m_clock);
    m_controller.SetTimerHost(&m_timers);
    ASSERT_TRUE(device ? StartRig(std::move(device)) : StartRigWithoutBox());
  }
  void SetUp() override { SetUpWith(m_box); }
  void TearDown() override { StopRig(); }

  /// Connects the way the program does at start-up: the device manager opens the box,
  /// the controller's handshake and block read run inside.
  void ConnectBox() {
    ASSERT_TRUE(CEmuBoxRig::ConnectBox());
    ASSERT_TRUE(m_controller.IsConnected());
    m_box->ClearRequests();
  }

  /// Requests of one command the box received, oldest first.
  [[nodiscard]] std::vector<Frame> Sent(std::uint8_t command) const {
    std::vector<Frame> out;
    for (const Frame& f : m_box->Requests())
      if (f[0] == command) out.push_back(f);
    return out;
  }
  [[nodiscard]] std::vector<std::vector<BatchItem>> Batches() const {
    std::vector<std::vector<BatchItem>> out;
    for (const Frame& f : Sent(0x9C)) out.push_back(ItemsOf(f));
    return out;
  }
  /// Every 0x9C item the box received, in order.
  [[nodiscard]] std::vector<BatchItem> AllItems() const {
    std::vector<BatchItem> out;
    for (const auto& batch : Batches()) out.insert(out.end(), batch.begin(), batch.end());
    return out;
  }

  /// Starts a quiet period of the throttle now: the next change waits for the timer.
  void HoldThrottle() { m_controller.FlushNow(); }
  /// Lets the flush timer fire if it is armed.
  void FireFlushTimer() {
    if (m_timers.IsArmed(CEffectController::kFlushTimerId))
      m_controller.OnTimer(CEffectController::kFlushTimerId);
  }

  CManualClock m_clock;
  CFakeTimerHost m_timers;
  TuningValues& m_values = m_tuning;
};

/// A rule that makes every attempt of one command fail (5 tries), after `skip` requests
/// of that command went through.
inline FaultRule FailCommand(std::uint8_t command, FaultKind kind = FaultKind::Refuse, int skip = 0) {
  FaultRule rule;
  rule.kind = kind;
  rule.command = command;
  rule.count = CEffectController::kTries;
  rule.skip = skip;
  return rule;
}

}  // namespace velmora::testing
