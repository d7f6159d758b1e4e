// Sending beside the window: the same edits give the box the same requests, byte for
// byte and in the same order, and leave the same unconfirmed state, whether the
// controller waits for every packet or hands them to the send thread of a slow box,
// where later flushes wait behind the packets that are still out.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "tests/effect/ControllerFixture.h"

namespace velmora::testing {
namespace {

namespace pi = param_index;

/// The program's device link and controller against one emulated box, connected.
struct Rig {
  explicit Rig(bool beside, int latencyMs) {
    EXPECT_TRUE(emu.Register("box", box));
    backends.Add(&emu);
    manager = std::make_unique<CDeviceManager>(backends);
    EXPECT_EQ(manager->CreateRecvThread(), 1);
    controller.SetClock(&clock);
    controller.SetTimerHost(&timers);
    controller.Init(manager.get(), values);
    EXPECT_GE(manager->RefreshDeviceList(), 1);
    EXPECT_EQ(manager->ConnectDevice(0), 1);
    EXPECT_TRUE(controller.IsConnected());
    if (beside) {
      EXPECT_TRUE(controller.SendBeside(true));
    }
    box->SetLatencyMs(latencyMs);
    box->ClearRequests();
  }
  ~Rig() {
    (void)controller.SendBeside(false);
    manager.reset();
  }

  std::shared_ptr<CVirtualBox> box = std::make_shared<CVirtualBox>();
  EmuBackend emu;
  HidBackendSet backends;
  CManualClock clock;
  CFakeTimerHost timers;
  TuningValues values;
  CEffectController controller;
  std::unique_ptr<CDeviceManager> manager;
};

void FireTimer(Rig& rig) {
  if (rig.timers.IsArmed(CEffectController::kFlushTimerId)) rig.controller.OnTimer(CEffectController::kFlushTimerId);
}

FaultRule RefuseBatches(int times) {
  FaultRule rule = FailCommand(0x9C, FaultKind::Refuse);
  rule.count = times;
  return rule;
}

struct Script {
  const char* what;
  std::function<void(Rig&)> run;
};

const std::vector<Script>& Scripts() {
  static const std::vector<Script> scripts = {
      {"a drag: the first change at once, the rest on the timer",
       [](Rig& r) {
         for (int step = 0; step < 12; ++step) {
           r.controller.SetEqGain(2, 4, static_cast<std::int16_t>(50 * step));
           r.controller.SetEqFreq(2, 4, static_cast<std::uint16_t>(100 + step));
           r.clock.Advance(16);
           if (step % 5 == 4) FireTimer(r);
         }
         r.clock.Advance(200);
         FireTimer(r);
       }},
      {"a channel reset right after edits: its request is sent though the mirror clears it at once",
       [](Rig& r) {
         r.controller.SetEqGain(2, 3, 300);
         r.controller.SetEqGain(2, 5, -200);
         r.controller.SetHpfFreq(2, 120);
         EXPECT_TRUE(r.controller.ResetChannel(2));
         r.controller.SetEqGain(2, 6, 100);
         r.clock.Advance(200);
         FireTimer(r);
       }},
      {"bypass on and off between edits of a linked pair",
       [](Rig& r) {
         ASSERT_TRUE(r.controller.LinkChannels(0, 3));
         r.controller.SetEqGain(2, 7, 450);
         (void)r.controller.SetEqBypass(2, true);
         r.controller.SetEqGain(2, 8, 150);
         (void)r.controller.CancelEqBypass(2);
         r.clock.Advance(200);
         FireTimer(r);
       }},
      {"a packet refused on every try: its items go first in the next flush",
       [](Rig& r) {
         r.box->AddFault(RefuseBatches(CEffectController::kTries));
         r.controller.SetEqGain(1, 2, 250);
         r.controller.SetEqGain(1, 9, -150);
         r.controller.SetMainVolume(40);
         r.clock.Advance(300);
         r.controller.SetEqGain(1, 1, 50);
         r.controller.FlushNow();
       }},
      {"more changes than one packet holds, the second packet refused",
       [](Rig& r) {
         r.controller.FlushNow();
         for (int k = 0; k < 15; ++k) r.controller.SetEqGain(3, k, static_cast<std::int16_t>(10 * (k + 1)));
         FaultRule second = RefuseBatches(CEffectController::kTries);
         second.skip = 1;
         r.box->AddFault(second);
         r.controller.FlushNow();
         r.controller.SetEqGain(3, 20, 70);
         r.clock.Advance(250);
         r.controller.SetEqGain(3, 21, 80);
       }},
      {"transfers between edits wait for what is out and keep their order",
       [](Rig& r) {
         r.controller.SetEqGain(0, 3, 120);
         r.controller.SetEqGain(0, 4, 130);
         EXPECT_TRUE(r.controller.QueryStatus());
         r.controller.SetEqGain(0, 5, 140);
         EXPECT_TRUE(r.controller.SaveDevicePreset(2));
         r.controller.SetEqGain(0, 6, 150);
         EXPECT_TRUE(r.controller.ReadBlock());
         r.controller.SetEqGain(0, 7, 160);
         EXPECT_TRUE(r.controller.WriteBlock(r.controller.Block()));
         EXPECT_TRUE(r.controller.RecallDevicePreset(2));
       }},
  };
  return scripts;
}

/// The window as the device manager sees it, and its way of waiting for a transfer:
/// the messages posted from the device link's threads are handled on the waiting thread
/// while the wait lasts (kSendDone: the send thread's outcomes), as the window's event
/// loop does; a wait ends when its test answers true after a message or a 50 ms look.
class CWaitingWindow final : public IMainWindowSink {
 public:
  explicit CWaitingWindow(CEffectController& controller) : m_controller(controller) {}
  void SendConnectionMessage(unsigned /*wParam*/, int /*lParam*/) override {}
  void PostConnectionMessage(unsigned wParam, int /*lParam*/) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_posted.push_back(wParam);
    }
    m_changed.notify_all();
  }
  void Wait(const std::function<bool()>& ended) {
    ++waits;
    while (!ended()) {
      std::deque<unsigned> posted;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return !m_posted.empty(); });
        posted.swap(m_posted);
      }
      for (const unsigned message : posted) {
        if (message != DeviceConnectionMessage::kSendDone) continue;
        ++wakes;
        m_controller.OnSendDone();
      }
    }
  }
  int waits = 0;
  int wakes = 0;

 private:
  CEffectController& m_controller;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<unsigned> m_posted;
};

