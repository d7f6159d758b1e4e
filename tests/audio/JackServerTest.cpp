// Measuring through a real sound server: each test starts a JACK server of its own
// (the dummy driver at 48 kHz, a private server name, no realtime) and
// jack_car_loopback on it, a JACK client that is both the box (served on a vhid socket)
// and the car (the box's block through the engine's box model and the simulated car's
// seeded cabins). velmora-cli then measures through PortAudio's JACK device exactly as
// through a USB microphone. Skipped, saying why, only where no JACK server can start.

#include "tests/audio/JackServerFixture.h"

namespace velmora::testing {
namespace {

TEST_F(JackServerTest, TheLoopbackIsListedAsADeviceAndCanBeKeptInTheSettings) {
  StartCar();
  const ProcessResult r = Cli({"audio", "devices", "--json"}, false);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  const nlohmann::json* car = nullptr;
  for (const auto& d : doc["devices"]) {
    if (d["name"] == "JACK: velmora_car") car = &d;
  }
  ASSERT_NE(car, nullptr) << r.out;
  EXPECT_EQ((*car)["input_channels"], 1);
  EXPECT_EQ((*car)["output_channels"], 1);
  EXPECT_EQ((*car)["input_rates"], nlohmann::json::array({48000}));

  const ProcessResult use = Cli({"audio", "use", "--input", "velmora_car", "--output", "JACK: velmora_car"}, false);
  ASSERT_EQ(use.exitCode, 0) << use.err;
  EXPECT_TRUE(Contains(ReadFileText(m_dir.File("settings.ini")), "Input = JACK: velmora_car")) << ReadFileText(m_dir.File("settings.ini"));
  const ProcessResult again = Cli({"audio", "devices", "--json"}, false);
  EXPECT_EQ(nlohmann::json::parse(again.out)["chosen_input"], "JACK: velmora_car");
}

TEST_F(JackServerTest, AMeasurementThroughTheServerFindsTheCarsDelaysPolarityAndLevels) {
  StartCar({"--seed", "7"});
  const std::string before = BoxBlock();
  // The device kept in the settings, as the window will choose it.
  ASSERT_EQ(Cli({"audio", "use", "--input", "velmora_car", "--output", "velmora_car"}, false).exitCode, 0);
  const ProcessResult r = Cli({"measure", "run", "--channels", "CH1,CH2,CH3,CH4,CH5,CH6", "--sweep-seconds",
                               "0.25", "-o", m_dir.File("car"), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["device"], "JACK: velmora_car");
  EXPECT_TRUE(doc["audio_stream"]["duplex"].get<bool>());
  // One server, one clock.
  EXPECT_NEAR(doc["clock_difference_ppm"].get<double>(), 0.0, 1.0);

  // The truth: the seeded cabins' direct sound (the box holds no delay). Their levels
  // include each cabin's own reflections: the car simulated inside velmora-cli is the
  // reference for those, below.
  std::vector<CabinPath> truth;
  for (int label = 1; label <= kChannelCount; ++label) truth.push_back(SeededCabinPath(7, ChannelFromLabelNumber(label)));
  double latest = 0.0;
  for (const CabinPath& p : truth) latest = std::max(latest, p.delaySamples);
  ASSERT_EQ(doc["channels"].size(), truth.size());
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const nlohmann::json& c = doc["channels"][i];
    const double arrival = (truth[i].delaySamples - truth[0].delaySamples) / 48.0;
    EXPECT_NEAR(c["arrival_ms"].get<double>() - doc["channels"][0]["arrival_ms"].get<double>(), arrival, 0.1 / 48.0)
        << c.dump();
    EXPECT_EQ(c["delay_samples"].get<int>(), static_cast<int>(std::lround(latest - truth[i].delaySamples))) << c.dump();
    EXPECT_EQ(c["polarity"], 1) << c.dump();
  }
  // The same car simulated inside velmora-cli answers the same, levels within 0.5 dB.
  const ProcessResult sim = Cli({"measure", "run", "--audio", "sim:seed=7", "--channels", "CH1,CH2,CH3,CH4,CH5,CH6",
                                 "--sweep-seconds", "0.25", "-o", m_dir.File("sim"), "--json"});
  ASSERT_EQ(sim.exitCode, 0) << sim.err;
  const nlohmann::json simDoc = nlohmann::json::parse(sim.out);
  for (std::size_t i = 0; i < truth.size(); ++i) {
    EXPECT_EQ(doc["channels"][i]["delay_samples"], simDoc["channels"][i]["delay_samples"]) << i;
    EXPECT_NEAR(doc["channels"][i]["level_db"].get<double>(), simDoc["channels"][i]["level_db"].get<double>(), 0.5) << i;
  }
  EXPECT_EQ(BoxBlock(), before);
  std::printf("JACK loopback: latency in %.2f ms, out %.2f ms (as reported), clock difference %.3f ppm\n",
              doc["audio_stream"]["input_latency_ms"].get<double>(), doc["audio_stream"]["output_latency_ms"].get<double>(),
              doc["clock_difference_ppm"].get<double>());
}

TEST_F(JackServerTest, AServerThatStopsMidSweepFailsTheRunWithAReasonAndTheBoxIsAsItWas) {
  StartCar({"--seed", "3"});
  // Unsaved changes the run must leave as they are.
  ASSERT_EQ(Cli({"set", "MuteCtrl=2", "Delay_3=10"}).exitCode, 0);
  const std::string before = BoxBlock();
  std::atomic<bool> killed{false};
  std::thread killer([&] {
    // The first sound the car hears is the measurement's first pilot.
    if (m_loop.WaitFor("heard", 30000)) {
      m_jackd.Stop(SIGTERM);
      killed = true;
    }
  });
  const ProcessResult r = Cli({"measure", "run", "--audio", "velmora_car", "--sweep-seconds", "0.5", "-o",
                               m_dir.File("cut"), "--json"});
  killer.join();
  ASSERT_TRUE(killed.load()) << m_loop.Output();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "JACK: velmora_car: the sound stopped after")) << r.err;
  EXPECT_TRUE(Contains(r.err, "the box is as it was")) << r.err;
  EXPECT_EQ(BoxBlock(), before);
}

