#ifdef _WIN32
#include <gtest/gtest.h>

TEST(CliInterruptTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it interrupts velmora-cli with POSIX signals; Windows console events cannot be sent to a child without a console under Wine"; }
#else
// velmora-cli stopped by SIGINT, SIGTERM and SIGHUP while it changes a box, and boxes
// that fail in the middle of a transfer: real processes against velmora-boxsim, slowed
// down with --latency-ms so that a signal lands inside the transfer. The box is looked
// at afterwards through its state file, the recording tap and velmora-cli itself.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "effect/EffectBlock.h"
#include "effect/SceneFile.h"
#include "tests/cli/CliBoxRig.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

/// velmora-cli running in the background with its input at its end (as from /dev/null):
/// its output is collected as it comes, so that a test can wait for a line, send a
/// signal and then collect the result.
class CRunningCli : public CRunningProcess {
 public:
  /// ignored: signals the program starts with ignored (as nohup does with SIGHUP).
  CRunningCli(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env,
              const std::string& folder, const std::vector<int>& ignored = {})
      : CRunningProcess(CliPath(), args, Options(env, folder), ignored) {
    CloseInput();
  }

 private:
  static ProcessOptions Options(const std::vector<std::pair<std::string, std::string>>& env,
                                const std::string& folder) {
    ProcessOptions options;
    options.env = env;
    options.unsetEnv = {"VELMORA_VHID_DIR"};
    options.workingFolder = folder;
    return options;
  }
};

/// Polls condition (the tap's frames, which come from another process) until it holds
/// or timeoutMs passed.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

const std::vector<std::string> kSlotNames{"USER-1", "USER-2", "USER-3", "USER-4", "USER-5",
                                          "USER-6", "USER-7", "USER-8", "FACTORY"};

class CliInterruptTest : public CliBoxRig {
 protected:
  /// Starts a box that keeps a state file, so that its slots can be read afterwards.
  void StartBox(const std::vector<std::string>& boxArgs) {
    std::vector<std::string> args{"--state", File("box.state")};
    args.insert(args.end(), boxArgs.begin(), boxArgs.end());
    CliBoxRig::StartBox(args);
  }

  std::unique_ptr<CRunningCli> BoxInBackground(std::vector<std::string> args,
                                               const std::vector<int>& ignored = {}) {
    args.push_back("--vhid");
    args.push_back(File("vhid"));
    return std::make_unique<CRunningCli>(
        args, std::vector<std::pair<std::string, std::string>>{{"XDG_DATA_HOME", File("xdg")},
                                                               {"HOME", File("home")}},
        m_dir.Path(), ignored);
  }

  /// The box's current slot and live block, as velmora-cli reads them into a scene
  /// (named after the slot).
  SceneRecord LiveScene() {
    const std::string path = File("live-check.ziv");
    const ProcessResult r = Box({"read", "-o", path, "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    SceneFileResult file = ReadSceneFile(path);
    EXPECT_TRUE(file.Ok()) << path;
    return file.record;
  }

  /// The 1206 bytes of slot n in the box's state file.
  std::vector<std::uint8_t> StateSlot(int slot) { return CliBoxRig::StateSlot(File("box.state"), slot); }

  static std::vector<std::uint8_t> Bytes(const EffectBlock& block) {
    return {block.bytes().begin(), block.bytes().end()};
  }

  /// Every file in folder is a whole scene of the slot it is named after, holding what
  /// that slot holds; answers how many there are.
  int CheckBackupFiles(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      const auto slot = std::find(kSlotNames.begin(), kSlotNames.end(), entry.path().stem().string());
      EXPECT_TRUE(slot != kSlotNames.end() && entry.path().extension() == ".ziv")
          << "unexpected file " << name;
      if (slot == kSlotNames.end()) continue;
      const SceneFileResult file = ReadSceneFile(entry.path().string());
      EXPECT_TRUE(file.Ok()) << name << " is not a whole scene";
      EXPECT_EQ(file.record.Name(), *slot);
      EXPECT_EQ(Bytes(file.record.Block()), StateSlot(static_cast<int>(slot - kSlotNames.begin())))
          << name;
      ++count;
    }
    return count;
  }

  /// USER-8 current with an unsaved Volume_1 of 5 (the slot itself holds 60).
  void TuneUser8() {
    ASSERT_EQ(Box({"recall", "USER-8"}).exitCode, 0);
    ASSERT_EQ(Box({"set", "Volume_1=5"}).exitCode, 0);
  }

  void ExpectUser8WithItsTuning(const std::string& context) {
    const SceneRecord live = LiveScene();
    EXPECT_EQ(live.Name(), "USER-8") << context;
    EXPECT_EQ(live.Block().Byte(block_offset::Volume(1)), 5) << context;
  }
};

TEST_F(CliInterruptTest, BackupStoppedByASignalPutsTheSlotAndItsTuningBack) {
  struct Case {
    int signalNumber;
    const char* name;
  };
  for (const Case& c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(c.name);
    StartBox({"--latency-ms", "2"});
    TuneUser8();
    const std::string folder = File(std::string("backup-") + c.name);
    auto run = BoxInBackground({"backup", folder});
    ASSERT_TRUE(run->Started());
    // Two slots are in their files: the box is on another slot now.
    ASSERT_TRUE(run->WaitForText("USER-2.ziv", 20000));
    run->Signal(c.signalNumber);
    const ProcessResult r = run->Finish();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 128 + c.signalNumber) << r.err;
    EXPECT_TRUE(Contains(r.err, std::string("velmora-cli: Stopped by ") + c.name + " after USER-1")) << r.err;
    EXPECT_TRUE(Contains(r.err, "the box is back on USER-8 with its unsaved parameters")) << r.err;
    ExpectUser8WithItsTuning(c.name);
    // The slot itself still holds its own value.
    EXPECT_EQ(StateSlot(7).at(static_cast<std::size_t>(block_offset::Volume(1))), 60);
    const int files = CheckBackupFiles(folder);
    EXPECT_GE(files, 2);
    EXPECT_LT(files, 9);
  }
}

TEST_F(CliInterruptTest, BackupStartedUnderNohupIgnoresTheHangUp) {
  StartBox({"--latency-ms", "1"});
  TuneUser8();
  auto run = BoxInBackground({"backup", File("backup")}, {SIGHUP});
  ASSERT_TRUE(run->WaitForText("USER-2.ziv", 20000));
  run->Signal(SIGHUP);
  const ProcessResult r = run->Finish();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(CheckBackupFiles(File("backup")), 9);
  ExpectUser8WithItsTuning("nohup");
}

TEST_F(CliInterruptTest, BackupIntoAPipeThatClosesStillPutsTheTuningBack) {
  StartBox({});
  TuneUser8();
  // head ends after the first line; the next line hits a closed pipe.
  ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", File("xdg")}, {"HOME", File("home")}};
  options.unsetEnv = {"VELMORA_VHID_DIR"};
  const ProcessResult r = RunProcess(
      "/bin/sh", {"-c", "\"$0\" backup \"$1\" --vhid \"$2\" | head -n 1", CliPath(), File("backup"), File("vhid")},
      options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 1u);
  ExpectUser8WithItsTuning("pipe");
  EXPECT_EQ(CheckBackupFiles(File("backup")), 9);
}

TEST_F(CliInterruptTest, TenInterruptsAtRandomMomentsLeaveTheTuningEveryTime) {
  StartBox({"--latency-ms", "1"});
  TuneUser8();
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> moment(0, 1500);
  for (int round = 0; round < 10; ++round) {
    const int afterMs = moment(random);
    const int signalNumber = round % 2 == 0 ? SIGINT : SIGTERM;
    const std::string context = "round " + std::to_string(round) + ", signal after " +
                                std::to_string(afterMs) + " ms";
    const std::string folder = File("backup-" + std::to_string(round));
    auto run = BoxInBackground({"backup", folder});
    ASSERT_TRUE(run->Started());
    // The moment is the point of the test: anywhere from connecting to the last slot.
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    run->Signal(signalNumber);
    const ProcessResult r = run->Finish();
    ASSERT_FALSE(r.timedOut) << context;
    // Before the first recall the signal ends the program at once; later it waits
    // for the box to be put back. Either way the exit says which signal it was.
    EXPECT_EQ(r.exitCode, 128 + signalNumber) << context << ": " << r.err;
    ExpectUser8WithItsTuning(context);
    if (fs::exists(folder)) CheckBackupFiles(folder);
  }
}

TEST_F(CliInterruptTest, ACommandThatOnlyReadsEndsAtOnce) {
  StartBox({"--latency-ms", "100"});
  // Reading the block takes 21 replies of 100 ms; the signal comes after the first.
  auto run = BoxInBackground({"dump"});
  ASSERT_TRUE(WaitUntil([&] { return !m_tap->Frames(0x96).empty(); }, 20000));
  run->Signal(SIGINT);
  const ProcessResult r = run->Finish();
  EXPECT_EQ(r.exitCode, 130);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_FALSE(Contains(r.err, "Stopped by")) << r.err;
  EXPECT_LT(m_tap->Frames(0x96).size(), 21u);
}

TEST_F(CliInterruptTest, BackupStopsAtOnceWhenTheBoxIsUnplugged) {
  // The fourth recall unplugs the box. The program talks to the box directly (not
  // through the tap), so that the box leaves the list as a real one does.
  StartBox({"--faults", "unplug:0x92:skip=3"});
  ASSERT_EQ(Box({"set", "NoiseGate=9"}).exitCode, 0);
  const ProcessResult r = Cli({"backup", File("backup"), "--vhid", File("boxsim")});
  EXPECT_EQ(r.exitCode, 1);
  std::vector<std::string> messages;
  for (const std::string& line : Lines(r.err)) {
    if (line.rfind("velmora-cli: ", 0) == 0) messages.push_back(line);
  }
  ASSERT_EQ(messages.size(), 1u) << r.err;
  const std::string kept = File("backup/USER-1-unsaved.ziv");
  EXPECT_EQ(messages[0], "velmora-cli: The box was unplugged during the backup; USER-1..USER-3 "
                         "were saved; the parameters USER-1 had are in " + kept +
                         " (velmora-cli recall USER-1, then velmora-cli write " + kept + ")");
  EXPECT_EQ(Lines(r.out).size(), 3u);
  EXPECT_FALSE(fs::exists(File("backup/USER-4.ziv")));
  // The live edit that no slot holds is kept in a file of its own.
  const SceneFileResult file = ReadSceneFile(kept);
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(file.record.Block().Byte(block_offset::kNoiseGate), 9);
}

TEST_F(CliInterruptTest, BackupStopsAtTheFirstSlotTheBoxRefusesAndStillPutsItBack) {
  // Every try of the third recall is refused; the box answers again afterwards.
  StartBox({"--faults", "refuse:0x92:skip=2:count=5", "--slot", "5"});
  ASSERT_EQ(Box({"set", "NoiseGate=9"}).exitCode, 0);
  m_tap->Clear();
  const ProcessResult r = Box({"backup", File("backup")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "velmora-cli: The box stopped answering during the backup (at USER-3); "
                              "USER-1 and USER-2 were saved; the box is back on USER-6 with its "
                              "unsaved parameters\n"))
      << r.err;
  // Two slots, five tries at the third, one recall back: no retries for the rest.
  EXPECT_EQ(m_tap->Frames(0x92).size(), 8u);
  const SceneRecord live = LiveScene();
  EXPECT_EQ(live.Name(), "USER-6");
  EXPECT_EQ(live.Block().Byte(block_offset::kNoiseGate), 9);
  EXPECT_EQ(CheckBackupFiles(File("backup")), 2);
}

TEST_F(CliInterruptTest, BackupRefusesToStartWhenItCouldNotPutTheTuningBack) {
  // A locked protected slot is not read, so its live parameters could not be restored.
  StartBox({"--password", "123456", "--slot", "1"});
  m_tap->Clear();
  const ProcessResult r = Box({"backup", File("backup")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "The current slot USER-2 is protected")) << r.err;
  EXPECT_TRUE(Contains(r.err, "nothing was changed")) << r.err;
  EXPECT_TRUE(m_tap->Frames(0x92).empty());
}

// A backup killed outright (a crash, a power cut) cannot put anything back: the tuning
// that no slot holds was written to a file before the first recall.
TEST_F(CliInterruptTest, BackupKilledDuringTheWalkLeftTheUnsavedTuningInAFile) {
  StartBox({"--latency-ms", "2"});
  TuneUser8();
  auto run = BoxInBackground({"backup", File("backup")});
  ASSERT_TRUE(run->Started());
  ASSERT_TRUE(run->WaitForText("USER-2.ziv", 20000));
  run->Signal(SIGKILL);
  const ProcessResult killed = run->Finish();
  EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
  EXPECT_NE(LiveScene().Name(), "USER-8") << "the walk had left the slot";
  const std::string kept = File("backup/USER-8-unsaved.ziv");
  SceneFileResult file = ReadSceneFile(kept);
  ASSERT_TRUE(file.Ok()) << kept;
  EXPECT_EQ(file.record.Name(), "USER-8");
  EXPECT_EQ(file.record.Block().Byte(block_offset::Volume(1)), 5);

  // A later backup of the same slot, now without unsaved changes, keeps that file.
  ASSERT_EQ(Box({"recall", "USER-8"}).exitCode, 0);
  const ProcessResult again = Box({"backup", File("backup"), "--force"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(Contains(again.err, kept + " from an earlier backup is kept as it is")) << again.err;
  EXPECT_TRUE(Contains(again.err, "velmora-cli: USER-1..USER-8 and FACTORY were saved; the box is back "
                                  "on USER-8 with its parameters as they were (nothing unsaved to "
                                  "write back)\n"))
      << again.err;
  file = ReadSceneFile(kept);
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(file.record.Block().Byte(block_offset::Volume(1)), 5);
  // Its own file was removed once the box was back.
  EXPECT_FALSE(fs::exists(File("backup/USER-8-unsaved-2.ziv")));

  // The way back the messages give: recall the slot, write the file.
  ASSERT_EQ(Box({"write", kept}).exitCode, 0);
  ExpectUser8WithItsTuning("after writing the kept file");
}

// The walk stopped at each slot in turn: the line names exactly the slots saved.
TEST_F(CliInterruptTest, APartialWalkNamesTheSlotsItSaved) {
  // Each form of the text once (a recall waits half a second, so the table is short;
  // "USER-1..USER-8 and FACTORY" is the put-back test's).
  const std::vector<std::string> saved = {"no slot was saved", "USER-1 was saved",
                                          "USER-1 and USER-2 were saved",
                                          "USER-1..USER-3 were saved"};
  for (int stop = 0; stop < static_cast<int>(saved.size()); ++stop) {
    SCOPED_TRACE("stopped at " + kSlotNames[static_cast<std::size_t>(stop)]);
    StartBox({"--faults", "refuse:0x92:skip=" + std::to_string(stop) + ":count=5", "--slot", "5"});
    ASSERT_EQ(Box({"set", "NoiseGate=9"}).exitCode, 0);
    const std::string folder = File("backup-" + std::to_string(stop));
    const ProcessResult r = Box({"backup", folder});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "velmora-cli: The box stopped answering during the backup (at " +
                         kSlotNames[static_cast<std::size_t>(stop)] + "); " +
                         saved[static_cast<std::size_t>(stop)] +
                         "; the box is back on USER-6 with its unsaved parameters\n");
    EXPECT_EQ(CheckBackupFiles(folder), stop);
    EXPECT_EQ(LiveScene().Block().Byte(block_offset::kNoiseGate), 9);
  }
}

// Failures after the walk: the box refuses the recall back, or the tuning written back.
TEST_F(CliInterruptTest, APutBackTheBoxRefusesFailsAndKeepsTheTuningInItsFile) {
  struct Case {
    const char* faults;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"refuse:0x92:skip=9:count=5",
       "The backup could not put the box back on USER-3 (the box did not recall it)"},
      {"refuse:0x98", "The box is back on USER-3 but did not take back its unsaved parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    StartBox({"--faults", c.faults, "--slot", "2"});
    ASSERT_EQ(Box({"set", "NoiseGate=9"}).exitCode, 0);
    const std::string folder = File(std::string("backup-") + c.faults);
    const ProcessResult r = Box({"backup", folder});
    const std::string kept = folder + "/USER-3-unsaved.ziv";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "velmora-cli: " + c.failure + "; USER-1..USER-8 and FACTORY were saved; the "
                     "parameters USER-3 had are in " + kept + " (velmora-cli recall USER-3, then "
                     "velmora-cli write " + kept + ")\n");
    const SceneFileResult file = ReadSceneFile(kept);
    ASSERT_TRUE(file.Ok());
    EXPECT_EQ(file.record.Block().Byte(block_offset::kNoiseGate), 9);
  }
}

TEST_F(CliInterruptTest, ABackupFileThatCannotBeWrittenEndsTheWalkAndFails) {
  StartBox({"--slot", "5"});
  ASSERT_EQ(Box({"set", "NoiseGate=9"}).exitCode, 0);
  // A folder where USER-3.ziv should go.
  fs::create_directories(File("backup/USER-3.ziv"));
  const ProcessResult r = Box({"backup", File("backup"), "--force"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "velmora-cli: " + File("backup/USER-3.ziv") + ": ")) << r.err;
  EXPECT_TRUE(Contains(r.err, "(it is a folder, not a file)")) << r.err;
  EXPECT_TRUE(Contains(r.err, "velmora-cli: The backup stopped; USER-1 and USER-2 were saved; the box "
                              "is back on USER-6 with its unsaved parameters\n"))
      << r.err;
  EXPECT_FALSE(fs::exists(File("backup/USER-4.ziv")));
  EXPECT_FALSE(fs::exists(File("backup/USER-6-unsaved.ziv")));
  EXPECT_EQ(LiveScene().Block().Byte(block_offset::kNoiseGate), 9);
}

// An open slot whose block could not be read at the start: the mirror holds no tuning
// of the box, so the backup does not start (writing it back would replace the box's).
TEST_F(CliInterruptTest, BackupDoesNotStartWhenTheFirstBlockReadFailed) {
  // The set reads the 21 chunks of the block; the backup's first read is lost.
  StartBox({"--slot", "5", "--faults", "drop:0x96:skip=21:count=5"});
  ASSERT_EQ(Box({"set", "NoiseGate=9"}).exitCode, 0);
  m_tap->Clear();
  const ProcessResult r = Box({"backup", File("backup")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "The parameters of the box could not be read (current slot USER-6)"))
      << r.err;
  EXPECT_TRUE(Contains(r.err, "nothing was changed")) << r.err;
  EXPECT_TRUE(m_tap->Frames(0x92).empty());
  EXPECT_TRUE(m_tap->Frames(0x98).empty());
  EXPECT_EQ(LiveScene().Block().Byte(block_offset::kNoiseGate), 9);
}

// A scene whose every chunk differs from the default block, so that a block cut short
// shows in the box.
SceneRecord SceneChangingEveryChunk() {
  SceneRecord record;
  record.SetName("Every chunk");
  EffectBlock& block = record.Block();
  block = kDefaultEffectBlock;
  // Every band gets its own gain (+0.1 .. +18.6 dB), so chunks 1..19 all change; the
  // mute mask and a volume change chunk 0, the noise gate chunk 20.
  for (int n = 0; n < kChannelCount; ++n) {
    for (int k = 0; k < kEqBandCount; ++k) {
      (void)block.SetWord(block_offset::EqGain(n, k), static_cast<std::uint16_t>(10 * (n * kEqBandCount + k + 1)));
    }
  }
  (void)block.SetByte(block_offset::kMuteCtrl, 0x01);
  (void)block.SetByte(block_offset::Volume(2), 40);
  (void)block.SetByte(block_offset::kNoiseGate, 7);
  return record;
}

TEST_F(CliInterruptTest, WriteStoppedByASignalSendsTheWholeBlockFirst) {
  const SceneRecord scene = SceneChangingEveryChunk();
  ASSERT_EQ(WriteSceneFile(File("scene.ziv"), scene), SceneFileError::None);
  struct Case {
    int signalNumber;
    const char* name;
  };
  for (const Case& c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(c.name);
    // 30 ms a reply: the rest of the block takes half a second after the signal.
    StartBox({"--latency-ms", "30"});
    auto run = BoxInBackground({"write", File("scene.ziv")});
    ASSERT_TRUE(run->Started());
    // Three chunks of 21 are on the wire.
    ASSERT_TRUE(WaitUntil([&] { return m_tap->Frames(0x98).size() >= 3; }, 20000));
    run->Signal(c.signalNumber);
    const ProcessResult r = run->Finish();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 128 + c.signalNumber) << r.err;
    EXPECT_EQ(r.err, std::string("velmora-cli: Stopped by ") + c.name + " after the scene " +
                         File("scene.ziv") +
                         " was written to the box completely (slot USER-1, not saved)\n");
    EXPECT_EQ(m_tap->Frames(0x98).size(), 21u);
    EXPECT_EQ(Bytes(LiveScene().Block()), Bytes(scene.Block()));
  }
}

