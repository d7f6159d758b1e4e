#include "common/HidDevice/Protocol.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include "common/HidDevice/CheckByte.h"
#include "common/HidDevice/Log.h"

namespace velmora {
namespace {

long TickCountMs() {
  using namespace std::chrono;
  return static_cast<long>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread for its lifetime, then puts
// the previous mask back. A thread started meanwhile keeps them blocked.
class CTerminationSignalsBlocked {
 public:
#ifndef _WIN32
  CTerminationSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    m_saved = pthread_sigmask(SIG_BLOCK, &set, &m_previous) == 0;
  }
  ~CTerminationSignalsBlocked() {
    if (m_saved) (void)pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }

 private:
  sigset_t m_previous{};
  bool m_saved = false;
#else
  // Windows delivers Ctrl-C to a thread of its own: there is nothing to block.
  CTerminationSignalsBlocked() {}
#endif
};

}  // namespace

// CProtocol

CProtocol::CProtocol(const HidBackendSet& backends) : m_hid(backends) {}

CProtocol::~CProtocol() {
  DetachFromRecvThread();
  m_hid.CloseDevice();
}

void CProtocol::DetachFromRecvThread() {
  if (m_pRecvThread == nullptr) return;
  // Normally OnDisconnectDevice has ended the loop already and this returns at once; a
  // protocol deleted without it must still not leave the thread inside the object.
  RequestLoopStop();
  if (!m_pRecvThread->Forget(*this)) {
    // The object is being destroyed: freeing it now would leave the thread reading into
    // freed memory, so a destructor can only wait. The device manager never comes here
    // with a blocked loop: it hands protocols to CHidRecvThread::Release, which waits a
    // bounded time and leaves the deletion to the thread.
    VELMORA_LOG_ERROR("protocol deleted while its receive loop still runs; waiting for the loop.");
    while (!m_pRecvThread->Forget(*this)) {
    }
  }
  m_pRecvThread = nullptr;
}

int CProtocol::HandleReport(const std::uint8_t* /*report*/) { return 0; }

int CProtocol::OnConnectDevice(int /*reserved*/) {
  if (!m_hid.OpenDevice(m_devicePath)) return 0;
  CHidRecvThread* thread = m_pOwner != nullptr ? m_pOwner->RecvThread() : nullptr;
  if (thread == nullptr) {
    VELMORA_LOG_ERROR("no receive thread.");
    m_hid.CloseDevice();
    return 0;
  }
  m_loopStopped.Reset();
  m_loopPause.Reset();
  m_running.store(1);
  m_pRecvThread = thread;
  if (!thread->HandOver(*this)) {
    VELMORA_LOG_ERROR("receive thread is still blocked in an earlier connection's read.");
    m_running.store(0);
    m_pRecvThread = nullptr;
    m_hid.CloseDevice();
    return 0;
  }
  return 1;
}

void CProtocol::OnDisconnectDevice() {
  StopRunning();
  m_loopPause.Set();
  m_hid.SignalReadEvent();
  // Only a protocol that was handed to the receive thread has a loop to wait for; the
  // loop-stopped event was cleared when it was handed over, and a loop that has not
  // started yet sees running = 0 and returns at once.
  if (m_pRecvThread != nullptr &&
      m_loopStopped.Wait(kLoopStopLimitMs) != CSyncEvent::WaitResult::Signalled) {
    VELMORA_LOG_ERROR("receive loop did not stop within %d ms.", kLoopStopLimitMs);
  }
  m_hid.CloseDevice();
}

void CProtocol::StopRunning() {
  const std::lock_guard<std::recursive_mutex> delivering(m_deliveryLock);
  m_running.store(0);
}

void CProtocol::RequestLoopStop() {
  StopRunning();
  m_loopPause.Set();
  m_hid.SignalReadEvent();
}

int CProtocol::Init(std::uint16_t vendorId, std::uint16_t productId, std::string_view devicePath) {
  m_running.store(0);
  m_hid.CloseDevice();
  m_vendorId = vendorId;
  m_productId = productId;
  m_replyLength = kFrameSize;
  m_writeLength = kFrameSize;
  m_devicePath.assign(devicePath);
  return 1;
}

int CProtocol::CheckReply(const std::uint8_t* reply, std::uint8_t expectedCode, int length) {
  if (reply == nullptr || length < 0 || length >= kFrameSize) {
    VELMORA_LOG_ERROR("CheckReply error: invalid length %d", length);
    return 0;
  }
  const std::uint8_t check = ComputeCheckByte(reply, static_cast<std::size_t>(length));
  if (check != reply[63]) {
    VELMORA_LOG_ERROR("CheckReply error: reply crc 0x%02x != 0x%02x  cmd=0x%02x", reply[63], check,
                      reply[0]);
    return 0;
  }
  if (reply[0] != expectedCode) {
    VELMORA_LOG_ERROR("CheckReply error: reply cmd 0x%02x != 0x%02x", reply[0], expectedCode);
    return 0;
  }
  if (reply[3] != kReplyAccepted) {
    VELMORA_LOG_ERROR("CheckReply error: reply falg 0x%02x != 0x%02x  cmd=0x%02x", reply[3], 255,
                      reply[0]);
    return 0;
  }
  return 1;
}

int CProtocol::WriteReport(const std::uint8_t* frame, int length) { return m_hid.Write(frame, length); }

int CProtocol::SendAndReceive(Frame& request, Frame& reply, int tries, int timeoutMs) {
  request[63] = ComputeCheckByte(request.data(), 63);
  const std::uint8_t command = request[0];
  const auto expected = static_cast<std::uint8_t>(command + 1);

  {
    std::unique_lock<std::mutex> lock(m_lock);
    // A reply still owed by an earlier transaction must not answer this request.
    if (m_owedCount > 0) {
      const auto waitStart = std::chrono::steady_clock::now();
      m_owedArrived.wait_until(lock, m_owedUntil, [this] { return m_owedCount == 0 || m_cancelled.load(); });
      m_owedWaited += std::chrono::steady_clock::now() - waitStart;
      if (m_owedCount > 0) {
        VELMORA_TRACE("CProtocol: %d late replies 0x%02x never came\n", m_owedCount, m_owedCode);
        m_owedCount = 0;
      }
    }
    reply.fill(0);
    m_replyEvent.Reset();
    m_expectedCode = expected;
    m_pReplyDest = reply.data();
    m_pSignalEvent = &m_replyEvent;
    m_repliesSeen = 0;
    m_waiting = 1;
  }

  int ok = 0;
  int writes = 0;
  auto lastWrite = std::chrono::steady_clock::now();
  // Ends the transaction under the lock: the replies its writes did not get yet are owed.
  const auto finish = [&] {
    m_waiting = 0;
    m_pReplyDest = nullptr;
    m_pSignalEvent = nullptr;
    const int owed = writes - m_repliesSeen;
    if (owed > 0) {
      m_owedCode = expected;
      m_owedCount = owed;
      m_owedUntil = lastWrite + std::chrono::milliseconds(std::max(timeoutMs, 0) * kOwedReplyFactor);
    }
  };
  for (; tries > 0 && !ok && !m_cancelled.load(); --tries) {
    if (!WriteReport(request.data(), m_writeLength)) {
      VELMORA_LOG_ERROR("Send failed. cmd=0x%02x", command);
      continue;
    }
    ++writes;
    lastWrite = std::chrono::steady_clock::now();
    const bool signalled = m_replyEvent.Wait(timeoutMs) == CSyncEvent::WaitResult::Signalled;
    if (m_cancelled.load()) break;  // woken by CancelTransactions: no reply is taken now
    if (signalled) {
      // The receive thread writes the reply buffer under the lock while the request is
      // pending; checking it under the same lock keeps a second matching report from
      // changing it mid-check, and ends the transaction in the same step on success.
      std::lock_guard<std::mutex> lock(m_lock);
      if (CheckReply(reply.data(), expected, 63)) {
        finish();
        ok = 1;
        break;
      }
    }
    VELMORA_LOG_ERROR("WaitTimeout. cmd=0x%02x", command);
  }

  std::lock_guard<std::mutex> lock(m_lock);
  if (m_waiting != 0) finish();
  return ok;
}

void CProtocol::CancelTransactions() {
  m_cancelled.store(true);
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_pSignalEvent != nullptr) m_pSignalEvent->Set();
  m_owedArrived.notify_all();  // a transaction waiting for late replies gives up too
}

