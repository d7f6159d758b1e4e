// The edit journal, A/B tunes and the filter import against the box emulator in this
// process: after each undo the box holds the block it held before that gesture.

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "effect/AbCompare.h"
#include "effect/BlockDiff.h"
#include "effect/BoxReadback.h"
#include "effect/EditJournal.h"
#include "effect/FilterImport.h"
#include "effect/FilterText.h"
#include "tests/effect/ControllerFixture.h"

namespace velmora::testing {
namespace {

namespace off = block_offset;
namespace idx = param_index;

// Edits a tune through the controller and checks that undo, redo, A/B switching and filter import
// leave the emulated box with exactly the expected block. An edit changes the controller's mirror
// first, waits in its throttle, then travels as 0x9C packets to the box, so the tests compare the
// box's bytes as well as the mirror. The clock stands still unless a test advances it, and held
// changes go out only on a flush, so a gesture that ends with throttled edits has to fire the
// flush timer before the box is compared. The journal turns what changed between the start and end
// of a gesture into one step.
EffectBlock BoxBlock(const CVirtualBox& box) { return EffectBlock(box.CurrentBlock()); }

// The box's block without the reset request byte, which the emulator keeps as sent
// while a real box acts on it and clears it.
EffectBlock Settings(EffectBlock b) {
  b.SetByte(off::kResetCtrl, 0);
  return b;
}

// A tune with something in every channel, so that undo has values to bring back.
EffectBlock StartTune() {
  // Gains start at 100 * (k % 7) - 250 + c on every third band, so channel 4 has -246 in band 0
  // and 54 in band 3. Adding c makes the channels differ, which exposes a value restored to the
  // wrong channel. Negative gains are stored as 16-bit two's complement, hence the cast: -246
  // becomes 65290.
  EffectBlock b = kDefaultEffectBlock;
  for (int c = 0; c < kChannelCount; ++c) {
    for (int k = 0; k < kEqBandCount; k += 3) {
      b.SetWord(off::EqGain(c, k), static_cast<std::uint16_t>(100 * (k % 7) - 250 + c));
    }
    b.SetByte(off::Volume(c), static_cast<std::uint8_t>(50 + c));
    b.SetWord(off::HighPassFreq(c), static_cast<std::uint16_t>(60 + 10 * c));
  }
  return b;
}

// Starts each test with the box and the mirror both holding StartTune() and with an empty journal.
class JournalTest : public ControllerTest {
 protected:
  void SetUp() override {
    // The block has to be in the box before ConnectBox(), because connecting reads it into the
    // mirror, as the assertion on Block() confirms.
    m_box->SetCurrentBlock(StartTune().bytes());
    ControllerTest::SetUp();
    ConnectBox();
    ASSERT_EQ(m_controller.Block(), StartTune());
    // Created after the connection, since a block read discards the steps of an existing journal.
    m_journal = std::make_unique<CEditJournal>(m_controller);
  }

  /// One drag of band k of channel c: 50 moves 10 ms apart, as the window's thumb
  /// handler makes them, with the flush timer firing when it is due.
  void Drag(int c, int k) {
    // The gesture closes when this object leaves scope, after the final flush below, so all fifty
    // moves fall into one step. The last move leaves the band at 1000 + 37 * 50 = 2850 Hz and
    // -1000, which is -10.00 dB.
    CEditGesture gesture(*m_journal, "Move band");
    for (int move = 1; move <= 50; ++move) {
      m_clock.Advance(10);
      m_controller.SetEqFreq(c, k, static_cast<std::uint16_t>(1000 + 37 * move));
      m_controller.SetEqGain(c, k, static_cast<std::int16_t>(-20 * move));
      m_controller.RefreshBandCurve(k, c);
    }
    // The throttle can still be holding the last move. Without the extra time and the timer, the
    // box could lag behind the mirror when the caller compares them.
    m_clock.Advance(200);
    FireFlushTimer();
  }

