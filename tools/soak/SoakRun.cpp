#include "tools/soak/SoakRun.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/Log.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "common/HidDevice/Protocol.h"
#include "effect/BoxReadback.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "effect/TimerHost.h"
#include "effect/TuningValues.h"
#include "tests/support/TempDir.h"
#include "tests/support/BoxsimProcess.h"
#include "tools/soak/RecordingBackend.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTries = CEffectController::kTries;
constexpr int kTimeoutMs = CEffectController::kTimeoutMs;
constexpr int kRecallTimeoutMs = CEffectController::kRecallTimeoutMs;
/// What a transaction may take beyond its tries x time-out: the writes, the hand-over
/// to the waiting thread, the scheduler.
constexpr double kSlackMs = 150.0;
constexpr int kConnectAttempts = 20;
constexpr int kFinalAttempts = 10;
constexpr int kEditsWhileUnplugged = 5;
constexpr std::uint8_t kCmdRecall = 0x92;
/// Tries of a read of the box on the side before the comparison is skipped.
constexpr int kProbeAttempts = 3;
/// Differing parameters named in one violation.
constexpr std::size_t kNamedDifferences = 4;

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

/// Timer 1012 of a window that is not there: the run fires it once it is due.
class CSoakTimerHost final : public ITimerHost {
 public:
  bool SetTimer(int id, unsigned intervalMs) override {
    if (id != CEffectController::kFlushTimerId) return false;
    m_armed = true;
    m_due = Clock::now() + std::chrono::milliseconds(intervalMs);
    return true;
  }
  void KillTimer(int id) override {
    if (id == CEffectController::kFlushTimerId) m_armed = false;
  }
  [[nodiscard]] bool Due() const { return m_armed && Clock::now() >= m_due; }

 private:
  bool m_armed = false;
  Clock::time_point m_due{};
};

std::string Hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

class CRunner {
 public:
  CRunner(const SoakOptions& options, SoakResult& result)
      : m_options(options), m_result(result), m_random(options.seed), m_recording(m_vhid) {}

  void Run();

 private:
  // Checks
  void Violation(const std::string& what) {
    if (m_result.violations.size() < 50) m_result.violations.push_back(what);
  }
  /// Runs call and checks the transactions it made.
  bool Timed(const std::string& what, const std::function<bool()>& call);
  void CheckWrites(const std::string& what, const std::vector<CRecordingBackend::Write>& writes,
                   Clock::time_point end);

  // Box
  std::string FaultPlan(long long unplugAfter);
  bool StartBox(bool withUnplug);
  bool Unplugged() const { return !m_socket.empty() && !fs::exists(m_socket); }
  bool ConnectWithRetries();
  void Replug();
  long long NextUnplugAfter();

  // Operations
  void RandomEdit();
  void BlockRead();
  void BlockWrite();
  void Recall();
  void FireTimerIfDue();
  void FinalCheck();
  // The box against the mirror, before a read or the final write (see SoakRun.h).
  void CompareBoxWithMirror(const std::string& when);
  double OwedWaitMs();

  int Channel() { return static_cast<int>(m_random() % 6); }
  int Band() { return static_cast<int>(m_random() % 31); }
  int Between(int lo, int hi) { return lo + static_cast<int>(m_random() % static_cast<unsigned>(hi - lo + 1)); }
  bool Coin() { return (m_random() & 1) != 0; }

  const SoakOptions& m_options;
  SoakResult& m_result;
  std::mt19937 m_random;

