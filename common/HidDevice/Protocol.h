#pragma once
// The request/reply protocol with the box and the one receive thread.
//
// Every exchange is one 64-byte request frame written as one output report and one
// 64-byte reply frame read as one input report:
//   byte 0      command code (reply: code + 1, modulo 256)
//   bytes 1..2  index, big-endian (0 unless the command is chunked)
//   byte 3      0 (reply: status flag, 0xFF = accepted)
//   bytes 4..62 payload
//   byte 63     check byte over bytes 0..62 (ComputeCheckByte)
//
// The receive thread reads every input report. A report whose byte 0 is the reply code
// of the pending request is copied into the caller's reply buffer under the protocol's
// lock and the caller is woken; every other report is offered to HandleReport and then
// to the owner (the device manager) as an unsolicited report.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/HidDevice/HidBase.h"
#include "common/HidDevice/SyncEvent.h"

namespace velmora {

inline constexpr int kFrameSize = 64;
/// One request or reply frame.
using Frame = std::array<std::uint8_t, kFrameSize>;

/// Reply flag of an accepted request (frame byte 3).
inline constexpr std::uint8_t kReplyAccepted = 0xFF;

class CProtocol;
class CHidRecvThread;

/// What a protocol needs from the object that created it (the device manager).
class IProtocolOwner {
 public:
  /// The receive thread a newly opened protocol is handed to; null when there is none.
  virtual CHidRecvThread* RecvThread() = 0;
  /// A report that answered no pending request and that HandleReport did not take.
  /// Runs on the receive thread; report holds the 64 bytes after the report id.
  virtual void OnUnsolicitedReport(CProtocol& source, const std::uint8_t* report) = 0;
  /// The device of source is gone (it failed, or the peer closed the connection): every
  /// later read fails too. Runs on the receive thread, once per run of the loop.
  virtual void OnDeviceGone(CProtocol& /*source*/) {}

 protected:
  ~IProtocolOwner() = default;
};

/// Base of the box's protocol classes. One object lives for one connection: Init,
/// OnConnectDevice, any number of transactions, OnDisconnectDevice, deleted.
///
/// Threads: every operation except DoRecvThreadProc and OnReceiveReport runs on the
/// thread that owns the connection (the user-interface thread), except the
/// transactions, which the send thread may run instead (CHidSendThread): one transaction
/// at a time either way; CancelTransactions may come from any thread. The receive thread
/// runs the receive loop.
class CProtocol {
 public:
  /// backends must outlive the object.
  explicit CProtocol(const HidBackendSet& backends);
  /// Ends the receive loop if it still runs on this object and closes the device.
  virtual ~CProtocol();
  CProtocol(const CProtocol&) = delete;
  CProtocol& operator=(const CProtocol&) = delete;

  /// Payload (bytes 4..62) of an unsolicited report; see CProtocolDev.
  virtual int OnDeviceNotify(const std::uint8_t* payload, int length) = 0;
  /// One item of the device information block; see CProtocolDev.
  virtual int GetDeviceInfo(int kind, void* out, int size) = 0;
  /// Device operations by number; see CProtocolDev.
  virtual int Execute(int operation, const std::uint8_t* data, int size) = 0;
  /// Offered every report that answers no pending request; nonzero when consumed.
  /// Returns 0 here.
  virtual int HandleReport(const std::uint8_t* report);
  /// Opens the device of Init's path, sets running and hands this protocol to the
  /// owner's receive thread. 1 on success, 0 when the open failed or there is no
  /// receive thread (the device is closed again).
  virtual int OnConnectDevice(int reserved);
  /// Stops the receive loop (wakes a blocked read, waits up to 3000 ms for the loop to
  /// end) and closes the device. No report is delivered once it has returned.
  virtual void OnDisconnectDevice();
  /// Clears running, closes the transport, stores ids and path. Returns 1.
  virtual int Init(std::uint16_t vendorId, std::uint16_t productId, std::string_view devicePath);
  /// 1 when reply bytes 0..length-1 carry the check byte in byte 63, byte 0 is
  /// expectedCode and byte 3 is 0xFF; else 0 with one log line.
  virtual int CheckReply(const std::uint8_t* reply, std::uint8_t expectedCode, int length);
  /// Writes one frame through the transport (CHidBase::Write). 1 on success.
  virtual int WriteReport(const std::uint8_t* frame, int length);
  /// Receive thread: hands a matching report to the waiting caller or passes it on.
  /// report holds 64 bytes (the data after the report id); null is ignored.
  virtual void OnReceiveReport(const std::uint8_t* report);