  // Holds a reference to m_controller. As a member of the derived class it is destroyed before the
  // base fixture's controller, so the reference stays valid for its whole life.
  std::unique_ptr<CEditJournal> m_journal;
};

// The drag makes 100 setter calls, yet the step stores two changes: only the values before and
// after the gesture count, not those in between.
TEST_F(JournalTest, FiftyMoveDragIsOneStepAndUndoRestoresTheBandOnTheBox) {
  const EffectBlock before = BoxBlock(*m_box);
  Drag(4, 7);
  EXPECT_NE(BoxBlock(*m_box), before);
  ASSERT_EQ(m_journal->UndoCount(), 1u);
  const JournalStep* step = m_journal->LastStep();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->changes.size(), 2u);  // frequency and gain of one band
  std::printf("journal: a 50-move drag step holds %zu bytes\n", step->Bytes());
  // Drops the packets of the drag, so that the count below covers the undo alone.
  m_box->ClearRequests();
  ASSERT_TRUE(m_journal->Undo());
  EXPECT_EQ(BoxBlock(*m_box), before);
  EXPECT_EQ(m_controller.Block(), before);
  // Both values went out together in one packet.
  EXPECT_EQ(Sent(0x9C).size(), 1u);
  EXPECT_EQ(m_journal->RedoLabel(), "Move band");
  ASSERT_TRUE(m_journal->Redo());
  EXPECT_EQ(m_controller.GetParam(idx::EqFreq(4, 7)), 1000 + 37 * 50);
  EXPECT_EQ(BoxBlock(*m_box), m_controller.Block());
}

// Runs the gestures one after another, recording the state around each, then undoes them all from
// last to first and redoes them from first to last. Comparing at every step shows which gesture
// fails, where a comparison at the end could let two errors cancel out.
TEST_F(JournalTest, EveryGestureKindUndoesAndRedoesOnTheBox) {
  const std::string filters = "Filter: ON PK Fc 63 Hz Gain -3.5 dB Q 4.32\nFilter: ON HP Fc 90 Hz\n";
  EffectBlock preset = kDefaultEffectBlock;
  preset.SetWord(off::EqGain(0, 3), static_cast<std::uint16_t>(-777));
  preset.SetByte(off::kMainVol, 40);
  struct Gesture {
    const char* label;
    std::function<void()> run;
  };
  // The order is part of the test, because later entries build on earlier ones: the linked edit
  // needs the link, the unlink needs both, and the band edit that ends a bypass needs channel 2 to
  // be bypassed. The lambdas capture by reference, so they must run while the preset and the
  // filter text are in scope.
  const std::vector<Gesture> gestures = {
      {"drag", [&] { Drag(2, 4); }},
      {"typed Q", [&] { m_controller.SetEqQ(2, 4, 1230); }},
      {"high-pass type", [&] { m_controller.SetHpfType(3, 1); }},
      {"low-pass slope", [&] { m_controller.SetLpfSlope(3, 5); }},
      {"volume", [&] { m_controller.SetChannelVolume(0, 33); }},
      {"mute", [&] { m_controller.SetMute(1, true); }},
      {"delay", [&] { m_controller.SetDelayMs(5, 3.5); }},
      {"link", [&] { ASSERT_TRUE(m_controller.LinkChannels(1, 5)); }},
      {"linked edit", [&] { m_controller.SetEqGain(4, 2, 450); }},
      {"unlink", [&] { ASSERT_TRUE(m_controller.LinkChannels(1, 0)); }},
      {"bypass on", [&] { ASSERT_TRUE(m_controller.SetEqBypass(2, true)); }},
      {"band edit ends bypass", [&] {
         // The new gain and the end of the bypass belong to one gesture, so a single undo has to
         // bring back both the old gain and the bypassed state.
         m_controller.SetEqGain(2, 9, 300);
         ASSERT_TRUE(m_controller.CancelEqBypass(2));
       }},
      {"band off", [&] {
         // The current gain, 50 from StartTune(), is handed over as the value to remember before
         // the next line writes 0. In the opposite order, 0 would be remembered and the real gain
         // lost.
         m_controller.SetBandBypass(0, 3, m_controller.GetParam(idx::EqGain(0, 3)), 1);
         m_controller.SetEqGain(0, 3, 0);
       }},
      {"bypass on again", [&] { ASSERT_TRUE(m_controller.SetEqBypass(5, true)); }},
      {"bypass off", [&] { ASSERT_TRUE(m_controller.SetEqBypass(5, false)); }},
      {"reset", [&] { ASSERT_TRUE(m_controller.ResetChannel(1)); }},
      {"filter import", [&] {
         FilterImportOptions options;
         options.channel = 4;
         // Takes the mirror as it is when the gesture runs, with the edits of all earlier gestures
         // in it.
         const FilterImportResult r =
             ImportFilters(ParseFilterText(filters), m_controller.Block(), options);
         ASSERT_TRUE(ApplyFilterImport(m_controller, r));
       }},
      {"preset load", [&] { ASSERT_TRUE(m_controller.LoadBlock(preset)); }},
  };

  // Entry i of each list belongs to gesture i. Undo is checked against the two "before" lists,
  // redo against boxAfter.
  std::vector<EffectBlock> boxBefore, boxAfter, mirrorBefore;
  for (const Gesture& g : gestures) {
    // Only the box's block is masked: after the reset gesture the emulator still holds the request
    // byte, which would otherwise show up as a difference.
    boxBefore.push_back(Settings(BoxBlock(*m_box)));
    mirrorBefore.push_back(m_controller.Block());
    // Opened and committed by hand instead of with CEditGesture, so that the result of
    // CommitGesture() can be checked.
    m_journal->BeginGesture(g.label);
    g.run();
    // The window's flush timer sends the last changes of the gesture.
    m_clock.Advance(200);
    FireFlushTimer();
    ASSERT_TRUE(m_journal->CommitGesture()) << g.label;
    // With nothing left to send, the snapshot taken next holds the complete result of the gesture.
    ASSERT_TRUE(m_controller.Pending().empty());
    boxAfter.push_back(Settings(BoxBlock(*m_box)));
  }
  ASSERT_EQ(m_journal->UndoCount(), gestures.size());
  // The test i-- > 0 compares before it decrements, so the body sees 17 down to 0 for the 18
  // gestures and the unsigned index is not used after it wraps.
  for (std::size_t i = gestures.size(); i-- > 0;) {
    EXPECT_EQ(m_journal->UndoLabel(), gestures[i].label);
    ASSERT_TRUE(m_journal->Undo()) << gestures[i].label;
    EXPECT_EQ(Settings(BoxBlock(*m_box)), boxBefore[i]) << "undo of " << gestures[i].label;
    EXPECT_EQ(m_controller.Block(), mirrorBefore[i]) << "undo of " << gestures[i].label;
  }
  EXPECT_FALSE(m_journal->CanUndo());
  // Bypass and link are also asked of the controller itself, so its own bookkeeping must have
  // returned to the start along with the bytes.
  for (int k = 0; k < kEqBandCount; ++k) EXPECT_FALSE(m_controller.BandBypassed(2, k));
  EXPECT_EQ(m_controller.Partner(4), -1);
  for (std::size_t i = 0; i < gestures.size(); ++i) {
    ASSERT_TRUE(m_journal->Redo()) << gestures[i].label;
    EXPECT_EQ(Settings(BoxBlock(*m_box)), boxAfter[i]) << "redo of " << gestures[i].label;
  }
}

// Checks the state the controller reports next to the parameter values. Linking with (0, 3) makes
// channel 3 the partner of channel 2, and undo has to return that to -1, meaning no partner.
TEST_F(JournalTest, UndoOfLinkUnlinksAndBypassStateComesBack) {
  m_journal->BeginGesture("link");
  ASSERT_TRUE(m_controller.LinkChannels(0, 3));
  m_journal->CommitGesture();
  EXPECT_EQ(m_controller.Partner(2), 3);
  m_journal->Undo();
  EXPECT_EQ(m_controller.Partner(2), -1);
  m_journal->Redo();
  EXPECT_EQ(m_controller.Partner(2), 3);

  // StartTune() gives this band -246; the cast reads the stored word as signed. It must not be 0,
  // or a bypassed gain could not be told from the real one.
  const int gain = static_cast<std::int16_t>(m_controller.GetParam(idx::EqGain(4, 0)));
  ASSERT_NE(gain, 0);
  m_journal->BeginGesture("bypass");
  m_controller.SetEqBypass(4, true);
  m_journal->CommitGesture();
  m_journal->Undo();
  EXPECT_FALSE(m_controller.BandBypassed(4, 0));
  m_journal->Redo();
  EXPECT_TRUE(m_controller.BandBypassed(4, 0));
  // Redo restores both halves of a bypass: the real gain of -246 is remembered while the parameter
  // itself reads 0.
  EXPECT_EQ(m_controller.SavedGain(4, 0), gain);
  EXPECT_EQ(m_controller.GetParam(idx::EqGain(4, 0)), 0);
}

// Steps describe changes to the tune that was in the mirror before. After a fresh read they no
// longer apply, so the journal is emptied and Undo() returns false.
TEST_F(JournalTest, ABlockReadStartsANewJournal) {
  Drag(2, 1);
  ASSERT_TRUE(m_journal->CanUndo());
  ASSERT_TRUE(m_controller.ReadBlock());
  EXPECT_FALSE(m_journal->CanUndo());
  EXPECT_FALSE(m_journal->Undo());
  EXPECT_EQ(m_journal->UndoCount(), 0u);
}

// No gesture is opened here, yet the volume change can be undone. The journal files it under a
// fixed label, which moves to the redo side after the undo.
TEST_F(JournalTest, ChangesOutsideAGestureBecomeAStepOfTheirOwn) {
  m_controller.SetMainVolume(20);
  EXPECT_EQ(m_journal->UndoLabel(), CEditJournal::kOutsideEditLabel);
  ASSERT_TRUE(m_journal->Undo());
  EXPECT_EQ(m_controller.GetParam(idx::kMainVol), StartTune().ParamValue(idx::kMainVol));
  EXPECT_EQ(m_journal->RedoLabel(), CEditJournal::kOutsideEditLabel);
}

// Only the outermost commit makes a step. The inner one returns false, and the single step covers
// both mute changes.
TEST_F(JournalTest, NestedGesturesMakeOneStepAndANewEditEndsRedo) {
  m_journal->BeginGesture("outer");
  m_controller.SetMute(0, true);
  m_journal->BeginGesture("inner");
  m_controller.SetMute(1, true);
  EXPECT_FALSE(m_journal->CommitGesture());
  EXPECT_FALSE(m_journal->Undo());  // not while a gesture is open
  EXPECT_TRUE(m_journal->CommitGesture());
  EXPECT_EQ(m_journal->UndoCount(), 1u);
  m_journal->Undo();
  EXPECT_TRUE(m_journal->CanRedo());
  {
    // The braces end this gesture before the check below. Its new step drops the undone one, which
    // could no longer be redone on top of a different state.
    CEditGesture g(*m_journal, "other");
    m_controller.SetPhase(2, true);
  }
  EXPECT_FALSE(m_journal->CanRedo());
}

// Makes 1100 steps in a journal that keeps 1000. A band comes round again only after 186 edits,
// and i + 1 is new each time, so no gesture is empty and each one yields a step.
TEST(EditJournalCapacity, KeepsTheLastThousandStepsWithoutABox) {
  CEffectController controller;
  CEditJournal journal(controller);
  std::vector<EffectBlock> states;
  for (int i = 0; i < 1100; ++i) {
    states.push_back(controller.Block());
    CEditGesture g(journal, "gain");
    controller.SetEqGain(i % 6, i % 31, static_cast<std::int16_t>(i + 1));
  }
  EXPECT_EQ(journal.UndoCount(), CEditJournal::kDefaultCapacity);
  std::printf("journal: 1000 one-parameter steps hold %zu bytes (%zu per step)\n",
              journal.StepBytes(), journal.StepBytes() / journal.UndoCount());
  while (journal.CanUndo()) journal.Undo();
  // states[i] is the block before edit i. The oldest 100 steps were dropped, so undoing everything
  // kept ends before edit 100 and not at the initial block.
  EXPECT_EQ(controller.Block(), states[100]);
  for (int i = 0; i < 1000; ++i) journal.Redo();
  EXPECT_EQ(journal.UndoCount(), 1000u);
  // The last edit, i = 1099, set band 14 of channel 1 to 1100.
  EXPECT_EQ(controller.GetParam(param_index::EqGain(1099 % 6, 1099 % 31)), 1100);
}

// A/B

TEST_F(JournalTest, AbSwitchWithFiftyDifferencesTakesFivePacketsAndNoBlockWrite) {
  CAbCompare ab(m_controller, m_journal.get());
  const EffectBlock tuneB = m_controller.Block();
  HoldThrottle();
  for (int i = 0; i < 50; ++i) {
    m_controller.SetEqGain(i / 31, i % 31, static_cast<std::int16_t>(500 + i));
  }
  FireFlushTimer();
  const EffectBlock tuneA = m_controller.Block();
  ASSERT_EQ(DiffBlocks(tuneA, tuneB).size(), 50u);
  ASSERT_EQ(BoxBlock(*m_box), tuneA);

  ab.CopyActiveToOther();
  ab.SwitchTo(CAbCompare::Slot::B);  // nothing differs yet
  EXPECT_EQ(ab.LastSwitchChanges(), 0);

  // Start over: A is the edited tune, B the original one ("Copy A to B" before the
  // edits; B would otherwise start as a copy of A at its first use).
  ASSERT_TRUE(ApplyBlockThroughParams(m_controller, tuneB).ok);
  ab.Start();
  ab.CopyActiveToOther();
  ASSERT_TRUE(ApplyBlockThroughParams(m_controller, tuneA).ok);
  m_box->ClearRequests();
  ASSERT_TRUE(ab.SwitchTo(CAbCompare::Slot::B));
  EXPECT_EQ(ab.Active(), CAbCompare::Slot::B);
  EXPECT_EQ(ab.LastSwitchChanges(), 50);
  const auto batches = Batches();
  ASSERT_EQ(batches.size(), 5u);
  EXPECT_EQ(batches[0].size(), 11u);
  EXPECT_EQ(batches[4].size(), 6u);
  EXPECT_TRUE(Sent(0x98).empty());
  EXPECT_EQ(BoxBlock(*m_box), tuneB);
  EXPECT_EQ(ab.Tune(CAbCompare::Slot::A), tuneA) << "A keeps the tune it had when B came";
  EXPECT_FALSE(m_journal->CanUndo());

  m_box->ClearRequests();
  ASSERT_TRUE(ab.Toggle());
  EXPECT_EQ(Sent(0x9C).size(), 5u);
  EXPECT_EQ(BoxBlock(*m_box), tuneA);
  EXPECT_EQ(ab.Tune(CAbCompare::Slot::B), tuneB);
}

// While a channel is bypassed, the box keeps its real gains and sets a bit in the pass byte,
// whereas the mirror shows 0 and remembers the gains separately. A slot must save and restore all
// of that, or switching back would leave the channel flat for good.
TEST_F(JournalTest, AbKeepsABypassedChannelWithItsRealGains) {
  CAbCompare ab(m_controller);
  const EffectBlock tuneA = m_controller.Block();
  ASSERT_TRUE(m_controller.SetEqBypass(2, true));  // A: CH1 bypassed
  ab.CopyActiveToOther();
  ASSERT_TRUE(ab.SwitchTo(CAbCompare::Slot::B));
  // B: CH1 not bypassed, band 0 changed.
  ASSERT_TRUE(m_controller.SetEqBypass(2, false));
  m_controller.SetEqGain(2, 0, 1000);
  ASSERT_TRUE(m_controller.FlushNow());
  ASSERT_TRUE(ab.SwitchTo(CAbCompare::Slot::A));
  EffectBlock expectedBox = tuneA;
  // Bit 2 stands for block channel 2, so the expected block is tune A with a pass byte of 4 and
  // its gains unchanged.
  expectedBox.SetByte(off::kPassCtrl, 1 << 2);
  EXPECT_EQ(BoxBlock(*m_box), expectedBox) << "the box has A's gains, bypassed";
  EXPECT_EQ(m_controller.GetParam(idx::EqGain(2, 0)), 0) << "the mirror shows them flat";
  EXPECT_TRUE(m_controller.BandBypassed(2, 0));
  EXPECT_EQ(m_controller.SavedGain(2, 0), static_cast<std::int16_t>(tuneA.ParamValue(idx::EqGain(2, 0))));
  ASSERT_TRUE(ab.SwitchTo(CAbCompare::Slot::B));
  EXPECT_FALSE(m_controller.BandBypassed(2, 0));
  EXPECT_EQ(m_controller.GetParam(idx::EqGain(2, 0)), 1000);
  EXPECT_EQ(BoxBlock(*m_box), m_controller.Block());
}

// Mute bit 2 is shown as CH1 because block channel 2 carries that name, and a stored gain of -150
// is shown as -1.50dB, in hundredths of a decibel.
TEST(BlockDiffTest, ListsEveryDifferingParameterByNameWithShownValues) {
  EffectBlock a = kDefaultEffectBlock;
  EffectBlock b = kDefaultEffectBlock;
  b.SetWord(off::EqGain(3, 12), static_cast<std::uint16_t>(-150));
  b.SetByte(off::kMuteCtrl, 0x04);
  const std::vector<ParamDifference> d = DiffBlocks(a, b);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].name, "MuteCtrl");
  EXPECT_EQ(d[0].textA, "none");
  EXPECT_EQ(d[0].textB, "CH1");
  EXPECT_EQ(d[1].name, "Box3_EQ12_Gain");
  EXPECT_EQ(d[1].valueB, -150);
  EXPECT_EQ(d[1].textB, "-1.50dB");
  EXPECT_TRUE(DiffBlocks(a, a).empty());
}