struct Outcome {
  std::vector<CVirtualBox::Frame> requests;
  std::set<int> unconfirmed;
  CVirtualBox::Block box{};
  EffectBlock mirror;
  int waits = 0;  // waits through the window's transfer wait
};

Outcome RunScript(const Script& script, bool beside, bool waitingWindow = false) {
  // Beside, a slow box keeps packets out while the later edits and flushes come.
  Rig rig(beside, beside ? 30 : 0);
  CWaitingWindow window(rig.controller);
  if (waitingWindow) {
    rig.manager->SetMainWindowSink(&window);
    rig.controller.SetTransferWait([&window](const std::function<bool()>& ended) { window.Wait(ended); });
  }
  script.run(rig);
  if (waitingWindow) {
    rig.controller.SetTransferWait({});
    rig.manager->SetMainWindowSink(nullptr);
  }
  rig.controller.SettleSending();
  Outcome run;
  run.requests = rig.box->Requests();
  run.unconfirmed = rig.controller.Unconfirmed();
  run.box = rig.box->CurrentBlock();
  run.mirror = rig.controller.Block();
  run.waits = window.waits;
  return run;
}

TEST(ControllerSendBesideTest, TheBoxGetsTheSameRequestsAsFromAControllerThatWaits) {
  for (const Script& script : Scripts()) {
    SCOPED_TRACE(script.what);
    const Outcome waited = RunScript(script, false);
    const Outcome beside = RunScript(script, true);
    ASSERT_FALSE(waited.requests.empty());
    ASSERT_EQ(beside.requests.size(), waited.requests.size());
    for (std::size_t i = 0; i < waited.requests.size(); ++i)
      EXPECT_EQ(beside.requests[i], waited.requests[i]) << "request " << i << ", command 0x" << std::hex
                                                        << int(waited.requests[i][0]);
    EXPECT_EQ(beside.unconfirmed, waited.unconfirmed);
    EXPECT_EQ(beside.box, waited.box);
    EXPECT_EQ(beside.mirror, waited.mirror);
  }
}