  std::unique_ptr<testing::CTempDir> m_pFolder;  // the box's folder, removed at the end
  fs::path m_dir;
  std::string m_socket;
  VhidBackend m_vhid;
  CRecordingBackend m_recording;
  HidBackendSet m_backends;
  std::unique_ptr<testing::CBoxsimProcess> m_pBox;
  std::unique_ptr<CDeviceManager> m_pManager;
  CSoakTimerHost m_timers;
  CEffectController m_controller;
  int m_boxStarts = 0;
  int m_unplugsArmed = 0;
  int m_opsDone = 0;
  int m_opsTotal = 0;
  bool m_lastReadOk = false;
  // False from a change the controller reported as failed (a block write, a channel
  // reset), a recall or a connection until the next whole-block read or write: the box
  // may then differ from the mirror, and the controller has said so.
  bool m_boxInStep = false;
};

double CRunner::OwedWaitMs() {
  CProtocol* protocol = m_pManager ? m_pManager->Protocol() : nullptr;
  return protocol != nullptr ? std::chrono::duration<double, std::milli>(protocol->OwedWaitTotal()).count() : 0.0;
}

bool CRunner::Timed(const std::string& what, const std::function<bool()>& call) {
  (void)m_recording.TakeWrites();
  const Clock::time_point start = Clock::now();
  const double owedBefore = OwedWaitMs();
  const bool ok = call();
  const Clock::time_point end = Clock::now();
  const double ms = MsBetween(start, end);
  // A connection change makes a new protocol, whose count starts again.
  const double owed = std::max(0.0, OwedWaitMs() - owedBefore);
  m_result.owedWaitMs += owed;
  m_result.longestOwedWaitMs = std::max(m_result.longestOwedWaitMs, owed);
  if (ms > m_result.longestCallMs) {
    m_result.longestCallMs = ms;
    m_result.longestCallWhat = what;
  }
  const std::vector<CRecordingBackend::Write> writes = m_recording.TakeWrites();
  CheckWrites(what, writes, end);
  // Connecting also enumerates the boxes and hands the connection to the receive
  // thread; disconnecting waits for the receive loop. Every other call only transacts.
  if (what != "Connect" && what != "DisconnectDevice") {
    // Besides, before each of its transactions the call may wait for the late replies
    // an earlier one still owes: at most kOwedReplyFactor time-outs after that one's
    // last write, and no more than once per transaction.
    double allowed = kSlackMs + owed;
    double owedAllowed = kSlackMs;
    for (const CRecordingBackend::Write& write : writes) {
      allowed += write.frame[0] == kCmdRecall ? kRecallTimeoutMs : kTimeoutMs;
      owedAllowed += CProtocol::kOwedReplyFactor * (write.frame[0] == kCmdRecall ? kRecallTimeoutMs : kTimeoutMs);
    }
    if (ms > allowed)
      Violation(what + " blocked " + std::to_string(static_cast<int>(ms)) + " ms for " +
                std::to_string(writes.size()) + " writes");
    if (owed > owedAllowed)
      Violation(what + " waited " + std::to_string(static_cast<int>(owed)) + " ms for late replies");
  }
  return ok;
}

// A transaction's tries are identical writes in a row. A controller that sends the
// changes of a lost packet again sends the same frame as a new transaction, so a run of
// identical writes is cut into transactions of at most 5 tries. Each lasts from its
// first write until the next transaction's first write or the end of the call, and
// must end within its tries and the wait for the late replies it leaves owed (which the
// next transaction makes before its first write); and a whole call may block no longer
// than its writes allow (each write is followed by at most one wait of its time-out).
void CRunner::CheckWrites(const std::string& what, const std::vector<CRecordingBackend::Write>& writes,
                          Clock::time_point end) {
  const auto timeoutOf = [](std::uint8_t command) {
    return command == kCmdRecall ? kRecallTimeoutMs : kTimeoutMs;
  };
  std::size_t i = 0;
  while (i < writes.size()) {
    std::size_t j = i + 1;
    while (j < writes.size() && writes[j].frame == writes[i].frame) ++j;
    m_result.longestRetryRun = std::max(m_result.longestRetryRun, static_cast<int>(j - i));
    for (std::size_t first = i; first < j; first += kTries) {
      const std::size_t next = std::min(first + kTries, j);
      const int tries = static_cast<int>(next - first);
      const Clock::time_point until = next < writes.size() ? writes[next].at : end;
      const double ms = MsBetween(writes[first].at, until);
      const std::uint8_t command = writes[first].frame[0];
      ++m_result.transactions;
      const std::string label = what + " (" + Hex(command) + ", " + std::to_string(tries) + " tries)";
      if (ms > m_result.longestStallMs) {
        m_result.longestStallMs = ms;
        m_result.longestStallWhat = label;
      }
      if (command != kCmdRecall && ms > m_result.longestShortStallMs) {
        m_result.longestShortStallMs = ms;
        m_result.longestShortStallWhat = label;
      }
      if (ms > (kTries + CProtocol::kOwedReplyFactor) * timeoutOf(command) + kSlackMs)
        Violation(what + ": " + Hex(command) + " blocked " + std::to_string(static_cast<int>(ms)) + " ms");
    }
    i = j;
  }
}

