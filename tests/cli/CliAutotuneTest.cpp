// velmora-cli autotune, run as a process: measurements in, a scene file or the box out.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "effect/EffectBlock.h"
#include "effect/SceneFile.h"
#include "tests/cli/CliBoxRig.h"
#include "tests/cli/CliTestSupport.h"

namespace velmora::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliAutotuneTest : public CliBoxRig {
 protected:
  /// A measurement as REW exports it: 1/48-octave points of a response with a 7 dB low
  /// mode, a 4 dB presence peak and a broad 3 dB dip, at 80 dB.
  std::string Measurement(const std::string& name, double modeHz = 70.0) {
    const std::string path = File(name);
    std::ofstream out(path);
    out << "* Measurement data measured by REW V5.20\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    // The step is a constant ratio, not a constant distance: from 15 Hz to 22 kHz is about 10.5
    // octaves, which gives 505 points.
    for (double f = 15.0; f < 22000.0; f *= std::exp2(1.0 / 48.0)) {
      // A bell curve over the distance in octaves, with width as its standard deviation. The 7 dB
      // mode at 70 Hz with width 0.1 has dropped to about 4.2 dB at 75 Hz, one width away.
      auto bump = [&](double centre, double gain, double width) {
        const double x = std::log2(f / centre) / width;
        return gain * std::exp(-0.5 * x * x);
      };
      out << f << ' ' << 80.0 + bump(modeHz, 7, 0.1) + bump(2500, 4, 0.2) + bump(600, -3, 0.3) << " 0\n";
    }
    // The stream is closed when the function returns, so the file is complete before a caller
    // starts the CLI on it.
    return path;
  }

  // Checks the limits on the bands as reported in the JSON. The caller passes the largest boost
  // its command line allows; the deepest cut is 20 dB in either case.
  static void ExpectBandsInLimits(const nlohmann::json& channel, double boostMax) {
    for (const auto& b : channel["bands"]) {
      EXPECT_GE(b["freq"].get<int>(), 20);
      EXPECT_LE(b["freq"].get<int>(), 20000);
      EXPECT_LE(b["q"].get<double>(), 6.0 + 1e-9);
      EXPECT_GE(b["gain_db"].get<double>(), -20.0);
      EXPECT_LE(b["gain_db"].get<double>(), boostMax);
    }
  }
};

