// The filter file readers: real-looking files of both tools, then broken and hostile
// texts.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "effect/FilterText.h"

namespace velmora {
namespace {

// Binary mode lets carriage returns and a byte order mark reach the reader unchanged. A file that
// can't be opened gives an empty string, not an error.
std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Matches line and kind together, wherever the entry stands in the list, so further problems in
// the same file don't disturb the check.
bool HasProblem(const FilterFileContent& c, int line, FileProblemKind kind) {
  for (const FileProblem& p : c.problems)
    if (p.line == line && p.kind == kind) return true;
  return false;
}

TEST(FilterText, EqApoFileWithPreampShelfAndTwelvePeakingFilters) {
  const std::string text = ReadData("apo_12pk_shelf_preamp.txt");
  // Stops here when the data file is missing, which would otherwise look like a reader that found
  // nothing.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(DetectFilterFileFormat(text), FilterFileFormat::EqApo);
  const FilterFileContent c = ParseFilterText(text);
  EXPECT_TRUE(c.problems.empty());
  ASSERT_EQ(c.preamps.size(), 1u);
  EXPECT_DOUBLE_EQ(c.preamps[0].gain, -6.5);
  EXPECT_EQ(c.preamps[0].line, 2);
  ASSERT_EQ(c.filters.size(), 13u);
  int peaking = 0;
  for (const FileFilter& f : c.filters) peaking += f.type == FileFilterType::Peaking ? 1 : 0;
  EXPECT_EQ(peaking, 12);
  const FileFilter& second = c.filters[1];
  EXPECT_EQ(second.line, 4);
  EXPECT_TRUE(second.enabled);
  EXPECT_DOUBLE_EQ(second.frequency, 63.0);
  EXPECT_DOUBLE_EQ(second.gain, -3.5);
  EXPECT_DOUBLE_EQ(second.q, 4.32);
  EXPECT_EQ(c.filters[2].type, FileFilterType::LowShelf);
  EXPECT_EQ(c.filters[2].typeText, "LSC");
}

TEST(FilterText, RewExportWithDecimalCommaTabsOffAndNoneSlots) {
  const std::string text = ReadData("rew_comma_tabs.txt");
  EXPECT_EQ(DetectFilterFileFormat(text), FilterFileFormat::Rew);
  const FilterFileContent c = ParseFilterText(text);
  EXPECT_TRUE(c.problems.empty()) << c.problems.size();
  ASSERT_EQ(c.filters.size(), 8u);
  EXPECT_DOUBLE_EQ(c.filters[0].frequency, 48.5);
  EXPECT_DOUBLE_EQ(c.filters[0].gain, -7.2);
  EXPECT_DOUBLE_EQ(c.filters[0].q, 6.25);
  // Slots that are off or of type None still take a place in the list, so code that uses the
  // filters has to look at enabled and type.
  EXPECT_FALSE(c.filters[2].enabled);
  EXPECT_DOUBLE_EQ(c.filters[3].q, 9.1);  // tab separated
  EXPECT_EQ(c.filters[5].type, FileFilterType::None);
  EXPECT_EQ(c.filters[7].type, FileFilterType::HighPass);
  EXPECT_FALSE(c.filters[7].hasQ);
}

TEST(FilterText, EqApoLowerCaseBandwidthKilohertzAndIgnoredCommands) {
  const FilterFileContent c = ParseFilterText(ReadData("apo_mixed_case.txt"));
  EXPECT_EQ(c.format, FilterFileFormat::EqApo);
  ASSERT_EQ(c.filters.size(), 8u);
  const FileFilter& bw = c.filters[0];
  EXPECT_TRUE(bw.qFromBandwidth);
  // For a bandwidth of N octaves, Q is sqrt(2^N) / (2^N - 1); with N = 1 that is sqrt(2) / 1,
  // about 1.414.
  EXPECT_NEAR(bw.q, std::sqrt(2.0), 1e-12);  // one octave
  EXPECT_DOUBLE_EQ(c.filters[1].frequency, 2500.0);
  EXPECT_DOUBLE_EQ(c.filters[1].gain, 4.5);
  EXPECT_DOUBLE_EQ(c.filters[1].q, 0.9);
  EXPECT_EQ(c.filters[6].typeText, "HS 12DB");
  EXPECT_EQ(c.filters[6].type, FileFilterType::HighShelf);
  EXPECT_TRUE(HasProblem(c, 1, FileProblemKind::IgnoredDirective));
  EXPECT_TRUE(HasProblem(c, 2, FileProblemKind::IgnoredDirective));
  EXPECT_TRUE(HasProblem(c, 11, FileProblemKind::IgnoredDirective));
}

TEST(FilterText, GraphicEqLine) {
  // The comma in -1,2 is a decimal mark; semicolons separate the points, with or without spaces
  // around them.
  const FilterFileContent c = ParseEqApoText("GraphicEQ: 20 -1,2; 25 -0.5;31.5 0 ;  40 2.25\n");
  ASSERT_EQ(c.graphicEqs.size(), 1u);
  ASSERT_EQ(c.graphicEqs[0].points.size(), 4u);
  EXPECT_DOUBLE_EQ(c.graphicEqs[0].points[0].gain, -1.2);
  EXPECT_DOUBLE_EQ(c.graphicEqs[0].points[3].frequency, 40.0);
}

TEST(FilterText, ByteOrderMarkCrLfAndGluedUnits) {
  // The three mark bytes stand directly before the first keyword and would become part of it if
  // they were not removed.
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

// A one-line text and the first problem it must give. filterKept tells whether a filter still
// comes out of the line despite that problem.
struct BrokenCase {
  const char* text;
  FileProblemKind kind;
  bool filterKept;
};

class FilterTextBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(FilterTextBroken, ReportsTheProblemOnItsLine) {
  const FilterFileContent c = ParseEqApoText(GetParam().text);
  // The checks below read problems[0], so an empty list has to end the test here.
  ASSERT_FALSE(c.problems.empty());
  EXPECT_EQ(c.problems[0].kind, GetParam().kind);
  EXPECT_EQ(c.problems[0].line, 1);
  EXPECT_EQ(c.filters.size(), GetParam().filterKept ? 1u : 0u);
}

// 1e400 is too large for a double and counts as a bad number, while 1e9 can be read and fails on
// its range. A missing unit is only noted and the filter stays, but a wrong one, such as dB after
// Fc, drops it. The GraphicEQ and Preamp lines hold no filter, so filterKept is false for them in
// any case.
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
  text += "Filter 2: ON PK Fc " + std::string(10 * 1024 * 1024, '7') + " Hz\n";
  text += "Filter 3: ON PK Fc 200 Hz Gain -3 dB Q 2\n";
  const FilterFileContent c = ParseEqApoText(text);
  // Filter 3 lands at index 1 because the long line adds no filter. That line is still counted, so
  // its problem carries number 2.
  ASSERT_EQ(c.filters.size(), 2u);
  EXPECT_DOUBLE_EQ(c.filters[1].frequency, 200.0);
  ASSERT_EQ(c.problems.size(), 1u);
  EXPECT_EQ(c.problems[0].kind, FileProblemKind::LineTooLong);
  EXPECT_EQ(c.problems[0].line, 2);
}

TEST(FilterTextHostile, LongNumberTokensAndManyBrokenLinesStayBounded) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "Filter: ON PK Fc " + std::string(200, '9') + " Hz\n";
  // These valid lines come after the problem list has filled up, so reaching the filter cap shows
  // that reading goes on. The cap must be at most 2000 for this to hold.
  for (int i = 0; i < 2000; ++i) text += "Filter: ON PK Fc 100 Hz Gain 1 dB Q 1\n";
  const FilterFileContent c = ParseEqApoText(text);
  EXPECT_EQ(c.problems.size(), kMaxFileProblems);
  EXPECT_GT(c.problemsNotListed, 0u);
  EXPECT_EQ(c.filters.size(), kMaxFileFilters);
}

TEST(FilterTextHostile, GraphicEqPointsAreCapped) {
  std::string text = "GraphicEQ: ";
  // The frequencies run from 20 to 30019 and make one line of about 259,000 characters. A line
  // length limit below that would drop the whole line instead of capping its points.
  for (int i = 0; i < 30000; ++i) text += std::to_string(20 + i) + " 0; ";
  const FilterFileContent c = ParseEqApoText(text);
  ASSERT_EQ(c.graphicEqs.size(), 1u);
  EXPECT_EQ(c.graphicEqs[0].points.size(), kMaxGraphicEqPoints);
}

TEST(FilterTextHostile, BinaryNoiseGivesProblemsNotFilters) {
  std::string text;
  // 7919 is odd, so each run of 256 steps gives every byte value once, line ends and zero
  // included. The 4096 bytes are 16 such runs and the same each time.
  for (int i = 0; i < 4096; ++i) text += static_cast<char>((i * 7919) & 0xFF);
  const FilterFileContent c = ParseEqApoText(text);
  EXPECT_TRUE(c.filters.empty());
}

}  // namespace
}  // namespace velmora