std::string CRunner::FaultPlan(long long unplugAfter) {
  std::ostringstream plan;
  plan << "drop:all:p=" << m_options.dropRate << ",badcheck:all:p=" << m_options.badCheckRate
       << ",refuse:all:p=" << m_options.refuseRate << ",unsolicited:all:p=" << m_options.unsolicitedRate
       // A stray parameter-batch reply: it matches a pending batch by its code and must
       // be rejected by its status, or reach the device manager.
       << ",unsolicited:all:p=" << m_options.unsolicitedRate / 2 << ":code=0x9D";
  if (m_options.lateRate > 0) plan << ",late:all:p=" << m_options.lateRate;
  // Once per box: a parameter packet refused on all five tries, so that the controller
  // has changes the box never took to keep and send again.
  plan << ",refuse:0x9c:skip=" << Between(2, 12) << ":count=" << kTries;
  if (unplugAfter >= 0) plan << ",unplug:all:skip=" << unplugAfter << ":count=1";
  plan << ",seed=" << (m_options.seed * 7919u + static_cast<unsigned>(m_boxStarts));
  return plan.str();
}

// Spreads the remaining unplugs over the remaining operations, from the number of
// requests an operation has cost so far.
long long CRunner::NextUnplugAfter() {
  const int left = m_options.unplugs - m_unplugsArmed;
  if (left <= 0) return -1;
  const double perOp = m_opsDone > 0 ? static_cast<double>(m_recording.WriteCount()) / m_opsDone : 2.0;
  const double requestsLeft = perOp * std::max(1, m_opsTotal - m_opsDone);
  const long long mean = std::max<long long>(10, static_cast<long long>(requestsLeft / (left + 1)));
  ++m_unplugsArmed;
  return Between(static_cast<int>(mean / 2), static_cast<int>(mean * 3 / 2));
}

bool CRunner::StartBox(bool withUnplug) {
  const long long unplugAfter = withUnplug ? NextUnplugAfter() : -1;
  m_pBox = std::make_unique<testing::CBoxsimProcess>(m_options.boxsim);
  // Everything the box says but its ready line goes to its log file.
  m_pBox->SetErrorLog((m_dir / "boxsim.log").string());
  std::string error;
  const bool ok = m_pBox->Start({"--dir", m_dir.string(), "--name", "box", "--slot", "4", "--state",
                                 (m_dir / "box.state").string(), "--faults", FaultPlan(unplugAfter)},
                                error);
  ++m_boxStarts;
  if (!ok) {
    Violation(error);
    return false;
  }
  m_socket = m_pBox->SocketPath();
  return true;
}

