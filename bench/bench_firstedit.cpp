// The first edit of a gesture on the wire: from CEffectController::SetParam of a change
// after a quiet period (which the throttle sends at once) to its 0x9C report leaving
// the backend, over vhid against a velmora-boxsim child process, through the real
// device manager, protocol and receive thread.
//
// The backend is wrapped so that the write of a 0x9C report is timed where it leaves:
// when the socket write returns. The throttle's clock is a manual one stepped by a
// second before every edit, so each edit comes after a quiet period without the
// benchmark sleeping; the window timer is a stub (the first change never needs it).
//
// BM_FirstEditOnTheWire: iteration time = SetParam called -> 0x9C written (manual time).
// Counters: to_write_us (the same, mean), before_write_us (SetParam -> backend Write
// entered: the controller, the protocol and the check byte), write_us (the socket
// write itself) and set_param_us (the whole SetParam, which waits for the box's reply).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "effect/TimerHost.h"
#include "effect/TuningValues.h"
#include "tests/support/BoxsimProcess.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;
constexpr std::uint8_t kBatchCommand = 0x9C;

/// When the last 0x9C report entered and left the backend.
struct WriteTimes {
  Clock::time_point entered{};
  Clock::time_point left{};
  int batches = 0;
};

/// A connection that times the writes of 0x9C reports (on the thread that writes).
class CTimedConnection final : public HidConnection {
 public:
  CTimedConnection(std::unique_ptr<HidConnection> inner, WriteTimes& times)
      : m_inner(std::move(inner)), m_times(times) {}
  [[nodiscard]] int InputReportLength() const override { return m_inner->InputReportLength(); }
  [[nodiscard]] int OutputReportLength() const override { return m_inner->OutputReportLength(); }
  int Read(std::uint8_t* buffer, int capacity, int timeoutMs) override {
    return m_inner->Read(buffer, capacity, timeoutMs);
  }
  int Write(const std::uint8_t* report, int length) override {
    const bool batch = length > 1 && report[1] == kBatchCommand;  // report id, then the frame
    const Clock::time_point entered = Clock::now();
    const int written = m_inner->Write(report, length);
    if (batch) {
      m_times.entered = entered;
      m_times.left = Clock::now();
      ++m_times.batches;
    }
    return written;
  }
  void Wake() override { m_inner->Wake(); }

 private:
  std::unique_ptr<HidConnection> m_inner;
  WriteTimes& m_times;
};

/// The vhid backend with timed connections.
class CTimedBackend final : public HidBackend {
 public:
  explicit CTimedBackend(HidBackend& inner) : m_inner(inner) {}
  [[nodiscard]] std::string_view Name() const override { return m_inner.Name(); }
  void Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                 std::vector<HidDeviceEntry>& out) override {
    m_inner.Enumerate(vendorId, productId, out);
  }
  [[nodiscard]] bool Handles(std::string_view path) const override { return m_inner.Handles(path); }
  [[nodiscard]] std::unique_ptr<HidConnection> Open(const std::string& path) override {
    auto connection = m_inner.Open(path);
    if (!connection) return nullptr;
    return std::make_unique<CTimedConnection>(std::move(connection), times);
  }

  WriteTimes times;

 private:
  HidBackend& m_inner;
};

class CSteppedClock final : public IClock {
 public:
  [[nodiscard]] std::uint32_t TickCount() const override { return now; }
  std::uint32_t now = 100000;
};

class CStubTimers final : public ITimerHost {
 public:
  bool SetTimer(int, unsigned) override { return true; }
  void KillTimer(int) override {}
};

double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_FirstEditOnTheWire(benchmark::State& state) {
  testing::CBoxsimProcess child(VELMORA_BOXSIM_PATH);
  std::string error;
  if (!child.StartPrivate("bench", {"--latency-ms", "0"}, error)) {
    state.SkipWithError("velmora-boxsim did not start");
    return;
  }
  VhidBackend vhid;
  CTimedBackend timed(vhid);
  HidBackendSet backends;
  backends.Add(&timed);
  CDeviceManager manager(backends);
  CSteppedClock clock;
  CStubTimers timers;
  CEffectController controller;
  controller.SetClock(&clock);
  controller.SetTimerHost(&timers);
  controller.Init(&manager, TuningValues{});
  if (manager.CreateRecvThread() != 1 || manager.ConnectDevicePath("vhid:" + child.SocketPath()) != 1 ||
      !controller.IsConnected()) {
    state.SkipWithError("cannot connect to the box");
    return;
  }

  // Box2_EQ4_Gain of the typical drag, alternating so that every call is a change.
  const int index = param_index::EqGain(2, 4);
  std::uint16_t value = 100;
  double toWrite = 0.0, beforeWrite = 0.0, write = 0.0, setParam = 0.0;
  std::int64_t edits = 0;
  for (auto _ : state) {
    clock.now += 1000;  // a quiet period since the last flush
    value = value == 100 ? 150 : 100;
    const int batchesBefore = timed.times.batches;
    const Clock::time_point start = Clock::now();
    controller.SetParam(index, value);
    const Clock::time_point end = Clock::now();
    if (timed.times.batches != batchesBefore + 1 || controller.UnconfirmedCount() != 0) {
      state.SkipWithError("the edit did not go out at once in one packet");
      break;
    }
    const double us = Us(timed.times.left - start);
    state.SetIterationTime(us / 1e6);
    toWrite += us;
    beforeWrite += Us(timed.times.entered - start);
    write += Us(timed.times.left - timed.times.entered);
    setParam += Us(end - start);
    ++edits;
  }
  manager.DisconnectDevice();
  controller.Init(nullptr, TuningValues{});
  const double n = static_cast<double>(std::max<std::int64_t>(edits, 1));
  state.counters["to_write_us"] = toWrite / n;
  state.counters["before_write_us"] = beforeWrite / n;
  state.counters["write_us"] = write / n;
  state.counters["set_param_us"] = setParam / n;
}
BENCHMARK(BM_FirstEditOnTheWire)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
