// A whole-block read (0x94 + 21 x 0x96) over vhid against velmora-boxsim, next to the
// raw round trip of one 65-byte report on the same socket, at a reply latency of 0 and
// 1 ms. Each latency gets its own velmora-boxsim child process; both measurements of a
// latency talk to the same process.
//
// BM_RawRoundTrip: write one 65-byte report (a 0x94 request) on the vhid connection and
// read the 65-byte reply; no protocol layer.
// BM_BlockRead: the block read through CProtocolDev::SendAndReceive (receive thread,
// reply matching, check byte), 22 transactions. Its counters give the mean raw round
// trip measured just before on the same box (raw_rt_us), the mean block read (block_us)
// and ratio = block read / (21 x raw round trip).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/HidDevice/CheckByte.h"
#include "common/HidDevice/Protocol.h"
#include "common/HidDevice/ProtocolDev.h"
#include "common/HidDevice/backends/UniqueFd.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "tests/support/BoxsimProcess.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;
using testing::CBoxsimProcess;

// One velmora-boxsim child per latency, on a private folder, ended at exit; its socket
// path is empty when it did not start.
CBoxsimProcess& ChildFor(int latencyMs) {
  static std::map<int, std::unique_ptr<CBoxsimProcess>> children;
  auto& child = children[latencyMs];
  if (!child) {
    child = std::make_unique<CBoxsimProcess>(VELMORA_BOXSIM_PATH);
    std::string error;
    (void)child->StartPrivate("bench", {"--latency-ms", std::to_string(latencyMs)}, error);
  }
  return *child;
}

std::array<std::uint8_t, 65> StatusReport() {
  std::array<std::uint8_t, 65> report{};
  report[1] = 0x94;
  report[64] = ComputeCheckByte(report.data() + 1, 63);
  return report;
}

/// One raw round trip; false when the reply did not come.
bool RawRoundTrip(HidConnection& connection, const std::array<std::uint8_t, 65>& report) {
  std::array<std::uint8_t, 65> reply{};
  return connection.Write(report.data(), 65) == 65 && connection.Read(reply.data(), 65, 1000) == 65 &&
         reply[1] == 0x95;
}

/// Mean of 500 raw round trips in microseconds (timed like the block reads: total over
/// count); negative on failure.
double MeanRawRoundTripUs(HidConnection& connection) {
  constexpr int kCount = 500;
  const auto report = StatusReport();
  const auto start = Clock::now();
  for (int i = 0; i < kCount; ++i)
    if (!RawRoundTrip(connection, report)) return -1;
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kCount;
}

void BM_RawRoundTrip(benchmark::State& state) {
  const int latency = static_cast<int>(state.range(0));
  CBoxsimProcess& child = ChildFor(latency);
  VhidBackend backend;
  auto connection = child.SocketPath().empty() ? nullptr : backend.Open("vhid:" + child.SocketPath());
  if (!connection) {
    state.SkipWithError("velmora-boxsim did not start");
    return;
  }
  const auto report = StatusReport();
  for (auto _ : state)
    if (!RawRoundTrip(*connection, report)) {
      state.SkipWithError("no reply");
      break;
    }
}
BENCHMARK(BM_RawRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The device manager's part for a protocol: the receive thread.
class BenchOwner final : public IProtocolOwner {
 public:
  BenchOwner() { m_thread.Start(); }
  ~BenchOwner() { m_thread.Stop(); }
  CHidRecvThread* RecvThread() override { return &m_thread; }
  void OnUnsolicitedReport(CProtocol&, const std::uint8_t*) override {}

 private:
  CHidRecvThread m_thread;
};

/// 0x94 then 21 x 0x96 with SendAndReceive (5 tries, 200 ms), checking what the
/// controller checks: slot 1..11, size 1206, each chunk number echoed.
bool ReadBlock(CProtocol& protocol, std::array<std::uint8_t, 1206>& block) {
  Frame request{};
  Frame reply{};
  request[0] = 0x94;
  if (!protocol.SendAndReceive(request, reply, 5, 200)) return false;
  if (reply[4] < 1 || reply[4] > 11 || (reply[5] | (reply[6] << 8)) != 1206) return false;
  for (int i = 0; i < 21; ++i) {
    request.fill(0);
    request[0] = 0x96;
    request[2] = static_cast<std::uint8_t>(i);
    if (!protocol.SendAndReceive(request, reply, 5, 200) || reply[2] != i) return false;
    const int n = i < 20 ? 59 : 26;
    std::copy_n(reply.begin() + 4, n, block.begin() + 59 * i);
  }
  return true;
}

void BM_BlockRead(benchmark::State& state) {
  const int latency = static_cast<int>(state.range(0));
  CBoxsimProcess& child = ChildFor(latency);
  if (child.SocketPath().empty()) {
    state.SkipWithError("velmora-boxsim did not start");
    return;
  }
  const std::string path = "vhid:" + child.SocketPath();
  VhidBackend vhid;
  HidBackendSet backends;
  backends.Add(&vhid);

  double rawUs = -1;
  {
    auto raw = vhid.Open(path);
    if (raw) rawUs = MeanRawRoundTripUs(*raw);
  }
  BenchOwner owner;
  CProtocolDev protocol(backends);
  protocol.SetOwner(&owner);
  protocol.Init(0x2B53, 0x0019, path);
  if (rawUs < 0 || !protocol.OnConnectDevice(0)) {
    state.SkipWithError("cannot connect");
    return;
  }
  std::array<std::uint8_t, 1206> block{};
  const auto start = Clock::now();
  std::int64_t reads = 0;
  for (auto _ : state) {
    if (!ReadBlock(protocol, block)) {
      state.SkipWithError("block read failed");
      break;
    }
    ++reads;
  }
  const double blockUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                         static_cast<double>(std::max<std::int64_t>(reads, 1));
  benchmark::DoNotOptimize(block);
  protocol.OnDisconnectDevice();

  state.counters["raw_rt_us"] = rawUs;
  state.counters["block_us"] = blockUs;
  state.counters["ratio"] = blockUs / (21.0 * rawUs);
}
BENCHMARK(BM_BlockRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
