// What a channel makes of a filter file, the report, the GraphicEQ fit and the
// export -> import round trip.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "effect/BlockDiff.h"
#include "effect/Conversions.h"
#include "effect/FilterExport.h"
#include "effect/FilterImport.h"
#include "effect/FilterText.h"
#include "effect/GraphicEqFit.h"

namespace velmora {
namespace {

namespace off = block_offset;

// Binary mode hands line endings to the parser as they are in the file. A file that cannot be
// opened gives an empty string, which then shows up as failed expectations in the caller.
std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs parse and import in one go on top of the default block, so whatever a filter does not set
// can be compared with the defaults. The channel counts from 0. Texts with channel sections call
// ParseFilterText directly, because this helper passes no section name.
FilterImportResult Import(const std::string& text, int channel = 4,
                          QConvention q = QConvention::Response, GainLimits limits = {}) {
  FilterImportOptions options;
  options.channel = channel;
  options.qConvention = q;
  options.limits = limits;
  return ImportFilters(ParseFilterText(text), kDefaultEffectBlock, options);
}

// Reason and line must match in the same entry; lines count from 1 within the text.
bool Lists(const FilterImportResult& r, NotImportedReason reason, int line) {
  for (const NotImported& n : r.notImported)
    if (n.reason == reason && n.line == line) return true;
  return false;
}

// The file order is 1000, 63, 250.4 Hz, while the bands come out as 63, 250, 1000. Gains are
// stored in hundredths of a dB, rounded to nearest: -1.006 dB is -100.6 and becomes -101.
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
  // 300 x 0.5 = 150, already on the grid, so nothing is rounded.
  EXPECT_EQ(b.Word(off::EqQ(4, 1)), 150);
  EXPECT_EQ(b.Word(off::EqFreq(4, 2)), 1000);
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

// Here the word is 100 x Q, so 4.32 becomes 432 instead of 1300. The small difference shows that
// the file's own response is drawn under the same convention; otherwise the two curves would have
// widths a factor of 3 apart.
TEST(FilterImport, QAsShownTakesTheFileQAsTheShownQ) {
  const FilterImportResult r =
      Import("Filter: ON PK Fc 63 Hz Gain -3.5 dB Q 4.32\n", 4, QConvention::AsShown);
  EXPECT_EQ(r.block.Word(off::EqQ(4, 0)), 432);
  EXPECT_LT(r.largestDifferenceDb, 0.05);
}

TEST(FilterImport, SnapQWordFollowsTheTypedGrid) {
  struct Case {
    double word;
    int stored;
  };
  // The grid gets coarser with size: steps of 1 below 1000, of 10 up to 10000 and of 100 above. So
  // 1294 goes to 1290, and 10049 and 10051 part ways to 10000 and 10100. Results stay within 40 to
  // 12800, and NaN ends at the lower bound.
  for (const Case& c : {Case{10, 40}, Case{252.9999, 253}, Case{999.6, 1000}, Case{1296, 1300},
                        Case{1294, 1290}, Case{9996, 10000}, Case{10049, 10000}, Case{10051, 10100},
                        Case{50000, 12800}, Case{std::nan(""), 40}}) {
    EXPECT_EQ(SnapQWord(c.word), c.stored) << c.word;
  }
}

TEST(FilterImport, GainAndFrequencyAreClampedAndSaid) {
  GainLimits limits{-12.0, 6.0};
  const FilterImportResult r =
      Import("Filter: ON PK Fc 10 Hz Gain 9 dB Q 2\nFilter: ON PK Fc 30000 Hz Gain -15 dB Q 2\n", 2,
             QConvention::Response, limits);
  ASSERT_EQ(r.bands.size(), 2u);
  // Each filter breaks one frequency bound and one gain bound: 10 Hz rises to 20 and 9 dB drops to
  // 6, then 30000 Hz drops to 20000 and -15 dB rises to -12. The limits come from the options, not
  // from the block.
  EXPECT_EQ(r.bands[0].frequency, 20);
  EXPECT_EQ(r.bands[0].gain, 600);
  EXPECT_TRUE(r.bands[0].gainClamped && r.bands[0].frequencyClamped);
  EXPECT_EQ(r.bands[1].frequency, 20000);
  EXPECT_EQ(r.bands[1].gain, -1200);
  // The second argument picks the language of the report: 1 gives English, 0 Chinese.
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
  // Strength is the size of the gain without its sign, so the cuts of 3 dB beat the boosts of 0.5
  // dB. With filters 0 and 1 gone, the lowest one left is 30 + 20 * 2 = 70 Hz.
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
  // The dropped 200 Hz high-pass is part of the file's response.
  EXPECT_GT(r.largestDifferenceDb, 3.0);
  const FilterImportResult stored = Import(
      "Filter: ON HP Fc 80 Hz\n"
      "Filter: ON LPQ Fc 3000 Hz Q 0.5774\n"
      "Filter: ON LPQ Fc 3000 Hz Q 0.5774\n");
  // The same file without the 200 Hz line matches almost exactly, so the gap of more than 3 dB
  // above comes from the dropped filter alone.
  EXPECT_LT(stored.largestDifferenceDb, 0.01);

  const FilterImportResult shown = Import("Filter: ON HP Fc 80 Hz\n", 4, QConvention::AsShown);
  // The convention changes the family chosen for the same text: type 2 by the drawn response, type
  // 0 when Q is taken as shown. The slope code stays 1, which is 12 dB/oct.
  EXPECT_EQ(shown.block.Byte(off::HighPassType(4)), MakeCrossoverByte(0, 1));  // Butterworth
}

TEST(FilterImport, WhatTheBoxCannotDoIsListedInBothLanguages) {
  FilterImportOptions options;
  options.channel = 4;
  const FilterImportResult r =
      ImportFilters(ParseFilterText(ReadData("apo_mixed_case.txt"), "L"), kDefaultEffectBlock, options);
  // The line numbers refer to the whole data file, including the lines that are not filters, so
  // adding or removing a line there breaks these checks.
  EXPECT_TRUE(Lists(r, NotImportedReason::Notch, 7));
  EXPECT_TRUE(Lists(r, NotImportedReason::AllPass, 8));
  EXPECT_TRUE(Lists(r, NotImportedReason::Shelf, 9));
  EXPECT_TRUE(Lists(r, NotImportedReason::Disabled, 10));
  const std::string en = FormatImportReport(r, 1);
  EXPECT_NE(en.find("line 7: NO 60.0 Hz: not imported, the box has no notch filters"),
            std::string::npos)
      << en;
  EXPECT_NE(en.find("(from BW 1.00 oct)"), std::string::npos) << en;
  // Two 12 dB/oct sections at the same corner are reported as one 24 dB/oct low-pass, with both
  // source lines named.
  EXPECT_NE(en.find("line 5,6: LP 3000.0 Hz 24 dB/oct Q 0.707 -> low-pass 3000 Hz, Linkwitz 24dB/Oct"),
            std::string::npos);
  EXPECT_NE(en.find("line 1: \"device\" does not apply"), std::string::npos) << en;
  const std::string cn = FormatImportReport(r, 0);
  EXPECT_NE(cn.find("本机没有陷波滤波器"), std::string::npos) << cn;
  EXPECT_NE(cn.find("第 7 行"), std::string::npos);
}

TEST(FilterImport, ReportShowsTheFileQAndTheStoredQ) {
  const FilterImportResult r = Import("Filter 1: ON PK Fc 63 Hz Gain -3.5 dB Q 4.32\n");
  const std::string en = FormatImportReport(r, 1);
  // The chain in numbers: 300 x 4.32 = 1296 snaps to 1300, which is shown as 13.0 and drawn as
  // 1300 / 300 = 4.333. The report gives all three so that the rounding can be followed.
  EXPECT_NE(en.find("line 1: PK 63.0 Hz -3.50 dB Q 4.320 -> band 1: 63 Hz, -3.50 dB, Q 13.0 "
                    "(drawn q 4.333)"),
            std::string::npos)
      << en;
  EXPECT_NE(en.find("Largest difference"), std::string::npos);
}

TEST(FilterImport, RewFileWithOffAndNoneSlots) {
  const FilterImportResult r = Import(ReadData("rew_comma_tabs.txt"), 2);
  EXPECT_EQ(r.bands.size(), 4u);
  // A filter switched off and a slot with no filter in it are separate reasons, and neither takes
  // up one of the four bands.
  EXPECT_TRUE(Lists(r, NotImportedReason::Disabled, 12));
  EXPECT_TRUE(Lists(r, NotImportedReason::EmptySlot, 15));
  EXPECT_EQ(r.block.Word(off::HighPassFreq(2)), 45);
  EXPECT_EQ(r.block.Word(off::EqFreq(2, 0)), 49);  // 48.5 rounds up
}

TEST(FilterImport, NothingImportableSaysSo) {
  const FilterImportResult r = Import("Preamp: -3 dB\nFilter: ON LS Fc 100 Hz Gain 3 dB\n");
  EXPECT_FALSE(r.AnythingImported());
  // When nothing fits, the result must be the base block byte for byte, not a channel that was
  // partly reset.
  EXPECT_EQ(r.block, kDefaultEffectBlock);
  const std::string en = FormatImportReport(r, 1);
  EXPECT_NE(en.find("Nothing in the file could be imported."), std::string::npos);
  EXPECT_NE(en.find("Preamp -3.00 dB: not imported, the box has no preamp"), std::string::npos) << en;
}

TEST(FilterImport, GraphicEqFitFollowsTheCurveWhereTheNaiveMappingOvershoots) {
  const FilterImportResult r = Import(ReadData("apo_graphiceq.txt"));
  ASSERT_TRUE(r.graphicEqFitted);
  EXPECT_EQ(r.bands.size(), 31u);
  EXPECT_EQ(r.graphicEqPoints, 121u);
  // Prints the figures even when the test passes, so a slow drift of the fit is visible before it
  // reaches a bound.
  std::printf("GraphicEQ fit: %.3f dB RMS (naive %.3f dB RMS), largest difference %.3f dB\n",
              r.fitRmsDb, r.naiveRmsDb, r.largestDifferenceDb);
  EXPECT_LT(r.fitRmsDb, 1.0);
  // The bands overlap: Q 7.6 draws as 7.6 / 3 = 2.53, wider than their third-octave spacing. A
  // gain therefore also lifts its neighbours, and the fit has to solve for the bands together.
  EXPECT_GT(r.naiveRmsDb, 2.0 * r.fitRmsDb);
  for (int k = 0; k < kEqBandCount; ++k) {
    EXPECT_EQ(r.block.Word(off::EqFreq(4, k)), kDefaultEqFrequencies[static_cast<std::size_t>(k)]);
    // The fit moves gains only; frequency and Q keep their default words in all 31 bands.
    EXPECT_EQ(r.block.Word(off::EqQ(4, k)), 760);
  }
  EXPECT_TRUE(Lists(r, NotImportedReason::Preamp, 1));
}

TEST(FilterImport, GraphicEqFitStaysInsideTheGainLimits) {
  GainLimits limits{-3.0, 3.0};
  // The curve asks for 12 dB where 3 is allowed, so the fit is pushed against the upper limit.
  const FilterImportResult r = Import("GraphicEQ: 20 12; 20000 12\n", 4, QConvention::Response, limits);
  for (const ImportedBand& b : r.bands) {
    EXPECT_LE(b.gain, 300);
    EXPECT_GE(b.gain, -300);
  }
}

// A channel that the import can produce: n active bands in ascending frequency, the
// rest flat at their defaults, crossovers of a slope the formats can carry.
EffectBlock RandomChannel(std::mt19937& rng, int c) {
  EffectBlock b = kDefaultEffectBlock;
  std::uniform_int_distribution<int> count(0, 31), gain(-2000, 2000), qIndex(0, 12700);
  // Drawing in log frequency gives each octave the same share; a linear draw would put about half
  // of the bands above 10 kHz.
  std::uniform_real_distribution<double> logf(std::log(20.0), std::log(20000.0));
  const int n = count(rng);
  std::vector<int> freqs;
  for (int i = 0; i < n; ++i) freqs.push_back(static_cast<int>(std::lround(std::exp(logf(rng)))));
  // In ascending order a band's number and its rank by frequency agree, so the values land in the
  // same place whichever way the import assigns bands.
  std::sort(freqs.begin(), freqs.end());
  for (int k = 0; k < n; ++k) {
    int g = gain(rng);
    // A gain of 0 would leave a flat band among the first n, which are meant to be active.
    if (g == 0) g = 1;
    b.SetWord(off::EqFreq(c, k), static_cast<std::uint16_t>(std::clamp(freqs[static_cast<std::size_t>(k)], 20, 20000)));
    b.SetWord(off::EqGain(c, k), static_cast<std::uint16_t>(g));
    // Snapping matters for the round trip: a word off the grid could not come back, because the
    // import snaps what it reads.
    b.SetWord(off::EqQ(c, k), SnapQWord(40 + qIndex(rng)));
  }
  // slopeMul 1 to 4 gives the codes 1, 3, 5 and 7, that is 12, 24, 36 and 48 dB/oct. These are the
  // slopes that whole 12 dB/oct sections can add up to.
  std::uniform_int_distribution<int> type(0, 2), slopeMul(1, 4), on(0, 1), hz(20, 19999);
  // When the coin falls on 0, the crossover keeps its default, so files without one are covered
  // too.
  if (on(rng) != 0) {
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
  // The fixed seed makes a failing round repeatable. Changing the order or number of draws in
  // RandomChannel changes each later case.
  std::mt19937 rng(20251222);
  for (int round = 0; round < 60; ++round) {
    const int c = round % kChannelCount;
    const EffectBlock original = RandomChannel(rng, c);
    for (FilterFileFormat format : {FilterFileFormat::Rew, FilterFileFormat::EqApo}) {
      for (QConvention q : {QConvention::Response, QConvention::AsShown}) {
        // Export and import must use the same convention. A word of 760 is written as 2.533333
        // under Response; 300 x 2.533333 = 759.9999 snaps back to 760. Read as shown, it would
        // become 253.
        const std::string text = ExportFilters(original, c, format, q);
        const FilterFileContent content = ParseFilterText(text);
        // The parser has to recognise the format from the text alone; stopping here keeps a wrong
        // guess from appearing as a list of odd parameter differences.
        ASSERT_EQ(content.format, format);
        FilterImportOptions options;
        options.channel = c;
        options.qConvention = q;
        const FilterImportResult r = ImportFilters(content, kDefaultEffectBlock, options);
        std::string diff;
        // Collects the differences by name, so a failure says which parameters changed and not
        // merely that the blocks differ.
        for (const ParamDifference& d : DiffBlocks(r.block, original)) {
          diff += std::string(d.name) + " " + d.textA + " vs " + d.textB + "\n";
        }
        ASSERT_EQ(diff, "") << "round " << round << "\n" << text;
      }
    }
  }
}

TEST(FilterExport, OddSlopesAreNotedNotWritten) {
  EffectBlock b = kDefaultEffectBlock;
  // Slope code 2 is 18 dB/oct, which 12 dB/oct sections cannot make up. The export puts it in a
  // comment line instead of a filter line.
  b.SetByte(off::HighPassType(2), MakeCrossoverByte(0, 2));  // 18 dB/oct
  b.SetWord(off::HighPassFreq(2), 80);
  b.SetWord(off::EqGain(2, 5), static_cast<std::uint16_t>(-250));
  const std::string apo = ExportFilters(b, 2, FilterFileFormat::EqApo, QConvention::Response);
  EXPECT_NE(apo.find("# High-pass 80 Hz Butterworth 18 dB/oct: not expressible"), std::string::npos) << apo;
  // Band 6 is filter 6.
  EXPECT_NE(apo.find("Filter 6: ON PK Fc 63 Hz Gain -2.50 dB Q 2.533333\r\n"), std::string::npos) << apo;
  const std::string rew = ExportFilters(b, 2, FilterFileFormat::Rew, QConvention::AsShown);
  // rfind with position 0 can match only at the very start, so this checks that the header is the
  // first line.
  EXPECT_EQ(rew.rfind("Filter Settings file\r\n", 0), 0u);
  // The same default word 760 is written as 7.6 here and as 2.533333 above, because AsShown
  // divides by 100 and Response by 300.
  EXPECT_NE(rew.find("Q 7.600000"), std::string::npos) << rew;
}


// The largest difference is the file's whole response as written against what the box
// will hold: filters the box cannot store count, lines that cannot be read are named.
TEST(FilterImportDifference, FiltersTheBoxCannotHoldCountAndUnreadableLinesAreNamed) {
  const FilterImportResult r = Import(
      "Filter: ON PK Fc 100 Hz Gain -3 dB Q 2\n"
      "Filter: ON HS Fc 1000 Hz Gain 16 dB Q 0.7071\n"
      "Filter: ON PK Fc 5000 Hz Gian -2 dB Q 1\n");
  ASSERT_EQ(r.bands.size(), 1u);
  // A shelf has half its gain at its corner: 8 dB at 1 kHz, the whole 16 dB far above.
  EXPECT_NEAR(r.largestDifferenceDb, 16.0, 0.2);
  EXPECT_GT(r.largestDifferenceHz, 10000.0);
  // The shelf is not listed here, since its response is known and already part of the figure.
  EXPECT_EQ(r.linesNotCompared, std::vector<int>{3});
  const std::string en = FormatImportReport(r, 1);
  EXPECT_NE(en.find("Largest difference between the file's response and the stored result: 16."),
            std::string::npos) << en;
  EXPECT_NE(en.find("Not in that figure: line 3 "), std::string::npos) << en;
  EXPECT_NE(FormatImportReport(r, 0).find("未计入该差异：第 3 行"), std::string::npos);

  // At the shelf's corner: half its gain.
  const FilterImportResult corner = Import(
      "Filter: ON PK Fc 100 Hz Gain -3 dB Q 2\nFilter: ON LS Fc 1000 Hz Gain -16 dB Q 0.7071\n"
      "Filter: ON LP Fc 1500 Hz\n");
  // The peaking filter and the low-pass are both stored, so the difference that remains is the cut
  // of the low shelf.
  EXPECT_GT(corner.largestDifferenceDb, 7.0);
}

TEST(FilterImportDifference, EachKindOfDroppedFilterMovesTheFigure) {
  struct Case {
    const char* dropped;
    double atLeastDb;
  };
  for (const Case& c : {Case{"Filter: ON LS Fc 200 Hz Gain 6 dB\n", 5.5},
                        Case{"Filter: ON HS 6dB Fc 2000 Hz Gain -6 dB\n", 5.5},
                        Case{"Filter: ON HSC 12 dB Fc 2000 Hz Gain -6 dB\n", 5.5},
                        Case{"Filter: ON NO Fc 1000 Hz Q 4\n", 20.0},
                        Case{"Filter: ON BP Fc 1000 Hz Q 2\n", 20.0},
                        Case{"Filter: ON HP Fc 300 Hz\n", 10.0}}) {
    // The 40 Hz high-pass is stored without loss and takes the crossover. That is why the 300 Hz
    // one in the table is dropped as an extra, and why the figure measures the second line alone.
    const FilterImportResult r = Import(std::string("Filter: ON HP Fc 40 Hz\n") + c.dropped);
    // The bounds sit a little under the expected effect: 5.5 for a 6 dB shelf, and 20 for the
    // notch and the band-pass, whose attenuation has no such fixed size.
    EXPECT_GE(r.largestDifferenceDb, c.atLeastDb) << c.dropped;
    EXPECT_TRUE(r.linesNotCompared.empty()) << c.dropped;
  }
  // An all-pass is flat in magnitude; a switched-off filter is not part of the response.
  for (const char* flat : {"Filter: ON AP Fc 1000 Hz Q 0.7\n", "Filter: OFF LS Fc 200 Hz Gain 6 dB\n"}) {
    const FilterImportResult r = Import(std::string("Filter: ON HP Fc 40 Hz\n") + flat);
    EXPECT_LT(r.largestDifferenceDb, 0.01) << flat;
  }
  // Without what its response needs, a filter is named instead.
  const FilterImportResult r = Import("Filter: ON HP Fc 40 Hz\nFilter: ON NO Fc 60 Hz\nPreamp: -3 dB\n");
  EXPECT_EQ(r.linesNotCompared, (std::vector<int>{2, 3}));
}

TEST(FilterImportDifference, PeakingFiltersBeyondThirtyOneCount) {
  std::string text;
  for (int i = 0; i < 33; ++i) {
    char line[96];
    // The two weakest (the last two) are dropped; each is 5 dB deep on its own.
    std::snprintf(line, sizeof line, "Filter: ON PK Fc %d Hz Gain %.1f dB Q 4\n",
                  i < 31 ? 30 + 20 * i : 4000 + 4000 * (i - 31), i < 31 ? -8.0 : -5.0);
    text += line;
  }
  const FilterImportResult r = Import(text);
  EXPECT_EQ(r.bands.size(), 31u);
  // The dropped dips lie at 4000 and 8000 Hz, well above the last kept filter at 630 Hz and an
  // octave apart. They barely overlap with anything, so the difference is close to their own 5 dB.
  EXPECT_NEAR(r.largestDifferenceDb, 5.0, 0.3);
}

// Filters at the same gain beyond the 31 kept: the ones later in the file are dropped.
TEST(FilterImport, AmongEqualGainsTheFirstThirtyOneInTheFileAreKept) {
  std::string text;
  for (int i = 0; i < 33; ++i) {
    char line[96];
    // Frequencies fall as the lines go on, so dropping by file position and dropping the highest
    // frequencies would give different results.
    std::snprintf(line, sizeof line, "Filter: ON PK Fc %d Hz Gain -3 dB Q 2\n", 10000 - 250 * i);
    text += line;
  }
  const FilterImportResult r = Import(text);
  EXPECT_TRUE(Lists(r, NotImportedReason::TooManyBands, 32));
  EXPECT_TRUE(Lists(r, NotImportedReason::TooManyBands, 33));
  EXPECT_EQ(r.block.Word(off::EqFreq(4, 0)), 10000 - 250 * 30);
}

TEST(FilterImport, AGainExactlyAtTheLimitIsNotClamped) {
  const FilterImportResult r = Import(
      "Filter: ON PK Fc 100 Hz Gain 20 dB Q 2\nFilter: ON PK Fc 200 Hz Gain -20 dB Q 2\n"
      "Filter: ON PK Fc 300 Hz Gain 20.004 dB Q 2\n");
  ASSERT_EQ(r.bands.size(), 3u);
  EXPECT_FALSE(r.bands[0].gainClamped);
  EXPECT_FALSE(r.bands[1].gainClamped);
  // The limit is tested after rounding to hundredths: 20.004 dB becomes 2000, which equals the
  // limit, while 20.01 dB below becomes 2001 and is clamped.
  EXPECT_FALSE(r.bands[2].gainClamped);  // rounds to the limit
  EXPECT_EQ(r.bands[2].gain, 2000);
  EXPECT_EQ(FormatImportReport(r, 1).find("clamped"), std::string::npos);
  EXPECT_TRUE(Import("Filter: ON PK Fc 100 Hz Gain 20.01 dB Q 2\n").bands[0].gainClamped);
}

TEST(FilterImport, ReportNamesTheFormatAndCountsProblemsNotListed) {
  const std::string rew = FormatImportReport(
      Import("Filter Settings file\nFilter 1: ON PK Fc 100 Hz Gain -2 dB Q 1\n"), 1);
  EXPECT_NE(rew.find(" from REW filter settings\n"), std::string::npos) << rew;
  std::string text = "Filter: ON PK Fc 100 Hz Gain -2 dB Q 1\n";
  // "Fc x" has no number, so each of these lines is a problem. The report lists 100 of the 120 and
  // counts the other 20.
  for (int i = 0; i < 120; ++i) text += "Filter: ON PK Fc x Hz\n";
  const FilterImportResult r = Import(text);
  const std::string en = FormatImportReport(r, 1);
  EXPECT_NE(en.find("from Equalizer APO configuration\n"), std::string::npos) << en;
  EXPECT_NE(en.find("\n20 more problems not listed\n"), std::string::npos) << en;
  EXPECT_NE(FormatImportReport(r, 0).find("另有 20 个问题未列出"), std::string::npos);
}

TEST(FilterImport, ChannelSectionsSkippedAreSaid) {
  const std::string text =
      "Channel: L\nFilter: ON PK Fc 100 Hz Gain -2 dB Q 1\n"
      "Channel: R\nFilter: ON PK Fc 200 Hz Gain -3 dB Q 1\n";
  FilterImportOptions options;
  options.channel = 1;
  // The name passed to the parser chooses the section of the file; options.channel chooses where
  // the result goes. The two are independent.
  const FilterImportResult right = ImportFilters(ParseFilterText(text, "R"), kDefaultEffectBlock, options);
  ASSERT_EQ(right.bands.size(), 1u);
  EXPECT_EQ(right.block.Word(off::EqFreq(1, 0)), 200);
  const std::string en = FormatImportReport(right, 1);
  EXPECT_NE(en.find("line 1: the section \"Channel: L\" is for other channels; its filters were skipped"),
            std::string::npos) << en;
  // With no section name neither section applies, so the filters of both are skipped.
  const FilterImportResult none = ImportFilters(ParseFilterText(text), kDefaultEffectBlock, options);
  EXPECT_FALSE(none.AnythingImported());
}

TEST(FilterImport, NumberedFiltersGoToTheBandOfTheirNumber) {
  const FilterImportResult r = Import(
      "Filter 3: ON PK Fc 32 Hz Gain -4 dB Q 2\nFilter 1: ON PK Fc 1000 Hz Gain -2 dB Q 1\n");
  EXPECT_TRUE(r.bandsByNumber);
  // Filter numbers count from 1 and bands from 0, so filter 3 lands in band index 2. Number 2 is
  // not in the file, and its band keeps the default.
  EXPECT_EQ(r.block.Word(off::EqFreq(4, 2)), 32);
  EXPECT_EQ(r.block.Word(off::EqFreq(4, 0)), 1000);
  EXPECT_EQ(r.block.Word(off::EqFreq(4, 1)), kDefaultEqFrequencies[1]);
  EXPECT_NE(FormatImportReport(r, 1).find("filter N became band N"), std::string::npos);
  // A number twice, a number past 31 or an unnumbered filter: frequency order.
  for (const char* text : {"Filter 3: ON PK Fc 32 Hz Gain -4 dB Q 2\nFilter 3: ON PK Fc 20 Hz Gain -2 dB Q 1\n",
                           "Filter 32: ON PK Fc 32 Hz Gain -4 dB Q 2\nFilter 1: ON PK Fc 20 Hz Gain -2 dB Q 1\n",
                           "Filter 3: ON PK Fc 32 Hz Gain -4 dB Q 2\nFilter: ON PK Fc 20 Hz Gain -2 dB Q 1\n",
                           "Filter 3: ON PK Fc 32 Hz Gain -4 dB Q 2\nFilter 2: ON PK Fc 20 Hz Gain -2 dB Q 1\n"
                           "Filter 1: ON HP Fc 18 Hz\n"}) {
    // The last text has distinct numbers for its peaking filters, but filter 1 is a high-pass, and
    // that too leads to frequency order. All four texts hold 20 and 32 Hz, so the expected places
    // are the same.
    const FilterImportResult f = Import(text);
    EXPECT_FALSE(f.bandsByNumber) << text;
    EXPECT_EQ(f.block.Word(off::EqFreq(4, 0)), 20) << text;
    EXPECT_EQ(f.block.Word(off::EqFreq(4, 1)), 32) << text;
  }
}

// Any channel the box can hold, bands in any place and at any frequency, crossovers of
// every slope: export and import give back the same stored values in the same bands.
TEST(FilterExportProperty, BandsKeepTheirPlacesAndOddSlopesComeBack) {
  std::mt19937 rng(20270102);
  // Unlike RandomChannel, this draws all slope codes from 0 to 7, that is 6 to 48 dB/oct, and
  // leaves the frequencies unsorted. Placement by frequency would therefore scramble the bands;
  // only the filter numbers can restore them.
  std::uniform_int_distribution<int> gain(-2000, 2000), qIndex(0, 12700), hz(20, 20000),
      pick(0, 3), type(0, 2), slope(0, 7), corner(20, 19999);
  for (int round = 0; round < 40; ++round) {
    const int c = round % kChannelCount;
    EffectBlock b = kDefaultEffectBlock;
    for (int k = 0; k < kEqBandCount; ++k) {
      switch (pick(rng)) {
        case 0: break;  // default and flat
        case 1: b.SetWord(off::EqFreq(c, k), static_cast<std::uint16_t>(hz(rng))); break;  // flat, moved
        // A flat band has no effect on the sound, yet its frequency is stored. The export has to
        // carry it, or the import would put the default back.
        default:
          b.SetWord(off::EqFreq(c, k), static_cast<std::uint16_t>(hz(rng)));
          b.SetWord(off::EqGain(c, k), static_cast<std::uint16_t>(gain(rng)));
          b.SetWord(off::EqQ(c, k), SnapQWord(40 + qIndex(rng)));
      }
    }
    b.SetByte(off::HighPassType(c), MakeCrossoverByte(type(rng), slope(rng)));
    b.SetWord(off::HighPassFreq(c), static_cast<std::uint16_t>(corner(rng)));
    b.SetByte(off::LowPassType(c), MakeCrossoverByte(type(rng), slope(rng)));
    b.SetWord(off::LowPassFreq(c), static_cast<std::uint16_t>(corner(rng)));
    for (FilterFileFormat format : {FilterFileFormat::Rew, FilterFileFormat::EqApo}) {
      for (QConvention q : {QConvention::Response, QConvention::AsShown}) {
        const std::string text = ExportFilters(b, c, format, q);
        FilterImportOptions options;
        options.channel = c;
        options.qConvention = q;
        const FilterImportResult r = ImportFilters(ParseFilterText(text), kDefaultEffectBlock, options);
        std::string diff;
        for (const ParamDifference& d : DiffBlocks(r.block, b)) {
          diff += std::string(d.name) + " " + d.textA + " vs " + d.textB + "\n";
        }
        ASSERT_EQ(diff, "") << "round " << round << "\n" << text;
        // Values that come back by way of a comment line must not also be reported as left out.
        EXPECT_TRUE(r.notImported.empty()) << text;
      }
    }
  }
}

TEST(FilterExport, ThirtyTwoHertzOnBandThreeAndAnEighteenDecibelLowPassComeBack) {
  EffectBlock b = kDefaultEffectBlock;
  b.SetWord(off::EqFreq(0, 2), 32);
  b.SetWord(off::EqGain(0, 2), static_cast<std::uint16_t>(-450));
  b.SetByte(off::LowPassType(0), MakeCrossoverByte(2, 2));  // Linkwitz 18 dB/oct
  b.SetWord(off::LowPassFreq(0), 5000);
  const std::string rew = ExportFilters(b, 0, FilterFileFormat::Rew, QConvention::Response);
  // Every line the import reads is a filter line or a comment.
  EXPECT_NE(rew.find("\r\n# Low-pass 5000 Hz Linkwitz 18 dB/oct"), std::string::npos) << rew;
  // The number is the band, not a running count: this is the one active band of the channel, and
  // it is still written as filter 3.
  EXPECT_NE(rew.find("Filter  3: ON  PK   Fc    32 Hz"), std::string::npos) << rew;
  FilterImportOptions options;
  options.channel = 0;
  const FilterImportResult r = ImportFilters(ParseFilterText(rew), kDefaultEffectBlock, options);
  // Compares the whole block, so the 18 dB/oct low-pass must have been read back from its comment
  // line, and the other channels must be unchanged.
  EXPECT_EQ(r.block, b);
  EXPECT_LT(r.largestDifferenceDb, 0.01);
}

// The GraphicEQ fit: the curve between its points, the band at each end, the limits.
TEST(GraphicEqFit, TheCurveIsInterpolatedInLogFrequency) {
  // 0 dB at 100 Hz, 6 dB at 10 kHz: the curve is 3 dB at 1 kHz (log midpoint); in linear
  // frequency it would be 0.5 dB there.
  const FilterImportResult r = Import("GraphicEQ: 100 0; 10000 6\n");
  ASSERT_TRUE(r.graphicEqFitted);
  const auto response = StoredImportResponse(r);
  const ResponseGrid& grid = FilterImportGrid();
  for (int i = 0; i < kResponsePoints; ++i) {
    // Turns radians per sample into Hz: omega = pi corresponds to 24000 Hz, half of a 48 kHz
    // sample rate.
    const double hz = grid.omega[static_cast<std::size_t>(i)] * 24000.0 / 3.14159265358979;
    // The grid need not have a point at exactly 1000 Hz, so points within 1 % of it are taken.
    if (std::fabs(hz - 1000.0) / 1000.0 < 0.01) {
      EXPECT_NEAR(response[static_cast<std::size_t>(i)], 3.0, 0.35) << hz;
    }
  }
  EXPECT_LT(r.fitRmsDb, 0.3);
}

TEST(GraphicEqFit, TheLowestBandAndTheFirstGridPointCount) {
  // A dip only at the bottom of the range needs band 1 (20 Hz).
  const FilterImportResult r = Import("GraphicEQ: 17 -10; 20 -10; 25 0; 20000 0\n");
  // More than 5 dB of cut has to land in band 1, because the curve is back at 0 dB by 25 Hz, the
  // centre of band 2.
  EXPECT_LT(r.bands[0].gain, -500);
  std::array<std::int16_t, kEqBandCount> gains{};
  gains[0] = -1000;
  EXPECT_LT(DefaultBandsResponse(gains)[0], -3.0);  // 17 Hz, the grid's first point
}

TEST(GraphicEqFit, KnownBandGainsAreFoundAgain) {
  std::array<std::int16_t, kEqBandCount> wanted{};
  for (int k = 0; k < kEqBandCount; ++k) {
    // Spreads the gains over -5 to +5 dB with jumps between neighbours: k = 0, 1, 2 gives -500,
    // 200, -200. A fit that treated the bands one at a time would miss these.
    wanted[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(((k * 7) % 11 - 5) * 100);
  }
  GraphicEqFitInput input;
  // The target is drawn from real band gains, so an exact solution exists, and the tolerance of 8
  // (0.08 dB) covers only what the solver leaves over.
  input.target = DefaultBandsResponse(wanted);
  input.fromHz = 17.0;
  input.toHz = 24000.0;
  const GraphicEqFit fit = FitDefaultBands(input);
  for (int k = 0; k < kEqBandCount; ++k) {
    EXPECT_NEAR(fit.gains[static_cast<std::size_t>(k)], wanted[static_cast<std::size_t>(k)], 8) << "band " << k + 1;
  }
}

TEST(GraphicEqFit, OnlyTheFrequencyWindowCounts) {
  GraphicEqFitInput input;
  const ResponseGrid& grid = FilterImportGrid();
  for (int i = 0; i < kResponsePoints; ++i) {
    const double hz = grid.omega[static_cast<std::size_t>(i)] * 24000.0 / 3.14159265358979;
    // 12 dB outside the window is bait: if those points counted, they would pull the bands near
    // the edges up, and the 1 kHz band with them.
    input.target[static_cast<std::size_t>(i)] = hz >= 500.0 && hz <= 2000.0 ? 0.0 : 12.0;
  }
  input.fromHz = 500.0;
  input.toHz = 2000.0;
  const GraphicEqFit fit = FitDefaultBands(input);
  const int k1000 = 17;  // the 1 kHz band
  // Guards the literal index: if the default centres changed, the check below would otherwise look
  // at another band.
  ASSERT_EQ(kDefaultEqFrequencies[k1000], 1000);
  EXPECT_NEAR(fit.gains[k1000], 0, 50);
}

TEST(GraphicEqFit, AFitBeyondTheLimitsStopsExactlyAtThem) {
  GainLimits limits{-3.0, 3.0};
  const FilterImportResult up = Import("GraphicEQ: 20 12; 20000 12\n", 4, QConvention::Response, limits);
  const FilterImportResult down = Import("GraphicEQ: 20 -12; 20000 -12\n", 4, QConvention::Response, limits);
  // Index 15 is the 630 Hz band, in the middle of the range and away from the ends of the curve.
  // The result must be exactly 300, not a value that stops just short of it or rounds past it.
  EXPECT_EQ(up.bands[15].gain, 300);
  EXPECT_EQ(down.bands[15].gain, -300);
}

}  // namespace
}  // namespace velmora
