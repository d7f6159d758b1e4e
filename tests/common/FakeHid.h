#pragma once
// A scripted HID backend for the device-link tests. The fake box answers each request
// written to it with one sane reply (reply code, echoed index, flag 0xFF, valid check
// byte); a test breaks one thing per case through the responder. Paths are "fake:<name>";
// any other path reaching the backend fails the test, so no real device is touched.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/HidDevice/CheckByte.h"
#include "common/HidDevice/Log.h"
#include "common/HidDevice/Protocol.h"
#include "common/HidDevice/backends/HidBackend.h"

namespace velmora::test {

using Clock = std::chrono::steady_clock;

/// Frame from hex text ("82 00 ... "); missing bytes are 0. Spaces and ' are ignored.
Frame FrameFromHex(std::string_view hex);
/// The sane reply to request: code + 1, index echoed, flag 0xFF, check byte.
Frame SaneReply(const Frame& request);
/// Stores the check byte of bytes 0..62 in byte 63.
void Seal(Frame& frame);

/// One reply the box sends: after delay, the frame (report id 0 is put in front).
struct ScriptedReport {
  Frame frame{};
  std::chrono::milliseconds delay{0};
};

/// Decides the answer to the n-th request (0-based) written to a box.
using Responder = std::function<std::vector<ScriptedReport>(const Frame& request, int n)>;

/// The state of one fake box, shared by its connections.
class FakeBox {
 public:
  /// A box at "fake:<name>".
  explicit FakeBox(std::string name, int inputLength = 65, int outputLength = 65);
  /// A box at exactly path.
  static std::shared_ptr<FakeBox> AtPath(std::string path);

  const std::string& Path() const { return m_path; }
  int InputLength() const { return m_inputLength; }
  int OutputLength() const { return m_outputLength; }

  void SetResponder(Responder responder);
  /// Queues a report the box sends on its own (an unsolicited report).
  void Push(const Frame& frame, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  /// Unplugs the box: every Read and Write fails from now on.
  void Kill();
  /// Makes writes fail (the first count writes, -1: all).
  void FailWrites(int count);
  /// A deaf box's Read ignores the wake-up (it still returns for a report or an
  /// unplug); a wake-up that came meanwhile takes effect when deafness ends.
  void SetDeaf(bool deaf);

  /// Every report written (report id included).
  std::vector<std::vector<std::uint8_t>> Written() const;
  int WriteCount() const;
  /// Blocks until a Read is waiting on the box (or timeoutMs pass).
  bool WaitReaderBlocked(int timeoutMs);
  /// Blocks until at least count Read calls were made (or timeoutMs pass).
  bool WaitReadCalls(int count, int timeoutMs);

  // Connection side.
  int Read(std::uint8_t* buffer, int capacity, int timeoutMs);
  int Write(const std::uint8_t* report, int length);
  void Wake();

 private:
  std::string m_path;
  int m_inputLength;
  int m_outputLength;

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  Responder m_responder;
  std::deque<std::pair<Clock::time_point, Frame>> m_queue;  // in delivery order
  std::vector<std::vector<std::uint8_t>> m_written;
  int m_failWrites = 0;
  bool m_dead = false;
  bool m_wake = false;
  bool m_deaf = false;
  int m_readersBlocked = 0;
  int m_readCalls = 0;
};

class FakeConnection final : public HidConnection {
 public:
  explicit FakeConnection(std::shared_ptr<FakeBox> box) : m_box(std::move(box)) {}
  int InputReportLength() const override { return m_box->InputLength(); }
  int OutputReportLength() const override { return m_box->OutputLength(); }
  int Read(std::uint8_t* buffer, int capacity, int timeoutMs) override {
    return m_box->Read(buffer, capacity, timeoutMs);
  }
  int Write(const std::uint8_t* report, int length) override { return m_box->Write(report, length); }
  void Wake() override { m_box->Wake(); }

 private:
  std::shared_ptr<FakeBox> m_box;
};

class FakeBackend final : public HidBackend {
 public:
  std::string_view Name() const override { return "fake"; }
  void Enumerate(std::uint16_t vendorId, std::uint16_t productId, std::vector<HidDeviceEntry>& out) override;
  bool Handles(std::string_view path) const override;
  std::unique_ptr<HidConnection> Open(const std::string& path) override;

  /// Adds a box whose path is exactly path (for paths of other platforms' form).
  std::shared_ptr<FakeBox> AddPath(const std::string& path, std::uint16_t vid = 0x2B53,
                                   std::uint16_t pid = 0x0019);
  /// Adds a box with the given ids; it is present until Remove.
  std::shared_ptr<FakeBox> Add(const std::string& name, std::uint16_t vid = 0x2B53,
                               std::uint16_t pid = 0x0019, int inputLength = 65, int outputLength = 65);
  void Remove(const std::string& path);
  /// Present boxes that refuse to be opened (held by another program).
  void SetUnopenable(const std::string& path, bool unopenable);
  int OpenCount() const;

 private:
  struct Entry {
    std::shared_ptr<FakeBox> box;
    std::uint16_t vid;
    std::uint16_t pid;
    bool unopenable = false;
  };
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
  std::vector<std::string> m_extraPaths;  // every AddPath path, present or not
  int m_opens = 0;
};

/// Captures the log lines of its lifetime.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Errors() const;
  std::vector<std::string> Traces() const;
  /// Errors whose message (the text before the operation name) starts with prefix.
  int CountErrors(std::string_view prefix) const;
  bool HasTrace(std::string_view text) const;
  /// Waits until an error starting with prefix has been logged.
  bool WaitForError(std::string_view prefix, int timeoutMs);
  void Clear();

 private:
  int CountLocked(std::string_view prefix) const;

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::string> m_errors;
  std::vector<std::string> m_traces;
  LogSink m_previous;
};

/// Milliseconds since start.
inline long long ElapsedMs(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace velmora::test