  /// One transaction. Stores the check byte in request[63], then up to tries times:
  /// write the request, wait up to timeoutMs for a reply whose byte 0 is request[0] + 1.
  /// A reply that fails CheckReply, a time-out and a failed write each cost one try and
  /// log one line. A reply to an earlier try that arrives late completes a later try.
  /// Returns 1 when reply holds a reply that passed CheckReply, else 0 (reply then holds
  /// zeros or the last rejected reply, which must not be used). tries <= 0 sends
  /// nothing and returns 0. Blocks for at most tries x timeoutMs plus the writes.
  /// Not re-entrant: one transaction at a time per protocol.
  ///
  /// Replies carry no request number, only the reply code. So that a late reply to a
  /// try never answers a later request, a transaction that wrote more requests than it
  /// got replies leaves those replies owed: the next transaction first waits until they
  /// have come (and are dropped) or until kOwedReplyFactor x timeoutMs after the last
  /// write, whichever is first.
  [[nodiscard]] int SendAndReceive(Frame& request, Frame& reply, int tries, int timeoutMs);

  /// Ends the transaction that runs now at once, as unanswered, and makes every later
  /// one fail without writing: the connection is going away while another thread (the
  /// send thread) may be inside SendAndReceive. May be called from any thread; there is
  /// no way back (a protocol lives for one connection).
  void CancelTransactions();
  [[nodiscard]] bool TransactionsCancelled() const { return m_cancelled.load(); }

  /// Stores the check byte and writes the request, up to 5 times until a write
  /// succeeds. 1 after the first successful write, 0 after 5 failures. No reply is
  /// awaited.
  [[nodiscard]] int SendNotReceive(Frame& request);

  /// The receive loop, run on the receive thread while running is 1: read a report,
  /// deliver it (OnReceiveReport); after a failed read wait 200 ms and read again. The
  /// first failed read of a device that is gone is told to the owner (OnDeviceGone).
  /// Signals the loop-stopped event when it returns.
  void DoRecvThreadProc();

  void SetOwner(IProtocolOwner* owner) { m_pOwner = owner; }
  [[nodiscard]] IProtocolOwner* Owner() const { return m_pOwner; }
  [[nodiscard]] CHidBase& Transport() { return m_hid; }
  [[nodiscard]] std::uint16_t VendorId() const { return m_vendorId; }
  [[nodiscard]] std::uint16_t ProductId() const { return m_productId; }
  [[nodiscard]] const std::string& DevicePath() const { return m_devicePath; }
  /// True while the receive loop is to keep reading.
  [[nodiscard]] bool IsRunning() const { return m_running.load() == 1; }
  /// Waits up to timeoutMs for the receive loop to have returned.
  [[nodiscard]] bool WaitLoopStopped(int timeoutMs) {
    return m_loopStopped.Wait(timeoutMs) == CSyncEvent::WaitResult::Signalled;
  }

  /// Longest wait of OnDisconnectDevice for the receive loop.
  static constexpr int kLoopStopLimitMs = 3000;
  /// Pause after a failed read in the receive loop.
  static constexpr int kReadRetryPauseMs = 200;
  /// Writes made by SendNotReceive before it gives up.
  static constexpr int kSendNotReceiveWrites = 5;
  /// How long replies still owed are waited for, in time-outs of their transaction
  /// after its last write: a reply later than that is taken to be lost.
  static constexpr int kOwedReplyFactor = 2;

  /// Replies still owed by earlier transactions (see SendAndReceive), for tests.
  [[nodiscard]] int OwedReplies();
  /// Time spent so far waiting for owed replies, for the soak run's figures.
  [[nodiscard]] std::chrono::steady_clock::duration OwedWaitTotal();

 protected:
  IProtocolOwner* m_pOwner = nullptr;
  CHidBase m_hid;
  std::string m_devicePath;