TEST_F(JackServerTest, AMissingDeviceIsRefusedBeforeTheBoxIsTouched) {
  StartCar();
  const std::string before = BoxBlock();
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--audio", "no such card"}, "the audio device 'no such card' is not known"},
      {{"--audio", "velmora_car", "--audio-out", "nothing here"}, "'nothing here' is not known as an output"},
      {{}, "no input device chosen"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"measure", "run", "-o", m_dir.File("none")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 1) << c.reason;
    EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
  }
  EXPECT_EQ(BoxBlock(), before);
}

TEST_F(JackServerTest, TheLevelMeterReadsTheMicrophone) {
  StartCar({"--tone", "-20", "--noise-dbfs", "-200"});
  const ProcessResult r = Cli({"audio", "level", "--audio", "velmora_car", "--seconds", "1", "--json"}, false);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_NEAR(doc["peak_dbfs"].get<double>(), -20.0, 0.1) << r.out;
  EXPECT_NEAR(doc["rms_dbfs"].get<double>(), -23.0, 0.2) << r.out;
  EXPECT_FALSE(doc["clipped"].get<bool>());
  EXPECT_EQ(doc["windows"].size(), 4u);
}

TEST_F(JackServerTest, RoundTripLatencyThroughTheServer) {
  StartCar({"--wire", "--noise-dbfs", "-200"});
  const CAudioLibrary library;
  ASSERT_TRUE(library.Ok()) << library.Error();
  std::string error;
  const auto device = FindAudioDevice(ListAudioDevices(), "velmora_car", AudioDirection::Input, error);
  ASSERT_TRUE(device) << error;
  CPortAudioDevice card(*device, *device);
  std::vector<float> output(24000, 0.0f);
  output[4800] = 0.5f;
  std::vector<float> capture;
  ASSERT_TRUE(card.PlayAndCapture(output, 24000, {}, capture, error)) << error;
  const auto peak = std::max_element(capture.begin(), capture.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  ASSERT_NEAR(*peak, 0.5f, 1e-6f);
  const auto latency = static_cast<double>(peak - capture.begin()) - 4800.0;
  // At least one JACK period through the loopback client, at most a few.
  EXPECT_GE(latency, 256.0);
  EXPECT_LE(latency, 4.0 * 256.0);
  std::printf("JACK round trip: %.0f samples (%.2f ms); reported in %.2f ms + out %.2f ms\n", latency, latency / 48.0,
              card.LastStream().inputLatencySeconds * 1000.0, card.LastStream().outputLatencySeconds * 1000.0);
}

}  // namespace
}  // namespace velmora::testing
