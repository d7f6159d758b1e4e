// Blocks out of range never reach the box: a PC preset load checks the block first and
// reads it back after the last chunk; a filter import result is checked before it is
// applied; A/B switching and undo only ever bring back states the edits made.

#include <gtest/gtest.h>

#include <random>

#include "effect/AbCompare.h"
#include "effect/BlockValidation.h"
#include "effect/EditJournal.h"
#include "effect/FilterImport.h"
#include "effect/PresetRules.h"
#include "tests/effect/ControllerFixture.h"
#include "emulator/FaultPlan.h"

namespace velmora::testing {
namespace {

namespace off = block_offset;

class ValidationTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ConnectBox();
  }
  [[nodiscard]] EffectBlock BoxBlock() const { return EffectBlock(m_box->CurrentBlock()); }
};

TEST_F(ValidationTest, LoadRefusesAnOutOfRangeBlockBeforeAnythingChanges) {
  EffectBlock wild = kDefaultEffectBlock;
  wild.SetWord(off::EqGain(2, 0), 10000);
  wild.SetByte(off::kResetCtrl, 63);
  const EffectBlock mirror = m_controller.Block();
  PcLoadDetails details;
  EXPECT_EQ(LoadPcPreset(m_controller, wild, &details), PresetResult::PcOutOfRange);
  ASSERT_EQ(details.problems.size(), 2u);
  EXPECT_EQ(details.problems[0].Text(), "ResetCtrl: 63 is outside 0 (no reset request)");
  EXPECT_EQ(details.problems[1].Text(), "CH1.eq1.gain: 100 dB is outside -20..20 dB");
  EXPECT_TRUE(m_box->Requests().empty()) << "nothing was sent";
  EXPECT_EQ(m_controller.Block(), mirror);

  // The installation's limits count: +15 dB passes at 20, not at 12.
  EffectBlock loud = kDefaultEffectBlock;
  loud.SetWord(off::EqGain(0, 3), 1500);
  TuningValues narrow;
  narrow.minVol = -12;
  narrow.maxVol = 12;
  m_controller.Init(m_manager.get(), narrow);
  EXPECT_EQ(LoadPcPreset(m_controller, loud, &details), PresetResult::PcOutOfRange);
  EXPECT_EQ(details.problems.at(0).Text(), "CH5.eq4.gain: 15 dB is outside -12..12 dB");
  m_controller.Init(m_manager.get(), m_values);
  EXPECT_EQ(LoadPcPreset(m_controller, loud, &details), PresetResult::PcLoaded);
}

TEST_F(ValidationTest, LoadReadsTheBlockBackAndNamesWhatTheBoxDidNotKeep) {
  EffectBlock tune = kDefaultEffectBlock;
  tune.SetWord(off::EqGain(2, 0), -350);  // offset 435: chunk 7
  tune.SetByte(off::kNoiseGate, 4);       // chunk 20
  PcLoadDetails details;
  ASSERT_EQ(LoadPcPreset(m_controller, tune, &details), PresetResult::PcLoaded);
  EXPECT_EQ(Sent(0x98).size(), 21u);
  EXPECT_EQ(Sent(0x96).size(), 21u) << "read back after the last chunk";
  EXPECT_EQ(BoxBlock(), tune);

  // Chunk 7 answered as taken and not kept.
  m_box->SetCurrentBlock(kDefaultEffectBlock.bytes());
  FaultRule ignore;
  ignore.kind = FaultKind::Ignore;
  ignore.command = 0x98;
  ignore.skip = 7;
  ignore.count = 1;
  m_box->AddFault(ignore);
  EXPECT_EQ(LoadPcPreset(m_controller, tune, &details), PresetResult::PcVerifyFailed);
  EXPECT_EQ(details.readBack, BoxReadResult::Ok);
  ASSERT_EQ(details.differences.size(), 1u);
  EXPECT_EQ(details.differences[0].index, param_index::EqGain(2, 0));
  EXPECT_EQ(details.differences[0].valueA, -350) << "sent";
  EXPECT_EQ(details.differences[0].valueB, 0) << "held by the box";
  EXPECT_EQ(details.boxBlock, BoxBlock());

  // A box that stops answering after the last chunk cannot be checked: not a success.
  FaultRule drop;
  drop.kind = FaultKind::Drop;
  drop.command = 0x96;
  m_box->AddFault(drop);
  EXPECT_EQ(LoadPcPreset(m_controller, tune, &details), PresetResult::PcVerifyFailed);
  EXPECT_EQ(details.readBack, BoxReadResult::Failed);
}