bool CRunner::ConnectWithRetries() {
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    if (attempt > 0) ++m_result.connectRetries;
    if (Unplugged()) {
      // Unplugged again while connecting: the removal, and the box comes back.
      ++m_result.unplugs;
      m_pManager->DisconnectDevice();
      if (m_pBox) (void)m_pBox->Stop();
      if (!StartBox(true)) return false;
    }
    m_boxInStep = false;
    const bool connected = Timed("Connect", [&] { return m_controller.Connect() == ConnectResult::Connected; });
    if (!connected) continue;
    // The window reads the block after connecting; a read lost to faults is retried.
    for (int read = 0; read < kConnectAttempts; ++read) {
      BlockRead();
      if (m_controller.IsConnected() && m_lastReadOk) return true;
      if (!m_controller.IsConnected() || Unplugged()) break;
    }
  }
  Violation("could not connect to the box");
  return false;
}

// The box went away in the middle of a transfer: what the hot-plug removal does, a few
// edits while nothing is connected (they must stay in the mirror), then the box comes
// back as a new process with the same slots and the window connects and reads again.
void CRunner::Replug() {
  ++m_result.unplugs;
  m_boxInStep = false;
  (void)Timed("DisconnectDevice", [&] {
    m_pManager->DisconnectDevice();
    return true;
  });
  if (m_controller.IsConnected()) Violation("still connected after the box went away");
  (void)m_recording.TakeWrites();
  // Whatever the controller keeps for a later attempt (changes a lost packet carried
  // may be kept to be sent again), an edit while nothing is connected adds nothing.
  const PendingMap pendingBefore = m_controller.Pending();
  for (int i = 0; i < kEditsWhileUnplugged; ++i) RandomEdit();
  if (!m_recording.TakeWrites().empty()) Violation("an edit while unplugged was sent");
  for (const auto& [index, value] : m_controller.Pending())
    if (pendingBefore.count(index) == 0) Violation("an edit while unplugged was queued");
  if (m_pBox) (void)m_pBox->Stop();
  if (!StartBox(true)) return;
  (void)ConnectWithRetries();
}

void CRunner::FireTimerIfDue() {
  if (!m_timers.Due()) return;
  (void)Timed("OnTimer", [&] {
    m_controller.OnTimer(CEffectController::kFlushTimerId);
    return true;
  });
}

// A read either fails and changes nothing, or gives the mirror the box's block. The
// one exception: edits the box never confirmed (a lost batch before a reconnect) may
// stay on top of it, so each parameter holds the box's value or the one the window
// had, and no more of them differ from the box than were unconfirmed.
void CRunner::BlockRead() {
  if (m_boxInStep) CompareBoxWithMirror("before a block read");
  const EffectBlock before = m_controller.Block();
  const std::size_t unconfirmed = m_controller.UnconfirmedCount();
  m_recording.ClearChunks();
  const bool ok = Timed("ReadBlock", [&] { return m_controller.ReadBlock(); });
  m_lastReadOk = ok;
  if (!ok) {
    ++m_result.blockReadsFailed;
    if (!(m_controller.Block() == before)) Violation("a failed block read changed the mirror");
    return;
  }
  ++m_result.blockReadsOk;
  m_boxInStep = true;
  const auto received = m_recording.ReceivedBlock();
  if (!received) {
    Violation("a block read succeeded without every chunk");
    return;
  }
  const EffectBlock box(*received);
  const EffectBlock& mirror = m_controller.Block();
  std::size_t differing = 0;
  for (int index = 0; index < kParamCount; ++index) {
    const std::uint16_t value = mirror.ParamValue(index);
    if (value == box.ParamValue(index)) continue;
    ++differing;
    if (value != before.ParamValue(index)) Violation("a block read left a value neither the box nor the window had");
  }
  if (differing > unconfirmed) Violation("the mirror differs from the block the box sent");
}