TEST_F(JournalTest, VerifyReadsTheBoxWithoutTouchingTheMirror) {
  EffectBlock changed = StartTune();
  // Changes the tune in the box behind the controller's back, so that the box and the mirror
  // differ in exactly one gain: -900 against 354.
  changed.SetWord(off::EqGain(4, 6), static_cast<std::uint16_t>(-900));
  m_box->SetCurrentBlock(changed.bytes());
  EffectBlock box;
  ASSERT_EQ(ReadBoxBlock(m_controller, *m_manager, box), BoxReadResult::Ok);
  EXPECT_EQ(box, changed);
  EXPECT_EQ(m_controller.Block(), StartTune());
  const std::vector<ParamDifference> d = DiffBlocks(box, m_controller.Block());
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].name, "Box4_EQ6_Gain");
  EXPECT_EQ(d[0].textA, "-9.00dB");
  EXPECT_FALSE(m_journal->CanUndo());  // the mirror did not move

  m_box->MakeEmpty();
  EXPECT_EQ(ReadBoxBlock(m_controller, *m_manager, box), BoxReadResult::Empty);
  // An empty box leaves the caller's block as the previous successful read filled it.
  EXPECT_EQ(box, changed);
  // Refuses as many attempts as the controller makes, so that its retries cannot rescue the read.
  m_box->AddFault(FailCommand(0x96));
  EXPECT_EQ(ReadBoxBlock(m_controller, *m_manager, box), BoxReadResult::Failed);
  ASSERT_TRUE(m_controller.Disconnect());
  EXPECT_EQ(ReadBoxBlock(m_controller, *m_manager, box), BoxReadResult::NotConnected);
}

