// The filter file readers: real-looking files of both tools, then broken and hostile
// texts.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "effect/FilterText.h"

namespace velmora {
namespace {

// Binary mode hands the line ends and bytes to the parser unchanged. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both line and kind must match the same entry. Line numbers count from 1.
bool HasProblem(const FilterFileContent& c, int line, FileProblemKind kind) {
  for (const FileProblem& p : c.problems)
    if (p.line == line && p.kind == kind) return true;
  return false;
}

TEST(FilterText, EqApoFileWithPreampShelfAndTwelvePeakingFilters) {
  const std::string text = ReadData("apo_12pk_shelf_preamp.txt");
  // Stops here when the data file is not found, instead of failing on every expectation below.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(DetectFilterFileFormat(text), FilterFileFormat::EqApo);
  const FilterFileContent c = ParseFilterText(text);
  EXPECT_TRUE(c.problems.empty());
  ASSERT_EQ(c.preamps.size(), 1u);
  EXPECT_DOUBLE_EQ(c.preamps[0].gain, -6.5);
  EXPECT_EQ(c.preamps[0].line, 2);
  ASSERT_EQ(c.filters.size(), 13u);
  int peaking = 0;
  // Counts the peaking filters; with the shelf they make up the 13 entries.
  for (const FileFilter& f : c.filters) peaking += f.type == FileFilterType::Peaking ? 1 : 0;
  EXPECT_EQ(peaking, 12);
  const FileFilter& second = c.filters[1];
  EXPECT_EQ(second.line, 4);
  EXPECT_TRUE(second.enabled);
  EXPECT_DOUBLE_EQ(second.frequency, 63.0);
  EXPECT_DOUBLE_EQ(second.gain, -3.5);
  EXPECT_DOUBLE_EQ(second.q, 4.32);
  EXPECT_EQ(c.filters[2].type, FileFilterType::LowShelf);
  // The text keeps the type as the file wrote it, beside the type it was mapped to.
  EXPECT_EQ(c.filters[2].typeText, "LSC");
}

TEST(FilterText, RewExportWithDecimalCommaTabsOffAndNoneSlots) {
  const std::string text = ReadData("rew_comma_tabs.txt");
  EXPECT_EQ(DetectFilterFileFormat(text), FilterFileFormat::Rew);
  const FilterFileContent c = ParseFilterText(text);
  EXPECT_TRUE(c.problems.empty()) << c.problems.size();
  // Slots that are off or of type None stay in the list, so an index here still matches the
  // position in the file.
  ASSERT_EQ(c.filters.size(), 8u);
  EXPECT_DOUBLE_EQ(c.filters[0].frequency, 48.5);
  EXPECT_DOUBLE_EQ(c.filters[0].gain, -7.2);
  EXPECT_DOUBLE_EQ(c.filters[0].q, 6.25);
  EXPECT_FALSE(c.filters[2].enabled);
  EXPECT_DOUBLE_EQ(c.filters[3].q, 9.1);  // tab separated
  EXPECT_EQ(c.filters[5].type, FileFilterType::None);
  EXPECT_EQ(c.filters[7].type, FileFilterType::HighPass);
  // A high-pass without a Q is valid: the flag says that none was given, and no problem is
  // reported.
  EXPECT_FALSE(c.filters[7].hasQ);
}

TEST(FilterText, EqApoLowerCaseBandwidthKilohertzAndIgnoredCommands) {
  // The file's filters are in a "channel: L" section.
  const FilterFileContent c = ParseFilterText(ReadData("apo_mixed_case.txt"), "l");
  EXPECT_EQ(c.format, FilterFileFormat::EqApo);
  ASSERT_EQ(c.filters.size(), 8u);
  const FileFilter& bw = c.filters[0];
  EXPECT_TRUE(bw.qFromBandwidth);
  // Q follows from a bandwidth of N octaves as sqrt(2^N) / (2^N - 1). For N = 1 that is sqrt(2) /
  // 1.
  EXPECT_NEAR(bw.q, std::sqrt(2.0), 1e-12);  // one octave
  EXPECT_DOUBLE_EQ(c.filters[1].frequency, 2500.0);
  EXPECT_DOUBLE_EQ(c.filters[1].gain, 4.5);
  EXPECT_DOUBLE_EQ(c.filters[1].q, 0.9);
  EXPECT_EQ(c.filters[6].typeText, "HS 12DB");
  EXPECT_EQ(c.filters[6].type, FileFilterType::HighShelf);
  EXPECT_TRUE(HasProblem(c, 1, FileProblemKind::IgnoredDirective));
  EXPECT_FALSE(HasProblem(c, 2, FileProblemKind::IgnoredDirective));
  EXPECT_FALSE(HasProblem(c, 2, FileProblemKind::SkippedChannels));
  EXPECT_TRUE(HasProblem(c, 11, FileProblemKind::IgnoredDirective));
}

// Equalizer APO applies a "Channel:" section's filters to the channels it names only.
TEST(FilterText, EqApoChannelSectionsAreTakenOnlyForTheirChannel) {
  // Each filter has its own frequency, so the list of frequencies shows which sections were read.
  // A section lasts until the next Channel line, and "all" opens the file to every channel again.
  const std::string text =
      "Filter: ON PK Fc 100 Hz Gain -1 dB Q 1\n"     // every channel
      "Channel: L\n"
      "Filter: ON PK Fc 200 Hz Gain -2 dB Q 1\n"
      "Channel: R SUB\n"
      "Filter: ON PK Fc 300 Hz Gain -3 dB Q 1\n"
      "Preamp: -4 dB\n"
      "Channel: all\n"
      "Filter: ON PK Fc 400 Hz Gain -4 dB Q 1\n";
  struct Case {
    const char* channel;
    std::vector<double> frequencies;
    std::vector<int> skippedLines;
    std::size_t preamps;
  };
  for (const Case& k : {Case{"", {100, 400}, {2, 4}, 0}, Case{"L", {100, 200, 400}, {4}, 0},
                        Case{"r", {100, 300, 400}, {2}, 1}, Case{"sub", {100, 300, 400}, {2}, 1},
                        Case{"C", {100, 400}, {2, 4}, 0}}) {
    const FilterFileContent c = ParseEqApoText(text, k.channel);
    std::vector<double> got;
    for (const FileFilter& f : c.filters) got.push_back(f.frequency);
    EXPECT_EQ(got, k.frequencies) << k.channel;
    std::vector<int> skipped;
    for (const FileProblem& p : c.problems) {
      if (p.kind == FileProblemKind::SkippedChannels) skipped.push_back(p.line);
      // A Channel line is understood, so it may be reported as skipped but not as an ignored
      // command.
      EXPECT_NE(p.kind, FileProblemKind::IgnoredDirective) << k.channel << " line " << p.line;
    }
    EXPECT_EQ(skipped, k.skippedLines) << k.channel;
    EXPECT_EQ(c.preamps.size(), k.preamps) << k.channel;
  }
  EXPECT_TRUE(HasProblem(ParseEqApoText(text), 4, FileProblemKind::SkippedChannels));
  EXPECT_EQ(ParseEqApoText(text).problems.back().detail, "R SUB");
}

TEST(FilterText, ShelfSlopesWithASpaceBeforeTheUnitAreTheType) {
  // The number and unit right after the type belong to it and must not be taken for a gain. "12
  // dB" and "6dB" both end up joined and in upper case in typeText.
  const FilterFileContent c = ParseEqApoText(
      "Filter: ON HSC 12 dB Fc 8000 Hz Gain -2 dB\nFilter 7: ON LS 6dB Fc 80 Hz Gain 3 dB\n");
  ASSERT_EQ(c.filters.size(), 2u);
  EXPECT_TRUE(c.problems.empty());
  EXPECT_EQ(c.filters[0].type, FileFilterType::HighShelf);
  EXPECT_EQ(c.filters[0].typeText, "HSC 12DB");
  EXPECT_DOUBLE_EQ(c.filters[0].frequency, 8000.0);
  // A filter line without a number gets 0, while "Filter 7:" keeps its 7.
  EXPECT_EQ(c.filters[0].number, 0);
  EXPECT_EQ(c.filters[1].typeText, "LS 6DB");
  EXPECT_EQ(c.filters[1].number, 7);
}

TEST(FilterText, GraphicEqLine) {
  // The comma is a decimal mark here and the semicolon separates points, with or without spaces
  // around it: "20 -1,2" is 20 Hz at -1.2 dB.
  const FilterFileContent c = ParseEqApoText("GraphicEQ: 20 -1,2; 25 -0.5;31.5 0 ;  40 2.25\n");
  ASSERT_EQ(c.graphicEqs.size(), 1u);
  ASSERT_EQ(c.graphicEqs[0].points.size(), 4u);
  EXPECT_DOUBLE_EQ(c.graphicEqs[0].points[0].gain, -1.2);
  EXPECT_DOUBLE_EQ(c.graphicEqs[0].points[3].frequency, 40.0);
}

TEST(FilterText, ByteOrderMarkCrLfAndGluedUnits) {
  const FilterFileContent c =
      ParseEqApoText("\xEF\xBB\xBFPreamp: -3dB\r\nFilter: ON PK Fc 100Hz Gain -2.5dB Q 1.5\r\n");
  ASSERT_EQ(c.preamps.size(), 1u);
  ASSERT_EQ(c.filters.size(), 1u);
  EXPECT_DOUBLE_EQ(c.filters[0].frequency, 100.0);
  EXPECT_DOUBLE_EQ(c.filters[0].gain, -2.5);
  EXPECT_TRUE(c.problems.empty());
}

TEST(FilterText, LoneCarriageReturnsEndLinesToo) {
  const FilterFileContent c =
      ParseEqApoText("Preamp: -1 dB\rFilter: ON PK Fc 100 Hz Gain -2 dB Q 1\r\rFilter: ON HP Fc 50 Hz\r");
  ASSERT_EQ(c.filters.size(), 2u);
  EXPECT_EQ(c.filters[0].line, 2);
  EXPECT_EQ(c.filters[1].line, 4);
  EXPECT_TRUE(c.problems.empty());
}

struct BrokenCase {
  const char* text;
  FileProblemKind kind;
  // Tells a problem that costs the filter from one that is only a notice.
  bool filterKept;
};

class FilterTextBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(FilterTextBroken, ReportsTheProblemOnItsLine) {
  const FilterFileContent c = ParseEqApoText(GetParam().text);
  ASSERT_FALSE(c.problems.empty());
  EXPECT_EQ(c.problems[0].kind, GetParam().kind);
  EXPECT_EQ(c.problems[0].line, 1);
  EXPECT_EQ(c.filters.size(), GetParam().filterKept ? 1u : 0u);
}

// 1e400 does not fit a double and is a bad number, whereas 1e9 is readable but out of range. A
// missing unit is assumed and keeps the filter; a wrong one, such as dB after Fc, drops it. "20 1;
// 25" fails because its second point has no gain.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTextBroken,
    ::testing::Values(
        BrokenCase{"Filter 1: ON PK Fc nan Hz Gain 1 dB Q 1", FileProblemKind::BadNumber, false},
        BrokenCase{"Filter 1: ON PK Fc 100 Hz Gain inf dB Q 1", FileProblemKind::BadNumber, false},
        BrokenCase{"Filter 1: ON PK Fc 1e400 Hz Gain 1 dB Q 1", FileProblemKind::BadNumber, false},
        BrokenCase{"Filter 1: ON PK Fc 1e9 Hz Gain 1 dB Q 1", FileProblemKind::OutOfRange, false},
        BrokenCase{"Filter 1: ON PK Fc 100 Hz Gain 5000 dB Q 1", FileProblemKind::OutOfRange, false},
        BrokenCase{"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q -2", FileProblemKind::OutOfRange, false},
        BrokenCase{"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q", FileProblemKind::MissingField, false},
        BrokenCase{"Filter 1: ON PK Fc 100 dB Gain 1 dB Q 1", FileProblemKind::WrongUnit, false},
        BrokenCase{"Filter 1: ON PK Fc 100 Gain 1 Q 1", FileProblemKind::UnitAssumed, true},
        BrokenCase{"Filter 1: ON PK Fc 100 Hz Slope 1 dB", FileProblemKind::UnreadableLine, false},
        BrokenCase{"Filter 1: ON", FileProblemKind::MissingField, false},
        BrokenCase{"GraphicEQ: 20 1; 25", FileProblemKind::UnreadableLine, false},
        BrokenCase{"GraphicEQ: 20 1; 0 3", FileProblemKind::OutOfRange, false},
        BrokenCase{"Preamp: loud", FileProblemKind::BadNumber, false}));

TEST(FilterTextHostile, TenMegabyteLineIsSkippedAndTheRestRead) {
  std::string text = "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\n";
  // Ten million digits on one line: the parser must give up on the line once, as too long, and
  // resume at the next line break. That leaves one problem, and filter 3 at index 1.
  text += "Filter 2: ON PK Fc " + std::string(10 * 1024 * 1024, '7') + " Hz\n";
  text += "Filter 3: ON PK Fc 200 Hz Gain -3 dB Q 2\n";
  const FilterFileContent c = ParseEqApoText(text);
  ASSERT_EQ(c.filters.size(), 2u);
  EXPECT_DOUBLE_EQ(c.filters[1].frequency, 200.0);
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(c.problems[0].kind, FileProblemKind::LineTooLong);
  EXPECT_EQ(c.problems[0].line, 2);
}

TEST(FilterTextHostile, LongNumberTokensAndManyBrokenLinesStayBounded) {
  std::string text;
  // The broken lines come first, so good lines must still be read when the list of problems is
  // full. Both loops have to exceed their limits: raising kMaxFileFilters above 2000 means adding
  // more good lines.
  for (int i = 0; i < 5000; ++i) text += "Filter: ON PK Fc " + std::string(200, '9') + " Hz\n";
  for (int i = 0; i < 2000; ++i) text += "Filter: ON PK Fc 100 Hz Gain 1 dB Q 1\n";
  const FilterFileContent c = ParseEqApoText(text);
  EXPECT_EQ(c.problems.size(), kMaxFileProblems);
  // Problems beyond the limit are counted instead of stored.
  EXPECT_GT(c.problemsNotListed, 0u);
  EXPECT_EQ(c.filters.size(), kMaxFileFilters);
}

TEST(FilterTextHostile, GraphicEqPointsAreCapped) {
  std::string text = "GraphicEQ: ";
  // Points run from 20 to 30019 Hz, giving about 259 KB on one line. That must exceed the point
  // limit yet stay within the accepted line length, or the whole line would be rejected.
  for (int i = 0; i < 30000; ++i) text += std::to_string(20 + i) + " 0; ";
  const FilterFileContent c = ParseEqApoText(text);
  ASSERT_EQ(c.graphicEqs.size(), 1u);
  EXPECT_EQ(c.graphicEqs[0].points.size(), kMaxGraphicEqPoints);
}

TEST(FilterTextHostile, BinaryNoiseGivesProblemsNotFilters) {
  std::string text;
  // 7919 is odd, so each run of 256 steps yields every byte value once, including zero and line
  // breaks. The noise is the same on each run.
  for (int i = 0; i < 4096; ++i) text += static_cast<char>((i * 7919) & 0xFF);
  const FilterFileContent c = ParseEqApoText(text);
  EXPECT_TRUE(c.filters.empty());
}

}  // namespace
}  // namespace velmora
