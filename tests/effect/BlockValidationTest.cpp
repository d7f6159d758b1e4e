/*
 * Checks how an effect block is validated and how two blocks are compared, by changing fields of
 * the default block and comparing the resulting texts in full. The table breaks one field per
 * case, and the separate tests cover a block full of 0xFF, the order and shortening of several
 * problems, and validation of chosen parameters. The last test covers the differences listed by
 * user names. All of them depend on the default block having no problem of its own, which the
 * first table case proves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/BlockDiff.h"
#include "effect/BlockValidation.h"
#include "effect/EffectBlock.h"
#include "effect/ParamTable.h"

namespace velmora {
namespace {

namespace off = block_offset;
namespace pi = param_index;

// The default block with one field broken: a byte or a word at an offset.
struct BrokenField {
  // Also becomes the name of the test case, after the characters gtest does not accept are
  // replaced.
  const char* what;
  int offset;
  // An int, so that one column can hold negative gains as well as unsigned words such as 60000;
  // the test narrows it to the field's width.
  int value;
  // Must fit the field at the offset: true writes two bytes, false writes one.
  bool word;
  std::vector<std::string> problems;  // expected texts; empty: the block is valid
  // The permitted EQ gain in dB. The default gives the range -20..20 seen in the expected texts.
  GainLimits limits{};
};

// The expected texts follow from the stored units. A volume byte is dB plus 60, so 255 reads as
// 195 dB; gains, Q and thresholds are hundredths, so 2001 is 20.01 dB; a delay counts 48 steps per
// ms, so 961 is 20.021 ms. A crossover type byte has the type in bits 6-7 and the slope in bits
// 0-4: 0x89 is type 2 with slope 9, and 0x88 is valid because slope 8 means off.
class BlockValidationTable : public ::testing::TestWithParam<BrokenField> {};

TEST_P(BlockValidationTable, NamesEachBrokenParameterWithItsValueAndRange) {
  const BrokenField& c = GetParam();
  EffectBlock block = kDefaultEffectBlock;
  if (c.word) {
    // The cast wraps negative values into two's complement: -2000 is stored as 63536 (0xF830) and
    // is read back as -20 dB.
    block.SetWord(c.offset, static_cast<std::uint16_t>(c.value));
  } else {
    block.SetByte(c.offset, static_cast<std::uint8_t>(c.value));
  }
  std::vector<std::string> texts;
  for (const BlockProblem& p : ValidateBlock(block, c.limits)) texts.push_back(p.Text());
  // Compares the whole list in order, so an additional problem fails the case just as a missing
  // one does.
  EXPECT_EQ(texts, c.problems);
}

// CH1 is block channel 2; its EQ band 1 is EQ0.
INSTANTIATE_TEST_SUITE_P(
    Fields, BlockValidationTable,
    ::testing::Values(
        BrokenField{"default", off::kMainVol, 60, false, {}},
        BrokenField{"master 255", off::kMainVol, 255, false, {"master: 195 dB is outside -60..6 dB"}},
        BrokenField{"master 66", off::kMainVol, 66, false, {}},
        BrokenField{"master 67", off::kMainVol, 67, false, {"master: 7 dB is outside -60..6 dB"}},
        BrokenField{"volume 200", off::Volume(2), 200, false, {"CH1.volume: 140 dB is outside -60..6 dB"}},
        BrokenField{"gain 10000", off::EqGain(2, 0), 10000, true, {"CH1.eq1.gain: 100 dB is outside -20..20 dB"}},
        BrokenField{"gain 25600", off::EqGain(2, 0), 25600, true, {"CH1.eq1.gain: 256 dB is outside -20..20 dB"}},
        // -3.5 dB (A2 FE) with its bytes swapped: FE A2 reads as -238.1 dB.
        BrokenField{"gain swapped", off::EqGain(2, 4), 0xA2FE, true, {"CH1.eq5.gain: -238.1 dB is outside -20..20 dB"}},
        BrokenField{"gain +20", off::EqGain(2, 0), 2000, true, {}},
        BrokenField{"gain minus 20", off::EqGain(2, 0), -2000, true, {}},
        BrokenField{"gain 20.01", off::EqGain(2, 0), 2001, true, {"CH1.eq1.gain: 20.01 dB is outside -20..20 dB"}},
        BrokenField{"gain 24 wide limits", off::EqGain(0, 30), 2400, true, {}, GainLimits{-24.0, 24.0}},
        BrokenField{"gain 15 narrow limits", off::EqGain(0, 30), 1500, true,
                    {"CH5.eq31.gain: 15 dB is outside -12..12 dB"}, GainLimits{-12.0, 12.0}},
        BrokenField{"delay 60000", off::Delay(2), 60000, true, {"CH1.delay: 1250 ms is outside 0..20 ms"}},
        BrokenField{"delay 960", off::Delay(2), 960, true, {}},
        BrokenField{"delay 961", off::Delay(2), 961, true, {"CH1.delay: 20.021 ms is outside 0..20 ms"}},
        BrokenField{"reset 63", off::kResetCtrl, 63, false, {"ResetCtrl: 63 is outside 0 (no reset request)"}},
        BrokenField{"reset 1", off::kResetCtrl, 1, false, {"ResetCtrl: 1 is outside 0 (no reset request)"}},
        BrokenField{"noise gate 200", off::kNoiseGate, 200, false, {"noisegate: 200 is outside 0..20"}},
        BrokenField{"noise gate 20", off::kNoiseGate, 20, false, {}},
        BrokenField{"mute all six", off::kMuteCtrl, 0x3F, false, {}},
        BrokenField{"mute bit 6", off::kMuteCtrl, 0x40, false,
                    {"MuteCtrl: 0x40 is outside 0x00..0x3F (bits 0-5, one per channel)"}},
        BrokenField{"phase bit 7", off::kPhaseCtrl, 0x84, false,
                    {"PhaseCtrl: 0x84 is outside 0x00..0x3F (bits 0-5, one per channel)"}},
        BrokenField{"bypass bit 6", off::kPassCtrl, 0x41, false,
                    {"PassCtrl: 0x41 is outside 0x00..0x3F (bits 0-5, one per channel)"}},
        BrokenField{"hp type 3", off::HighPassType(2), 0xC1, false,
                    {"CH1.hp.type: type 3 is outside Butterworth, Bessel or Linkwitz"}},
        BrokenField{"hp bit 5", off::HighPassType(2), 0x21, false,
                    {"Box2_HFliter_Type_Xoct: 0x21 is outside the bytes with bit 5 clear"}},
        BrokenField{"lp slope 9", off::LowPassType(3), 0x89, false,
                    {"CH2.lp.slope: slope 9 is outside 6..48 dB/oct or off"}},
        BrokenField{"lp Linkwitz off", off::LowPassType(3), 0x88, false, {}},
        BrokenField{"hp 0xFF", off::HighPassType(0), 0xFF, false,
                    {"CH5.hp.type: type 3 is outside Butterworth, Bessel or Linkwitz",
                     "Box0_HFliter_Type_Xoct: 0xFF is outside the bytes with bit 5 clear",
                     "CH5.hp.slope: slope 31 is outside 6..48 dB/oct or off"}},
        BrokenField{"hp 10 Hz", off::HighPassFreq(2), 10, true, {"CH1.hp: 10 Hz is outside 20..20000 Hz or off"}},
        BrokenField{"hp 20000 Hz", off::HighPassFreq(2), 20000, true, {}},
        BrokenField{"lp 0 Hz", off::LowPassFreq(2), 0, true, {"CH1.lp: 0 Hz is outside 20..20000 Hz"}},
        BrokenField{"eq freq 20001", off::EqFreq(4, 3), 20001, true, {"CH3.eq4.freq: 20001 Hz is outside 20..20000 Hz"}},
        BrokenField{"eq q 0.39", off::EqQ(5, 0), 39, true, {"CH4.eq1.q: 0.39 is outside 0.4..128"}},
        BrokenField{"eq q 128", off::EqQ(5, 0), 12800, true, {}},
        BrokenField{"threshold 6.01", off::Threshold(1), 601, true, {"CH6.threshold: 6.01 dBu is outside -30..6 dBu"}},
        BrokenField{"threshold minus 30", off::Threshold(1), -3000, true, {}},
        BrokenField{"attack 0.29", off::Attack(2), 29, true, {"CH1.attack: 0.29 ms is outside 0.3..100 ms"}},
        BrokenField{"release 6", off::Release(2), 6, false, {"CH1.release: 6 is outside 0..5 (Atk*2..Atk*32)"}}),
    [](const ::testing::TestParamInfo<BrokenField>& info) {
      // gtest takes only letters, digits and underscores here, and the names must be unique. "gain
      // 20.01" becomes gain_20_01. A label "gain -20" would become gain__20, the same as "gain
      // +20", which is why the sign has to be spelled out.
      std::string name;
      for (const char* p = info.param.what; *p; ++p) {
        const char c = *p;
        name += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ? c : '_';
      }
      return name;
    });

TEST(BlockValidationTest, AnAllFfBlockFailsEveryParameterThatCannotHoldFf) {
  EffectBlock block;
  for (std::uint8_t& b : block.data()) b = 0xFF;
  const std::vector<BlockProblem> problems = ValidateBlock(block);
  // Gains and thresholds read FF FF as -0.01, which they may hold; every other parameter
  // fails, a crossover byte three times (type, bit 5, slope).
  const int eqFreqAndQ = 2 * kChannelCount * kEqBandCount;
  // The terms are the three channel masks and ResetCtrl (4), the master and six volumes (7), six
  // delays, twelve crossover bytes with three problems each, twelve crossover frequencies, the EQ
  // words, six attacks, six releases and the noise gate. A new parameter that cannot hold FF has
  // to be added to this sum.
  const int expected = 4 + 7 + 6 + 3 * 12 + 12 + eqFreqAndQ + 6 + 6 + 1;
  EXPECT_EQ(static_cast<int>(problems.size()), expected);
  // Calling front() or back() on an empty vector is undefined, so the test must stop here if
  // nothing was found.
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.front().Text(), "MuteCtrl: 0xFF is outside 0x00..0x3F (bits 0-5, one per channel)");
  EXPECT_EQ(problems.back().Text(), "noisegate: 255 is outside 0..20");
  // Equal neighbours are allowed, since the three problems of one crossover byte share its
  // parameter index.
  for (std::size_t i = 1; i < problems.size(); ++i) EXPECT_LE(problems[i - 1].index, problems[i].index);
}

// The fields are broken in another order than the parameters have, noise gate first, so the
// expected order can only come from the validation.
TEST(BlockValidationTest, SeveralProblemsComeInParameterOrderAndListShortened) {
  EffectBlock block = kDefaultEffectBlock;
  block.SetByte(off::kNoiseGate, 200);
  block.SetByte(off::kMainVol, 255);
  block.SetWord(off::EqGain(2, 0), 25600);
  const std::vector<BlockProblem> problems = ValidateBlock(block);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].index, pi::kMainVol);
  EXPECT_EQ(problems[1].index, pi::EqGain(2, 0));
  EXPECT_EQ(problems[2].index, pi::kNoiseGate);
  // With a limit of 2 the third problem is only counted in the closing line, and the last argument
  // indents every line. Without arguments all problems are listed, and neither form ends in a line
  // break.
  EXPECT_EQ(BlockProblemLines(problems, 2, true),
            "  master: 195 dB is outside -60..6 dB\n"
            "  CH1.eq1.gain: 256 dB is outside -20..20 dB\n"
            "  ... and 1 more");
  EXPECT_EQ(BlockProblemLines(problems), "master: 195 dB is outside -60..6 dB\n"
                                         "CH1.eq1.gain: 256 dB is outside -20..20 dB\n"
                                         "noisegate: 200 is outside 0..20");
  // Only the asked parameters.
  EXPECT_EQ(ValidateParams(block, {pi::EqGain(2, 0), pi::EqGain(2, 1)}).size(), 1u);
  EXPECT_TRUE(ValidateParams(block, {pi::Volume(0)}).empty());
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Puts each difference on one line as name, value in a, value in b, so that a failed comparison
// can be read directly.
std::vector<std::string> NamedLines(const EffectBlock& a, const EffectBlock& b) {
  std::vector<std::string> out;
  for (const NamedDifference& d : DiffBlocksByUserNames(a, b)) out.push_back(d.name + " " + d.textA + " " + d.textB);
  return out;
}

TEST(NamedDifferenceTest, EachSettingThatDiffersByTheNamesSetTakes) {
  const EffectBlock a = kDefaultEffectBlock;
  EffectBlock b = a;
  EXPECT_TRUE(NamedLines(a, b).empty());
  b.SetByte(off::kMuteCtrl, 0x44);               // CH1 (bit 2) and bit 6, which no channel has
  // One byte holds two settings, so this single write gives two lines: type 2 is Linkwitz, and
  // slope 3 is 24 dB/oct at 6 dB per step from slope 0.
  b.SetByte(off::HighPassType(2), 0x83);         // Linkwitz 24 dB/oct from Butterworth 12
  // The value is shown as a channel mask: bit 0 is block channel 0, whose label is CH5.
  b.SetByte(off::kResetCtrl, 1);
  // -350 hundredths is -3.5 dB. Band index 4 is named eq5, as the names count from 1.
  b.SetWord(off::EqGain(2, 4), static_cast<std::uint16_t>(-350));
  // The reset line stands before the crossover lines although it was written after them: the order
  // does not depend on the order of the writes.
  EXPECT_EQ(NamedLines(a, b), (std::vector<std::string>{
                                  "CH1.mute off on",
                                  // The bits no name covers, as the program shows masks.
                                  "MuteCtrl none CH1 +0x40",
                                  "ResetCtrl none CH5",
                                  "CH1.hp.type Butterworth Linkwitz",
                                  "CH1.hp.slope 12dB/oct 24dB/oct",
                                  "CH1.eq5.gain 0dB -3.5dB",
                              }));
}

}  // namespace
}  // namespace velmora
