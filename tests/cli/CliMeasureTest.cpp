#ifdef _WIN32
#include <gtest/gtest.h>

TEST(CliMeasureTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it starts velmora-boxsim with posix_spawn and interrupts velmora-cli with signals"; }
#else
// velmora-cli measure run and identify against velmora-boxsim with the simulated car as
// the audio device: the files written, the analysis, and the box put back exactly as it
// was (unsaved block, mutes, EQ bypass; the slot is never changed) after a good run, a
// refusal, a failure and Ctrl-C.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "effect/EffectBlock.h"
#include "effect/Channels.h"
#include "effect/SceneFile.h"
#include "tests/cli/CliBoxRig.h"

extern char** environ;

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliMeasureTest : public CliBoxRig {
 protected:
  void SetUp() override {
    StartBox();
    // Unsaved changes the measurement must leave as they are: CH6 muted, CH1's EQ
    // bypassed, a delay and a band.
    ASSERT_EQ(Box({"set", "MuteCtrl=2", "PassCtrl=4", "Delay_3=10", "Box2_EQ4_Gain=-350"}).exitCode, 0);
    m_before = LiveBlock();
  }

  EffectBlock LiveBlock() {
    const std::string file = File("live-" + std::to_string(m_reads++) + ".ziv");
    const ProcessResult r = Box({"read", "-o", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadSceneFile(file).record.Block();
  }

  EffectBlock m_before;
  int m_reads = 0;
};

TEST_F(CliMeasureTest, RunWritesTheFilesAndPutsTheBoxBack) {
  const ProcessResult r = Box({"measure", "run", "--audio", "sim:seed=5,drift=120", "--sweep-seconds", "0.25",
                               "-o", File("car"), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["reference"], "CH1");
  // CH6 was muted by the user: it is not measured.
  ASSERT_EQ(doc["channels"].size(), 5u);
  EXPECT_NEAR(doc["clock_difference_ppm"].get<double>(), 120.0, 1.0);
  int zeroDelays = 0;
  for (const auto& c : doc["channels"]) {
    EXPECT_TRUE(c["polarity"] == 1) << c.dump();
    EXPECT_GE(c["delay_samples"].get<int>(), 0);
    zeroDelays += c["delay_samples"] == 0 ? 1 : 0;
    const std::string name = c["name"];
    EXPECT_TRUE(fs::exists(File("car/" + name + ".wav"))) << name;
    const std::string text = ReadFileText(File("car/" + name + ".txt"));
    EXPECT_EQ(text.rfind("* ", 0), 0u) << name;
  }
  // The latest channel gets no delay.
  EXPECT_EQ(zeroDelays, 1);
  EXPECT_EQ(nlohmann::json::parse(ReadFileText(File("car/summary.json")))["reference"], "CH1");
  EXPECT_TRUE(LiveBlock() == m_before);

  // measure analyze reads the impulse responses back to the same answer.
  const ProcessResult a = Cli({"measure", "analyze", "--ir", "CH1=" + File("car/CH1.wav"), "--ir",
                               "CH2=" + File("car/CH2.wav"), "--json"});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  const nlohmann::json analysed = nlohmann::json::parse(a.out);
  const double run12 = doc["channels"][1]["arrival_ms"].get<double>() - doc["channels"][0]["arrival_ms"].get<double>();
  const double file12 = analysed["channels"][1]["arrival_ms"].get<double>() - analysed["channels"][0]["arrival_ms"].get<double>();
  // The run takes the delay the box held (10 samples on CH2) out of the arrival; the
  // impulse response files keep it.
  EXPECT_NEAR(file12 - run12, 10.0 / 48.0, 0.01);
}

TEST_F(CliMeasureTest, AMutedChannelIsMeasuredWhenNamedAndMutedAgain) {
  const ProcessResult r = Box({"measure", "run", "--audio", "sim:seed=2", "--channels", "CH6,CH1",
                               "--sweep-seconds", "0.25", "-o", File("two"), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["reference"], "CH6");
  EXPECT_EQ(doc["channels"].size(), 2u);
  EXPECT_TRUE(LiveBlock() == m_before);
}

TEST_F(CliMeasureTest, RefusalsAndFailuresLeaveTheBoxAsItWas) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--audio", "sim:seed=1", "--role", "CH1=tweeter"}, "CH1 is not swept: it is marked as a tweeter"},
      {{"--audio", "sim:seed=1,clip=-80"}, "clipped"},
      {{"--audio", "sim:ir=CH1=" + File("missing.wav")}, "missing.wav"},
      {{"--audio", "alsa:hw0"}, "is not known"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"measure", "run", "--sweep-seconds", "0.25", "-o", File("bad")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = Box(args);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
    EXPECT_TRUE(LiveBlock() == m_before) << c.error;
  }
}

TEST_F(CliMeasureTest, ABoxUnpluggedDuringTheRunIsAFailureThatSaysSo) {
  // The third mute change pulls the plug.
  StartBox({"--faults", "unplug:0x9C:skip=2"});
  const ProcessResult r = Box({"measure", "run", "--audio", "sim:seed=1", "--sweep-seconds", "0.25", "-o", File("gone")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "unplugged")) << r.err;
  EXPECT_FALSE(fs::exists(File("gone/summary.json")));
}

TEST_F(CliMeasureTest, IdentifyFindsTheSimulatedBoxsConvention) {
  const ProcessResult r = Box({"measure", "identify", "--audio", "sim:loop=CH1,model=q-word+cascade", "--save",
                               File("box-model.txt"), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["convention"], "q-word+cascade");
  EXPECT_TRUE(Contains(ReadFileText(File("box-model.txt")), "convention q-word+cascade"));
  EXPECT_TRUE(LiveBlock() == m_before);
}

TEST_F(CliMeasureTest, CtrlCPutsTheBoxBack) {
  // A slow box, so that the signal lands while the channels are being switched.
  StartBox({"--latency-ms", "15"});
  ASSERT_EQ(Box({"set", "MuteCtrl=2", "PassCtrl=4"}).exitCode, 0);
  const EffectBlock before = LiveBlock();
  m_tap->Clear();
  ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", File("xdg")}, {"HOME", File("home")}, {"XDG_RUNTIME_DIR", m_dir.Path()}};
  options.unsetEnv = {"VELMORA_VHID_DIR"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind("XDG_", 0) == 0) options.unsetEnv.push_back(entry.substr(0, entry.find('=')));
  }
  CRunningProcess cli(CliPath(),
                      {"measure", "run", "--audio", "sim:seed=3", "--sweep-seconds", "0.25", "-o",
                       File("stopped"), "--vhid", File("vhid")},
                      options);
  ASSERT_TRUE(cli.Started());
  // The first mute change on the wire: the measurement has started changing the box.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (m_tap->Frames(0x9C).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(m_tap->Frames(0x9C).empty());
  cli.Signal(SIGINT);
  const ProcessResult r = cli.Finish();
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.signal, 0) << "ended by signal " << r.signal;
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_TRUE(LiveBlock() == before);
  EXPECT_FALSE(fs::exists(File("stopped/summary.json")));
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

TEST_F(CliMeasureTest, TuneSetsTheBoxAndMeasuresWhatItPredicted) {
  const ProcessResult r = Box({"tune", "--audio", "sim:seed=6,drift=-90", "--channels", "CH1,CH2,CH3",
                               "--sweep-seconds", "0.25", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["box_model"], "drawn");
  ASSERT_EQ(doc["channels"].size(), 3u);
  const EffectBlock after = LiveBlock();
  for (const auto& c : doc["channels"]) {
    const int channel = *ParseChannelLabel(c["name"].get<std::string>());
    EXPECT_EQ(after.Word(block_offset::Delay(channel)), c["delay_samples"].get<int>());
    EXPECT_EQ(after.Byte(block_offset::Volume(channel)) - 60, c["volume_db"].get<int>());
    // Cuts only, and the EQ is on.
    int k = 0;
    for (const auto& b : c["bands"]) {
      EXPECT_LE(b["gain_db"].get<double>(), 0.0);
      EXPECT_EQ(after.Word(block_offset::EqFreq(channel, k)), b["freq"].get<int>());
      EXPECT_NEAR(after.SignedWord(block_offset::EqGain(channel, k)) / 100.0, b["gain_db"].get<double>(), 1e-9);
      ++k;
    }
    EXPECT_EQ(after.Byte(block_offset::kPassCtrl) >> channel & 1, 0);
    EXPECT_LT(c["predicted_rms_db"].get<double>(), 0.3) << c.dump();
  }
  // The channels not tuned keep what they had; the mutes are the user's.
  EXPECT_EQ(after.Byte(block_offset::kMuteCtrl), m_before.Byte(block_offset::kMuteCtrl));
}

}  // namespace
}  // namespace velmora::testing
#endif  // _WIN32