TEST_F(CliInterruptTest, ABoxThatFailsMidWriteIsSaidToHoldAPartialBlock) {
  ASSERT_EQ(WriteSceneFile(File("scene.ziv"), SceneChangingEveryChunk()), SceneFileError::None);
  for (const char* fault : {"refuse:0x98:skip=6", "unplug:0x98:skip=6"}) {
    SCOPED_TRACE(fault);
    StartBox({"--faults", fault});
    const ProcessResult r = Cli({"write", File("scene.ziv"), "--vhid", File("boxsim")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.err, "it may now hold a partial block")) << r.err;
    EXPECT_TRUE(Contains(r.err, "write the same scene file again (velmora-cli write " +
                                    File("scene.ziv") + ")"))
        << r.err;
    EXPECT_TRUE(Contains(r.err, std::string(fault).rfind("unplug", 0) == 0
                                    ? "The box was unplugged while the scene"
                                    : "The box did not take the whole scene"))
        << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST_F(CliInterruptTest, SetStoppedByASignalSendsEveryPacket) {
  StartBox({"--latency-ms", "60"});
  // 60 values: six packets of at most eleven, five of them after the signal.
  std::vector<std::string> args{"set"};
  for (int band = 0; band < 31; ++band) args.push_back("Box0_EQ" + std::to_string(band) + "_Gain=-100");
  for (int band = 0; band < 29; ++band) args.push_back("Box1_EQ" + std::to_string(band) + "_Gain=-100");
  auto run = BoxInBackground(args);
  ASSERT_TRUE(WaitUntil([&] { return !m_tap->Frames(0x9C).empty(); }, 20000));
  run->Signal(SIGINT);
  const ProcessResult r = run->Finish();
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_TRUE(Contains(r.err, "Stopped by SIGINT after the box took the change")) << r.err;
  EXPECT_EQ(m_tap->Frames(0x9C).size(), 6u);
}

TEST_F(CliInterruptTest, FirmwareAsksNeedsTheSignInAndIsNotCutShort) {
  std::string image;
  for (int i = 0; i < 1000; ++i) image += static_cast<char>(i * 13);
  WriteFileText(File("fw.bin"), image);
  WriteFileText(File("big.bin"), std::string(65537, 'x'));
  WriteFileText(File("empty.bin"), "");
  StartBox({"--latency-ms", "20"});

  struct Refusal {
    std::vector<std::string> args;
    std::string error;
  };
  for (const Refusal& c : std::vector<Refusal>{
           {{"firmware", File("empty.bin"), "--yes"}, "the file is empty; nothing was sent"},
           {{"firmware", File("big.bin"), "--yes"}, "at most 65536 bytes; nothing was sent"},
           {{"firmware", File("fw.bin")}, "A firmware update needs confirmation: add --yes"}}) {
    m_tap->Clear();
    const ProcessResult r = Box(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_TRUE(Contains(r.err, c.error)) << r.err;
    EXPECT_TRUE(m_tap->Frames(0x26).empty() && m_tap->Frames(0x28).empty()) << c.error;
  }

  // A signal during the transfer waits for the last chunk.
  m_tap->Clear();
  auto run = BoxInBackground({"firmware", File("fw.bin"), "--yes"});
  ASSERT_TRUE(WaitUntil([&] { return m_tap->Frames(0x28).size() >= 2; }, 20000));
  run->Signal(SIGTERM);
  const ProcessResult r = run->Finish();
  EXPECT_EQ(r.exitCode, 143) << r.err;
  EXPECT_TRUE(Contains(r.err, "Stopped by SIGTERM after the whole firmware image was sent")) << r.err;
  EXPECT_EQ(m_tap->Frames(0x28).size(), 32u);
}

TEST_F(CliInterruptTest, FirmwareAnswersOnTheTerminal) {
  WriteFileText(File("fw.bin"), std::string(100, 'f'));
  StartBox({});
  for (const char* answer : {"n\r", "y\r"}) {
    m_tap->Clear();
    const ProcessResult r = CliOnTerminal({"firmware", File("fw.bin"), "--vhid", File("vhid")},
                                          {{"[y/N] ", answer}});
    ASSERT_FALSE(r.timedOut) << r.out;
    const bool yes = answer[0] == 'y';
    EXPECT_EQ(r.exitCode, yes ? 0 : 1) << r.out;
    EXPECT_EQ(m_tap->Frames(0x28).size(), yes ? 4u : 0u) << r.out;
  }
}

TEST_F(CliInterruptTest, FirmwareOfABoxWithAPasswordNeedsTheSignIn) {
  WriteFileText(File("fw.bin"), std::string(100, 'f'));
  StartBox({"--password", "123456"});
  m_tap->Clear();
  ProcessResult r = Box({"firmware", File("fw.bin"), "--yes"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "The box has a password: sign in with --login")) << r.err;
  EXPECT_TRUE(m_tap->Frames(0x26).empty());
  r = Box({"firmware", File("fw.bin"), "--yes", "--login", "--password-stdin"}, "123456\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(m_tap->Frames(0x28).size(), 4u);
}

TEST_F(CliInterruptTest, AFailedFirmwareTransferNamesTheChunk) {
  std::string image(1000, 'a');
  WriteFileText(File("fw.bin"), image);
  StartBox({"--faults", "refuse:0x28:skip=5"});
  const ProcessResult r = Box({"firmware", File("fw.bin"), "--yes"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "velmora-cli: The firmware update stopped at chunk 6 of 32: the box "
                              "may need recovery; send the same image again\n"))
      << r.err;
}

TEST_F(CliInterruptTest, BoxChangingCommandsPrintOneJsonObject) {
  StartBox({});
  ASSERT_EQ(WriteSceneFile(File("scene.ziv"), SceneChangingEveryChunk()), SceneFileError::None);
  WriteFileText(File("fw.bin"), std::string(40, 'f'));
  struct Case {
    std::vector<std::string> args;
    nlohmann::json expected;
  };
  for (const Case& c : std::vector<Case>{
           {{"recall", "USER-5"}, {{"command", "recall"}, {"slot", "USER-5"}}},
           {{"save", "USER-6", "--yes"}, {{"command", "save"}, {"slot", "USER-6"}, {"saved", true}}},
           {{"write", File("scene.ziv")},
            {{"command", "write"}, {"file", File("scene.ziv")}, {"slot", "USER-5"}, {"saved", false}}},
           {{"firmware", File("fw.bin"), "--yes"},
            {{"command", "firmware"}, {"file", File("fw.bin")}, {"bytes", 40}, {"chunks", 2}}}}) {
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const ProcessResult r = Box(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out), c.expected) << r.out;
  }
  ProcessResult r = Box({"set", "NoiseGate=3", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["command"], "set");
  EXPECT_EQ(doc["slot"], "USER-5");
  EXPECT_EQ(doc["params"].size(), 1u);
  // A backup stopped after its first slot says so in the object too.
  m_tap->Clear();
  auto run = BoxInBackground({"backup", File("backup"), "--json"});
  ASSERT_TRUE(WaitUntil([&] { return m_tap->Frames(0x92).size() >= 2; }, 20000));
  run->Signal(SIGINT);
  r = run->Finish();
  ASSERT_EQ(r.exitCode, 130) << r.err;
  doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["command"], "backup");
  EXPECT_EQ(doc["folder"], File("backup"));
  EXPECT_EQ(doc["files"].size(), doc["saved_slots"].size());
  EXPECT_EQ(doc["saved_slots"][0], "USER-1");
  EXPECT_EQ(doc["complete"], false);
  EXPECT_EQ(doc["slot"], "USER-5");
  EXPECT_EQ(doc["unsaved_written_back"], true);
  EXPECT_EQ(doc["interrupted"], "SIGINT");
}

}  // namespace
}  // namespace velmora::testing
#endif  // _WIN32
