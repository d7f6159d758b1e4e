#pragma once
// CHidSendThread: the thread beside the user-interface thread that sends requests to the
// box and waits for their replies, so that the window never waits on the box.
//
// Work comes as jobs: requests sent in order through one protocol, each as one
// transaction (CProtocol::SendAndReceive); the first request that is not answered ends
// its job and the later ones are not sent. Jobs run one at a time, in the order they
// were queued, so the order of the requests on the wire is the order of the jobs.
//
// A posted job's outcome goes to the completed queue, which its owner (the effect
// controller, on the user-interface thread) drains; the notify callback tells it that
// there is something to drain (the device manager posts DeviceConnectionMessage
// kSendDone to the window). A called job is waited for and its outcome returned; when
// its caller waits through a wait function (a window that pumps its events), the notify
// callback runs at its end too, so that the waiting window wakes at once.
//
// The protocol of a job is only used while the job runs. Before a protocol goes away
// its owner calls Forget: queued jobs of that protocol end without sending, the running
// one ends at once (CProtocol::CancelTransactions), and the thread lets go of it.
//
// Threads: every member may be called from any thread except the send thread itself
// (Run); notify runs on the send thread (or on the caller's, see Forget and Stop).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/HidDevice/Protocol.h"

namespace velmora {

/// Requests sent in order through one protocol, each as one transaction of `tries`
/// tries of `timeoutMs`; the first one that is not answered ends the job.
struct SendJob {
  std::vector<Frame> requests;
  int tries = 5;
  int timeoutMs = 200;
};

/// What became of a job.
struct SendOutcome {
  std::uint64_t ticket = 0;
  /// Requests of the job.
  int total = 0;
  /// Requests answered, counted from the first: total when every one was. The request
  /// at this position (when there is one) may or may not have reached the box; the
  /// later ones were not sent.
  int answered = 0;
  /// The replies of the answered requests, in order.
  std::vector<Frame> replies;
  /// The job ended because its protocol was forgotten (the connection went away).
  bool cancelled = false;
  [[nodiscard]] bool Complete() const { return answered == total; }
};

class CHidSendThread final : public CThreadObject {
 public:
  /// How a caller of Call waits for its job: it is handed a test that answers true once
  /// the job has ended and returns after that (a window pumps its paint events meanwhile).
  using WaitFunction = std::function<void(const std::function<bool()>& ended)>;

  /// Longest wait of Stop for the thread to end after its last job.
  static constexpr int kStopLimitMs = 2000;

  CHidSendThread() = default;
  /// Stops the thread (running what is still queued first).
  ~CHidSendThread() override;

  int Run() override;

  /// 1 when the thread was started; 0 when it runs already or cannot be created.
  int Start();
  /// Runs what is still queued, then ends the thread. Jobs given afterwards run on the
  /// caller's thread, as when the thread was never started.
  void Stop();

  /// Called after a posted job's outcome was queued. Must be safe from any thread.
  void SetNotify(std::function<void()> notify);

  /// Queues job for protocol and returns its ticket (1, 2, ...); the outcome goes to the
  /// completed queue. Without a running thread the job runs here, before this returns.
  std::uint64_t Post(CProtocol& protocol, SendJob job);
  /// Queues job for protocol behind the jobs queued before and waits for its outcome,
  /// which is returned and not queued. wait (when given) does the waiting; it must not
  /// return before its test answers true, and the notify callback runs when the job has
  /// ended (to wake it). Without a running thread the job runs here.
  SendOutcome Call(CProtocol& protocol, SendJob job, const WaitFunction& wait = {});

  /// The outcomes of posted jobs that ended, oldest first; the queue is empty afterwards.
  [[nodiscard]] std::vector<SendOutcome> TakeCompleted();
  /// Jobs queued or running.
  [[nodiscard]] int Busy() const;
  /// Waits until no job is queued or running.
  void WaitIdle();

  /// protocol is going away: its queued jobs end cancelled without sending anything,
  /// the one that runs (if it is protocol's) ends at its current transaction, which is
  /// cancelled; when this returns the thread no longer uses protocol. The outcomes of
  /// posted jobs go to the completed queue as usual.
  void Forget(CProtocol& protocol);

 private:
  struct CallState {
    bool ended = false;
    SendOutcome outcome;
  };
  struct Entry {
    CProtocol* protocol = nullptr;
    SendJob job;
    std::uint64_t ticket = 0;
    std::shared_ptr<CallState> call;  // null for a posted job
    bool notifyEnd = false;           // a called job whose caller waits to be woken
  };

  /// Runs entry's job (without the lock) and returns its outcome.
  static SendOutcome Execute(CProtocol& protocol, const SendJob& job, std::uint64_t ticket);
  /// Stores the outcome of entry where it belongs; the lock is held. True when a posted
  /// job's outcome was queued (notify is due).
  bool FinishLocked(Entry& entry, SendOutcome outcome);
  void Notify();
  Entry MakeEntry(CProtocol& protocol, SendJob job, std::shared_ptr<CallState> call);
  /// Runs entry on the caller's thread (no thread runs).
  void RunHere(Entry& entry);

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;  // a job was queued or ended, or the thread is to end
  std::deque<Entry> m_queue;
  std::vector<SendOutcome> m_completed;
  CProtocol* m_pRunning = nullptr;  // the protocol of the job that runs now
  std::uint64_t m_lastTicket = 0;
  bool m_threadRuns = false;   // jobs go to the thread (else they run on the caller's)
  bool m_stopping = false;
  std::mutex m_hereMutex;      // jobs run on callers' threads one at a time
  std::mutex m_notifyMutex;    // guards m_notify
  std::function<void()> m_notify;
};

}  // namespace velmora