void CRunner::BlockWrite() {
  EffectBlock block = m_controller.Block();
  if (Coin()) {
    // A new parameter set (a PC preset or a scene file being loaded).
    for (int i = 0; i < 40; ++i) {
      const int c = Channel();
      const int k = Band();
      block.SetWord(block_offset::EqGain(c, k), static_cast<std::uint16_t>(Between(-2000, 2000)));
      block.SetWord(block_offset::EqFreq(c, k), static_cast<std::uint16_t>(Between(20, 20000)));
    }
    block.SetByte(block_offset::kMainVol, static_cast<std::uint8_t>(Between(0, 66)));
    const bool ok = Timed("LoadBlock", [&] { return m_controller.LoadBlock(block); });
    ok ? ++m_result.blockWritesOk : ++m_result.blockWritesFailed;
    m_boxInStep = ok;
  } else {
    const bool ok = Timed("WriteBlock", [&] { return m_controller.WriteBlock(m_controller.Block()); });
    ok ? ++m_result.blockWritesOk : ++m_result.blockWritesFailed;
    m_boxInStep = ok;
  }
  if (!(m_controller.Block() == block)) Violation("the mirror does not hold the block just written");
}

void CRunner::Recall() {
  const int slot = Between(4, 8);  // USER-5 .. factory: never protected
  const bool ok = Timed("RecallDevicePreset", [&] { return m_controller.RecallDevicePreset(slot); });
  ok ? ++m_result.recallsOk : ++m_result.recallsFailed;
  // The box holds another block now (or may, when the recall's answer was lost).
  m_boxInStep = false;
  if (!ok) return;
  m_controller.ClearLinks();
  BlockRead();
}

void CRunner::RandomEdit() {
  ++m_result.edits;
  const Clock::time_point start = Clock::now();
  const int c = Channel();
  const int k = Band();
  const int kind = static_cast<int>(m_random() % 26);
  const std::string what = "edit " + std::to_string(kind);
  CEffectController& e = m_controller;
  const bool ok = Timed(what, [&] {
    switch (kind) {
      case 0: e.SetEqFreq(c, k, static_cast<std::uint16_t>(Between(20, 20000))); break;
      case 1: e.SetEqQ(c, k, static_cast<std::uint16_t>(Between(40, 12800))); break;
      case 2:
      case 3: e.SetEqGain(c, k, static_cast<std::int16_t>(Between(-2000, 2000))); break;
      case 4: e.SetThreshold(c, static_cast<std::int16_t>(Between(-300, 60) * 10)); break;
      case 5: e.SetAttack(c, static_cast<std::uint16_t>(Between(30, 10000))); break;
      case 6: e.SetRelease(c, Between(0, 5)); break;
      case 7: e.SetHpfFreq(c, static_cast<std::uint16_t>(Coin() ? 0 : Between(20, 20000))); break;
      case 8: e.SetLpfFreq(c, static_cast<std::uint16_t>(Between(20, 20000))); break;
      case 9: Coin() ? e.SetHpfType(c, Between(0, 2)) : e.SetLpfType(c, Between(0, 2)); break;
      case 10: Coin() ? e.SetHpfSlope(c, Between(0, 8)) : e.SetLpfSlope(c, Between(0, 8)); break;
      case 11:
        e.ForgetRememberedVolume(c);
        e.SetChannelVolume(c, Between(0, 66));
        break;
      case 12: e.SetMainVolume(Between(0, 66)); break;
      case 13: e.SetDelayMs(c, Between(0, 2100) / 100.0); break;
      case 14: e.SetMute(c, Coin()); break;
      case 15: e.SetMuteAll(Coin()); break;
      case 16: e.SetPhase(c, Coin()); break;
      case 17: e.SetNoiseGate(Between(0, 20)); break;
      case 18: return e.SetEqBypass(c, Coin());
      case 19: return e.CancelEqBypass(c);
      case 20: return Between(0, 9) == 0 ? e.ResetChannel(c) : true;
      case 21: return e.LinkChannels(Between(0, 2), Coin() ? 0 : Between(1, 6));
      case 22: {  // a gain edit followed by the headroom compensation, as the EQ panel does
        e.SetEqGain(c, k, static_cast<std::int16_t>(Between(0, 1500)));
        const auto answer = e.HeadroomVolume(c);
        if (answer.changed) e.SetChannelVolume(c, answer.volume);
        break;
      }
      case 23: {  // the per-band switch of the EQ panel
        const bool off = Coin();
        e.SetBandBypass(c, k, off ? e.GetParam(param_index::EqGain(c, k)) : 0, off ? 1 : 0);
        e.SetEqGain(c, k, off ? 0 : static_cast<std::int16_t>(Between(-500, 500)));
        break;
      }
      // Any parameter but the ResetCtrl request, raw (the command line's "set").
      case 24: e.SetParam(Between(4, 617), static_cast<std::uint16_t>(m_random() & 0xFF)); break;
      default: e.FlushNow(); break;
    }
    return true;
  });
  // A channel reset that did not reach the box has reset the mirror all the same, and
  // said so. (A bypass whose flush failed keeps what it did not send unconfirmed, as any
  // flush does; a link that is refused is no failure of the box.)
  if (!ok && kind == 20) m_boxInStep = false;
  m_result.editSeconds += MsBetween(start, Clock::now()) / 1000.0;
}