// A window that handles its messages while it waits for a transfer (the outcomes of the
// flushes it waits for are taken in the middle of the wait) gives the box the same
// requests too.
TEST(ControllerSendBesideTest, AWindowThatWaitsForTransfersHandlingItsMessagesSendsTheSame) {
  int waits = 0;
  for (const Script& script : Scripts()) {
    SCOPED_TRACE(script.what);
    const Outcome waited = RunScript(script, false);
    const Outcome beside = RunScript(script, true, true);
    waits += beside.waits;
    ASSERT_EQ(beside.requests.size(), waited.requests.size());
    for (std::size_t i = 0; i < waited.requests.size(); ++i)
      EXPECT_EQ(beside.requests[i], waited.requests[i]) << "request " << i;
    EXPECT_EQ(beside.unconfirmed, waited.unconfirmed);
    EXPECT_EQ(beside.box, waited.box);
    EXPECT_EQ(beside.mirror, waited.mirror);
  }
  EXPECT_GT(waits, 0) << "no transfer waited through the window";
}

// Every transaction of a transfer wakes the waiting window when it ends (a block read:
// the status query and 21 chunks), so that the window goes on at once.
TEST(ControllerSendBesideTest, EachTransactionOfATransferWakesTheWaitingWindow) {
  Rig rig(true, 0);
  CWaitingWindow window(rig.controller);
  rig.manager->SetMainWindowSink(&window);
  rig.controller.SetTransferWait([&window](const std::function<bool()>& ended) { window.Wait(ended); });
  EXPECT_TRUE(rig.controller.ReadBlock());
  EXPECT_GE(window.waits, 1 + CEffectController::kChunks);
  EXPECT_GE(window.wakes, 1 + CEffectController::kChunks);
  rig.controller.SetTransferWait({});
  rig.manager->SetMainWindowSink(nullptr);
}

// A closing window on a box that does not answer: the flush out is given up after its
// tries, and the flushes behind it are not tried; everything stays unconfirmed.
TEST(ControllerSendBesideTest, FinishingOnASilentBoxGivesUpBehindTheUnansweredPacket) {
  Rig rig(true, 0);
  CWaitingWindow window(rig.controller);
  rig.manager->SetMainWindowSink(&window);
  rig.controller.SetTransferWait([&window](const std::function<bool()>& ended) { window.Wait(ended); });
  FaultRule drop;
  drop.kind = FaultKind::Drop;
  rig.box->AddFault(drop);
  rig.controller.SetEqGain(2, 4, 300);  // out at once
  rig.clock.Advance(50);
  rig.controller.SetEqGain(2, 5, 200);
  rig.controller.FlushNow();  // waits behind it
  rig.controller.SetEqGain(2, 6, 100);  // held by the throttle
  EXPECT_EQ(rig.controller.FinishSending(), 3u);
  EXPECT_FALSE(rig.controller.SendingBeside());
  EXPECT_TRUE(rig.controller.Pending().empty());
  EXPECT_EQ(rig.controller.Unconfirmed(), (std::set<int>{pi::EqGain(2, 4), pi::EqGain(2, 5), pi::EqGain(2, 6)}));
  EXPECT_EQ(rig.box->RequestCount(0x9C), CEffectController::kTries) << "only the first packet's tries";
  rig.controller.SetTransferWait({});
  rig.manager->SetMainWindowSink(nullptr);
}