int CProtocol::OwedReplies() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_owedCount;
}

std::chrono::steady_clock::duration CProtocol::OwedWaitTotal() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_owedWaited;
}

int CProtocol::SendNotReceive(Frame& request) {
  request[63] = ComputeCheckByte(request.data(), 63);
  for (int i = 0; i < kSendNotReceiveWrites; ++i) {
    if (WriteReport(request.data(), m_writeLength)) return 1;
    VELMORA_LOG_ERROR("send failed. cmd=0x%02x", request[0]);
  }
  return 0;
}

void CProtocol::OnReceiveReport(const std::uint8_t* report) {
  if (report == nullptr) return;
  bool consumed = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_waiting == 1 && report[0] == m_expectedCode && m_pReplyDest != nullptr) {
      const int length = m_replyLength < kFrameSize ? m_replyLength : kFrameSize;
      std::memcpy(m_pReplyDest, report, static_cast<std::size_t>(length));
      if (m_pSignalEvent != nullptr) m_pSignalEvent->Set();
      ++m_repliesSeen;
      consumed = true;
    } else if (m_waiting == 0 && m_owedCount > 0 && report[0] == m_owedCode) {
      // A late reply to a try of a transaction that has ended: it answers nothing now
      // and goes on as any report that answers nothing.
      --m_owedCount;
      m_owedArrived.notify_all();
    }
  }
  if (!consumed && HandleReport(report) == 0 && m_pOwner != nullptr)
    m_pOwner->OnUnsolicitedReport(*this, report);
}