void CRunner::CompareBoxWithMirror(const std::string& when) {
  EffectBlock box;
  BoxReadResult result = BoxReadResult::Failed;
  for (int attempt = 0; attempt < kProbeAttempts && result == BoxReadResult::Failed && !Unplugged(); ++attempt) {
    (void)Timed("box read on the side", [&] {
      result = ReadBoxBlock(m_controller, *m_pManager, box);
      return result == BoxReadResult::Ok;
    });
  }
  if (result != BoxReadResult::Ok) {
    ++m_result.comparisonsSkipped;
    return;
  }
  ++m_result.comparisons;
  const EffectBlock& mirror = m_controller.Block();
  const PendingMap& pending = m_controller.Pending();
  const std::set<int>& unconfirmed = m_controller.Unconfirmed();
  // A bypassed channel's bands are flat in the mirror only; the box keeps their gains.
  const int passBits = mirror.ParamValue(param_index::kPassCtrl);
  const auto bypassed = [&](int index) {
    for (int c = 0; c < CEffectController::kChannels; ++c) {
      if ((passBits & (1 << c)) == 0) continue;
      for (int k = 0; k < CEffectController::kBands; ++k)
        if (index == param_index::EqGain(c, k)) return true;
    }
    return false;
  };
  int differing = 0;
  std::string named;
  for (int index = 0; index < kParamCount; ++index) {
    if (pending.count(index) != 0 || unconfirmed.count(index) != 0 || bypassed(index)) continue;
    const std::uint16_t boxValue = box.ParamValue(index);
    const std::uint16_t mirrorValue = mirror.ParamValue(index);
    if (boxValue == mirrorValue) continue;
    if (static_cast<std::size_t>(differing++) < kNamedDifferences) {
      named += std::string(named.empty() ? "" : ", ") + std::string(ParamTable::At(index)->name) + " box " +
               std::to_string(boxValue) + " mirror " + std::to_string(mirrorValue);
    }
  }
  if (differing == 0) return;
  m_result.differences += differing;
  Violation(when + ": the box differs from the mirror at " + std::to_string(differing) +
            " parameters the controller takes as confirmed (" + named + (differing > 4 ? ", ..." : "") + ")");
}

void CRunner::FinalCheck() {
  (void)Timed("FlushNow", [&] { return m_controller.FlushNow(); });
  if (m_boxInStep && m_controller.IsConnected() && !Unplugged()) CompareBoxWithMirror("before the final write");
  const EffectBlock mirror = m_controller.Block();
  bool written = false;
  for (int attempt = 0; attempt < kFinalAttempts && !written; ++attempt) {
    if (Unplugged() || !m_controller.IsConnected()) Replug();
    written = Timed("final WriteBlock", [&] { return m_controller.WriteBlock(m_controller.Block()); });
  }
  if (!written) {
    Violation("the final block write never went through");
    return;
  }
  bool read = false;
  for (int attempt = 0; attempt < kFinalAttempts && !read; ++attempt) {
    BlockRead();
    read = m_lastReadOk;
  }
  if (!read) {
    Violation("the box could not be read back");
    return;
  }
  m_result.finalBlockEqual = m_controller.Block() == mirror;
  if (!m_result.finalBlockEqual) Violation("after the final write the box's block differs from the mirror");
}