TEST_F(ValidationTest, AFilterImportResultOutOfRangeIsNotApplied) {
  FilterImportResult result;
  result.channel = 2;
  result.block = m_controller.Block();
  EXPECT_TRUE(CheckFilterImport(result).empty());
  result.block.SetWord(off::EqGain(2, 5), 5000);
  result.block.SetWord(off::EqGain(3, 5), 5000);  // another channel: not the import's
  const std::vector<BlockProblem> problems = CheckFilterImport(result);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Text(), "CH1.eq6.gain: 50 dB is outside -20..20 dB");
  const EffectBlock mirror = m_controller.Block();
  EXPECT_FALSE(ApplyFilterImport(m_controller, result));
  EXPECT_EQ(m_controller.Block(), mirror);
  EXPECT_TRUE(Sent(0x9C).empty());
}

// Edits the window can make (every value inside what its control takes), A/B switches,
// undo and redo in a seeded mix: the mirror, both tunes and the box only ever hold
// blocks the box may hold.
TEST_F(ValidationTest, AbSwitchingAndUndoNeverProduceAnOutOfRangeBlock) {
  CEditJournal journal(m_controller);
  CAbCompare ab(m_controller, &journal);
  std::mt19937 gen(2027);
  const auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  const auto expectValid = [&](int step, const char* what) {
    for (const EffectBlock& block : {m_controller.Block(), ab.Tune(CAbCompare::Slot::A),
                                     ab.Tune(CAbCompare::Slot::B), BoxBlock()}) {
      const std::vector<BlockProblem> problems = ValidateBlock(block);
      ASSERT_TRUE(problems.empty()) << "step " << step << " (" << what << "): " << problems.front().Text();
    }
  };
  for (int step = 0; step < 400; ++step) {
    const int c = pick(0, 5);
    const int k = pick(0, 30);
    const int action = pick(0, 19);
    const char* what = "edit";
    {
      CEditGesture gesture(journal, "Edit");
      switch (action) {
        case 0: m_controller.SetEqGain(c, k, static_cast<std::int16_t>(pick(-2000, 2000))); break;
        case 1: m_controller.SetEqFreq(c, k, static_cast<std::uint16_t>(pick(20, 20000))); break;
        case 2: m_controller.SetEqQ(c, k, static_cast<std::uint16_t>(pick(40, 12800))); break;
        case 3: m_controller.SetHpfFreq(c, static_cast<std::uint16_t>(pick(0, 1) ? pick(20, 20000) : 0)); break;
        case 4: m_controller.SetLpfFreq(c, static_cast<std::uint16_t>(pick(20, 20000))); break;
        case 5: m_controller.SetHpfType(c, pick(0, 2)); break;
        case 6: m_controller.SetLpfSlope(c, pick(0, 8)); break;
        case 7: m_controller.SetChannelVolume(c, pick(0, 66)); break;
        case 8: m_controller.SetMainVolume(pick(0, 66)); break;
        case 9: m_controller.SetDelayMs(c, pick(0, 20000) / 1000.0); break;
        case 10: m_controller.SetMute(c, pick(0, 1) != 0); break;
        case 11: m_controller.SetThreshold(c, static_cast<std::int16_t>(10 * pick(-300, 60))); break;
        case 12: m_controller.SetAttack(c, static_cast<std::uint16_t>(pick(30, 10000))); break;
        case 13: m_controller.SetRelease(c, pick(0, 5)); break;
        case 14: m_controller.SetNoiseGate(pick(0, 20)); break;
        case 15: (void)m_controller.SetEqBypass(c, pick(0, 1) != 0); break;
        case 16: (void)m_controller.ResetChannel(c); break;
        case 17: (void)m_controller.LinkChannels(pick(0, 2), pick(0, 2)); break;
        default: break;
      }
    }
    if (action == 18) {
      what = "A/B";
      (void)ab.Toggle();
    } else if (action == 19) {
      what = pick(0, 1) ? "undo" : "redo";
      for (int i = pick(1, 5); i > 0; --i) (void)(what[0] == 'u' ? journal.Undo() : journal.Redo());
    }
    m_clock.Advance(250);
    FireFlushTimer();
    expectValid(step, what);
  }
  // Everything undone, then redone, across the last switch.
  while (journal.Undo()) expectValid(-1, "undo all");
  while (journal.Redo()) expectValid(-2, "redo all");
}

}  // namespace
}  // namespace velmora::testing