// A transfer after edits whose flushes wait behind a packet still out: on a box that
// answers they all go before it, in order; once the box has left one unanswered, the
// ones behind it are not tried (five tries each on a silent box) and stay unconfirmed,
// and the next flush after the transfer delivers them. Nothing is lost either way.
TEST(ControllerSendBesideTest, ATransferDoesNotWaitForTheFlushesBehindAnUnansweredOne) {
  struct Row {
    const char* name;
    int latencyMs;
    std::optional<int> drops;  // 0x9C replies lost from the first one on (empty: every one)
    bool waitingWindow;
    std::size_t batchesBeforeStatus;
    std::set<int> unconfirmed;  // after the transfer
  };
  const std::set<int> all = {pi::EqGain(2, 4), pi::EqGain(2, 5), pi::EqGain(2, 6)};
  const std::vector<Row> rows = {
      {"a box that answers: every flush before the transfer", 30, 0, true, 3, {}},
      {"a box that has stopped taking edits", 0, std::nullopt, true, CEffectController::kTries, all},
      {"the same, the caller blocking", 0, std::nullopt, false, CEffectController::kTries, all},
      {"a box that answers again after the unanswered packet", 0, CEffectController::kTries, true,
       CEffectController::kTries, all},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig(true, row.latencyMs);
    CWaitingWindow window(rig.controller);
    if (row.waitingWindow) {
      rig.manager->SetMainWindowSink(&window);
      rig.controller.SetTransferWait([&window](const std::function<bool()>& ended) { window.Wait(ended); });
    }
    if (!row.drops || *row.drops > 0) {
      FaultRule drop = FailCommand(0x9C, FaultKind::Drop);
      drop.count = row.drops;
      rig.box->AddFault(drop);
    }
    rig.controller.SetEqGain(2, 4, 300);  // out at once
    rig.clock.Advance(50);
    rig.controller.SetEqGain(2, 5, 200);
    rig.controller.FlushNow();  // waits behind it
    rig.clock.Advance(50);
    rig.controller.SetEqGain(2, 6, 100);
    rig.controller.FlushNow();  // waits too
    ASSERT_TRUE(rig.controller.SendingBeside());
    EXPECT_TRUE(rig.controller.QueryStatus());
    EXPECT_FALSE(rig.controller.SendingBeside());
    const std::vector<CVirtualBox::Frame> requests = rig.box->Requests();
    std::size_t batches = 0;
    for (const CVirtualBox::Frame& request : requests) {
      if (request[0] == 0x94) break;
      EXPECT_EQ(request[0], 0x9C);
      ++batches;
    }
    EXPECT_EQ(batches, row.batchesBeforeStatus);
    EXPECT_EQ(rig.box->RequestCount(0x9C), row.batchesBeforeStatus) << "no packet after the status query";
    EXPECT_EQ(rig.controller.Unconfirmed(), row.unconfirmed);

    // The box answers (again): the next flush delivers what was left, first.
    rig.box->ClearFaults();
    rig.box->SetLatencyMs(0);
    rig.clock.Advance(300);
    rig.controller.SetEqGain(2, 7, 50);
    rig.controller.SettleSending();
    EXPECT_TRUE(rig.controller.Unconfirmed().empty());
    EXPECT_EQ(rig.box->CurrentBlock(), rig.controller.Block().bytes()) << "every edit reached the box";
    if (row.waitingWindow) {
      rig.controller.SetTransferWait({});
      rig.manager->SetMainWindowSink(nullptr);
    }
  }
}

TEST(ControllerSendBesideTest, AnEditReturnsBeforeTheBoxAnswersAndItsFateComesBackAsAnEvent) {
  Rig rig(true, 0);
  FaultRule drop;
  drop.kind = FaultKind::Drop;
  rig.box->AddFault(drop);  // the box stops answering
  int told = 0;
  rig.controller.SetSendListener([&told] { ++told; });
  rig.controller.SetEqGain(2, 4, 300);
  // The packet is out, its five tries still to come: nothing is known yet.
  EXPECT_TRUE(rig.controller.SendingBeside());
  EXPECT_EQ(rig.controller.UnconfirmedCount(), 0u);
  EXPECT_TRUE(rig.controller.Pending().empty());
  rig.controller.SettleSending();
  EXPECT_FALSE(rig.controller.SendingBeside());
  EXPECT_EQ(rig.controller.Unconfirmed(), std::set<int>{pi::EqGain(2, 4)});
  EXPECT_GE(told, 1);
  EXPECT_EQ(rig.box->RequestCount(0x9C), CEffectController::kTries);
}

TEST(ControllerSendBesideTest, ADisconnectEndsThePacketsStillOutAndKeepsThemUnconfirmed) {
  Rig rig(true, 0);
  FaultRule drop;
  drop.kind = FaultKind::Drop;
  rig.box->AddFault(drop);
  rig.controller.SetEqGain(2, 4, 300);
  rig.clock.Advance(50);
  rig.controller.SetEqGain(2, 5, 200);
  rig.controller.FlushNow();  // waits behind the first packet
  ASSERT_TRUE(rig.controller.SendingBeside());
  // The send thread lets go of the connection at once: the try under way is cut short
  // and the flush that waited never goes to the box.
  rig.manager->DisconnectDevice();
  EXPECT_FALSE(rig.controller.IsConnected());
  rig.controller.SettleSending();
  EXPECT_EQ(rig.controller.Unconfirmed(), (std::set<int>{pi::EqGain(2, 4), pi::EqGain(2, 5)}));
  // The first packet may have gone out on some of its tries (or on none, when the
  // disconnect came first).
  EXPECT_LE(rig.box->RequestCount(0x9C), CEffectController::kTries);
  for (const CVirtualBox::Frame& request : rig.box->Requests()) {
    if (request[0] == 0x9C) {
      EXPECT_EQ(request[4], 1) << "only the first packet went out";
    }
  }
}

}  // namespace
}  // namespace velmora::testing
