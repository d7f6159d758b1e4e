// The main window while it waits for the box during a transfer: it keeps painting and
// its timers run, the outcome is the one of a window that blocked, what arrives from the
// device link meanwhile is handled after the transfer, a control event is refused, and
// a closing window sends its last change without freezing on a box that is silent.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "effect/ParamTable.h"
#include "effect/PresetRules.h"
#include "emulator/FaultPlan.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/mainwnd/UIEventHandler.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

constexpr int kCh1 = 2;  // block channel of "CH1"
constexpr int kTickMs = 5;

/// Watches the window while a transfer runs: a timer of the event loop and the paints
/// of the EQ graph (asked for on every tick), counted only while the controller is in
/// a transfer; probe (when set) runs on every tick inside one.
class CTransferWatch : public QObject {
 public:
  CTransferWatch(CEffectController& controller, QWidget* painted) : m_controller(controller), m_painted(painted) {
    if (m_painted != nullptr) m_painted->installEventFilter(this);
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      if (!m_controller.InTransfer()) return;
      ++ticks;
      if (probe) probe();
      if (m_painted != nullptr) m_painted->update();
    });
    m_timer.start();
  }
  ~CTransferWatch() override {
    if (m_painted != nullptr) m_painted->removeEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_painted && event->type() == QEvent::Paint && m_controller.InTransfer()) ++paints;
    return false;
  }

  int ticks = 0;
  int paints = 0;
  std::function<void()> probe;

 private:
  CEffectController& m_controller;
  QWidget* m_painted;
  QTimer m_timer;
};

class TransferWaitTest : public MainWindowTest {
 protected:
  [[nodiscard]] QWidget* Graph() const { return m_window->Handler().Controls().graph; }
  /// The box's requests with command code command, in the order they came.
  [[nodiscard]] std::vector<std::size_t> Positions(std::uint8_t command) const {
    std::vector<std::size_t> at;
    const std::vector<Frame> all = m_box->Requests();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i][0] == command) at.push_back(i);
    return at;
  }
  /// Disconnects and connects with the button: handshake, password, status, block read.
  void Reconnect() {
    Click(1500);
    ASSERT_EQ(Text(1500), "Not connect");
    m_box->ClearRequests();
    Click(1500);
  }
};

