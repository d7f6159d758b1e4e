/*
 * Checks that a set of channel measurements survives being written as text and read back, and that
 * a text which breaks a rule is refused whole. Sample builds a filled set, used both as the thing
 * to write and as old contents that a read has to replace, and ExpectSame compares two sets
 * channel by channel. Broken texts come from a table whose longer entries put Head and With in
 * front of one mistake, so that the reader gets as far as the rule under test.
 */
#include "measure/MeasurementFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effect/HexCrcText.h"

namespace velmora {
namespace {

// Covers the shapes a curve can take: three points with phase, two points without, a target of a
// single point, and names both filled and empty. Channel 1 has a measurement and a target, 4 only
// a measurement, 5 only a target.
CTuneMeasurements Sample() {
  CTuneMeasurements m;
  EffectBlock with = kDefaultEffectBlock;
  with.SetWord(block_offset::EqGain(1, 4), 300);
  m.SetConvention(BoxConvention{QConvention::Word, SlopeConvention::Cascade});
  m.SetMeasured(1, {{{20.0, 1000.0, 20000.0}, {70.125, 80.0, 65.5}, {0.0, -90.0, -720.5}}, with, "all seats"});
  m.SetMeasured(4, {{{100.0, 200.0}, {1e-3, -2.0}, {}}, kDefaultEffectBlock, ""});
  m.SetTarget(1, {{20.0, 20000.0}, {9.0, -6.0}, {}}, "car");
  m.SetTarget(5, {{1000.0}, {0.0}, {}}, "");
  return m;
}

// Curves are compared with exact equality, so the text has to carry doubles without loss. A failed
// ASSERT returns from this helper only; the calling test goes on.
void ExpectSame(const CTuneMeasurements& a, const CTuneMeasurements& b) {
  EXPECT_EQ(a.Convention(), b.Convention());
  for (int c = 0; c < CTuneMeasurements::kChannels; ++c) {
    // Both sides must agree on whether the channel was measured before either pointer is followed.
    ASSERT_EQ(a.Measured(c) == nullptr, b.Measured(c) == nullptr) << c;
    if (a.Measured(c) != nullptr) {
      EXPECT_EQ(a.Measured(c)->measured.frequencyHz, b.Measured(c)->measured.frequencyHz);
      EXPECT_EQ(a.Measured(c)->measured.magnitudeDb, b.Measured(c)->measured.magnitudeDb);
      EXPECT_EQ(a.Measured(c)->measured.phaseDeg, b.Measured(c)->measured.phaseDeg);
      EXPECT_TRUE(a.Measured(c)->measuredWith == b.Measured(c)->measuredWith);
      EXPECT_EQ(a.Measured(c)->seats, b.Measured(c)->seats);
    }
    EXPECT_EQ(a.Target(c).frequencyHz, b.Target(c).frequencyHz);
    EXPECT_EQ(a.Target(c).magnitudeDb, b.Target(c).magnitudeDb);
    EXPECT_EQ(a.TargetName(c), b.TargetName(c));
  }
}

TEST(MeasurementFile, WhatIsWrittenReadsBackTheSame) {
  const CTuneMeasurements written = Sample();
  CTuneMeasurements read;
  int heard = 0;
  // A call for a single channel would add 100, so the total of 1 below proves one call with -1 and
  // no other.
  read.Listen([&](int channel) { heard += channel == -1 ? 1 : 100; });
  const MeasurementFileResult r = ParseMeasurementFile(WriteMeasurementFile(written), read);
  ASSERT_TRUE(r.ok) << r.error;
  ExpectSame(written, read);
  EXPECT_EQ(heard, 1);  // the whole file at once

  // Through a file, and over an older one.
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-measure-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "car.measure").string();
  { std::ofstream(path) << "old"; }
  // The braces above close the older file, so its text is on disk before the save replaces it.
  ASSERT_TRUE(SaveMeasurementFile(path, written));
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  CTuneMeasurements again;
  ASSERT_TRUE(ReadMeasurementFile(path, again).ok);
  ExpectSame(written, again);
  // This read is given a set still full from the one before, and its failure must leave that set
  // empty.
  EXPECT_FALSE(ReadMeasurementFile((dir / "missing.measure").string(), again).ok);
  EXPECT_TRUE(again.Empty());
  std::filesystem::remove_all(dir);
}

struct BadCase {
  const char* name;
  std::string text;
  const char* error;  // a part of the message
};

std::string Head() { return "velmora-measurements 1\n"; }
std::string With() { return "with " + HexCrcText::Encode(kDefaultEffectBlock.data()) + "\n"; }

class MeasurementFileBad : public ::testing::TestWithParam<BadCase> {};

// A file that breaks a rule is refused whole, with its line and why; what was read
// before it is not kept.
TEST_P(MeasurementFileBad, IsRefusedWithTheLineAndTheReason) {
  // Starts full, so that the empty set and the missing convention below show that the refusal
  // cleared them.
  CTuneMeasurements out = Sample();
  const MeasurementFileResult r = ParseMeasurementFile(GetParam().text, out);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
  EXPECT_TRUE(out.Empty());
  EXPECT_FALSE(out.Convention().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeasurementFileBad,
    ::testing::Values(
        BadCase{"empty", "", "line 0: this is not a measurement file"},
        BadCase{"otherText", "1000 80\n", "not a measurement file"},
        BadCase{"noEnd", Head() + "channel 1\n", "ends before \"end\""},
        BadCase{"channelZero", Head() + "channel 0\nend\n", "line 2: a channel is a number from 1 to 6"},
        BadCase{"channelSeven", Head() + "channel 7\nend\n", "1 to 6"},
        BadCase{"channelTwice", Head() + "channel 2\nchannel 2\nend\n", "appears twice"},
        BadCase{"itemFirst", Head() + "measured 2\n", "before the first channel"},
        BadCase{"damagedBlock", Head() + "channel 1\nwith 00FF\nend\n", "damaged"},
        BadCase{"measuredWithout", Head() + "channel 1\nmeasured 2\n1 1\n2 2\nend\n", "both"},
        BadCase{"hugeCount", Head() + "channel 1\n" + With() + "measured 99999999999999999999\n", "points"},
        BadCase{"shortCurve", Head() + "channel 1\n" + With() + "measured 3\n1 1\n2 2\n", "ends inside a curve"},
        BadCase{"falling", Head() + "channel 1\n" + With() + "measured 2\n100 1\n90 2\nend\n",
                "line 6: the frequency 90 Hz does not rise above 100 Hz"},
        BadCase{"nan", Head() + "channel 1\n" + With() + "measured 2\n100 nan\n200 2\nend\n", "hz dB"},
        BadCase{"level", Head() + "channel 1\n" + With() + "measured 2\n100 1e9\n200 2\nend\n", "level"},
        BadCase{"mixedPhase", Head() + "channel 1\n" + With() + "measured 2\n100 1 5\n200 2\nend\n", "phase"},
        BadCase{"targetPhase", Head() + "channel 1\ntarget 1 x\n100 1 5\nend\n", "hz dB"},
        BadCase{"twoTargets", Head() + "channel 1\ntarget 1\n100 1\ntarget 1\n100 1\nend\n", "one target"},
        BadCase{"longName", Head() + "channel 1\ntarget 1 " + std::string(300, 'x') + "\n100 1\nend\n", "too long"},
        BadCase{"convention", Head() + "convention sideways\nend\n", "unknown convention"},
        BadCase{"unknown", Head() + "channel 1\npath /etc/passwd\nend\n", "unknown item"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeasurementFile, AFileWithNothingMeasuredIsEmpty) {
  CTuneMeasurements none;
  CTuneMeasurements out = Sample();
  ASSERT_TRUE(ParseMeasurementFile(WriteMeasurementFile(none), out).ok);
  EXPECT_TRUE(out.Empty());
  EXPECT_EQ(WriteMeasurementFile(none), "velmora-measurements 1\nend\n");
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Names with line breaks, control characters or spaces at their ends are kept on one
// line and read back as they were written.
TEST(MeasurementFile, TextsStayOnOneLineAndReadBackAsWritten) {
  CTuneMeasurements m;
  m.SetMeasured(0, {{{100.0, 200.0}, {1.0, 2.0}, {}}, kDefaultEffectBlock, "driver\nchannel 2"});
  // The length is given because the text starts with NUL bytes, at which a plain literal would
  // end.
  m.SetTarget(0, {{1000.0}, {0.0}, {}}, std::string("\0\0  car \t", 9));
  CTuneMeasurements read;
  const std::string text = WriteMeasurementFile(m);
  ASSERT_TRUE(ParseMeasurementFile(text, read).ok) << text;
  EXPECT_EQ(read.Measured(0)->seats, "driver channel 2");
  EXPECT_EQ(read.TargetName(0), "car");
  EXPECT_EQ(read.Measured(2), nullptr);
  EXPECT_EQ(WriteMeasurementFile(read), text);
}

}  // namespace
}  // namespace velmora