void CRunner::Run() {
  try {
    m_pFolder = std::make_unique<testing::CTempDir>("velmora-soak");
  } catch (const std::exception&) {
    Violation("cannot create a folder for the box");
    return;
  }
  m_dir = m_pFolder->Path();
  ::setenv(VhidBackend::kDirVariable, m_dir.c_str(), 1);
  m_backends.Add(&m_recording);

  // Every fault costs log lines; the run counts them instead of printing them.
  std::atomic<long long> errors{0};
  const bool verbose = m_options.verbose;
  LogSink previous = SetLogSink([&errors, verbose](LogKind kind, std::string_view line) {
    if (kind != LogKind::Error) return;
    ++errors;
    if (verbose) std::fwrite(line.data(), 1, line.size(), stderr);
  });

  const Clock::time_point start = Clock::now();
  m_pManager = std::make_unique<CDeviceManager>(m_backends);
  if (m_pManager->CreateRecvThread() != 1) Violation("no receive thread");
  TuningValues values;
  values.scale = 1.0;  // headroom compensation on
  m_controller.SetTimerHost(&m_timers);
  m_controller.Init(m_pManager.get(), values);

  // The operations in a random order: edits, whole-block reads and writes, recalls.
  std::vector<char> ops;
  ops.insert(ops.end(), static_cast<std::size_t>(std::max(0, m_options.edits)), 'e');
  ops.insert(ops.end(), static_cast<std::size_t>(std::max(0, m_options.blockReads)), 'r');
  ops.insert(ops.end(), static_cast<std::size_t>(std::max(0, m_options.blockWrites)), 'w');
  ops.insert(ops.end(), static_cast<std::size_t>(std::max(0, m_options.recalls)), 'p');
  std::shuffle(ops.begin(), ops.end(), m_random);
  m_opsTotal = static_cast<int>(ops.size());

  if (StartBox(true) && ConnectWithRetries()) {
    for (char op : ops) {
      if (Unplugged()) Replug();
      switch (op) {
        case 'e': RandomEdit(); break;
        case 'r': BlockRead(); break;
        case 'w': BlockWrite(); break;
        default: Recall(); break;
      }
      ++m_opsDone;
      FireTimerIfDue();
      if (m_options.verbose && m_opsDone % 1000 == 0)
        std::fprintf(stderr, "soak: %d of %d operations, %d unplugs\n", m_opsDone, m_opsTotal,
                     m_result.unplugs);
    }
    // Unplugs still armed happen while the box is read.
    for (int i = 0; i < 10000 && m_result.unplugs < m_options.unplugs; ++i) {
      if (Unplugged())
        Replug();
      else
        BlockRead();
    }
    if (m_result.unplugs < m_options.unplugs) Violation("fewer unplugs than asked for");
    FinalCheck();
  }

  m_result.wallSeconds = MsBetween(start, Clock::now()) / 1000.0;
  m_result.writes = m_recording.WriteCount();
  m_controller.Init(nullptr, values);
  m_pManager.reset();
  if (m_pBox) (void)m_pBox->Stop();
  SetLogSink(previous);
  m_result.logErrors = errors.load();
  m_pFolder.reset();
}

}  // namespace

SoakResult CSoakRun::Run() {
  SoakResult result;
  CRunner runner(m_options, result);
  runner.Run();
  result.passed = result.violations.empty();
  return result;
}

}  // namespace velmora