// Each transfer on a slow box (a few hundred milliseconds in all): the window's timer
// and paints run while it lasts, and what it does is what it did when the window
// blocked.
TEST_F(TransferWaitTest, TheWindowPaintsDuringEveryTransferAndTheOutcomeIsTheSame) {
  CVirtualBox::Block other = CVirtualBox::DefaultBlock();
  other[static_cast<std::size_t>(ParamTable::At(pi::Volume(kCh1))->offset)] = 41;
  ASSERT_TRUE(m_box->SetSlotBlock(5, other));  // USER-6
  struct Row {
    const char* name;
    std::function<void(CVirtualBox&)> slow;
    std::function<void()> run;
    std::function<void()> check;
  };
  const auto latency = [](CVirtualBox& box) { box.SetLatencyMs(15); };
  const std::vector<Row> rows = {
      {"connect and block read", latency, [this] { Reconnect(); },
       [this] {
         EXPECT_EQ(Text(1500), "Connected");
         EXPECT_EQ(m_box->RequestCount(0x96), CEffectController::kChunks);
         EXPECT_EQ(m_controller.Block().bytes(), m_box->CurrentBlock());
       }},
      {"recall and its block read", latency,
       [this] {
         bool read = false;
         EXPECT_EQ(RecallDeviceSlot(m_controller, 5, nullptr, &read), PresetResult::Recalled);
         EXPECT_TRUE(read);
       },
       [this] {
         EXPECT_EQ(m_controller.CurrentDevicePreset(), 5);
         EXPECT_EQ(m_box->CurrentSlot(), 5);
         EXPECT_EQ(Param(pi::Volume(kCh1)), 41);
       }},
      {"block write", latency,
       [this] {
         EffectBlock block = m_controller.Block();
         block.SetParamValue(pi::Volume(kCh1), 29);
         EXPECT_TRUE(m_controller.WriteBlock(block));
       },
       [this] {
         EXPECT_EQ(m_box->RequestCount(0x98), CEffectController::kChunks);
         EXPECT_EQ(m_box->CurrentBlock(), m_controller.Block().bytes());
         EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
       }},
      {"a recall the box answers late", [](CVirtualBox& box) {
         FaultRule late;
         late.kind = FaultKind::Delay;
         late.command = 0x92;
         late.delayMs = 300;  // within the recall's 800 ms
         box.AddFault(late);
       },
       [this] { EXPECT_TRUE(m_controller.RecallDevicePreset(5)); },
       [this] { EXPECT_EQ(m_controller.CurrentDevicePreset(), 5); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.slow(*m_box);
    m_box->ClearRequests();
    CTransferWatch watch(m_controller, Graph());
    QElapsedTimer clock;
    clock.start();
    row.run();
    const qint64 tookMs = clock.elapsed();
    m_box->SetLatencyMs(0);
    m_box->ClearFaults();
    row.check();
    EXPECT_GE(tookMs, 150) << "the box was not slow";
    // A blocked window would count no tick at all during the transfer.
    EXPECT_GE(watch.ticks, 5) << "in " << tookMs << " ms";
    EXPECT_GE(watch.paints, 1);
    EXPECT_FALSE(m_window->TransferWait().Holding());
    EXPECT_FALSE(m_window->TransferWait().IndicatorShown()) << "the indicator goes with the transfer";
  }
}

// A transfer that lasts shows the sending indicator over the window.
TEST_F(TransferWaitTest, ALongTransferShowsTheSendingIndicator) {
  m_box->SetLatencyMs(20);
  bool shown = false;
  CTransferWatch watch(m_controller, nullptr);
  watch.probe = [this, &shown] { shown = shown || m_window->TransferWait().IndicatorShown(); };
  Reconnect();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(m_window->TransferWait().IndicatorShown());
  // It stays in its place beside the connection button when the window lays itself out
  // again (a recall does): nothing of it covers the graph.
  m_box->SetLatencyMs(0);
  EXPECT_EQ(RecallDeviceSlot(m_controller, 5, nullptr), PresetResult::Recalled);
  m_window->RefreshAll();
  QApplication::processEvents();
  QWidget* graph = Graph();
  QWidget* at = m_window->childAt(graph->mapTo(m_window.get(), graph->rect().center()));
  EXPECT_TRUE(at == graph || graph->isAncestorOf(at)) << (at != nullptr ? at->metaObject()->className() : "nothing");
}

// The box goes away in the middle of a block read (a hot-plug removal, or the receive
// thread's message that the box is gone): nothing happens to the connection until the
// read has ended; then the removal is handled as it would have been at that moment.
TEST_F(TransferWaitTest, ABoxGoneDuringATransferIsHandledAfterIt) {
  struct Row {
    const char* name;
    std::function<void()> gone;
    const char* after;  // the button's text once it was handled
  };
  const std::vector<Row> rows = {
      // The box is still plugged in: after the removal it is found and connected again.
      {"hot-plug removal",
       [this] { (void)m_manager->OnDeviceChange(HotplugEventKind::Removal, EmuBackend::PathFor("box"), 0, 0); },
       "Connected"},
      // The gone box is not opened again until it arrives anew.
      {"box-gone message",
       [this] {
         m_window->PostConnectionMessage(DeviceConnectionMessage::kDeviceGone,
                                         m_manager->Protocol()->ConnectionSerial());
       },
       "Not connect"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!m_controller.IsConnected()) {
      m_box->ClearRequests();
      Click(1500);
    }
    ASSERT_EQ(Text(1500), "Connected");
    m_box->SetLatencyMs(10);
    bool sent = false;
    bool stayedConnected = true;
    CTransferWatch watch(m_controller, nullptr);
    watch.probe = [&] {
      if (m_manager->Protocol() == nullptr) stayedConnected = false;
      if (!sent && m_box->RequestCount(0x96) >= 5) {
        sent = true;
        row.gone();
      }
    };
    Reconnect();
    m_box->SetLatencyMs(0);
    ASSERT_TRUE(sent) << "the read ended before the box went";
    EXPECT_TRUE(stayedConnected) << "the connection ended in the middle of the read";
    EXPECT_EQ(m_box->RequestCount(0x96), CEffectController::kChunks) << "the read ran to its end";
    const bool reconnects = std::string(row.after) == "Connected";
    ASSERT_TRUE(WaitUntil(
        [&] {
          return Text(1500) == row.after && !m_controller.InTransfer() && (!reconnects || Positions(0x90).size() >= 2);
        },
        3000))
        << Text(1500);
    if (reconnects) {
      // Handled after the read: a second handshake follows its last chunk.
      const std::vector<std::size_t> handshakes = Positions(0x90);
      const std::vector<std::size_t> chunks = Positions(0x96);
      ASSERT_GE(handshakes.size(), 2u);
      ASSERT_GE(chunks.size(), static_cast<std::size_t>(CEffectController::kChunks));
      EXPECT_GT(handshakes[1], chunks[CEffectController::kChunks - 1]);
    } else {
      EXPECT_FALSE(m_manager->IsConnected());
    }
  }
}

// The box goes: the window says "Not connect" and its event loop goes on during the
// pause before the search for another box (it slept through it on the window's thread
// before), then the box found is connected, as before.
TEST_F(TransferWaitTest, TheWindowRunsDuringThePauseAfterTheBoxWent) {
  struct Row {
    const char* name;
    std::function<void()> gone;
    std::string after;  // the path connected in the end
  };
  const std::vector<Row> rows = {
      // A removal during a block read is handled after it; its pause does not freeze the
      // window either.
      {"hot-plug removal deferred by a block read",
       [this] {
         m_box->SetLatencyMs(5);
         bool sent = false;
         CTransferWatch watch(m_controller, nullptr);
         watch.probe = [&] {
           if (sent || m_box->RequestCount(0x96) < 5) return;
           sent = true;
           (void)m_manager->OnDeviceChange(HotplugEventKind::Removal, m_manager->ConnectedPath(), 0, 0);
         };
         EXPECT_TRUE(m_controller.ReadBlock());
         m_box->SetLatencyMs(0);
         EXPECT_TRUE(sent) << "the read ended before the box went";
       },
       EmuBackend::PathFor("box")},
      // A removal while the box is still listed: it is found and connected again.
      {"hot-plug removal",
       [this] { (void)m_manager->OnDeviceChange(HotplugEventKind::Removal, m_manager->ConnectedPath(), 0, 0); },
       EmuBackend::PathFor("box")},
      // The receive thread finds the box gone (it unplugs instead of answering an edit):
      // the second box takes over.
      {"box gone",
       [this] {
         FaultRule unplug;
         unplug.kind = FaultKind::Unplug;
         unplug.command = 0x9C;
         unplug.count = 1;
         m_box->AddFault(unplug);
         Commit(5203, QStringLiteral("2"));
       },
       EmuBackend::PathFor("box2")},
  };
  auto second = std::make_shared<CVirtualBox>();
  ASSERT_TRUE(m_emu.Register("box2", second));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(m_controller.IsConnected());
    int ticks = 0;
    std::string during;
    QTimer watch;
    watch.setInterval(kTickMs);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!m_manager->RemovalPausePending()) return;
      ++ticks;
      during = Text(1500);
    });
    watch.start();
    row.gone();
    ASSERT_TRUE(WaitUntil([&] { return ticks > 0 && !m_manager->RemovalPausePending() && m_controller.IsConnected(); },
                          3000))
        << Text(1500);
    EXPECT_EQ(m_manager->ConnectedPath(), row.after);
    EXPECT_EQ(during, "Not connect");
    // A window that slept through the pause would count no tick in it.
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(Text(1500), "Connected");
  }
}