void CProtocol::DoRecvThreadProc() {
  m_readFailureLogged = false;
  bool goneReported = false;
  while (m_running.load() == 1) {
    const std::uint8_t* report = nullptr;
    const int result = m_hid.Read(&report);
    if (result) {
      // A wake-up from OnDisconnectDevice returns an empty report: never deliver it.
      std::lock_guard<std::recursive_mutex> delivering(m_deliveryLock);
      if (m_running.load() != 1) break;
      m_readFailureLogged = false;
      OnReceiveReport(report);
      continue;
    }
    if (m_running.load() != 1) break;
    // A device that is gone fails every read: log the first failure of a run only.
    if (!m_readFailureLogged) {
      VELMORA_LOG_ERROR(" CProtocol::DoRecvThreadProc() -- read return %d, %ld", 0, TickCountMs());
      m_readFailureLogged = true;
    }
    if (!goneReported && m_hid.DeviceGone()) {
      goneReported = true;
      if (m_pOwner != nullptr) m_pOwner->OnDeviceGone(*this);
    }
    (void)m_loopPause.Wait(kReadRetryPauseMs);
  }
  m_loopStopped.Set();
}

// CThreadObject

CThreadObject::~CThreadObject() { EndThread(CHidRecvThread::kDestroyLimitMs); }

bool CThreadObject::CreateThread() {
  if (m_thread.joinable()) {
    // The previous thread has ended (its running event is clear); collect it.
    (void)m_endedEvent.Wait(CSyncEvent::kInfinite);
    m_thread.join();
  }
  m_endedEvent.Reset();
  try {
    // The thread starts with the termination signals blocked (it inherits the mask),
    // so that they reach the thread that runs the program: a command line that records
    // them to finish a transfer first sees them, and a read here is never cut short.
    const CTerminationSignalsBlocked blocked;
    m_thread = std::thread([this] { ThreadProc(); });
  } catch (const std::system_error& error) {
    VELMORA_LOG_ERROR("thread creation failed: %s", error.what());
    return false;
  }
  return true;
}

bool CThreadObject::WaitThreadEnd(int limitMs) {
  if (!m_thread.joinable()) return true;
  m_stopEvent.Set();
  return m_endedEvent.Wait(limitMs) == CSyncEvent::WaitResult::Signalled;
}

void CThreadObject::JoinThread() {
  if (m_thread.joinable()) m_thread.join();
}

void CThreadObject::DetachThread() {
  if (m_thread.joinable()) m_thread.detach();
}

bool CThreadObject::EndThread(int limitMs) {
  const bool inTime = WaitThreadEnd(limitMs);
  if (!inTime) VELMORA_LOG_ERROR("thread did not end within %d ms; waiting for it.", limitMs);
  JoinThread();
  return inTime;
}

void CThreadObject::ThreadProc() {
  m_runningEvent.Set();
  m_stopEvent.Reset();
  const int result = Run();
  m_exitCode.store(result);
  m_runningEvent.Reset();
  m_endedEvent.Set();
}

// CHidRecvThread

CHidRecvThread::~CHidRecvThread() {
  if (!Shutdown(kDestroyLimitMs)) {
    // The thread still runs in this object: freeing it would let the thread return into
    // freed memory, so a destructor can only wait. The device manager stops the thread
    // first and abandons it instead when it does not end.
    VELMORA_LOG_ERROR("receive thread destroyed while blocked in a read; waiting for it.");
    JoinThread();
  }
}

bool CHidRecvThread::Shutdown(int limitMs) {
  m_keepRunning.store(0);
  m_workEvent.Set();
  if (!WaitThreadEnd(limitMs)) {
    // Still inside a protocol's loop, which only ends when that protocol stops running.
    // The protocol cannot go away meanwhile: it is deleted only once the loop returned.
    VELMORA_LOG_ERROR("receive thread did not end within %d ms; stopping its protocol.", limitMs);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_pServing != nullptr) m_pServing->RequestLoopStop();
    }
    if (!WaitThreadEnd(kStopGraceMs)) {
      VELMORA_LOG_ERROR("receive thread still blocked in a read after %d ms more; left running.",
                        kStopGraceMs);
      return false;
    }
  }
  JoinThread();
  return true;
}