  // Guards the four pending-reply fields.
  std::mutex m_lock;
  int m_waiting = 0;
  std::uint8_t m_expectedCode = 0;
  CSyncEvent* m_pSignalEvent = nullptr;
  std::uint8_t* m_pReplyDest = nullptr;
  // Also under the lock: replies with the expected code seen by the pending
  // transaction, and the replies earlier transactions still owe.
  int m_repliesSeen = 0;
  std::uint8_t m_owedCode = 0;
  int m_owedCount = 0;
  std::chrono::steady_clock::time_point m_owedUntil{};
  std::condition_variable m_owedArrived;
  std::chrono::steady_clock::duration m_owedWaited{};

  CSyncEvent m_loopStopped{CSyncEvent::ResetMode::Manual, false};
  CSyncEvent m_replyEvent{CSyncEvent::ResetMode::Auto, false};
  std::atomic<int> m_running{0};
  /// Held by the receive loop from its check of m_running to the end of the report's
  /// delivery, and by whoever clears m_running: once a stop has cleared it, no report is
  /// being delivered and none starts. Recursive: a delivery may itself stop the loop.
  std::recursive_mutex m_deliveryLock;
  std::atomic<bool> m_cancelled{false};  // CancelTransactions
  std::uint16_t m_vendorId = 0;
  std::uint16_t m_productId = 0;
  int m_replyLength = kFrameSize;
  int m_writeLength = kFrameSize;

 protected:
  /// Ends this protocol's use by the receive thread: stops the loop and waits until the
  /// thread has let go of the object. Called by the destructors (the most derived
  /// first), so the thread never runs in a half-destroyed protocol.
  void DetachFromRecvThread();

 private:
  friend class CHidRecvThread;
  /// Ends the loop without closing the device (used when the thread must end).
  void RequestLoopStop();
  /// Clears m_running once no report is being delivered.
  void StopRunning();

  CHidRecvThread* m_pRecvThread = nullptr;  // the thread this protocol was handed to
  CSyncEvent m_loopPause{CSyncEvent::ResetMode::Manual, false};  // cuts the 200 ms pause short
  bool m_readFailureLogged = false;  // receive thread only
};

/// SendAndReceive on protocol; 0 when protocol is null.
[[nodiscard]] inline int SendAndReceive(CProtocol* protocol, Frame& request, Frame& reply,
                                        int tries, int timeoutMs) {
  return protocol != nullptr ? protocol->SendAndReceive(request, reply, tries, timeoutMs) : 0;
}

/// Thread wrapper: Run is called on a new std::thread. The running event is signalled
/// exactly while the thread procedure runs.
///
/// A thread cannot be terminated (that could leave a protocol's lock held), and nothing
/// it still runs in may be freed. Every wait of the receive thread is woken by Stop or
/// by a protocol's disconnection, so a thread normally ends within its limit. One whose
/// transport ignores the wake-up is waited for only as long as its limit; then its
/// owner either keeps waiting (a destructor cannot do otherwise) or lets go of it with
/// DetachThread and keeps the object alive for it.
class CThreadObject {
 public:
  CThreadObject() = default;
  /// Ends a thread that still runs (1000 ms limit, then join). Derived classes end
  /// their thread in their own destructor, before their members go away.
  virtual ~CThreadObject();
  CThreadObject(const CThreadObject&) = delete;
  CThreadObject& operator=(const CThreadObject&) = delete;

  virtual int Run() = 0;

  /// True while the thread procedure runs.
  [[nodiscard]] bool IsRunning() const { return m_runningEvent.IsSet(); }
  /// Exit code of the last thread (Run's result).
  [[nodiscard]] int ExitCode() const { return m_exitCode.load(); }

 protected:
  /// Starts the thread procedure, with SIGINT, SIGTERM and SIGHUP blocked in it (they go
  /// to the program's own thread). False when the thread cannot be created.
  bool CreateThread();
  /// Signals the stop event and waits up to limitMs for the thread procedure to end.
  /// True when it has ended (or no thread was started).
  bool WaitThreadEnd(int limitMs);
  /// Joins the thread (without limit); nothing when none was started.
  void JoinThread();
  /// WaitThreadEnd, a log line when the limit passed, JoinThread.
  bool EndThread(int limitMs);
  /// Lets a thread that did not end run on alone: the object must then stay alive for
  /// as long as the process (the thread still runs in it).
  void DetachThread();

