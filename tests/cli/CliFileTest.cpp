// velmora-cli on files alone: params, scene show / new / set, curve, and scene files
// that are broken in one way each.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "effect/EffectBlock.h"
#include "effect/ParamTable.h"
#include "effect/SceneFile.h"
#include "tests/cli/CliTestSupport.h"

namespace velmora::testing {
namespace {

// Box2_EQ4_Gain: channel 2 ("CH1"), band 4 (50 Hz).
constexpr int kGainIndex = 241;
// An index counts parameters while an offset counts bytes of the block, and two-byte parameters
// make the two drift apart: index 17 already sits at offset 23. Table and JSON array lookups need
// kGainIndex, raw byte checks need kGainOffset.
constexpr int kGainOffset = 459;

// The expected record is built in memory from the same default block the command should write, so
// the tests can compare whole files rather than single fields.
SceneRecord DefaultScene(const std::string& name) {
  SceneRecord record;
  record.SetName(name);
  record.Block() = kDefaultEffectBlock;
  return record;
}

// Builds the expected text row of one parameter: name padded to 24 columns, stored number
// right-aligned in 6, two spaces, then the readable text. The fixed part needs 33 characters for
// names of up to 24, which fits the 64-byte buffer; snprintf would cut anything longer.
std::string Line(const std::string& name, int stored, const std::string& text) {
  char head[64];
  std::snprintf(head, sizeof head, "%-24s %6d  ", name.c_str(), stored);
  return head + text;
}

// Compares whole lines, so the padding made by Line() has to match too, and a longer parameter
// name that merely contains the wanted one cannot pass.
bool HasLine(const std::string& out, const std::string& line) {
  for (const auto& l : Lines(out)) {
    if (l == line) return true;
  }
  return false;
}

using CliFileTest = CliTest;

TEST_F(CliFileTest, ParamsListsIndexOffsetSizeAndName) {
  const ProcessResult r = Cli({"params", "--raw"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  // Indexes run from 0 to 617. This is an ASSERT because the fixed subscripts below would read
  // past the end of a shorter list.
  ASSERT_EQ(lines.size(), 618u);
  EXPECT_EQ(lines[0], "  0    0 1 MuteCtrl");
  EXPECT_EQ(lines[7], "  7    7 1 Volume_2");
  EXPECT_EQ(lines[17], " 17   23 1 Box0_HFliter_Type_Xoct");
  EXPECT_EQ(lines[kGainIndex], "241  459 2 Box2_EQ4_Gain");
  EXPECT_EQ(lines[617], "617 1205 1 NoiseGate");

  const ProcessResult j = Cli({"params", "--raw", "--json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  ASSERT_EQ(doc.size(), 618u);
  EXPECT_EQ(doc[kGainIndex]["name"], "Box2_EQ4_Gain");
  EXPECT_EQ(doc[kGainIndex]["offset"], kGainOffset);
  EXPECT_EQ(doc[kGainIndex]["size"], 2);
}

// The blanks around "  Bass  " must be gone from the stored name, since the file is compared with
// the text of a record named plain "Bass".
TEST_F(CliFileTest, SceneNewWritesTheDefaultBlockAsTwoLines) {
  const ProcessResult r = Cli({"scene", "new", "  Bass  ", "-o", File("a.ziv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileText(File("a.ziv")), SceneText(DefaultScene("Bass")));

  const ProcessResult show = Cli({"scene", "show", "--raw", File("a.ziv")});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  const auto lines = Lines(show.out);
  // One name line comes before the 618 parameters, so parameter i is found at lines[1 + i].
  ASSERT_EQ(lines.size(), 619u);
  EXPECT_EQ(lines[0], "name: Bass");
  EXPECT_EQ(lines[1], Line("MuteCtrl", 0, "none"));
  EXPECT_TRUE(HasLine(show.out, Line("MainVol", 60, "0dB")));
  EXPECT_TRUE(HasLine(show.out, Line("Box2_EQ4_Freq", 50, "50Hz")));
  // Q is stored in hundredths, so 760 shows as 7.60. The threshold below uses the same scale but
  // prints one decimal: 600 becomes 6.0dBu.
  EXPECT_TRUE(HasLine(show.out, Line("Box2_EQ4_Q", 760, "7.60")));
  EXPECT_TRUE(HasLine(show.out, Line("Box2_HFliter_Type_Xoct", 1, "Butterworth 12dB/Oct")));
  EXPECT_TRUE(HasLine(show.out, Line("Box5_Param_Threshold", 600, "6.0dBu")));
}

// An overlong name is shortened and the command still succeeds, while a name with nothing left
// after trimming is an error. The 25 letters A to Y keep A to T.
TEST_F(CliFileTest, SceneNewNameRules) {
  // Cut to 20 characters, with a note.
  ProcessResult r = Cli({"scene", "new", "ABCDEFGHIJKLMNOPQRSTUVWXY", "-o", File("long.ziv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("cut to 20"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileText(File("long.ziv")), SceneText(DefaultScene("ABCDEFGHIJKLMNOPQRST")));

  r = Cli({"scene", "new", " \t ", "-o", File("empty.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: Name cannot be empty\n");
  // The name has to be refused before the output is opened, otherwise an empty file would be left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(File("empty.ziv")));

  // An existing file is kept unless --force.
  WriteFileText(File("old.ziv"), "keep me");
  r = Cli({"scene", "new", "X", "-o", File("old.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos);
  EXPECT_EQ(ReadFileText(File("old.ziv")), "keep me");
  r = Cli({"scene", "new", "X", "-o", File("old.ziv"), "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadSceneFile(File("old.ziv")).Ok());
}

// Compares every byte of the block with the default, so a write of the wrong width or at a
// neighbouring offset shows up even when the gain itself reads back correctly.
TEST_F(CliFileTest, SceneSetChangesExactlyTheNamedField) {
  ASSERT_EQ(Cli({"scene", "new", "T", "-o", File("t.ziv")}).exitCode, 0);
  const ProcessResult r = Cli({"scene", "set", File("t.ziv"), "Box2_EQ4_Gain=-350"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The command prints only the parameter it changed, in the row format that scene show uses.
  EXPECT_EQ(r.out, Line("Box2_EQ4_Gain", -350, "-3.50dB") + "\n");

  const SceneFileResult file = ReadSceneFile(File("t.ziv"));
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(file.record.Name(), "T");
  for (int offset = 0; offset < static_cast<int>(kEffectBlockSize); ++offset) {
    if (offset == kGainOffset) {
      // -350 as a 16-bit two's complement number is 65536 - 350 = 65186 = 0xFEA2. The low byte is
      // stored first, so 0xA2 is at offset 459 and 0xFE at 460.
      EXPECT_EQ(file.record.Block().Byte(offset), 0xA2);
    } else if (offset == kGainOffset + 1) {
      EXPECT_EQ(file.record.Block().Byte(offset), 0xFE);
    } else {
      EXPECT_EQ(file.record.Block().Byte(offset), kDefaultEffectBlock.Byte(offset))
          << "offset " << offset;
    }
  }

  const ProcessResult show = Cli({"scene", "show", "--raw", File("t.ziv")});
  EXPECT_TRUE(HasLine(show.out, Line("Box2_EQ4_Gain", -350, "-3.50dB"))) << show.out;
}

TEST_F(CliFileTest, SceneSetTakesSeveralNamesAnyCaseAndHex) {
  ASSERT_EQ(Cli({"scene", "new", "T", "-o", File("t.ziv")}).exitCode, 0);
  // One call mixes a lowercase name, a hex value, decimal values and a negative number. -3000 is
  // the lowest threshold accepted, so it also covers that end of the range.
  const ProcessResult r = Cli({"scene", "set", File("t.ziv"), "box2_hfliter_type_xoct=0x83",
                               "Box2_HFliter_Freq=80", "MuteCtrl=4", "Box0_Param_Threshold=-3000"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SceneFileResult file = ReadSceneFile(File("t.ziv"));
  ASSERT_TRUE(file.Ok());
  const EffectBlock& b = file.record.Block();
  EXPECT_EQ(b.Byte(block_offset::HighPassType(2)), 0x83);
  EXPECT_EQ(b.Word(block_offset::HighPassFreq(2)), 80);
  EXPECT_EQ(b.Byte(block_offset::kMuteCtrl), 4);
  EXPECT_EQ(b.SignedWord(block_offset::Threshold(0)), -3000);
  // The output uses the table's spelling of the name, not the one typed, and prints the stored
  // value in decimal: 0x83 appears as 131.
  EXPECT_TRUE(HasLine(r.out, Line("Box2_HFliter_Type_Xoct", 0x83, "Linkwitz 24dB/Oct")));
  // The mask has one bit per block channel: 4 is 1 << 2, and block channel 2 is the one shown as
  // CH1.
  EXPECT_TRUE(HasLine(r.out, Line("MuteCtrl", 4, "CH1")));
}

// One refused assignment: label becomes part of the test name, text is the argument passed, and
// errorPart is a piece of the message that must appear. GoogleTest finds PrintTo by
// argument-dependent lookup and shows the assignment when a case fails.
struct BadAssignment {
  const char* label;
  const char* text;
  const char* errorPart;
  friend void PrintTo(const BadAssignment& a, std::ostream* os) { *os << a.text; }
};

class CliSceneSetRefusal : public CliTest,
                           public ::testing::WithParamInterface<BadAssignment> {};

// An edit is all or nothing. The valid MainVol=50 stands first, so a command that saved or
// reported each assignment as it went would change the file or print a row before reaching the bad
// one.
TEST_P(CliSceneSetRefusal, RefusesAndLeavesTheFileAsItWas) {
  ASSERT_EQ(Cli({"scene", "new", "T", "-o", File("t.ziv")}).exitCode, 0);
  const std::string before = ReadFileText(File("t.ziv"));
  // A good assignment next to the bad one is not applied either.
  const ProcessResult r =
      Cli({"scene", "set", File("t.ziv"), "MainVol=50", GetParam().text});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find(GetParam().errorPart), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("was not changed"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileText(File("t.ziv")), before);
}

// Most numeric cases sit one step outside a limit, such as 2001 against 2000 or 67 against 66. The
// high-pass frequency accepts 0 but the low-pass does not, so they need separate cases. 0x20 is
// bit 5 alone, and 64 is the first value beyond a six-bit mask. Labels must be unique and hold
// only letters, digits or underscores, because they name the tests.
INSTANTIATE_TEST_SUITE_P(
    Values, CliSceneSetRefusal,
    ::testing::Values(
        BadAssignment{"GainBelowLimit", "Box2_EQ4_Gain=-2001", "-2000..2000"},
        BadAssignment{"GainAboveLimit", "Box2_EQ4_Gain=2001", "-2000..2000"},
        BadAssignment{"VolumeAbove66", "Volume_3=67", "0..66"},
        BadAssignment{"QBelow40", "Box0_EQ0_Q=39", "40..12800"},
        BadAssignment{"HighPassBelow20", "Box2_HFliter_Freq=10", "0 or 20..20000"},
        BadAssignment{"LowPassOff", "Box2_LFliter_Freq=0", "20..20000"},
        BadAssignment{"CrossoverBit5", "Box2_HFliter_Type_Xoct=0x20", "bit 5 clear"},
        BadAssignment{"CrossoverSlope9", "Box2_LFliter_Type_Xoct=9", "slope 0..8"},
        BadAssignment{"MaskBit6", "MuteCtrl=64", "0..63"},
        BadAssignment{"ThresholdAbove", "Box1_Param_Threshold=601", "-3000..600"},
        BadAssignment{"NotANumber", "Box2_EQ4_Gain=-3.5dB", "not a whole number"},
        BadAssignment{"TooBigForInt", "Delay_0=99999999999", "not a whole number"},
        BadAssignment{"UnknownName", "Box6_EQ0_Gain=0", "Unknown parameter \"Box6_EQ0_Gain\""},
        BadAssignment{"NoEquals", "Box2_EQ4_Gain", "is not NAME=VALUE"}),
    [](const auto& info) { return std::string(info.param.label); });

// The tuning file gives whole dB and parameters are stored in hundredths, so 12 and -6 become 1200
// and -600. The value 1201 lies inside the usual -2000..2000, so its refusal shows that the file's
// limits replaced the default ones. Both new limits are then accepted exactly.
TEST_F(CliFileTest, SceneSetUsesTheGainLimitsOfTheTuningFile) {
  ASSERT_EQ(Cli({"scene", "new", "T", "-o", File("t.ziv")}).exitCode, 0);
  WriteFileText(File("caedata.dat"), "[param]\r\nmaxvol=12\r\nminvol=-6\r\n");
  ProcessResult r = Cli({"scene", "set", File("t.ziv"), "--caedata", File("caedata.dat"),
                         "Box2_EQ4_Gain=1201"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("-600..1200"), std::string::npos) << r.err;
  r = Cli({"scene", "set", File("t.ziv"), "--caedata", File("caedata.dat"),
           "Box2_EQ4_Gain=1200", "Box2_EQ5_Gain=-600"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CliFileTest, SceneShowReadsAFileOfAnotherProgramInLowercase) {
  // Another writer: lowercase digits, LF line ends, a comment and a section before ours.
  SceneRecord record = DefaultScene("Kick Drum");
  // The setter gets the raw 16-bit pattern, so -350 goes in as 65186. The output below must turn
  // it back into a signed number.
  record.Block().SetParamValue(kGainIndex, static_cast<std::uint16_t>(-350));
  // Section and key differ in letter case from the form the program's own files use, and blanks
  // surround the key and the equals sign. The reader has to accept all of this and skip the
  // foreign section.
  const std::string text = "; exported by another tool\n[Other]\nx=1\n[zivconfig]\n Data = " +
                           SceneValue(record, true) + "\n";
  WriteFileText(File("other.ziv"), text);

  const ProcessResult r = Cli({"scene", "show", "--raw", File("other.ziv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 619u);
  EXPECT_EQ(lines[0], "name: Kick Drum");
  EXPECT_EQ(lines[1 + kGainIndex], Line("Box2_EQ4_Gain", -350, "-3.50dB"));

  const ProcessResult j = Cli({"scene", "show", "--raw", "--json", File("other.ziv")});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  const auto doc = nlohmann::json::parse(j.out);
  EXPECT_EQ(doc["name"], "Kick Drum");
  ASSERT_EQ(doc["params"].size(), 618u);
  const auto& gain = doc["params"][kGainIndex];
  EXPECT_EQ(gain["index"], kGainIndex);
  EXPECT_EQ(gain["name"], "Box2_EQ4_Gain");
  EXPECT_EQ(gain["offset"], kGainOffset);
  EXPECT_EQ(gain["size"], 2);
  // JSON carries the signed stored number, not the bit pattern 65186 and not the scaled dB figure,
  // which is in "text".
  EXPECT_EQ(gain["value"], -350);
  EXPECT_EQ(gain["text"], "-3.50dB");
}

// The name holds ESC [2J, a sequence that clears a terminal. Replacing only the ESC byte with '?'
// is enough to stop it, and the printable rest stays visible. The record is built directly, so the
// name reaches the file without passing through scene new.
TEST_F(CliFileTest, SceneShowMakesControlCharactersOfTheNameHarmless) {
  SceneRecord record = DefaultScene("");
  record.SetName("A\x1b[2JB");
  WriteFileText(File("esc.ziv"), SceneText(record));
  const ProcessResult r = Cli({"scene", "show", "--raw", File("esc.ziv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out)[0], "name: A?[2JB");
  // JSON keeps the name exactly (escaped by JSON itself).
  const ProcessResult j = Cli({"scene", "show", "--raw", "--json", File("esc.ziv")});
  EXPECT_EQ(nlohmann::json::parse(j.out)["name"], "A\x1b[2JB");
}

// Broken scene files

struct BrokenScene {
  // Used both as the test name and as the failure printout, because the text itself may be long or
  // binary.
  const char* label;
  std::string text;
  SceneFileError error;
  friend void PrintTo(const BrokenScene& b, std::ostream* os) { *os << b.label; }
};

// The value that the broken variants are made from, so each differs from a readable file only in
// its one defect.
std::string GoodValue() { return SceneValue(DefaultScene("Good")); }

std::string WithValue(const std::string& value) { return "[ZIVConfig]\r\ndata=" + value + "\r\n"; }

// Each entry pairs a broken text with the error the reader must give. Altered digits stay valid
// hex and keep the length, so only the check byte can expose them; the 'G' keeps the length as
// well, so it must be reported as a bad digit.
std::vector<BrokenScene> BrokenScenes() {
  const std::string good = GoodValue();
  std::string changedDigit = good;
  changedDigit[200] = changedDigit[200] == '0' ? '1' : '0';
  std::string wrongSum = good;
  wrongSum[wrongSum.size() - 1] = wrongSum.back() == '0' ? '1' : '0';
  std::string badDigit = good;
  badDigit[300] = 'G';
  // Bytes of every value but '[' (which could start a section line).
  std::string binary;
  // 37 is odd, so 256 consecutive steps modulo 256 reach each byte value once, and 600 steps go
  // round more than twice.
  for (int i = 0; i < 600; ++i) {
    const int b = (i * 37 + 11) % 256;
    binary += static_cast<char>(b == '[' ? 0 : b);
  }
  // The wrong-length cases cover a lost check pair, a lost pair in the middle, an added pair, an
  // odd count and no digits at all. Length therefore has to be judged before the check byte, or
  // some of these would give a different error.
  return {
      {"NotAnIni", "just some words\r\nno sections here\r\n", SceneFileError::NotIniFile},
      {"Empty", "", SceneFileError::NotIniFile},
      {"BinaryGarbage", binary, SceneFileError::NotIniFile},
      {"MissingKey", "[ZIVConfig]\r\nname=" + good + "\r\n", SceneFileError::KeyMissing},
      {"KeyInOtherSection", "[Other]\r\ndata=" + good + "\r\n", SceneFileError::KeyMissing},
      {"CheckBytePairMissing", WithValue(good.substr(0, good.size() - 2)), SceneFileError::WrongLength},
      {"DigitPairMissing", WithValue(good.substr(0, 100) + good.substr(102)), SceneFileError::WrongLength},
      {"ExtraDigitPair", WithValue(good + "00"), SceneFileError::WrongLength},
      {"OddLength", WithValue(good.substr(1)), SceneFileError::WrongLength},
      {"EmptyValue", WithValue(""), SceneFileError::WrongLength},
      {"WrongSum", WithValue(wrongSum), SceneFileError::BadCheckByte},
      {"ChangedDigit", WithValue(changedDigit), SceneFileError::BadCheckByte},
      {"NotHex", WithValue(badDigit), SceneFileError::BadDigits},
  };
}

class CliBrokenScene : public CliTest, public ::testing::WithParamInterface<BrokenScene> {};

// Showing, drawing and editing must all report the same reason in exactly the same words, with the
// path in front. For scene set the broken file must also stay byte for byte as it was, not be
// replaced by a default scene.
TEST_P(CliBrokenScene, EveryCommandRefusesItWithTheReason) {
  const std::string path = File("broken.ziv");
  WriteFileText(path, GetParam().text);
  const std::string expected =
      "velmora-cli: " + path + ": " + SceneFileErrorText(GetParam().error) + "\n";

  ProcessResult r = Cli({"scene", "show", "--raw", path});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err, expected);

  r = Cli({"curve", path, "--channel", "CH1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err, expected);

  r = Cli({"scene", "set", path, "MainVol=50"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, expected);
  EXPECT_EQ(ReadFileText(path), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Files, CliBrokenScene, ::testing::ValuesIn(BrokenScenes()),
                         [](const auto& info) { return std::string(info.param.label); });

// A missing path and a folder each get their own message, rather than being reported as a badly
// formed scene.
TEST_F(CliFileTest, SceneShowOfAMissingFileOrAFolder) {
  ProcessResult r = Cli({"scene", "show", File("none.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: " + File("none.ziv") + ": the file does not exist\n");
  r = Cli({"scene", "show", m_dir.Path()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: " + m_dir.Path() + ": it is a folder, not a file\n");
}

// Curve

struct CurvePoint {
  double hz;
  double db;
};

// Keeps only lines that start with a digit and contain the separator, which drops the CSV header.
// strtod stops at the separator for the frequency, and the level is read from just after it. Other
// lines are skipped silently, so callers check the number of points.
std::vector<CurvePoint> ParseCurve(const std::string& out, char separator) {
  std::vector<CurvePoint> points;
  for (const std::string& line : Lines(out)) {
    const std::size_t cut = line.find(separator);
    if (cut == std::string::npos || line.empty() || line[0] < '0' || line[0] > '9') continue;
    points.push_back({std::strtod(line.c_str(), nullptr), std::strtod(line.c_str() + cut + 1, nullptr)});
  }
  return points;
}

// Measures distance as a ratio, matching the logarithmic grid: 500 and 2000 Hz are equally far
// from 1000 Hz. On a tie the earlier point wins. The list must not be empty, and the returned
// reference lives only as long as the list.
const CurvePoint& Nearest(const std::vector<CurvePoint>& points, double hz) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (std::fabs(std::log(points[i].hz / hz)) < std::fabs(std::log(points[best].hz / hz))) best = i;
  }
  return points[best];
}

TEST_F(CliFileTest, CurveOfTheDefaultSceneIsFlatOnTheGraphGrid) {
  ASSERT_EQ(Cli({"scene", "new", "T", "-o", File("t.ziv")}).exitCode, 0);
  const ProcessResult r = Cli({"curve", File("t.ziv"), "--channel", "CH1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1024u);
  EXPECT_EQ(lines[0], "17.000 0.0000");
  const auto points = ParseCurve(r.out, ' ');
  ASSERT_EQ(points.size(), 1024u);
  // Log-spaced from 17 Hz to just below 24 kHz.
  EXPECT_NEAR(points.back().hz, 23830.6, 0.5);
  // Point i lies at 17 * (24000 / 17)^(i / 1024). Halfway, at i = 512, the exponent is 1/2, hence
  // the square root, about 638.7 Hz. The last point has i = 1023, one step short of 24000, which
  // gives 23830.6.
  EXPECT_NEAR(points[512].hz, 17.0 * std::sqrt(24000.0 / 17.0), 0.1);
  // Exact comparison works because the levels are read back from text with four decimals, and a
  // printed -0.0000 also equals 0.0.
  for (const auto& p : points) EXPECT_EQ(p.db, 0.0);
}

// The frequency of band 17 is not set here, so the test relies on the default block having it at
// 1000 Hz.
TEST_F(CliFileTest, CurveSumsTheBandsAndCrossoversOfTheChannel) {
  ASSERT_EQ(Cli({"scene", "new", "T", "-o", File("t.ziv")}).exitCode, 0);
  // CH1 is block channel 2: +6 dB at 1000 Hz (band 17) with Q 3 (drawn q 1), and a
  // Butterworth 12 dB/oct high-pass at 100 Hz.
  ASSERT_EQ(Cli({"scene", "set", File("t.ziv"), "Box2_EQ17_Gain=600", "Box2_EQ17_Q=300",
                 "Box2_HFliter_Freq=100", "Box2_HFliter_Type_Xoct=1"})
                .exitCode,
            0);
  // The channel is given in lowercase on purpose: its name is matched in any letter case.
  const ProcessResult ch1 = Cli({"curve", File("t.ziv"), "--channel", "ch1", "--csv"});
  ASSERT_EQ(ch1.exitCode, 0) << ch1.err;
  EXPECT_EQ(Lines(ch1.out)[0], "frequency_hz,db");
  const auto points = ParseCurve(ch1.out, ',');
  ASSERT_EQ(points.size(), 1024u);
  // The three probes separate the parts of the sum. At 1000 Hz the high-pass is a decade below and
  // costs almost nothing, so the full 6 dB remains. At 17 Hz a second-order Butterworth at 100 Hz
  // gives about 40 * log10(0.17) = -31 dB, well under the -20 limit. At 15000 Hz both have faded
  // out.
  EXPECT_NEAR(Nearest(points, 1000).db, 6.0, 0.1);
  EXPECT_LT(Nearest(points, 17).db, -20.0);
  EXPECT_NEAR(Nearest(points, 15000).db, 0.0, 0.1);

  // The other channels are untouched.
  const ProcessResult ch2 = Cli({"curve", File("t.ziv"), "--channel", "CH2"});
  for (const auto& p : ParseCurve(ch2.out, ' ')) EXPECT_EQ(p.db, 0.0);
}

// CH0 and CH7 lie just outside the valid range. A bare "2" is refused too, although it is the
// number of CH1 inside the block: only the displayed names are accepted.
TEST_F(CliFileTest, CurveRefusesAnUnknownChannel) {
  ASSERT_EQ(Cli({"scene", "new", "T", "-o", File("t.ziv")}).exitCode, 0);
  for (const char* channel : {"CH0", "CH7", "2", "left"}) {
    const ProcessResult r = Cli({"curve", File("t.ziv"), "--channel", channel});
    EXPECT_EQ(r.exitCode, 1) << channel;
    EXPECT_NE(r.err.find("CH1 .. CH6"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

// Exit code 2 means the command line itself was wrong, while 1 is used for well-formed commands
// that were refused.
TEST_F(CliFileTest, UsageErrorsAndHelp) {
  ProcessResult r = Cli({"scene", "show"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("FILE is required"), std::string::npos) << r.err;
  r = Cli({"no-such-command"});
  EXPECT_EQ(r.exitCode, 2);
  r = Cli({});
  EXPECT_EQ(r.exitCode, 2);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"params", "--help"},
                                             {"scene", "show", "--help"},
                                             {"scene", "set", "--help"},
                                             {"curve", "--help"},
                                             {"presets", "import", "--help"}}) {
    // Help must win over missing arguments: scene show without a FILE ends with 2 above, but with
    // --help it ends with 0 and prints the usage to standard output.
    r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << args[0];
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace velmora::testing