// The input scene's CH1 has a 100 Hz high-pass and CH2 has bands of its own: CH1 is
// fitted from its corner on, CH2 stays exactly as it was.
TEST_F(CliAutotuneTest, WritesTheFittedBandsIntoASceneAndKeepsTheOtherChannels) {
  // Block channel 2 is CH1 and block channel 3 is CH2.
  EffectBlock block = kDefaultEffectBlock;
  block.SetByte(block_offset::HighPassType(2), 0x01);
  block.SetWord(block_offset::HighPassFreq(2), 100);
  // Gains are signed hundredths of a dB kept in an unsigned word: -4.50 dB is -450, stored as
  // 0xFE3E.
  block.SetWord(block_offset::EqGain(3, 4), static_cast<std::uint16_t>(-450));
  SceneRecord in;
  in.SetName("Car");
  in.Block() = block;
  const std::string inPath = File("in.ziv");
  ASSERT_EQ(WriteSceneFile(inPath, in), SceneFileError::None);

  const std::string outPath = File("out.ziv");
  // Two files for the same channel count as two seats of one fit, so the result has a single
  // channel entry. Their modes differ a little, at 70 and 72 Hz.
  const ProcessResult r = Cli({"autotune", "--measurement", "CH1=" + Measurement("seat1.txt"), "--measurement",
                               "CH1=" + Measurement("seat2.txt", 72.0), "--target", "bk", "--boost-max", "3",
                               "--scene", inPath, "-o", outPath, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["channels"].size(), 1u);
  const nlohmann::json& ch = doc["channels"][0];
  EXPECT_EQ(ch["name"], "CH1");
  EXPECT_EQ(ch["seats"], 2);
  // The fit starts at the 100 Hz high-pass corner, which leaves both low modes below the fitted
  // range.
  EXPECT_DOUBLE_EQ(ch["fit_low_hz"].get<double>(), 100.0);
  // The error has to be small after the fit and clearly larger before it; otherwise a response
  // that was already flat would pass.
  EXPECT_LT(ch["rms_db"].get<double>(), 1.0);
  EXPECT_GT(ch["rms_before_db"].get<double>(), 1.5);
  EXPECT_GE(ch["within_1db"].get<double>(), 0.85);
  EXPECT_NEAR(ch["level_offset_db"].get<double>(), 80.0, 3.0);
  EXPECT_LE(ch["peak_boost_db"].get<double>(), 3.0);
  // Without bands, the limit check and the comparison with the scene file would loop over nothing
  // and pass.
  ASSERT_FALSE(ch["bands"].empty());
  ExpectBandsInLimits(ch, 3.0);

  const SceneFileResult out = ReadSceneFile(outPath);
  ASSERT_TRUE(out.Ok());
  EXPECT_EQ(out.record.Name(), "Car");
  const EffectBlock& got = out.record.Block();
  for (std::size_t k = 0; k < ch["bands"].size(); ++k) {
    const nlohmann::json& b = ch["bands"][k];
    const int band = static_cast<int>(k);
    // The JSON report and the written scene have to agree. Gain is stored as dB x 100, so -3.5 dB
    // is -350, and Q as Q x 300, so a Q of 2 is 600.
    EXPECT_EQ(got.Word(block_offset::EqFreq(2, band)), b["freq"].get<int>());
    EXPECT_EQ(got.SignedWord(block_offset::EqGain(2, band)), std::lround(b["gain_db"].get<double>() * 100));
    EXPECT_NEAR(got.Word(block_offset::EqQ(2, band)) / 300.0, b["q"].get<double>(), 1e-4);
  }
  // Everything outside CH1's bands is the input scene's.
  for (int offset = 0; offset < static_cast<int>(kEffectBlockSize); ++offset) {
    // The range ends where the next channel's bands begin, so it covers all of CH1's bands,
    // including those the fit left unused.
    const bool ch1Band = offset >= block_offset::EqFreq(2, 0) && offset < block_offset::EqFreq(3, 0);
    if (!ch1Band) {
      // ASSERT stops at the first differing byte, which keeps a shifted block from printing a
      // failure for nearly every offset.
      ASSERT_EQ(got.Byte(offset), block.Byte(offset)) << "offset " << offset;
    }
  }
}

// The bands are fitted by the box's response as measure identify found it: the
// convention it kept beside the settings file, unless --box-model names another.
TEST_F(CliAutotuneTest, FitsByTheIdentifiedConventionOnceThereIsOne) {
  const std::string measurement = Measurement("seat1.txt");
  const std::string settings = File("settings.ini");
  // The runs share the measurement and the settings path and differ only in the extra options, the
  // output file and whether box-model.txt exists, so a different result comes from the convention.
  const auto fit = [&](const std::vector<std::string>& extra, const std::string& out) {
    std::vector<std::string> args{"autotune", "--measurement", "CH1=" + measurement, "--settings", settings,
                                  "-o", File(out), "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A failed run may print nothing. Parsing an empty object instead avoids an exception that
    // would hide the exit code failure above.
    return nlohmann::json::parse(r.out.empty() ? "{}" : r.out);
  };
  const nlohmann::json drawn = fit({}, "drawn.ziv");
  // The key has to be there before it is read, because operator[] on a const json object must not
  // be given a missing key.
  ASSERT_TRUE(drawn.contains("box_model"));
  // No box-model.txt exists yet, so the drawn convention applies. Comparing rfind from position 0
  // with 0 tests for a prefix.
  EXPECT_EQ(drawn["box_model"].get<std::string>().rfind("drawn (", 0), 0u) << drawn["box_model"];

  WriteFileText(File("box-model.txt"), "velmora-box-model 1\nconvention q-word\n");
  const nlohmann::json kept = fit({}, "kept.ziv");
  EXPECT_EQ(kept["box_model"], "q-word (" + File("box-model.txt") + ")");
  // box-model.txt still says q-word at this point, so this shows that the option overrides the
  // file.
  const nlohmann::json named = fit({"--box-model", "drawn"}, "named.ziv");
  EXPECT_EQ(named["box_model"], "drawn (--box-model)");

  // The same response needs a third of the Q word where the box takes the word as Q x 100.
  const SceneFileResult a = ReadSceneFile(File("drawn.ziv"));
  const SceneFileResult b = ReadSceneFile(File("kept.ziv"));
  ASSERT_TRUE(a.Ok() && b.Ok());
  // meanQWord divides by the number of bands, so an empty list has to stop the test here.
  ASSERT_FALSE(drawn["channels"][0]["bands"].empty());
  // Means are compared because the two fits need not choose the same bands. A Q of 3 is the word
  // 900 under one convention and 300 under the other, hence the ratio of 1/3.
  const auto meanQWord = [](const EffectBlock& block, const nlohmann::json& bands) {
    double sum = 0.0;
    for (std::size_t k = 0; k < bands.size(); ++k) sum += block.Word(block_offset::EqQ(2, static_cast<int>(k)));
    return sum / static_cast<double>(bands.size());
  };
  const double drawnQ = meanQWord(a.record.Block(), drawn["channels"][0]["bands"]);
  const double wordQ = meanQWord(b.record.Block(), kept["channels"][0]["bands"]);
  EXPECT_NEAR(wordQ / drawnQ, 1.0 / 3.0, 0.1) << drawnQ << " " << wordQ;
  EXPECT_LT(kept["channels"][0]["rms_db"].get<double>(), 1.0);
}

TEST_F(CliAutotuneTest, AppliesTheBandsToTheBoxAsOneChange) {
  StartBox();
  m_tap->Clear();
  const ProcessResult r =
      Box({"autotune", "--measurement", "CH2=" + Measurement("m.txt"), "--target", "car", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json ch = nlohmann::json::parse(r.out)["channels"][0];
  EXPECT_EQ(ch["name"], "CH2");
  // No --boost-max is given here, and the expected limit is then 0 dB, so the bands may only cut.
  ExpectBandsInLimits(ch, 0.0);
  // Parameter batches only, no whole-block write.
  EXPECT_TRUE(m_tap->Frames(0x98).empty());
  EXPECT_FALSE(m_tap->Frames(0x9C).empty());

  // The values are read back by a separate run, so the comparison is with what the box holds and
  // not with what autotune claims.
  const ProcessResult dump = Box({"dump", "--raw", "--json"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const nlohmann::json params = nlohmann::json::parse(dump.out)["params"];
  // A missing parameter is recorded as a failure with its name, and the 0 returned lets the
  // remaining checks go on.
  auto value = [&](const std::string& name) {
    for (const auto& p : params)
      if (p["name"] == name) return p["value"].get<int>();
    ADD_FAILURE() << name;
    return 0;
  };
  // CH2 is block channel 3.
  for (std::size_t k = 0; k < ch["bands"].size(); ++k) {
    const std::string band = "Box3_EQ" + std::to_string(k);
    EXPECT_EQ(value(band + "_Freq"), ch["bands"][k]["freq"].get<int>()) << k;
    // The cast yields the same signed gain whether the raw word is printed as 65186 or as -350.
    EXPECT_EQ(static_cast<std::int16_t>(value(band + "_Gain")), std::lround(ch["bands"][k]["gain_db"].get<double>() * 100)) << k;
  }
  EXPECT_EQ(value("Box2_EQ0_Gain"), 0);  // CH1 untouched
}

TEST_F(CliAutotuneTest, RefusesBadInputWithAReasonAndWritesNothing) {
  const std::string falling = File("falling.txt");
  // The third frequency falls back from 200 to 150. The temporary stream closes at the end of the
  // statement, so the file is complete before it is used, first as a measurement and later as a
  // calibration.
  std::ofstream(falling) << "100 80\n200 81\n150 82\n";
  const std::string good = Measurement("good.txt");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"--measurement", "CH1=" + falling, "-o", File("o.ziv")}, "line 3: the frequency 150 Hz does not rise"},
      {{"--measurement", "CH1=" + File("none.txt"), "-o", File("o.ziv")}, "does not exist"},
      {{"--measurement", "CH7=" + good, "-o", File("o.ziv")}, "is not CHn=FILE"},
      {{"--measurement", "CH1=" + good}, "Say where the bands go"},
      {{"--measurement", "CH1=" + good, "--range", "5000-100", "-o", File("o.ziv")}, "--range \"5000-100\""},
      {{"--measurement", "CH1=" + good, "--target", File("none.txt"), "-o", File("o.ziv")}, "--target takes flat"},
      {{"--measurement", "CH1=" + good, "--calibration", falling, "-o", File("o.ziv")},
       "falling.txt: line 3: the frequency 150 Hz"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"autotune"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    // The cases share this output name, so a file left by one of them would also fail those after
    // it.
    EXPECT_FALSE(std::filesystem::exists(File("o.ziv")));
  }
}

}  // namespace
}  // namespace velmora::testing