  CSyncEvent m_runningEvent{CSyncEvent::ResetMode::Manual, false};
  CSyncEvent m_stopEvent{CSyncEvent::ResetMode::Manual, false};

 private:
  void ThreadProc();

  CSyncEvent m_endedEvent{CSyncEvent::ResetMode::Manual, false};
  std::thread m_thread;
  std::atomic<int> m_exitCode{0};
};

/// The one receive thread of the application. Kept across connections: it waits on
/// its work event between connections and runs the receive loop of the protocol it was
/// handed.
class CHidRecvThread final : public CThreadObject {
 public:
  static constexpr int kStopLimitMs = 2000;
  /// Further wait of Stop after the protocol still served was asked to end its loop.
  static constexpr int kStopGraceMs = 500;
  static constexpr int kDestroyLimitMs = 1000;
  static constexpr int kIdleWaitMs = 2000;
  static constexpr int kRestartPauseMs = 400;
  static constexpr int kHandOverPauseMs = 100;

  CHidRecvThread() = default;
  ~CHidRecvThread() override;

  int Run() override;

  /// 1 when the thread was started; 0 when it already runs or cannot be created.
  /// Returns once the thread runs.
  int Start();
  /// Ends the thread: wakes it and waits up to 2000 ms; a protocol it still serves then
  /// is asked to end its loop and gets another 500 ms. True when the thread has ended
  /// (or was not running). False when it is still blocked in a read that ignored every
  /// wake-up: it is still running in this object, which must then not be destroyed
  /// while it runs (see DetachThread); one log line says so.
  bool Stop();

  /// Hands protocol to the thread: waits up to 2000 ms until the thread is idle
  /// (restarting it when it is not: Stop, 400 ms, Start, 400 ms), makes protocol the
  /// current one, wakes the thread and pauses 100 ms so that it is reading when the
  /// first request goes out. False when the thread could not be made idle (it is
  /// blocked in an earlier protocol's read); protocol is not handed over then.
  [[nodiscard]] bool HandOver(CProtocol& protocol);

  /// Clears protocol as the current protocol and, while the thread is inside its loop,
  /// waits up to limitMs for the loop to return. True when the thread no longer uses
  /// protocol; false (one log line) when it is still inside its loop.
  [[nodiscard]] bool Forget(CProtocol& protocol, int limitMs = kStopLimitMs);

  /// Takes a protocol its owner is done with (disconnected: its loop was asked to
  /// stop) and deletes it as soon as the thread no longer uses it: at once when the
  /// loop returns within 2000 ms, otherwise on this thread when the blocked read
  /// finally returns. So a transport whose read ignores its wake-up delays the owner
  /// by at most the limit and never frees what the thread still reads into.
  void Release(std::unique_ptr<CProtocol> protocol);

  /// Protocols handed to Release that the thread still runs in.
  [[nodiscard]] int RetiredCount() const;

  /// After a Stop that answered false: lets the blocked thread run on by itself. The
  /// object (and every protocol it still holds) must then stay alive for the rest of
  /// the process, because the thread returns into it whenever its read does.
  void Abandon() { DetachThread(); }

  /// The protocol being served or waiting to be served; null when idle.
  [[nodiscard]] CProtocol* CurrentProtocol() const;
  /// True while the thread runs a protocol's receive loop.
  [[nodiscard]] bool IsServing() const;

 private:
  /// Ends the thread within limitMs (plus the grace after the protocol still served was
  /// asked to stop). True when it ended; the thread is joined then.
  bool Shutdown(int limitMs);
  /// Deletes the protocol the loop just returned from if it was released meanwhile.
  void DeleteIfRetired(CProtocol* protocol);

  std::atomic<int> m_keepRunning{0};
  CSyncEvent m_workEvent{CSyncEvent::ResetMode::Auto, false};
  CSyncEvent m_idleEvent{CSyncEvent::ResetMode::Auto, true};

  mutable std::mutex m_mutex;  // guards m_pCurrent, m_pServing and m_retired
  std::condition_variable m_servingEnded;
  std::condition_variable m_servingStarted;  // the loop picked a protocol up
  CProtocol* m_pCurrent = nullptr;  // to be served, or being served
  CProtocol* m_pServing = nullptr;  // the protocol whose loop runs now
  std::vector<std::unique_ptr<CProtocol>> m_retired;  // released while still served
};

}  // namespace velmora