// A control event that is not held (a control's own timer, here typed straight into the
// field) comes during a transfer: refused, nothing reaches the mirror or the box, and
// the field shows the mirror's value again afterwards.
TEST_F(TransferWaitTest, AControlEventDuringATransferIsRefusedAndTheControlShowsTheMirror) {
  m_box->SetLatencyMs(10);
  bool typed = false;
  CTransferWatch watch(m_controller, nullptr);
  watch.probe = [&] {
    if (typed || m_box->RequestCount(0x96) < 5) return;
    typed = true;
    auto* edit = qobject_cast<QLineEdit*>(Widget(5219));
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("7"));
    QTest::keyClick(edit, Qt::Key_Return);
  };
  Reconnect();
  m_box->SetLatencyMs(0);
  ASSERT_TRUE(typed);
  ASSERT_TRUE(WaitForFlush());
  EXPECT_EQ(Param(pi::EqGain(kCh1, 19)), 0);
  EXPECT_TRUE(Sent(0x9C).empty());
  ASSERT_TRUE(WaitUntil([this] { return Text(5219) == "0.0"; })) << Text(5219);
}

// Closing sends the change the throttle still held, waiting while the window paints;
// on a box that does not answer it gives up after the packet that went unanswered
// instead of trying every flush that waited behind it.
TEST_F(TransferWaitTest, ClosingSendsTheLastChangeAndDoesNotHangOnASilentBox) {
  struct Row {
    const char* name;
    bool silent;
  };
  for (const Row& row : {Row{"answering box", false}, Row{"silent box", true}}) {
    SCOPED_TRACE(row.name);
    m_window.reset();
    OpenWindow();
    m_box->SetLatencyMs(20);
    m_clock.now += 1000;  // a quiet period: the first change goes out at once
    const int gain = row.silent ? 500 : 200;
    if (row.silent) {
      FaultRule drop;
      drop.kind = FaultKind::Drop;
      m_box->AddFault(drop);
    }
    // One flush out, one waiting behind it and, with the clock frozen, one change held
    // by the throttle.
    m_controller.SetEqGain(kCh1, 3, static_cast<std::int16_t>(gain));
    ASSERT_TRUE(m_controller.SendingBeside());
    m_controller.SetEqGain(kCh1, 4, static_cast<std::int16_t>(gain + 100));
    (void)m_controller.FlushNow();
    m_controller.SetEqGain(kCh1, 5, static_cast<std::int16_t>(gain + 200));
    ASSERT_FALSE(m_controller.Pending().empty());

    int ticks = 0;
    QTimer beat;
    beat.setInterval(kTickMs);
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(m_window->close());
    const qint64 tookMs = clock.elapsed();
    beat.stop();
    m_box->ClearFaults();
    m_box->SetLatencyMs(0);
    EXPECT_TRUE(m_controller.Pending().empty());
    EXPECT_FALSE(m_controller.SendingBeside());
    if (row.silent) {
      // One packet's five tries of 200 ms, not five for each of the three flushes.
      EXPECT_LT(tookMs, 1800);
      EXPECT_EQ(m_box->RequestCount(0x9C), CEffectController::kTries);
      EXPECT_GE(ticks, 10) << "the window painted while it waited";
      EXPECT_GT(m_controller.UnconfirmedCount(), 0u);
    } else {
      EXPECT_EQ(m_controller.UnconfirmedCount(), 0u);
      EXPECT_EQ(BoxParam(pi::EqGain(kCh1, 5)), 400) << "the held change reached the box";
      EXPECT_EQ(BoxParam(pi::EqGain(kCh1, 4)), 300);
      EXPECT_EQ(BoxParam(pi::EqGain(kCh1, 3)), 200);
    }
  }
}

