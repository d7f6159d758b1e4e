// The response text readers against the files measurement programs write and against
// hostile text: every refusal names the line and the reason.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "measure/AutoEq.h"
#include "measure/ResponseText.h"

namespace velmora {
namespace {

// Each text is parsed as its own kind, then checked for its number of points, for phase and for
// the values of its second point, which a wrong separator or a header row taken as data would
// shift.
TEST(ResponseTextTest, ReadsTheFormatsMeasurementProgramsWrite) {
  struct Case {
    const char* name;
    std::string text;
    ResponseFileKind kind;
    // Points kept by the reader, which can be fewer than the rows of numbers in the text.
    std::size_t points;
    bool phase;
    // Not looked at when the case has fewer than two points.
    double secondHz, secondDb;
  };
  // In the case with a 0 Hz point the text has three rows but two points: the row at 0 Hz is
  // dropped, 100 Hz becomes the first point and 200 Hz at 81 dB the second. In the comma case
  // "1.0e2,+85,0" is three values, 100 Hz, 85 dB and a phase of 0, so the response has phase
  // although that phase is zero.
  const std::vector<Case> cases = {
      {"REW text export",
       "* Measurement data measured by REW V5.20\r\n* Source: UMIK-1\r\n* Format: 1/48 octave\r\n"
       "* Freq(Hz) SPL(dB) Phase(degrees)\r\n20.000 78.5 -12.5\r\n20.292 78.9 -14.0\r\n21.0 79.1 -15\r\n",
       ResponseFileKind::Measurement, 3, true, 20.292, 78.9},
      {"frd with tabs and a # comment", "# speaker\n10\t90.1\n20\t91.5\n", ResponseFileKind::Measurement, 2,
       false, 20, 91.5},
      {"comma separated, exponents, a plus sign", "1.0e2,+85,0\n2e2,86.5,-1.5e1\n",
       ResponseFileKind::Measurement, 2, true, 200, 86.5},
      {"text header and a 0 Hz point", "Freq SPL Phase\n0 60 0\n100 80 0\n200 81 0\n",
       ResponseFileKind::Measurement, 2, true, 200, 81},
      {"UTF-8 byte-order mark, blank lines", "\xEF\xBB\xBF\n\n100 1\n\n1000 -1\n", ResponseFileKind::Target, 2,
       false, 1000, -1},
      {"a one-point target", "1000 -3\n", ResponseFileKind::Target, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResponseTextResult r = ParseResponseText(c.text, c.kind);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.response.frequencyHz.size(), c.points);
    EXPECT_EQ(r.response.HasPhase(), c.phase);
    if (c.points >= 2) {
      EXPECT_DOUBLE_EQ(r.response.frequencyHz[1], c.secondHz);
      EXPECT_DOUBLE_EQ(r.response.magnitudeDb[1], c.secondDb);
    }
  }
}

// The factor is found both in a quoted first line and in a comment line. The quoted form also
// shows that a number without a leading zero, with its unit attached, is read: "-.9901dB" gives
// -0.9901, and the gain and serial number after it do not disturb it.
TEST(ResponseTextTest, ReadsTheSensFactorOfACalibrationFile) {
  const ResponseTextResult quoted = ParseResponseText(
      "\"Sens Factor =-.9901dB, AGain =18dB, SERNO: 7105136\"\n10 -3.1 0\n1000 0 0\n20000 1.5 3\n",
      ResponseFileKind::Calibration);
  ASSERT_TRUE(quoted.ok) << quoted.error;
  ASSERT_TRUE(quoted.sensFactorDb.has_value());
  EXPECT_DOUBLE_EQ(*quoted.sensFactorDb, -0.9901);
  const ResponseTextResult commented =
      ParseResponseText("* Sens Factor = 1.5 dB\n10 -3\n1000 0\n", ResponseFileKind::Calibration);
  ASSERT_TRUE(commented.ok) << commented.error;
  // A factor that was not found would count as 0 here and fail the comparison with 1.5.
  EXPECT_DOUBLE_EQ(commented.sensFactorDb.value_or(0), 1.5);
  // A factor that is named but has no number refuses the file; it is not treated as a file without
  // a factor.
  EXPECT_FALSE(ParseResponseText("\"Sens Factor =dB\"\n10 -3\n1000 0\n", ResponseFileKind::Calibration).ok);
}

// Looks for a part of the message only; the next test compares the whole text and the separate
// fields.
TEST(ResponseTextTest, RefusesHostileTextWithTheLineAndTheReason) {
  struct Case {
    const char* name;
    std::string text;
    ResponseFileKind kind;
    const char* reason;
  };
  // A measurement needs two points where a target needs one, hence "one point" is refused as a
  // Measurement. In "decimal commas" the comma separates, so "100,5 80,25 10,5" is six values, not
  // three. In "overflow" 1e999 is beyond the range of a double. The NUL text is built with its
  // length, 12, because a string made from the bare literal would end at the NUL; "\000" is one
  // octal escape and the 0 after it is an ordinary digit.
  const std::vector<Case> cases = {
      {"falling frequency", "100 1\n200 2\n150 3\n", ResponseFileKind::Measurement,
       "line 3: the frequency 150 Hz does not rise above 200 Hz"},
      {"repeated frequency", "100 1\n100 2\n", ResponseFileKind::Measurement, "line 2: the frequency 100 Hz does not rise"},
      {"NaN", "100 1\n200 nan\n", ResponseFileKind::Measurement, "line 2: a value that is not a finite number"},
      {"inf", "inf 1\n200 1\n", ResponseFileKind::Measurement, "line 1: a value that is not a finite number"},
      {"overflow", "100 1e999\n200 1\n", ResponseFileKind::Measurement, "line 1: a value that is not a finite"},
      {"negative frequency", "-5 1\n200 1\n", ResponseFileKind::Measurement, "line 1: the frequency -5 Hz is outside"},
      {"huge level", "100 900\n200 1\n", ResponseFileKind::Measurement, "line 1: the level 900 dB is outside"},
      {"decimal commas", "100,5 80,25 10,5\n", ResponseFileKind::Measurement, "line 1: more than three values"},
      {"text after data", "100 1\nhello\n", ResponseFileKind::Measurement, "line 2: not a line of numbers"},
      {"phase in a target", "100 1 0\n", ResponseFileKind::Target, "line 1: three values"},
      {"mixed phase", "100 1 0\n200 1\n", ResponseFileKind::Measurement, "line 2: no phase where"},
      {"frequency alone", "100\n", ResponseFileKind::Measurement, "line 1: a frequency without a dB value"},
      {"one point", "* x\n100 1\n", ResponseFileKind::Measurement, "fewer than two points"},
      {"empty", "", ResponseFileKind::Target, "no point"},
      {"long line", "100 1\n" + std::string(5000, '1') + "\n", ResponseFileKind::Measurement,
       "line 2: the line is longer than 4096 characters"},
      {"NUL byte", std::string("100 1\n2\0000 1\n", 12), ResponseFileKind::Measurement, "line 2: the line holds a NUL"},
      {"UTF-16", "\xFF\xFE" "1\0" "0\0", ResponseFileKind::Measurement, "UTF-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResponseTextResult r = ParseResponseText(c.text, c.kind);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.response.Empty());
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
}

// Each refusal carries its reason, its line and its figures beside the English text the
// command line prints, so that the window can word it in its own language.
TEST(ResponseTextTest, EveryRefusalCarriesItsReasonLineAndFigures) {
  using R = ResponseTextReason;
  constexpr auto M = ResponseFileKind::Measurement;
  constexpr auto C = ResponseFileKind::Calibration;
  constexpr auto T = ResponseFileKind::Target;
  struct Case {
    const char* name;
    std::string text;
    ResponseFileKind kind;
    R reason;
    // Counted from 1, with comment and blank lines included. It is 0 where the refusal concerns
    // the file as a whole, such as too few points or too many lines.
    std::size_t line;
    // The figure that was refused and the bound it broke, both 0 where the reason has none. For a
    // frequency that does not rise, the limit is the frequency before it: 150 after 200 gives
    // value 150 and limit 200. For too few points it is the number needed, and for a line that is
    // not numbers it is how many values a line may hold, 3 or, in a target, 2.
    double value, limit;
    std::string error;  // the whole English text
  };
  std::string headers;
  for (int i = 0; i < 201; ++i) headers += "text\n";
  const std::vector<Case> cases = {
      {"falling frequency", "100 1\n200 2\n150 3\n", M, R::FrequencyNotRising, 3, 150, 200,
       "line 3: the frequency 150 Hz does not rise above 200 Hz"},
      {"repeated fraction", "* c\n99.5 1\n99.5 2\n", C, R::FrequencyNotRising, 3, 99.5, 99.5,
       "line 3: the frequency 99.5 Hz does not rise above 99.5 Hz"},
      {"not finite", "100 1\n200 nan\n", M, R::NotFinite, 2, 0, 0, "line 2: a value that is not a finite number"},
      {"negative frequency", "-5 1\n200 1\n", M, R::FrequencyRange, 1, -5, 1e6,
       "line 1: the frequency -5 Hz is outside 0 .. 1000000 Hz"},
      {"huge level", "100 1\n200 -900\n", C, R::LevelRange, 2, -900, 500,
       "line 2: the level -900 dB is outside -500 .. 500 dB"},
      {"huge phase", "100 1 0\n200 1 2e7\n", M, R::PhaseRange, 2, 2e7, 1e7,
       "line 2: the phase 2e+07 degrees is out of range"},
      {"decimal commas", "100,5 80,25 10,5\n", C, R::TooManyValues, 1, 0, 0,
       "line 1: more than three values (frequency, dB and phase are expected; a decimal comma is read as a "
       "separator)"},
      {"text after data", "100 1\nhello\n", M, R::NotNumbers, 2, 0, 3,
       "line 2: not a line of numbers (frequency, dB, phase)"},
      {"text after a target's data", "100 1\n\nhello\n", T, R::NotNumbers, 3, 0, 2,
       "line 3: not a line of numbers (frequency, dB)"},
      {"phase in a target", "100 1 0\n", T, R::TargetPhase, 1, 0, 0,
       "line 1: three values; a target has frequency and dB only"},
      {"phase missing", "100 1 0\n200 1\n", C, R::PhaseMissing, 2, 0, 0,
       "line 2: no phase where the lines before have one"},
      {"phase added", "100 1\n200 1 0\n", M, R::PhaseAdded, 2, 0, 0,
       "line 2: a phase where the lines before have none"},
      {"frequency alone", "100 1\n100\n", M, R::NoDbValue, 2, 0, 0, "line 2: a frequency without a dB value"},
      {"Sens Factor without a value", "\"Sens Factor: -1 dB\"\n100 1\n200 1\n", C, R::SensFactorEmpty, 1, 0, 0,
       "line 1: the Sens Factor has no value"},
      {"Sens Factor not a number", "* x\n* Sens Factor = high\n100 1\n", C, R::SensFactorBad, 2, 0, 0,
       "line 2: the Sens Factor is not a number of dB"},
      {"one point", "* x\n100 1\n", C, R::TooFewPoints, 0, 0, 2, "fewer than two points (frequency, dB) in the file"},
      {"empty target", "", T, R::TooFewPoints, 0, 0, 1, "no point (frequency, dB) in the file"},
      {"long line", "100 1\n" + std::string(5000, '1') + "\n", M, R::LineTooLong, 2, 0, 0,
       "line 2: the line is longer than 4096 characters"},
      {"NUL byte", std::string("100 1\n2\0000 1\n", 12), C, R::NulByte, 2, 0, 0,
       "line 2: the line holds a NUL byte; this is not a text file"},
      {"UTF-16", "\xFF\xFE" "1\0" "0\0", C, R::Utf16, 0, 0, 0,
       "the file is UTF-16 text; save it as plain text (UTF-8 or ASCII)"},
      {"too many header lines", headers, T, R::TooManyHeaderLines, 201, 0, 0,
       "line 201: more than 200 text lines before the first line of numbers"},
      {"too many lines", std::string(kMaxResponseLines + 1, '\n'), C, R::TooManyLines, 0, 0, 0,
       "the file has more than 1000000 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResponseTextResult r = ParseResponseText(c.text, c.kind);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.line, c.line);
    EXPECT_DOUBLE_EQ(r.value, c.value);
    EXPECT_DOUBLE_EQ(r.limit, c.limit);
    // Compared as a whole, so a change to the wording of a message has to be made in the table
    // too.
    EXPECT_EQ(r.error, c.error);
  }
  std::string many;
  // The frequencies rise by 1 Hz and end at 200001, inside the 1000000 Hz range, so the number of
  // points is the one rule broken. With one point on each line, the line reported is also the
  // number of the first point too many.
  for (std::size_t i = 1; i <= kMaxResponsePoints + 1; ++i) many += std::to_string(i) + " 0\n";
  const ResponseTextResult points = ParseResponseText(many, M);
  EXPECT_EQ(points.reason, R::TooManyPoints);
  EXPECT_EQ(points.line, kMaxResponsePoints + 1);
  EXPECT_EQ(points.error, "line 200001: more than 200000 points");
  const ResponseTextResult good = ParseResponseText("100 1\n200 2\n", M);
  EXPECT_TRUE(good.ok);
  // A text that is accepted reports None, so the reason can be read without looking at ok first.
  EXPECT_EQ(good.reason, R::None);
}

TEST(ResponseTextTest, BoundsTheLinesAndThePoints) {
  std::string many;
  for (std::size_t i = 1; i <= kMaxResponsePoints + 1; ++i) many += std::to_string(i) + " 0\n";
  const ResponseTextResult r = ParseResponseText(many, ResponseFileKind::Measurement);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("more than 200000 points"), std::string::npos) << r.error;

  // Blank lines do not count as header text: this text is refused for its number of lines, not for
  // passing 200 text lines before the data.
  const std::string comments(2 * (kMaxResponseLines + 1), '\n');
  EXPECT_NE(ParseResponseText(comments, ResponseFileKind::Target).error.find("more than 1000000 lines"),
            std::string::npos);
  std::string headers;
  for (int i = 0; i < 201; ++i) headers += "text\n";
  EXPECT_NE(ParseResponseText(headers, ResponseFileKind::Target).error.find("more than 200 text lines"),
            std::string::npos);
}

TEST(ResponseTextTest, ReadsFilesAndRefusesWhatIsNotOne) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velmora-responsetext-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "m.txt").string();
  // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
  // file before it is read below.
  std::ofstream(file) << "* REW\n100 80 0\n200 81 0\n";
  const ResponseTextResult ok = ReadResponseFile(file, ResponseFileKind::Measurement);
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_NE(ReadResponseFile((dir / "none.txt").string(), ResponseFileKind::Measurement).error.find("does not exist"),
            std::string::npos);
  // An existing path that is a folder gets a reason of its own, apart from a path that does not
  // exist.
  EXPECT_NE(ReadResponseFile(dir.string(), ResponseFileKind::Measurement).error.find("folder"), std::string::npos);
  const ResponseTextResult none = ReadResponseFile((dir / "none.txt").string(), ResponseFileKind::Calibration);
  EXPECT_EQ(none.reason, ResponseTextReason::NoFile);
  EXPECT_EQ(none.error, "the file does not exist");
  const ResponseTextResult folder = ReadResponseFile(dir.string(), ResponseFileKind::Target);
  EXPECT_EQ(folder.reason, ResponseTextReason::IsFolder);
  EXPECT_EQ(folder.error, "it is a folder, not a file");
  // A read file's refusal keeps the reader's line.
  const std::string bad = (dir / "bad.txt").string();
  std::ofstream(bad) << "* mic\n100 -1\n90 0\n";
  const ResponseTextResult falling = ReadResponseFile(bad, ResponseFileKind::Calibration);
  EXPECT_EQ(falling.reason, ResponseTextReason::FrequencyNotRising);
  EXPECT_EQ(falling.line, 3u);
  std::filesystem::remove_all(dir);
}

// The calibration has other frequencies than the measurement, so its values are interpolated along
// log frequency and then subtracted. 100 Hz lies ln 2 / ln 20 = 0.231 of the way from 50 to 1000
// Hz: the calibration there is -2 + 2 * 0.231 = -1.54 dB, and 80 dB becomes 81.54. At 10000 Hz it
// is 3 * 0.769 = 2.31 dB, which leaves 77.69. At 1000 Hz, a point of both, the phase goes from 20
// to 20 - 5 = 15 degrees.
TEST(ResponseTextTest, CalibrationIsTakenOutOfAMeasurement) {
  MeasuredResponse m{{100, 1000, 10000}, {80, 80, 80}, {10, 20, 30}};
  const MeasuredResponse cal{{50, 1000, 20000}, {-2, 0, 3}, {0, 5, 0}};
  ApplyCalibration(m, cal);
  EXPECT_NEAR(m.magnitudeDb[0], 80 + 2 - 2 * std::log(100.0 / 50) / std::log(1000.0 / 50), 1e-9);
  EXPECT_DOUBLE_EQ(m.magnitudeDb[1], 80);
  EXPECT_NEAR(m.magnitudeDb[2], 80 - 3 * std::log(10.0) / std::log(20.0), 1e-9);
  EXPECT_DOUBLE_EQ(m.phaseDeg[1], 15);
}

// "BK" beside "bk" shows that the case of a name does not matter. The check after the loop uses
// the geometric mean of 60 and 160 Hz, about 98 Hz, which is the middle between them in log
// frequency; 4.5 dB is half of the 9 dB drop.
TEST(ResponseTextTest, BuiltInTargetsHaveTheirCorners) {
  struct Case {
    const char* name;
    double hz, db;
  };
  for (const Case& c : {Case{"flat", 1000, 0}, Case{"bk", 400, 0}, Case{"bk", 12800, -5}, Case{"BK", 20000, -6},
                        Case{"car", 40, 9}, Case{"car", 1000, 0}, Case{"car", 20000, -6}}) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.hz);
    const std::optional<MeasuredResponse> t = BuiltInTarget(c.name);
    // Stops the test before the optional is dereferenced for a name that is not known.
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(InterpolateDb(*t, c.hz), c.db, 1e-12);
  }
  // Between corners the target is a straight line in log frequency.
  EXPECT_NEAR(InterpolateDb(*BuiltInTarget("car"), std::sqrt(60.0 * 160.0)), 4.5, 1e-12);
  // An unknown name gives no target; no default takes its place.
  EXPECT_FALSE(BuiltInTarget("loud").has_value());
}

}  // namespace
}  // namespace velmora
