#pragma once
// A protocol connected to a scripted box through a running receive thread.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "FakeHid.h"
#include "common/HidDevice/Protocol.h"

namespace velmora::test {

/// Owner with its own receive thread; records unsolicited reports.
class TestOwner final : public IProtocolOwner {
 public:
  TestOwner() { EXPECT_EQ(m_thread.Start(), 1); }
  CHidRecvThread* RecvThread() override { return &m_thread; }
  void OnUnsolicitedReport(CProtocol&, const std::uint8_t* report) override {
    Frame frame{};
    std::copy(report, report + kFrameSize, frame.begin());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reports.push_back(frame);
    m_cv.notify_all();
  }
  std::vector<Frame> Reports() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reports;
  }
  bool WaitReports(std::size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_reports.size() >= count; });
  }
  CHidRecvThread& Thread() { return m_thread; }

 private:
  CHidRecvThread m_thread;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Frame> m_reports;
};

/// The base protocol with the device-specific slots filled in; records what the receive
/// loop delivers and whether running was still set at that moment.
class TestProtocol final : public CProtocol {
 public:
  using CProtocol::CProtocol;
  ~TestProtocol() override {
    DetachFromRecvThread();
    if (destroyed != nullptr) destroyed->Set();
  }
  int OnDeviceNotify(const std::uint8_t*, int) override { return 1; }
  int GetDeviceInfo(int, void*, int) override { return 0; }
  int Execute(int, const std::uint8_t*, int) override { return 0; }
  int HandleReport(const std::uint8_t* report) override {
    return consumeCode.load() >= 0 && report[0] == consumeCode.load() ? 1 : 0;
  }
  void OnReceiveReport(const std::uint8_t* report) override {
    ++delivered;
    if (!IsRunning()) ++deliveredAfterStop;
    CProtocol::OnReceiveReport(report);
  }

  std::atomic<int> consumeCode{-1};
  /// Set when the object is destroyed (not owned; may be null).
  CSyncEvent* destroyed = nullptr;
  std::atomic<int> delivered{0};
  std::atomic<int> deliveredAfterStop{0};
};

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_set.Add(&m_backend);
    m_box = m_backend.Add("a");
    m_protocol = std::make_unique<TestProtocol>(m_set);
    m_protocol->SetOwner(&m_owner);
    ASSERT_EQ(m_protocol->Init(0x2B53, 0x0019, m_box->Path()), 1);
    ASSERT_EQ(m_protocol->OnConnectDevice(0), 1);
  }
  void TearDown() override {
    if (m_protocol) m_protocol->OnDisconnectDevice();
    m_protocol.reset();
  }

  FakeBackend m_backend;
  HidBackendSet m_set;
  LogCapture m_log;
  TestOwner m_owner;
  std::shared_ptr<FakeBox> m_box;
  std::unique_ptr<TestProtocol> m_protocol;
};

}  // namespace velmora::test