// Edits to a box that has stopped taking them, then a transfer: it waits for the packet
// out (the window paints meanwhile), not for the flushes that waited behind it; their
// changes are shown unconfirmed and reach the box with the next edit once it answers.
TEST_F(TransferWaitTest, ATransferAfterEditsToASilentBoxWaitsForOnePacketOnly) {
  auto* button = m_window->FindChildByID2<SkCheckButton>(1500);
  ASSERT_NE(button, nullptr);
  FaultRule drop;
  drop.kind = FaultKind::Drop;  // the box takes the edits, their replies are lost
  drop.command = 0x9C;
  m_box->AddFault(drop);
  m_clock.now += 1000;  // a quiet period: the first change goes out at once
  m_controller.SetEqGain(kCh1, 3, 200);
  ASSERT_TRUE(m_controller.SendingBeside());
  for (int band = 4; band <= 6; ++band) {
    m_controller.SetEqGain(kCh1, band, static_cast<std::int16_t>(100 * band));
    (void)m_controller.FlushNow();  // waits behind the packet out
  }
  CTransferWatch watch(m_controller, Graph());
  EXPECT_TRUE(m_controller.QueryStatus());
  EXPECT_EQ(Positions(0x9C).size(), static_cast<std::size_t>(CEffectController::kTries))
      << "the flushes behind the unanswered packet were tried";
  ASSERT_EQ(Positions(0x94).size(), 1u);
  EXPECT_GT(Positions(0x94)[0], Positions(0x9C).back());
  EXPECT_GE(watch.ticks, 10) << "the window painted while it waited";
  EXPECT_FALSE(m_controller.SendingBeside());
  EXPECT_EQ(m_controller.UnconfirmedCount(), 4u);
  EXPECT_EQ(button->GetToolTipSource().toStdString().rfind("Some changes have not reached the box", 0), 0u);

  m_box->ClearFaults();
  m_clock.now += 1000;
  m_controller.SetEqGain(kCh1, 7, 50);
  ASSERT_TRUE(WaitUntil([&] { return m_controller.UnconfirmedCount() == 0 && !m_controller.SendingBeside(); }));
  for (int band = 3; band <= 6; ++band) EXPECT_EQ(BoxParam(pi::EqGain(kCh1, band)), band == 3 ? 200 : 100 * band);
  EXPECT_EQ(m_box->CurrentBlock(), m_controller.Block().bytes());
}

