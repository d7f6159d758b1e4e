// Measuring through a real sound server: each test starts a JACK server of its own
// (the dummy driver at 48 kHz, a private server name, no realtime) and
// jack_car_loopback on it, a JACK client that is both the box (served on a vhid socket)
// and the car (the box's block through the engine's box model and the simulated car's
// seeded cabins). velmora-cli then measures through PortAudio's JACK device exactly as
// through a USB microphone. Skipped, saying why, only where no JACK server can start.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "effect/Channels.h"
#include "measure/SimulatedCar.h"
#include "measure/audio/AudioDevices.h"
#include "measure/audio/PortAudioDevice.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A program of the test's own with its stdout on a pipe the test reads line by line.
class CChild {
 public:
  ~CChild() { Stop(SIGKILL); }

  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(env);
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    m_out = pipeFds[0];
    if (rc != 0) m_pid = -1;
    return rc == 0;
  }

  /// Waits for a line that starts with prefix; everything read so far is in Output().
  bool WaitFor(const std::string& prefix, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::size_t start = 0;
      while (start < m_text.size()) {
        const std::size_t end = m_text.find('\n', start);
        if (end == std::string::npos) break;
        if (m_text.compare(start, prefix.size(), prefix) == 0 && start >= m_consumed) {
          m_consumed = end + 1;
          return true;
        }
        start = end + 1;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || m_out < 0) return false;
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = ::read(m_out, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(m_out);
        m_out = -1;
        continue;
      }
      m_text.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void Stop(int sig = SIGTERM) {
    if (m_pid > 0) {
      ::kill(m_pid, sig);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
      m_pid = -1;
    }
    if (m_out >= 0) {
      ::close(m_out);
      m_out = -1;
    }
  }
  [[nodiscard]] pid_t Pid() const { return m_pid; }
  [[nodiscard]] const std::string& Output() const { return m_text; }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_text;
  std::size_t m_consumed = 0;
};

std::string Which(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + program;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

class JackServerTest : public ::testing::Test {
 protected:
  static constexpr int kServerSlots = 6;
  int m_slotLock = -1;

  void SetUp() override {
    const std::string jackd = Which("jackd");
    const std::string jackWait = Which("jack_wait");
    if (jackd.empty() || jackWait.empty()) GTEST_SKIP() << "no JACK server here (install jackd2: scripts/setup does)";
    // A server name from a small fixed set, held with a lock while the test runs: JACK's
    // registry of servers holds eight and frees the place of a server that died (one
    // stopped mid-run, killed on purpose) only when a server of the same name starts
    // again, so names must come back; the lock keeps two test runs on one machine (two
    // build folders) from sharing a server.
    for (int slot = 0; slot < kServerSlots && m_server.empty(); ++slot) {
      const std::string lock = "/tmp/velmora-jack-test-" + std::to_string(slot) + ".lock";
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        continue;
      }
      m_slotLock = fd;
      m_server = "velmora-test-" + std::to_string(slot);
    }
    if (m_server.empty()) GTEST_SKIP() << "every JACK test server name is in use by other test runs";
    m_env = {"JACK_DEFAULT_SERVER=" + m_server, "JACK_NO_START_SERVER=1"};
    // The tests that open the device in this process find the same server.
    ::setenv("JACK_DEFAULT_SERVER", m_server.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    ASSERT_TRUE(m_jackd.Start({jackd, "--no-realtime", "-n", m_server, "-d", "dummy", "-r", "48000", "-p", "256"}, {}));
    const ProcessResult ready = RunProcess(jackWait, {"-s", m_server, "-w", "-t", "10"});
    if (ready.exitCode != 0) {
      GTEST_SKIP() << "the JACK server did not start here: " << m_jackd.Output() << ready.out << ready.err;
    }
  }

  void TearDown() override {
    m_loop.Stop();
    m_jackd.Stop();
    if (m_slotLock >= 0) ::close(m_slotLock);
  }

  void StartCar(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{VELMORA_LOOPBACK, "--vhid", m_dir.File("vhid")};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_loop.Start(args, m_env));
    ASSERT_TRUE(m_loop.WaitFor("ready", 20000)) << m_loop.Output();
  }

  ProcessResult Cli(std::vector<std::string> args, bool withBox = true) {
    const bool settings = args[0] == "audio" || args[0] == "measure";
    if (withBox) {
      args.push_back("--vhid");
      args.push_back(m_dir.File("vhid"));
    }
    if (settings) {
      args.push_back("--settings");
      args.push_back(m_dir.File("settings.ini"));
    }
    ProcessOptions options;
    for (const std::string& e : m_env) {
      const std::size_t eq = e.find('=');
      options.env.emplace_back(e.substr(0, eq), e.substr(eq + 1));
    }
    options.timeoutMs = 60000;
    return RunProcess(CliPath(), args, options);
  }

  std::string BoxBlock() {
    const std::string file = m_dir.File("block-" + std::to_string(m_reads++) + ".ziv");
    const ProcessResult r = Cli({"read", "-o", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFileText(file);
  }

  CTempDir m_dir;
  std::string m_server;
  std::vector<std::string> m_env;
  CChild m_jackd;
  CChild m_loop;
  int m_reads = 0;
};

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