int CHidRecvThread::Run() {
  if (m_keepRunning.load() == 0) return 0;
  while (m_keepRunning.load() == 1) {
    (void)m_workEvent.Wait(CSyncEvent::kInfinite);
    if (m_keepRunning.load() == 0) break;
    CProtocol* protocol = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      protocol = m_pCurrent;
      if (protocol == nullptr) continue;
      m_pServing = protocol;
    }
    m_servingStarted.notify_all();
    m_idleEvent.Reset();
    protocol->DoRecvThreadProc();
    {
      // The loop has returned: the protocol is no longer used by this thread and may
      // be deleted.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pServing = nullptr;
      if (m_pCurrent == protocol) m_pCurrent = nullptr;
    }
    m_servingEnded.notify_all();
    DeleteIfRetired(protocol);
    m_idleEvent.Set();
    VELMORA_TRACE("CEffectSender::Run m_pProtocol->DoRecvThreadProc return.\n");
  }
  return 0;
}

int CHidRecvThread::Start() {
  if (m_runningEvent.IsSet()) return 0;
  m_workEvent.Reset();
  m_keepRunning.store(1);
  if (!CreateThread()) {
    m_keepRunning.store(0);
    return 0;
  }
  (void)m_runningEvent.Wait(CSyncEvent::kInfinite);
  return 1;
}

bool CHidRecvThread::Stop() {
  if (!m_runningEvent.IsSet()) {
    JoinThread();  // collects a thread that has ended on its own
    return true;
  }
  return Shutdown(kStopLimitMs);
}

bool CHidRecvThread::HandOver(CProtocol& protocol) {
  // A thread that was stopped (keep-running 0) may still be on its way out although it
  // signalled idle: it would never pick the protocol up, so it is restarted too.
  const bool idle = m_idleEvent.Wait(kIdleWaitMs) == CSyncEvent::WaitResult::Signalled;
  if (!idle || m_keepRunning.load() == 0) {
    if (!Stop()) return false;
    SleepMs(kRestartPauseMs);
    if (Start() != 1) return false;
    SleepMs(kRestartPauseMs);
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pCurrent = &protocol;
  }
  m_workEvent.Set();
  // Give the thread the time it needs to pick the protocol up, at most the hand-over
  // pause, instead of always sleeping the whole pause: a report that comes before its
  // loop reads waits in the device's queue, so nothing is lost either way.
  std::unique_lock<std::mutex> lock(m_mutex);
  (void)m_servingStarted.wait_for(lock, std::chrono::milliseconds(kHandOverPauseMs),
                                  [this, &protocol] { return m_pServing == &protocol; });
  return true;
}

bool CHidRecvThread::Forget(CProtocol& protocol, int limitMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Not picked up yet: clearing it under the lock keeps the thread from taking it.
  if (m_pCurrent == &protocol && m_pServing != &protocol) m_pCurrent = nullptr;
  const bool letGo = m_servingEnded.wait_for(lock, std::chrono::milliseconds(limitMs < 0 ? 0 : limitMs),
                                             [this, &protocol] { return m_pServing != &protocol; });
  if (letGo && m_pCurrent == &protocol) m_pCurrent = nullptr;
  return letGo;
}

void CHidRecvThread::Release(std::unique_ptr<CProtocol> protocol) {
  if (!protocol) return;
  protocol->RequestLoopStop();
  if (Forget(*protocol)) return;  // deleted here: the thread has let go of it
  const std::string path = protocol->DevicePath();
  bool kept = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pServing == protocol.get()) {
      m_retired.push_back(std::move(protocol));
      kept = true;
    }
  }
  // Logged outside the lock: the log's own lock is never taken inside this one.
  if (kept) {
    VELMORA_LOG_ERROR("receive loop of %s still blocked in a read after %d ms; the connection is "
                      "deleted when the read returns.",
                      path.c_str(), kStopLimitMs);
  }
  // Otherwise the loop returned between the wait and the lock: deleted here after all.
}

void CHidRecvThread::DeleteIfRetired(CProtocol* protocol) {
  std::unique_ptr<CProtocol> retired;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_retired.begin(); it != m_retired.end(); ++it) {
      if (it->get() != protocol) continue;
      retired = std::move(*it);
      m_retired.erase(it);
      break;
    }
  }
  // Deleted outside the lock: the protocol's destructor asks this thread to forget it.
}

int CHidRecvThread::RetiredCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_retired.size());
}

CProtocol* CHidRecvThread::CurrentProtocol() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pCurrent;
}

bool CHidRecvThread::IsServing() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pServing != nullptr;
}

}  // namespace velmora
