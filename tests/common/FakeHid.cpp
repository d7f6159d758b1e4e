/*
 * Replaces HID hardware with in-memory boxes: a write runs the box's responder and queues its
 * replies by due time, and a read sleeps until a report is due, a wake-up arrives, the box is
 * unplugged or the timeout ends. An opened connection shares its box with the test, which can
 * script replies and inspect writes while other threads use the connection. One mutex guards a
 * box's changing state, and one condition variable serves both blocked readers and tests waiting
 * for a reader. The log capture swaps in its own sink and restores the previous one on
 * destruction, so nested captures must end in reverse order.
 */
#include "FakeHid.h"

#include <algorithm>
#include <cstring>

namespace velmora::test {

// high holds the first digit of a pair and is -1 between pairs: for 9D it becomes 9, then D stores
// 9 * 16 + 13 = 157. Characters that aren't hex digits are skipped even inside a pair, but the 0
// of a 0x prefix would count as a digit.
Frame FrameFromHex(std::string_view hex) {
  Frame frame{};
  std::size_t n = 0;
  int high = -1;
  for (char c : hex) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      if (n >= frame.size()) ADD_FAILURE() << "hex text longer than a frame: " << hex;
      else frame[n++] = static_cast<std::uint8_t>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) ADD_FAILURE() << "odd number of hex digits: " << hex;
  return frame;
}

// Call it after the last change to bytes 0..62, or the stored check byte is stale; sealing again
// is harmless because byte 63 is not part of its own input.
void Seal(Frame& frame) { frame[63] = ComputeCheckByte(frame.data(), 63); }

Frame SaneReply(const Frame& request) {
  Frame reply{};
  reply[0] = static_cast<std::uint8_t>(request[0] + 1);
  reply[1] = request[1];
  reply[2] = request[2];
  reply[3] = 0xFF;
  Seal(reply);
  return reply;
}

// FakeBox

FakeBox::FakeBox(std::string name, int inputLength, int outputLength)
    : m_path("fake:" + std::move(name)), m_inputLength(inputLength), m_outputLength(outputLength) {
  m_responder = [](const Frame& request, int) { return std::vector<ScriptedReport>{{SaneReply(request)}}; };
}

std::shared_ptr<FakeBox> FakeBox::AtPath(std::string path) {
  auto box = std::make_shared<FakeBox>("");
  box->m_path = std::move(path);
  return box;
}

void FakeBox::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_responder = std::move(responder);
}

void FakeBox::Push(const Frame& frame, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Clock::time_point at = Clock::now() + delay;
  // Stopping at the first strictly later entry keeps push order for equal due times: 20 inserted
  // into 10, 20, 30 lands before 30.
  auto pos = std::find_if(m_queue.begin(), m_queue.end(), [&](const auto& e) { return e.first > at; });
  m_queue.insert(pos, {at, frame});
  m_cv.notify_all();
}

void FakeBox::Kill() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_dead = true;
  m_cv.notify_all();
}

// A count of 2 fails the next two writes; a negative count is not decremented and lasts until the
// next call, and 0 ends the failures.
void FakeBox::FailWrites(int count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failWrites = count;
}

std::vector<std::vector<std::uint8_t>> FakeBox::Written() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_written;
}

int FakeBox::WriteCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_written.size());
}

bool FakeBox::WaitReaderBlocked(int timeoutMs) {
  // Read raises the counter and then keeps the mutex until it sleeps, so a positive count seen
  // here means the reader has reached its wait.
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_readersBlocked > 0; });
}

bool FakeBox::WaitReadCalls(int count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_readCalls >= count; });
}

int FakeBox::Read(std::uint8_t* buffer, int capacity, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  ++m_readCalls;
  const bool limited = timeoutMs >= 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  ++m_readersBlocked;
  m_cv.notify_all();
  int result = 0;
  // The order of the checks sets priority: unplugged, wake-up, due report, timeout. A due report
  // is therefore still delivered when timeoutMs is 0.
  for (;;) {
    if (m_dead) {
      result = -1;
      break;
    }
    if (m_wake && !m_deaf) {
      m_wake = false;
      result = 0;
      break;
    }
    const Clock::time_point now = Clock::now();
    if (!m_queue.empty() && m_queue.front().first <= now) {
      const Frame frame = m_queue.front().second;
      m_queue.pop_front();
      // A report is the id plus 64 frame bytes. A capacity of 10 takes the id and 9 bytes, and the
      // rest is lost with the popped entry; capacity must be at least 1.
      const int length = std::min(capacity, 65);
      buffer[0] = 0;  // report id
      std::memcpy(buffer + 1, frame.data(), static_cast<std::size_t>(length - 1));
      result = length;
      break;
    }
    if (limited && now >= deadline) {
      result = 0;
      break;
    }
    Clock::time_point until = limited ? deadline : Clock::time_point::max();
    // With a 100 ms timeout and a report due in 30 ms, sleep only 30 ms; max remains when there is
    // neither a limit nor a report, and then the wait has no end time.
    if (!m_queue.empty()) until = std::min(until, m_queue.front().first);
    if (until == Clock::time_point::max())
      m_cv.wait(lock);
    else
      m_cv.wait_until(lock, until);
  }
  --m_readersBlocked;
  return result;
}