// The filter import into CH3 (block channel 4) of a box: twelve peaking filters, a low
// shelf and a preamp.

std::string ReadData(const std::string& name) {
  // Binary mode hands the parser the line endings as they are in the file. If the file cannot be
  // opened, the result is an empty string, which the count of twelve filters in the test would
  // catch.
  std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Magnitude in dB of an RBJ peaking biquad at 48 kHz, written out independently of the
// program's response code.
double PeakingDb(double f0, double gainDb, double q, double hz) {
  // Dividing by 40 makes a the square root of the linear gain, since the response at f0 is a * a:
  // 6 dB gives a of about 1.413 and a ratio of about 1.995. q must not be 0. The common a0 factor
  // is left out because it cancels in the ratio.
  const double pi = 3.14159265358979;
  const double w0 = 2.0 * pi * f0 / 48000.0;
  const double a = std::pow(10.0, gainDb / 40.0);
  const double alpha = std::sin(w0) / (2.0 * q);
  const std::complex<double> z = std::polar(1.0, -2.0 * pi * hz / 48000.0);
  const std::complex<double> num = (1.0 + alpha * a) - 2.0 * std::cos(w0) * z + (1.0 - alpha * a) * z * z;
  const std::complex<double> den = (1.0 + alpha / a) - 2.0 * std::cos(w0) * z + (1.0 - alpha / a) * z * z;
  return 20.0 * std::log10(std::abs(num) / std::abs(den));
}

// The usual second-order low shelf (half its gain at hz0), evaluated at hz.
double LowShelfDb(double hz0, double gainDb, double q, double hz) {
  const double pi = 3.14159265358979323846;
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w0 = 2.0 * pi * hz0 / 48000.0;
  const double alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0), r = 2.0 * std::sqrt(a) * alpha;
  const std::complex<double> z = std::polar(1.0, -2.0 * pi * hz / 48000.0);
  const std::complex<double> num = a * ((a + 1) - (a - 1) * c + r) + 2.0 * a * ((a - 1) - (a + 1) * c) * z +
                                   a * ((a + 1) - (a - 1) * c - r) * z * z;
  const std::complex<double> den = ((a + 1) + (a - 1) * c + r) - 2.0 * ((a - 1) + (a + 1) * c) * z +
                                   ((a + 1) + (a - 1) * c - r) * z * z;
  return 20.0 * std::log10(std::abs(num) / std::abs(den));
}

