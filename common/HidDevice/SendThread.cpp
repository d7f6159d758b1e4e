#include "common/HidDevice/SendThread.h"

#include <utility>

#include "common/HidDevice/Log.h"

namespace velmora {

CHidSendThread::~CHidSendThread() { Stop(); }

int CHidSendThread::Start() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_threadRuns) return 0;
    m_stopping = false;
    m_threadRuns = true;
  }
  if (!CreateThread()) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadRuns = false;
    return 0;
  }
  (void)m_runningEvent.Wait(CSyncEvent::kInfinite);
  return 1;
}

void CHidSendThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_threadRuns) {
      JoinThread();  // collects a thread that has ended
      return;
    }
    m_stopping = true;
  }
  m_changed.notify_all();
  // The thread ends once its queue is empty: its jobs end within their tries, or at
  // once when their protocol is forgotten.
  if (!EndThread(kStopLimitMs)) VELMORA_LOG_ERROR("send thread ended late.");
  std::deque<Entry> left;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadRuns = false;
    left.swap(m_queue);  // queued after the thread's last look at its queue
  }
  for (Entry& entry : left) RunHere(entry);
}

int CHidSendThread::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_queue.empty()) break;  // stopping, and nothing is left to send
    Entry entry = std::move(m_queue.front());
    m_queue.pop_front();
    m_pRunning = entry.protocol;
    lock.unlock();
    SendOutcome outcome = Execute(*entry.protocol, entry.job, entry.ticket);
    lock.lock();
    m_pRunning = nullptr;
    const bool notify = FinishLocked(entry, std::move(outcome));
    m_changed.notify_all();
    if (notify) {
      lock.unlock();
      Notify();
      lock.lock();
    }
  }
  return 0;
}

void CHidSendThread::SetNotify(std::function<void()> notify) {
  std::lock_guard<std::mutex> lock(m_notifyMutex);
  m_notify = std::move(notify);
}

void CHidSendThread::Notify() {
  // Under its own lock, so that SetNotify({}) returns only once no call is under way.
  std::lock_guard<std::mutex> lock(m_notifyMutex);
  if (m_notify) m_notify();
}

CHidSendThread::Entry CHidSendThread::MakeEntry(CProtocol& protocol, SendJob job,
                                                std::shared_ptr<CallState> call) {
  Entry entry;
  entry.protocol = &protocol;
  entry.job = std::move(job);
  entry.ticket = ++m_lastTicket;
  entry.call = std::move(call);
  return entry;
}

void CHidSendThread::RunHere(Entry& entry) {
  std::lock_guard<std::mutex> here(m_hereMutex);
  SendOutcome outcome = Execute(*entry.protocol, entry.job, entry.ticket);
  bool notify = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    notify = FinishLocked(entry, std::move(outcome));
  }
  m_changed.notify_all();
  if (notify) Notify();
}

std::uint64_t CHidSendThread::Post(CProtocol& protocol, SendJob job) {
  std::unique_lock<std::mutex> lock(m_mutex);
  Entry entry = MakeEntry(protocol, std::move(job), nullptr);
  const std::uint64_t ticket = entry.ticket;
  if (!m_threadRuns) {
    lock.unlock();
    RunHere(entry);
    return ticket;
  }
  m_queue.push_back(std::move(entry));
  lock.unlock();
  m_changed.notify_all();
  return ticket;
}

SendOutcome CHidSendThread::Call(CProtocol& protocol, SendJob job, const WaitFunction& wait) {
  auto call = std::make_shared<CallState>();
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    Entry entry = MakeEntry(protocol, std::move(job), call);
    if (!m_threadRuns) {
      lock.unlock();
      RunHere(entry);
      lock.lock();
      return std::move(call->outcome);
    }
    entry.notifyEnd = static_cast<bool>(wait);
    m_queue.push_back(std::move(entry));
  }
  m_changed.notify_all();
  if (wait) {
    wait([this, call] {
      std::lock_guard<std::mutex> lock(m_mutex);
      return call->ended;
    });
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [&call] { return call->ended; });
  return std::move(call->outcome);
}

std::vector<SendOutcome> CHidSendThread::TakeCompleted() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<SendOutcome> taken;
  taken.swap(m_completed);
  return taken;
}

int CHidSendThread::Busy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_queue.size()) + (m_pRunning != nullptr ? 1 : 0);
}

void CHidSendThread::WaitIdle() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_queue.empty() && m_pRunning == nullptr; });
}

void CHidSendThread::Forget(CProtocol& protocol) {
  bool notify = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
      if (it->protocol != &protocol) {
        ++it;
        continue;
      }
      SendOutcome outcome;
      outcome.ticket = it->ticket;
      outcome.total = static_cast<int>(it->job.requests.size());
      outcome.cancelled = true;
      notify = FinishLocked(*it, std::move(outcome)) || notify;
      it = m_queue.erase(it);
    }
    if (m_pRunning == &protocol) {
      protocol.CancelTransactions();
      m_changed.wait(lock, [this, &protocol] { return m_pRunning != &protocol; });
    }
  }
  m_changed.notify_all();
  if (notify) Notify();
}

bool CHidSendThread::FinishLocked(Entry& entry, SendOutcome outcome) {
  if (entry.call) {
    entry.call->outcome = std::move(outcome);
    entry.call->ended = true;
    return entry.notifyEnd;
  }
  m_completed.push_back(std::move(outcome));
  return true;
}

SendOutcome CHidSendThread::Execute(CProtocol& protocol, const SendJob& job, std::uint64_t ticket) {
  SendOutcome outcome;
  outcome.ticket = ticket;
  outcome.total = static_cast<int>(job.requests.size());
  outcome.replies.reserve(job.requests.size());
  for (const Frame& request : job.requests) {
    // A box found gone (its removal is on its way to the window) answers nothing: the
    // tries are not spent on it.
    if (protocol.TransactionsCancelled() || protocol.Transport().DeviceGone()) break;
    Frame sent = request;  // SendAndReceive stores the check byte in it
    Frame reply{};
    if (protocol.SendAndReceive(sent, reply, job.tries, job.timeoutMs) != 1) break;
    outcome.replies.push_back(reply);
    ++outcome.answered;
  }
  outcome.cancelled = outcome.answered < outcome.total && protocol.TransactionsCancelled();
  return outcome;
}

}  // namespace velmora