int FakeBox::Write(const std::uint8_t* report, int length) {
  std::vector<ScriptedReport> replies;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dead) return -1;
    if (m_failWrites != 0) {
      if (m_failWrites > 0) --m_failWrites;
      return -1;
    }
    EXPECT_EQ(length, m_outputLength) << "a write must be one whole output report";
    m_written.emplace_back(report, report + length);
    Frame request{};
    std::memcpy(request.data(), report + 1, std::min<std::size_t>(64, static_cast<std::size_t>(length - 1)));
    // The responder runs with the mutex held and must not call the box's own locking methods,
    // which would deadlock.
    if (m_responder) replies = m_responder(request, static_cast<int>(m_written.size()) - 1);
  }
  // Push takes the mutex itself, so the replies are queued after the block above has released it.
  for (const ScriptedReport& reply : replies) Push(reply.frame, reply.delay);
  return length;
}

void FakeBox::SetDeaf(bool deaf) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_deaf = deaf;
  m_cv.notify_all();
}

void FakeBox::Wake() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_wake = true;
  m_cv.notify_all();
}

// FakeBackend

void FakeBackend::Enumerate(std::uint16_t vendorId, std::uint16_t productId, std::vector<HidDeviceEntry>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Entry& entry : m_entries)
    if (entry.vid == vendorId && entry.pid == productId) out.push_back({entry.box->Path(), entry.vid, entry.pid});
}

bool FakeBackend::Handles(std::string_view path) const {
  if (path.substr(0, 5) == "fake:") return true;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Paths from AddPath stay listed after Remove, so reopening a removed box gets a null from
    // Open instead of a test failure.
    if (std::find(m_extraPaths.begin(), m_extraPaths.end(), path) != m_extraPaths.end()) return true;
  }
  ADD_FAILURE() << "the code under test reached for a real device: " << path;
  return false;
}

std::unique_ptr<HidConnection> FakeBackend::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Entry& entry : m_entries) {
    if (entry.box->Path() != path) continue;
    if (entry.unopenable) return nullptr;
    ++m_opens;
    return std::make_unique<FakeConnection>(entry.box);
  }
  return nullptr;
}

std::shared_ptr<FakeBox> FakeBackend::Add(const std::string& name, std::uint16_t vid, std::uint16_t pid,
                                          int inputLength, int outputLength) {
  auto box = std::make_shared<FakeBox>(name, inputLength, outputLength);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.push_back({box, vid, pid});
  return box;
}

std::shared_ptr<FakeBox> FakeBackend::AddPath(const std::string& path, std::uint16_t vid, std::uint16_t pid) {
  auto box = FakeBox::AtPath(path);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.push_back({box, vid, pid});
  m_extraPaths.push_back(path);
  return box;
}

void FakeBackend::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.box->Path() == path; }),
                  m_entries.end());
}

void FakeBackend::SetUnopenable(const std::string& path, bool unopenable) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (Entry& entry : m_entries)
    if (entry.box->Path() == path) entry.unopenable = unopenable;
}

int FakeBackend::OpenCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_opens;
}

// LogCapture

LogCapture::LogCapture() {
  // The sink captures this, so the object must stay in place until the destructor has put the
  // previous sink back.
  m_previous = SetLogSink([this](LogKind kind, std::string_view line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    (kind == LogKind::Error ? m_errors : m_traces).emplace_back(line);
    m_cv.notify_all();
  });
}

LogCapture::~LogCapture() { SetLogSink(std::move(m_previous)); }

std::vector<std::string> LogCapture::Errors() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_errors;
}

std::vector<std::string> LogCapture::Traces() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_traces;
}

int LogCapture::CountErrors(std::string_view prefix) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CountLocked(prefix);
}

bool LogCapture::WaitForError(std::string_view prefix, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return CountLocked(prefix) > 0; });
}

// The caller must hold m_mutex, as the wait predicate does. A line shorter than prefix cannot
// match.
int LogCapture::CountLocked(std::string_view prefix) const {
  return static_cast<int>(std::count_if(m_errors.begin(), m_errors.end(), [&](const std::string& line) {
    return std::string_view(line).substr(0, prefix.size()) == prefix;
  }));
}

bool LogCapture::HasTrace(std::string_view text) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::find(m_traces.begin(), m_traces.end(), text) != m_traces.end();
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_errors.clear();
  m_traces.clear();
}

}  // namespace velmora::test