TEST_F(JournalTest, TwelvePeakingFiltersShelfAndPreampIntoCh3OfTheBox) {
  const FilterFileContent content = ParseFilterText(ReadData("apo_12pk_shelf_preamp.txt"));
  FilterImportOptions options;
  options.channel = 4;  // CH3
  const FilterImportResult r = ImportFilters(content, m_controller.Block(), options);
  m_journal->BeginGesture("Import filters");
  ASSERT_TRUE(ApplyFilterImport(m_controller, r));
  ASSERT_TRUE(m_journal->CommitGesture());

  const std::string report = FormatImportReport(r, 1);
  std::printf("%s", report.c_str());
  EXPECT_NE(report.find("line 2: Preamp -6.50 dB: not imported, the box has no preamp"), std::string::npos);
  EXPECT_NE(report.find("line 5: LSC 105.0 Hz +5.00 dB Q 0.710: not imported, the box has no shelving filters"),
            std::string::npos);

  // The box holds the twelve bands in frequency order, the rest flat.
  const EffectBlock box = BoxBlock(*m_box);
  std::vector<const FileFilter*> peaking;
  for (const FileFilter& f : content.filters)
    if (f.type == FileFilterType::Peaking) peaking.push_back(&f);
  ASSERT_EQ(peaking.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    const FileFilter& f = *peaking[static_cast<std::size_t>(k)];  // the file is in frequency order
    EXPECT_EQ(box.Word(off::EqFreq(4, k)), std::lround(f.frequency)) << k;
    EXPECT_EQ(box.SignedWord(off::EqGain(4, k)), std::lround(f.gain * 100)) << k;
    EXPECT_NEAR(box.Word(off::EqQ(4, k)), 300.0 * f.q, 5.0) << k;
  }
  for (int k = 12; k < kEqBandCount; ++k) EXPECT_EQ(box.SignedWord(off::EqGain(4, k)), 0);

  // The stated largest difference, computed again from the box's bytes and the whole
  // file: its twelve peaking filters and the shelf the box cannot hold.
  double largest = 0.0;
  for (int i = 0; i < kResponsePoints; ++i) {
    const double hz = 17.0 * std::pow(24000.0 / 17.0, i / 1024.0);
    double file = LowShelfDb(105.0, 5.0, 0.71, hz), stored = 0.0;
    for (const FileFilter* f : peaking) file += PeakingDb(f->frequency, f->gain, f->q, hz);
    for (int k = 0; k < kEqBandCount; ++k) {
      const double g = box.SignedWord(off::EqGain(4, k)) / 100.0;
      if (g == 0.0) continue;
      stored += PeakingDb(box.Word(off::EqFreq(4, k)), g, box.Word(off::EqQ(4, k)) / 300.0, hz);
    }
    largest = std::max(largest, std::fabs(file - stored));
  }
  std::printf("largest difference: stated %.4f dB, computed %.4f dB\n", r.largestDifferenceDb, largest);
  EXPECT_NEAR(r.largestDifferenceDb, largest, 0.005);
  char stated[64];
  std::snprintf(stated, sizeof stated, "stored result: %.2f dB", largest);
  EXPECT_NE(report.find(stated), std::string::npos) << report;

  // One undo step takes the channel back on the box.
  ASSERT_TRUE(m_journal->Undo());
  EXPECT_EQ(BoxBlock(*m_box), StartTune());
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// A new connection's block read as one step: the tune the window held is one undo away,
// and a read that changed nothing leaves the history as it was.
TEST_F(JournalTest, ABlockReadTakenAsAStepIsUndoneLikeAnEdit) {
  {
    CEditGesture gesture(*m_journal, "band gain");
    m_controller.SetEqGain(2, 4, 500);
  }
  FireFlushTimer();
  const EffectBlock windowTune = m_controller.Block();
  EXPECT_FALSE(m_journal->TakeBlockRead("Take the box's values")) << "nothing read yet";

  // The box reads back what it holds: the same tune, no step.
  ASSERT_TRUE(m_controller.ReadBlock());
  EXPECT_TRUE(m_journal->BlockReadPending());
  EXPECT_FALSE(m_journal->TakeBlockRead("Take the box's values"));
  EXPECT_EQ(m_journal->UndoLabel(), "band gain");

  // A box that restarted with its start tune.
  m_box->SetCurrentBlock(StartTune().bytes());
  ASSERT_TRUE(m_controller.ReadBlock());
  ASSERT_TRUE(m_journal->TakeBlockRead("Take the box's values"));
  EXPECT_EQ(m_journal->UndoLabel(), "Take the box's values");
  EXPECT_EQ(m_controller.Block(), StartTune());
  m_box->ClearRequests();
  ASSERT_TRUE(m_journal->Undo());
  EXPECT_EQ(m_controller.Block(), windowTune);
  EXPECT_EQ(BoxBlock(*m_box), windowTune) << "the window's tune reached the box";
  EXPECT_TRUE(Sent(0x98).empty());
  EXPECT_EQ(m_journal->UndoLabel(), "band gain");
}

// B is a copy of A when it is first used, not a snapshot of the tune at the start.
TEST_F(JournalTest, AbTheFirstSwitchToBFindsACopyOfA) {
  CAbCompare ab(m_controller, m_journal.get());
  m_controller.SetEqGain(2, 4, 500);
  FireFlushTimer();
  m_box->ClearRequests();
  ASSERT_TRUE(ab.SwitchTo(CAbCompare::Slot::B));
  EXPECT_EQ(ab.LastSwitchChanges(), 0);
  EXPECT_TRUE(Sent(0x9C).empty());
  EXPECT_EQ(ab.Tune(CAbCompare::Slot::A), m_controller.Block());

  // Copying A into the active B makes the mirror A's tune; copying into the other one
  // changes nothing the box holds.
  m_controller.SetEqGain(2, 4, -300);
  FireFlushTimer();
  ASSERT_TRUE(ab.Copy(CAbCompare::Slot::A, CAbCompare::Slot::B));
  EXPECT_EQ(static_cast<std::int16_t>(m_controller.GetParam(param_index::EqGain(2, 4))), 500);
  EXPECT_EQ(BoxBlock(*m_box), m_controller.Block());
  EXPECT_EQ(ab.Active(), CAbCompare::Slot::B);
  m_controller.SetEqGain(2, 4, 100);
  FireFlushTimer();
  ASSERT_TRUE(ab.Copy(CAbCompare::Slot::B, CAbCompare::Slot::A));
  EXPECT_EQ(static_cast<std::int16_t>(ab.Tune(CAbCompare::Slot::A).ParamValue(param_index::EqGain(2, 4))), 100);
}

// Following the block reads, the pair starts anew when the box's block is read (also a
// read that changed nothing) and tells its listener; its owner can keep the pair
// through the reads (a new connection's) until an A/B command runs. A pair that does
// not follow the reads keeps its tunes.
TEST_F(JournalTest, AbFollowingBlockReadsStartsAnewAtTheReadUnlessKeptThrough) {
  CAbCompare ab(m_controller, m_journal.get());
  ab.FollowBlockReads();
  CAbCompare plain(m_controller);
  int told = 0;
  ab.SetChangedListener([&told] { ++told; });
  m_controller.SetEqGain(2, 4, 500);
  FireFlushTimer();
  ASSERT_TRUE(ab.SwitchTo(CAbCompare::Slot::B));  // B: a copy of A (+5)
  ASSERT_TRUE(plain.SwitchTo(CAbCompare::Slot::B));
  m_controller.SetEqGain(2, 4, -300);  // B: -3
  FireFlushTimer();
  const EffectBlock tuneA = ab.Tune(CAbCompare::Slot::A);
  ASSERT_EQ(told, 1);

  ASSERT_TRUE(m_controller.ReadBlock());  // the box holds B's tune: nothing changes
  EXPECT_EQ(ab.Active(), CAbCompare::Slot::A);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(ab.Tune(CAbCompare::Slot::B), m_controller.Block()) << "B is a copy of A again";
  EXPECT_EQ(plain.Active(), CAbCompare::Slot::B);
  ASSERT_TRUE(m_controller.ReadBlock());
  EXPECT_EQ(told, 2) << "A was active already";

  ASSERT_TRUE(ab.KeepThroughReads());
  EXPECT_EQ(ab.Active(), CAbCompare::Slot::B);
  EXPECT_EQ(told, 3);
  EXPECT_EQ(ab.Tune(CAbCompare::Slot::A), tuneA) << "A kept through both reads";
  EXPECT_FALSE(ab.KeepThroughReads()) << "no read since";

  // A command after a read: the new start stands.
  ASSERT_TRUE(m_controller.ReadBlock());
  ab.CopyActiveToOther();
  EXPECT_FALSE(ab.KeepThroughReads());
  EXPECT_EQ(ab.Active(), CAbCompare::Slot::A);
}

}  // namespace
}  // namespace velmora::testing