// The window manager asks the window to close in the middle of a block read (no input
// that is held): the read runs to its end first, then the window closes.
TEST_F(TransferWaitTest, ACloseRequestDuringATransferIsHandledAfterIt) {
  m_box->SetLatencyMs(10);
  bool asked = false;
  bool closedDuringTransfer = false;
  CTransferWatch watch(m_controller, nullptr);
  watch.probe = [&] {
    if (!asked && m_box->RequestCount(0x96) >= 5) {
      asked = true;
      closedDuringTransfer = m_window->close();
    }
  };
  Reconnect();
  m_box->SetLatencyMs(0);
  ASSERT_TRUE(asked);
  EXPECT_FALSE(closedDuringTransfer);
  EXPECT_EQ(m_box->RequestCount(0x96), CEffectController::kChunks) << "the read ran to its end";
  EXPECT_TRUE(WaitUntil([this] { return !m_window->isVisible(); })) << "the window did not close afterwards";
}

// Disconnecting from a box that stopped answering, with a packet out and a flush waiting
// behind it: the button answers at once (the try under way is cut short), and what was
// out stays unconfirmed.
TEST_F(TransferWaitTest, DisconnectingFromASilentBoxDoesNotWaitForItsTries) {
  FaultRule drop;
  drop.kind = FaultKind::Drop;
  m_box->AddFault(drop);
  m_clock.now += 1000;
  m_controller.SetEqGain(kCh1, 3, 200);
  m_controller.SetEqGain(kCh1, 4, 300);
  (void)m_controller.FlushNow();
  ASSERT_TRUE(m_controller.SendingBeside());
  QElapsedTimer clock;
  clock.start();
  auto* button = Widget(1500);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(button->width() / 2, button->height() / 2));
  const qint64 tookMs = clock.elapsed();
  EXPECT_EQ(Text(1500), "Not connect");
  EXPECT_LT(tookMs, 600) << "one packet's tries take a second";
  ASSERT_TRUE(WaitUntil([this] { return !m_controller.SendingBeside(); }));
  EXPECT_EQ(m_controller.Unconfirmed(), (std::set<int>{pi::EqGain(kCh1, 3), pi::EqGain(kCh1, 4)}));
  m_box->ClearFaults();
}

}  // namespace
}  // namespace velmora::ui::testing
