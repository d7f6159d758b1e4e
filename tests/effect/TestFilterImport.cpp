// What a channel makes of a filter file, the report, the GraphicEQ fit and the
// export -> import round trip.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "effect/BlockDiff.h"
#include "effect/Conversions.h"
#include "effect/FilterExport.h"
#include "effect/FilterImport.h"
#include "effect/FilterText.h"
#include "effect/GraphicEqFit.h"

namespace velmora {
namespace {

namespace off = block_offset;

// Binary mode keeps line endings as they are in the file, since the parser must cope with them. A
// file that cannot be opened gives an empty string, and the failure then shows in the caller's
// expectations.
std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts from the default block each time, so a value that differs from the defaults afterwards
// came from the text. Channel 4 and the Response reading of Q apply unless a test says otherwise.
FilterImportResult Import(const std::string& text, int channel = 4,
                          QConvention q = QConvention::Response, GainLimits limits = {}) {
  FilterImportOptions options;
  options.channel = channel;
  options.qConvention = q;
  options.limits = limits;
  return ImportFilters(ParseFilterText(text), kDefaultEffectBlock, options);
}

// Looks for one entry with this reason and this line of the text, counted from 1. Further entries
// do not matter to it.
bool Lists(const FilterImportResult& r, NotImportedReason reason, int line) {
  for (const NotImported& n : r.notImported)
    if (n.reason == reason && n.line == line) return true;
  return false;
}

// The filters are given out of order and must land sorted: 63, 250 and 1000 Hz in bands 0, 1 and
// 2. Under the Response convention the stored Q word is 300 times the file's Q, so 0.5 becomes
// 150. Gains are rounded to the nearest hundredth: -1.006 dB gives -101, where cutting would give
// -100.
TEST(FilterImport, PeakingFiltersFillBandsInFrequencyOrderAndTheRestStaysFlat) {
  const FilterImportResult r = Import(
      "Filter: ON PK Fc 1000 Hz Gain 2 dB Q 1\n"
      "Filter: ON PK Fc 63 Hz Gain -3.5 dB Q 4.32\n"
      "Filter: ON PK Fc 250.4 Hz Gain -1.006 dB Q 0.5\n");
  ASSERT_EQ(r.bands.size(), 3u);
  const EffectBlock& b = r.block;
  EXPECT_EQ(b.Word(off::EqFreq(4, 0)), 63);
  EXPECT_EQ(b.SignedWord(off::EqGain(4, 0)), -350);
  EXPECT_EQ(b.Word(off::EqQ(4, 0)), 1300);  // 300 x 4.32 = 1296 -> 1300 (typed Q 13.0)
  EXPECT_EQ(b.Word(off::EqFreq(4, 1)), 250);
  EXPECT_EQ(b.SignedWord(off::EqGain(4, 1)), -101);
  EXPECT_EQ(b.Word(off::EqQ(4, 1)), 150);
  EXPECT_EQ(b.Word(off::EqFreq(4, 2)), 1000);
  // Unused bands must return to their default centre and Q, not just to zero gain.
  for (int k = 3; k < kEqBandCount; ++k) {
    EXPECT_EQ(b.Word(off::EqFreq(4, k)), kDefaultEqFrequencies[static_cast<std::size_t>(k)]);
    EXPECT_EQ(b.SignedWord(off::EqGain(4, k)), 0);
    EXPECT_EQ(b.Word(off::EqQ(4, k)), 760);
  }
  // Other channels untouched.
  for (int c = 0; c < kChannelCount; ++c) {
    if (c == 4) continue;
    EXPECT_EQ(b.SignedWord(off::EqGain(c, 0)), 0);
  }
}

// Without the factor of three, 4.32 is stored as 432. That lies below 1000, where the grid has
// steps of one, so nothing is lost.
TEST(FilterImport, QAsShownTakesTheFileQAsTheShownQ) {
  const FilterImportResult r =
      Import("Filter: ON PK Fc 63 Hz Gain -3.5 dB Q 4.32\n", 4, QConvention::AsShown);
  EXPECT_EQ(r.block.Word(off::EqQ(4, 0)), 432);
  EXPECT_LT(r.largestDifferenceDb, 0.05);
}

// Snapping rounds to the nearest grid value, unlike typed Q, which is cut. The steps are 1 up to
// 1000, 10 up to 10000 and 100 beyond: 1294 gives 1290, 1296 gives 1300 and 10051 gives 10100.
// Results stay within 40 and 12800, and NaN gives the minimum.
TEST(FilterImport, SnapQWordFollowsTheTypedGrid) {
  struct Case {
    double word;
    int stored;
  };
  for (const Case& c : {Case{10, 40}, Case{252.9999, 253}, Case{999.6, 1000}, Case{1296, 1300},
                        Case{1294, 1290}, Case{9996, 10000}, Case{10049, 10000}, Case{10051, 10100},
                        Case{50000, 12800}, Case{std::nan(""), 40}}) {
    EXPECT_EQ(SnapQWord(c.word), c.stored) << c.word;
  }
}

// Each filter breaks two limits at once. The first goes from 10 Hz and 9 dB to 20 Hz and 600, the
// second from 30000 Hz and -15 dB to 20000 Hz and -1200. The flags record the change so that the
// report can mention it.
TEST(FilterImport, GainAndFrequencyAreClampedAndSaid) {
  GainLimits limits{-12.0, 6.0};
  const FilterImportResult r =
      Import("Filter: ON PK Fc 10 Hz Gain 9 dB Q 2\nFilter: ON PK Fc 30000 Hz Gain -15 dB Q 2\n", 2,
             QConvention::Response, limits);
  ASSERT_EQ(r.bands.size(), 2u);
  EXPECT_EQ(r.bands[0].frequency, 20);
  EXPECT_EQ(r.bands[0].gain, 600);
  EXPECT_TRUE(r.bands[0].gainClamped && r.bands[0].frequencyClamped);
  EXPECT_EQ(r.bands[1].frequency, 20000);
  EXPECT_EQ(r.bands[1].gain, -1200);
  const std::string report = FormatImportReport(r, 1);
  EXPECT_NE(report.find("gain clamped to -12..6 dB"), std::string::npos) << report;
}

TEST(FilterImport, MoreThanThirtyOnePeakingFiltersKeepTheStrongest) {
  std::string text;
  for (int i = 0; i < 33; ++i) {
    char line[96];
    // Filter 0 and 1 are the weakest.
    std::snprintf(line, sizeof line, "Filter: ON PK Fc %d Hz Gain %.1f dB Q 2\n", 30 + 20 * i,
                  i < 2 ? 0.5 : -3.0);
    text += line;
  }
  const FilterImportResult r = Import(text);
  EXPECT_EQ(r.bands.size(), 31u);
  EXPECT_TRUE(Lists(r, NotImportedReason::TooManyBands, 1));
  EXPECT_TRUE(Lists(r, NotImportedReason::TooManyBands, 2));
  EXPECT_EQ(r.block.Word(off::EqFreq(4, 0)), 70);
}

TEST(FilterImport, HighAndLowPassSetTheCrossoverByTheDrawnResponse) {
  const FilterImportResult r = Import(
      "Filter: ON HP Fc 80 Hz\n"
      "Filter: ON LPQ Fc 3000 Hz Q 0.5774\n"
      "Filter: ON LPQ Fc 3000 Hz Q 0.5774\n"
      "Filter: ON HP Fc 200 Hz\n");
  const EffectBlock& b = r.block;
  // HP Q 0.707 draws as the Linkwitz section (d = 2 / sqrt 2).
  EXPECT_EQ(b.Byte(off::HighPassType(4)), MakeCrossoverByte(2, 1));
  EXPECT_EQ(b.Word(off::HighPassFreq(4)), 80);
  // Two same-corner sections are 24 dB/oct.
  EXPECT_EQ(b.Byte(off::LowPassType(4)), MakeCrossoverByte(1, 3));
  EXPECT_EQ(b.Word(off::LowPassFreq(4)), 3000);
  EXPECT_TRUE(Lists(r, NotImportedReason::ExtraCrossover, 4));
  EXPECT_LT(r.largestDifferenceDb, 0.01);

  // The same line read by name instead of by curve gives another type: Q 0.707 is the textbook
  // Butterworth value, while the box draws that curve under Linkwitz.
  const FilterImportResult shown = Import("Filter: ON HP Fc 80 Hz\n", 4, QConvention::AsShown);
  EXPECT_EQ(shown.block.Byte(off::HighPassType(4)), MakeCrossoverByte(0, 1));  // Butterworth
}

// The line numbers refer to the data file, so adding or removing a line there shifts these
// expectations. The second argument of the report picks the language: 1 is English, 0 is Chinese.
TEST(FilterImport, WhatTheBoxCannotDoIsListedInBothLanguages) {
  const FilterImportResult r = Import(ReadData("apo_mixed_case.txt"));
  EXPECT_TRUE(Lists(r, NotImportedReason::Notch, 7));
  EXPECT_TRUE(Lists(r, NotImportedReason::AllPass, 8));
  EXPECT_TRUE(Lists(r, NotImportedReason::Shelf, 9));
  EXPECT_TRUE(Lists(r, NotImportedReason::Disabled, 10));
  const std::string en = FormatImportReport(r, 1);
  EXPECT_NE(en.find("line 7: NO 60.0 Hz: not imported, the box has no notch filters"),
            std::string::npos)
      << en;
  EXPECT_NE(en.find("(from BW 1.00 oct)"), std::string::npos) << en;
  EXPECT_NE(en.find("line 5,6: LP 3000.0 Hz 24 dB/oct Q 0.707 -> low-pass 3000 Hz, Linkwitz 24dB/Oct"),
            std::string::npos);
  EXPECT_NE(en.find("line 1: \"device\" does not apply"), std::string::npos) << en;
  const std::string cn = FormatImportReport(r, 0);
  EXPECT_NE(cn.find("本机没有陷波滤波器"), std::string::npos) << cn;
  EXPECT_NE(cn.find("第 7 行"), std::string::npos);
}

// The report shows three forms of one Q: 4.32 from the file, 13.0 as stored after 1296 snaps to
// 1300, and 1300 / 300 = 4.333 as drawn.
TEST(FilterImport, ReportShowsTheFileQAndTheStoredQ) {
  const FilterImportResult r = Import("Filter 1: ON PK Fc 63 Hz Gain -3.5 dB Q 4.32\n");
  const std::string en = FormatImportReport(r, 1);
  EXPECT_NE(en.find("line 1: PK 63.0 Hz -3.50 dB Q 4.320 -> band 1: 63 Hz, -3.50 dB, Q 13.0 "
                    "(drawn q 4.333)"),
            std::string::npos)
      << en;
  EXPECT_NE(en.find("Largest difference"), std::string::npos);
}

// A slot that is switched off and a slot without a filter are both skipped but listed under
// different reasons, so a user can tell them apart.
TEST(FilterImport, RewFileWithOffAndNoneSlots) {
  const FilterImportResult r = Import(ReadData("rew_comma_tabs.txt"), 2);
  EXPECT_EQ(r.bands.size(), 4u);
  EXPECT_TRUE(Lists(r, NotImportedReason::Disabled, 12));
  EXPECT_TRUE(Lists(r, NotImportedReason::EmptySlot, 15));
  EXPECT_EQ(r.block.Word(off::HighPassFreq(2)), 45);
  EXPECT_EQ(r.block.Word(off::EqFreq(2, 0)), 49);  // 48.5 rounds up
}

// A preamp and a shelf have no counterpart in the block. Comparing whole blocks shows that a file
// with nothing usable changes no byte.
TEST(FilterImport, NothingImportableSaysSo) {
  const FilterImportResult r = Import("Preamp: -3 dB\nFilter: ON LS Fc 100 Hz Gain 3 dB\n");
  EXPECT_FALSE(r.AnythingImported());
  EXPECT_EQ(r.block, kDefaultEffectBlock);
  const std::string en = FormatImportReport(r, 1);
  EXPECT_NE(en.find("Nothing in the file could be imported."), std::string::npos);
  EXPECT_NE(en.find("Preamp -3.00 dB: not imported, the box has no preamp"), std::string::npos) << en;
}

// Neighbouring bands overlap and their gains add up, so copying the curve's value at each centre
// overshoots. The fit has to be under 1 dB RMS and less than half as far off as that direct
// mapping. It may alter gains alone: centres and Q words are checked to be the defaults.
TEST(FilterImport, GraphicEqFitFollowsTheCurveWhereTheNaiveMappingOvershoots) {
  const FilterImportResult r = Import(ReadData("apo_graphiceq.txt"));
  ASSERT_TRUE(r.graphicEqFitted);
  EXPECT_EQ(r.bands.size(), 31u);
  EXPECT_EQ(r.graphicEqPoints, 121u);
  std::printf("GraphicEQ fit: %.3f dB RMS (naive %.3f dB RMS), largest difference %.3f dB\n",
              r.fitRmsDb, r.naiveRmsDb, r.largestDifferenceDb);
  EXPECT_LT(r.fitRmsDb, 1.0);
  EXPECT_GT(r.naiveRmsDb, 2.0 * r.fitRmsDb);
  for (int k = 0; k < kEqBandCount; ++k) {
    EXPECT_EQ(r.block.Word(off::EqFreq(4, k)), kDefaultEqFrequencies[static_cast<std::size_t>(k)]);
    EXPECT_EQ(r.block.Word(off::EqQ(4, k)), 760);
  }
  EXPECT_TRUE(Lists(r, NotImportedReason::Preamp, 1));
}

// The curve asks for 12 dB throughout, well over the 3 dB limit. Each fitted gain has to stay
// within 300 hundredths either way, whatever that costs in accuracy.
TEST(FilterImport, GraphicEqFitStaysInsideTheGainLimits) {
  GainLimits limits{-3.0, 3.0};
  const FilterImportResult r = Import("GraphicEQ: 20 12; 20000 12\n", 4, QConvention::Response, limits);
  for (const ImportedBand& b : r.bands) {
    EXPECT_LE(b.gain, 300);
    EXPECT_GE(b.gain, -300);
  }
}

// A channel that the import can produce: n active bands in ascending frequency, the
// rest flat at their defaults, crossovers of a slope the formats can carry.
EffectBlock RandomChannel(std::mt19937& rng, int c) {
  // The rest of the block stays at its defaults, because the import later starts from the same
  // defaults and the comparison covers whole blocks.
  EffectBlock b = kDefaultEffectBlock;
  std::uniform_int_distribution<int> count(0, 31), gain(-2000, 2000), qIndex(0, 12700);
  // Drawn evenly on a log scale, so low octaves get as many bands as high ones.
  std::uniform_real_distribution<double> logf(std::log(20.0), std::log(20000.0));
  const int n = count(rng);
  std::vector<int> freqs;
  for (int i = 0; i < n; ++i) freqs.push_back(static_cast<int>(std::lround(std::exp(logf(rng)))));
  // The import fills bands in ascending frequency. Unsorted bands would come back in other slots
  // and show up as differences.
  std::sort(freqs.begin(), freqs.end());
  for (int k = 0; k < n; ++k) {
    int g = gain(rng);
    // A band with zero gain is left out of an export, so it would vanish and shift the bands after
    // it.
    if (g == 0) g = 1;
    b.SetWord(off::EqFreq(c, k), static_cast<std::uint16_t>(std::clamp(freqs[static_cast<std::size_t>(k)], 20, 20000)));
    b.SetWord(off::EqGain(c, k), static_cast<std::uint16_t>(g));
    // Off-grid Q words would be changed by the import, so they are snapped beforehand. The largest
    // draw, 40 + 12700 = 12740, snaps to 12700.
    b.SetWord(off::EqQ(c, k), SnapQWord(40 + qIndex(rng)));
  }
  std::uniform_int_distribution<int> type(0, 2), slopeMul(1, 4), on(0, 1), hz(20, 19999);
  if (on(rng) != 0) {
    // 2 x slopeMul - 1 gives the slope indices 1, 3, 5 and 7, which are 12, 24, 36 and 48 dB per
    // octave. The slopes between them cannot be written as second-order filters.
    b.SetByte(off::HighPassType(c), MakeCrossoverByte(type(rng), 2 * slopeMul(rng) - 1));
    b.SetWord(off::HighPassFreq(c), static_cast<std::uint16_t>(hz(rng)));
  }
  if (on(rng) != 0) {
    b.SetByte(off::LowPassType(c), MakeCrossoverByte(type(rng), 2 * slopeMul(rng) - 1));
    b.SetWord(off::LowPassFreq(c), static_cast<std::uint16_t>(hz(rng)));
  }
  return b;
}

TEST(FilterExportProperty, ImportOfAnExportGivesBackTheStoredValues) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(20251222);
  for (int round = 0; round < 60; ++round) {
    const int c = round % kChannelCount;
    const EffectBlock original = RandomChannel(rng, c);
    for (FilterFileFormat format : {FilterFileFormat::Rew, FilterFileFormat::EqApo}) {
      for (QConvention q : {QConvention::Response, QConvention::AsShown}) {
        const std::string text = ExportFilters(original, c, format, q);
        const FilterFileContent content = ParseFilterText(text);
        // The format is recognised from the text alone, so the export must carry the marks the
        // parser looks for.
        ASSERT_EQ(content.format, format);
        FilterImportOptions options;
        options.channel = c;
        options.qConvention = q;
        const FilterImportResult r = ImportFilters(content, kDefaultEffectBlock, options);
        // Gathers the names and both texts of differing parameters, so a failure says what changed
        // and not merely that something did.
        std::string diff;
        for (const ParamDifference& d : DiffBlocks(r.block, original)) {
          diff += std::string(d.name) + " " + d.textA + " vs " + d.textB + "\n";
        }
        ASSERT_EQ(diff, "") << "round " << round << "\n" << text;
      }
    }
  }
}

// Slope index 2 is 18 dB per octave, an odd multiple of 6. The export leaves a remark in place of
// a filter that would come back wrong.
TEST(FilterExport, OddSlopesAreNotedNotWritten) {
  EffectBlock b = kDefaultEffectBlock;
  b.SetByte(off::HighPassType(2), MakeCrossoverByte(0, 2));  // 18 dB/oct
  b.SetWord(off::HighPassFreq(2), 80);
  b.SetWord(off::EqGain(2, 5), static_cast<std::uint16_t>(-250));
  const std::string apo = ExportFilters(b, 2, FilterFileFormat::EqApo, QConvention::Response);
  EXPECT_NE(apo.find("# High-pass 80 Hz Butterworth 18 dB/oct: not expressible"), std::string::npos) << apo;
  // Band 5 is the first one written because the flat bands before it are skipped. Its Q is 760 /
  // 300 = 2.533333 here, and 7.6 in the AsShown export below.
  EXPECT_NE(apo.find("Filter 1: ON PK Fc 63 Hz Gain -2.50 dB Q 2.533333\r\n"), std::string::npos) << apo;
  const std::string rew = ExportFilters(b, 2, FilterFileFormat::Rew, QConvention::AsShown);
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test.
  EXPECT_EQ(rew.rfind("Filter Settings file\r\n", 0), 0u);
  EXPECT_NE(rew.find("Q 7.600000"), std::string::npos) << rew;
}

}  // namespace
}  // namespace velmora
