#ifdef _WIN32
#include <gtest/gtest.h>

TEST(CliLockTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it races processes made with fork"; }
#else
// One writer per box: velmora-cli processes on one velmora-boxsim box, each taking the
// box's lock (exclusive to change it or walk its slots, shared to read it), waiting for
// a holder and then naming it; --device by index or path and the connection messages.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/HidDevice/BoxLock.h"
#include "effect/EffectBlock.h"
#include "effect/SceneFile.h"
#include "tests/support/BoxsimProcess.h"
#include "tests/cli/CliTestSupport.h"


namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// velmora-cli started with a standard input that stays open until Finish, so that a
// command reading its password from it holds the box's lock as long as the test wants.
class CHeldCli {
 public:
  CHeldCli(const std::vector<std::string>& args, const ProcessOptions& options)
      : m_process(CliPath(), args, options) {}

  [[nodiscard]] pid_t Pid() const { return m_process.Pid(); }
  /// Types text, closes the input and waits for the exit code.
  int Finish(const std::string& text) {
    m_process.Type(text);
    m_process.CloseInput();
    return m_process.Finish(60000).exitCode;
  }
  [[nodiscard]] bool Running() { return m_process.Running(); }
  [[nodiscard]] std::string Err() const { return m_process.Err(); }

 private:
  CRunningProcess m_process;
};

class CliLockTest : public CliTest {
 protected:
  void SetUp() override {
    fs::create_directories(File("run"));
    fs::permissions(File("run"), fs::perms::owner_all);
  }

  void StartBox(const std::vector<std::string>& boxArgs = {}) {
    m_box.Stop();
    std::vector<std::string> args{"--dir", File("vhid")};
    args.insert(args.end(), boxArgs.begin(), boxArgs.end());
    std::string error;
    ASSERT_TRUE(m_box.Start(args, error)) << error;
  }

  [[nodiscard]] std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"XDG_DATA_HOME", File("xdg")}, {"HOME", File("home")}, {"XDG_RUNTIME_DIR", File("run")}};
  }
  /// velmora-cli on the box, with the test's own runtime folder for the lock files.
  ProcessResult Box(std::vector<std::string> args, const std::string& stdinText = {}) {
    args.push_back("--vhid");
    args.push_back(File("vhid"));
    ProcessOptions options;
    options.stdinText = stdinText;
    options.env = Env();
    options.unsetEnv = {"VELMORA_VHID_DIR"};
    options.workingFolder = m_dir.Path();
    return RunProcess(CliPath(), args, options);
  }
  std::unique_ptr<CHeldCli> Hold(std::vector<std::string> args) {
    args.push_back("--vhid");
    args.push_back(File("vhid"));
    ProcessOptions options;
    options.env = Env();
    options.unsetEnv = {"VELMORA_VHID_DIR"};
    return std::make_unique<CHeldCli>(args, options);
  }
  [[nodiscard]] std::string DevicePath() const { return "vhid:" + File("vhid/box.sock"); }
  /// The lock file beside the box's socket.
  [[nodiscard]] std::string LockFile() const { return File("vhid/box.sock.lock"); }
  /// A lock of the test's own on the box, as another program would hold it.
  BoxLockResult TestLock(CBoxLock& lock, BoxLockMode mode, const char* who) {
    lock.SetFolder(File("run"));
    return lock.Acquire(DevicePath(), mode, 0, who);
  }
  /// Waits (up to 10 s) until the lock file names an exclusive holder described by who.
  bool WaitForHolder(const std::string& who) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (Contains(ReadFileText(LockFile()), " " + who + "\n")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  /// Waits (up to 10 s) until someone holds the box, exclusively or shared: a writer's
  /// try fails. The try itself may hold the lock for an instant.
  bool WaitForAnyHolder() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      CBoxLock probe;
      if (TestLock(probe, BoxLockMode::Exclusive, "probe") == BoxLockResult::Busy) return true;
      probe.Release();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  /// Waits (up to 10 s) until a held command printed text on stderr.
  static bool WaitForText(const CHeldCli& cli, const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (Contains(cli.Err(), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  /// Volume_1 of the box's current block, read through a scene file.
  int ReadVolume1() {
    const std::string path = File("read" + std::to_string(++m_reads) + ".ziv");
    const ProcessResult r = Box({"read", "-o", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const SceneFileResult file = ReadSceneFile(path);
    return file.Ok() ? file.record.Block().Byte(block_offset::Volume(1)) : -1;
  }

  CBoxsimProcess m_box;
  int m_reads = 0;
};

// Another program holds the box (this test, as the window or a CLI command would); what
// a reader and a writer get.
TEST_F(CliLockTest, AHeldBoxLetsWhatTheHolderAllowsAndNamesTheHolder) {
  StartBox();
  const std::string pid = std::to_string(::getpid());
  struct Case {
    BoxLockMode held;
    const char* who;
    std::vector<std::string> command;
    int exitCode;
    std::string error;
  };
  const std::vector<Case> cases = {
      {BoxLockMode::Shared, "velmora-cli dump", {"get", "Volume_1"}, 0, ""},
      {BoxLockMode::Shared, "velmora-cli dump", {"set", "Volume_1=50"}, 1,
       "velmora-cli: The box is in use by another program: try again when it has finished, or wait longer with "
       "--wait SECONDS\n"},
      {BoxLockMode::Exclusive, "velmora-cli backup", {"get", "Volume_1"}, 1,
       "velmora-cli: The box is in use by velmora-cli backup (process " + pid +
           "): try again when it has finished, or wait longer with --wait SECONDS\n"},
      {BoxLockMode::Exclusive, "velmora", {"recall", "USER-2"}, 1,
       "velmora-cli: The box is in use by the velmora window (process " + pid +
           "): click \"Connected\" in its window to disconnect it, or close the window\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0] + std::string(" beside ") + c.who);
    CBoxLock held;
    ASSERT_EQ(TestLock(held, c.held, c.who), BoxLockResult::Acquired);
    std::vector<std::string> args = c.command;
    args.insert(args.end(), {"--wait", "0"});
    const ProcessResult r = Box(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.err, c.error);
    // Once the holder lets go, the command goes through.
    held.Release();
    const ProcessResult after = Box(c.command);
    EXPECT_EQ(after.exitCode, 0) << after.err;
  }
}

TEST_F(CliLockTest, AWriterWaitsForAWriterAndThenNamesIt) {
  StartBox({"--password", "123456", "--slot", "5"});
  // set --login holds the box while it waits for its password.
  std::unique_ptr<CHeldCli> first = Hold({"set", "Volume_1=50", "--login", "--password-stdin"});
  ASSERT_TRUE(WaitForHolder("velmora-cli set")) << first->Err();

  const auto start = Clock::now();
  ProcessResult r = Box({"set", "Volume_1=40", "--wait", "0.5"});
  const auto waited = Clock::now() - start;
  EXPECT_EQ(r.exitCode, 1);
  const std::string holder = "velmora-cli set (process " + std::to_string(first->Pid()) + ")";
  EXPECT_EQ(r.err, "velmora-cli: The box is in use by " + holder + "; waiting up to 0.5 s\n" +
                       "velmora-cli: The box is in use by " + holder +
                       ": try again when it has finished, or wait longer with --wait SECONDS\n");
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_TRUE(first->Running());

  // The first writer ends; the second one, waiting meanwhile, follows it.
  std::unique_ptr<CHeldCli> second = Hold({"set", "Volume_1=40", "--wait", "30"});
  ASSERT_TRUE(WaitForText(*second, "; waiting up to 30 s\n")) << second->Err();
  EXPECT_EQ(first->Finish("123456\n"), 0) << first->Err();
  EXPECT_EQ(second->Finish(""), 0) << second->Err();
  EXPECT_EQ(ReadVolume1(), 40);
}

TEST_F(CliLockTest, CtrlCEndsTheWaitAtOnce) {
  CBoxLock held;
  StartBox();
  ASSERT_EQ(TestLock(held, BoxLockMode::Exclusive, "velmora-cli backup"), BoxLockResult::Acquired);
  std::unique_ptr<CHeldCli> waiting = Hold({"set", "Volume_1=40", "--wait", "60"});
  ASSERT_TRUE(WaitForText(*waiting, "; waiting up to 60 s\n")) << waiting->Err();
  const auto start = Clock::now();
  ASSERT_EQ(::kill(waiting->Pid(), SIGINT), 0);
  EXPECT_EQ(waiting->Finish(""), 128 + SIGINT);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  // Nothing reached the box, and the box is free for the next one once the holder ends.
  held.Release();
  EXPECT_EQ(ReadVolume1(), 60);
}

TEST_F(CliLockTest, ReadersShareTheBoxAndKeepWritersOut) {
  StartBox({"--password", "123456", "--slot", "5"});
  std::unique_ptr<CHeldCli> reader = Hold({"get", "Volume_1", "--login", "--password-stdin"});
  ASSERT_TRUE(WaitForAnyHolder()) << reader->Err();
  ASSERT_TRUE(reader->Running()) << reader->Err();

  ProcessResult r = Box({"dump", "--wait", "0"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = Box({"set", "Volume_1=40", "--wait", "0"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "The box is in use by another program")) << r.err;
  // Both ran while the first reader held its share.
  EXPECT_TRUE(reader->Running());
  EXPECT_EQ(reader->Finish("123456\n"), 0) << reader->Err();
  EXPECT_EQ(Box({"set", "Volume_1=40", "--wait", "0"}).exitCode, 0);
}

// Who runs the set loop beside a backup: the same environment, another runtime folder,
// none, or another user given access to the box's socket.
enum class SetterKind { SameEnvironment, OtherRuntimeFolder, NoRuntimeFolder, OtherUser };

class CliLockBesideBackupTest : public CliLockTest, public ::testing::WithParamInterface<SetterKind> {
 protected:
  // Lets nobody reach the box: the folders on the way, the socket, and a copy of the
  // program in a folder of its own (the build may lie where nobody may not read).
  void OpenBoxToNobody() {
    const fs::perms reach = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
    for (fs::path folder = File("vhid"); folder != folder.root_path(); folder = folder.parent_path()) {
      struct stat info {};
      ASSERT_EQ(::stat(folder.c_str(), &info), 0);
      if ((info.st_mode & S_IXOTH) != 0) break;
      fs::permissions(folder, reach, fs::perm_options::add);
    }
    fs::permissions(File("vhid"), fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    fs::permissions(File("vhid/box.sock"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_write |
                                               fs::perms::others_read | fs::perms::others_write);
    fs::create_directories(File("nobody/bin"));
    fs::copy_file(CliPath(), File("nobody/bin/velmora-cli"));
    for (const char* folder : {"nobody/run", "nobody/home", "nobody/xdg"}) {
      fs::create_directories(File(folder));
      ASSERT_EQ(::chown(File(folder).c_str(), 65534, 65534), 0);
      fs::permissions(File(folder), fs::perms::owner_all);
    }
    fs::permissions(File("nobody"), reach);
  }

  // One set of the loop, as the case's setter runs it.
  ProcessResult Set(SetterKind kind) {
    std::vector<std::string> args{"set", "Volume_4=7", "--wait", "30", "--vhid", File("vhid")};
    ProcessOptions options;
    options.env = {{"XDG_DATA_HOME", File("xdg")}, {"HOME", File("home")}};
    options.unsetEnv = {"VELMORA_VHID_DIR"};
    options.workingFolder = m_dir.Path();
    std::string program = CliPath();
    switch (kind) {
      case SetterKind::SameEnvironment: options.env.emplace_back("XDG_RUNTIME_DIR", File("run")); break;
      case SetterKind::OtherRuntimeFolder: options.env.emplace_back("XDG_RUNTIME_DIR", File("other-run")); break;
      case SetterKind::NoRuntimeFolder: options.unsetEnv.push_back("XDG_RUNTIME_DIR"); break;
      case SetterKind::OtherUser:
        options.env = {{"XDG_DATA_HOME", File("nobody/xdg")},
                       {"HOME", File("nobody/home")},
                       {"XDG_RUNTIME_DIR", File("nobody/run")}};
        options.workingFolder = File("nobody");
        args.insert(args.begin(), {"--reuid=nobody", "--regid=nogroup", "--clear-groups", File("nobody/bin/velmora-cli")});
        program = "/usr/bin/setpriv";
        break;
    }
    return RunProcess(program, args, options);
  }
};

// A set loop beside a backup would put the loop's value into every backup file: with
// the lock on the box's socket the loop waits for the backup, whatever environment or
// user runs it, and each file is the slot it names.
TEST_P(CliLockBesideBackupTest, BackupBesideASetLoopWritesEverySlotAsTheBoxHoldsIt) {
  const SetterKind kind = GetParam();
  if (kind == SetterKind::OtherUser && ::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run the set loop as the user nobody";
  }
  fs::create_directories(File("other-run"));
  fs::permissions(File("other-run"), fs::perms::owner_all);
  // Slots that differ from each other, so that a file holding another slot shows.
  StartBox({"--state", File("box.state")});
  ASSERT_EQ(m_box.Stop(), 0);
  std::string state;
  for (const std::string& line : Lines(ReadFileText(File("box.state")))) {
    std::string edited = line;
    int slot = -1;
    if (std::sscanf(line.c_str(), "slot %d ", &slot) == 1) {
      char byte[3];
      std::snprintf(byte, sizeof byte, "%02X", 10 + slot);
      const std::size_t at = line.find(' ', 5) + 1 + 2 * static_cast<std::size_t>(block_offset::Volume(1));
      edited.replace(at, 2, byte);
    }
    state += edited + "\n";
  }
  WriteFileText(File("box.state"), state);
  StartBox({"--state", File("box.state"), "--latency-ms", "0"});
  if (kind == SetterKind::OtherUser) {
    ASSERT_NO_FATAL_FAILURE(OpenBoxToNobody());
  }

  std::atomic<bool> backupDone{false};
  ProcessResult backup;
  std::thread walker([&] {
    backup = Box({"backup", File("backup")});
    backupDone = true;
  });
  const bool held = WaitForHolder("velmora-cli backup");
  std::vector<ProcessResult> sets;
  while (held && !backupDone) sets.push_back(Set(kind));
  walker.join();
  ASSERT_TRUE(held) << backup.err;
  ASSERT_EQ(backup.exitCode, 0) << backup.err;
  ASSERT_FALSE(sets.empty());
  // The first set started while the backup held the box, named it and waited for it.
  EXPECT_EQ(sets[0].exitCode, 0) << sets[0].err;
  EXPECT_TRUE(Contains(sets[0].err, "The box is in use by velmora-cli backup (process ")) << sets[0].err;
  EXPECT_TRUE(Contains(sets[0].err, "; waiting up to 30 s\n")) << sets[0].err;

  const std::string boxState = ReadFileText(File("box.state"));
  const std::vector<std::string> names{"USER-1", "USER-2", "USER-3", "USER-4", "USER-5",
                                       "USER-6", "USER-7", "USER-8", "FACTORY"};
  for (std::size_t slot = 0; slot < names.size(); ++slot) {
    SCOPED_TRACE(names[slot]);
    const SceneFileResult file = ReadSceneFile(File("backup/" + names[slot] + ".ziv"));
    ASSERT_TRUE(file.Ok());
    const EffectBlock::Bytes& bytes = file.record.Block().bytes();
    std::string hex;
    for (std::uint8_t b : bytes) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02X", b);
      hex += pair;
    }
    EXPECT_TRUE(Contains(boxState, "slot " + std::to_string(slot) + " " + hex + "\n"));
    EXPECT_EQ(bytes[block_offset::Volume(1)], static_cast<int>(10 + slot));
    EXPECT_NE(bytes[block_offset::Volume(4)], 7);
  }
  // The sets went through once the backup had finished.
  EXPECT_EQ(sets.back().exitCode, 0) << sets.back().err;
}

INSTANTIATE_TEST_SUITE_P(Setters, CliLockBesideBackupTest,
                         ::testing::Values(SetterKind::SameEnvironment, SetterKind::OtherRuntimeFolder,
                                           SetterKind::NoRuntimeFolder, SetterKind::OtherUser),
                         [](const ::testing::TestParamInfo<SetterKind>& info) {
                           switch (info.param) {
                             case SetterKind::SameEnvironment: return std::string("SameEnvironment");
                             case SetterKind::OtherRuntimeFolder: return std::string("OtherRuntimeFolder");
                             case SetterKind::NoRuntimeFolder: return std::string("NoRuntimeFolder");
                             case SetterKind::OtherUser: return std::string("OtherUser");
                           }
                           return std::string("Unknown");
                         });

TEST_F(CliLockTest, DeviceTakesAnIndexOrAPathAndConnectionFailuresSayWhatHappened) {
  StartBox();
  ProcessResult r = Box({"get", "Volume_1", "--device", DevicePath()});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  fs::create_directories(File("empty"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::string box = File("vhid");
  const std::vector<Case> cases = {
      {{"--vhid", box, "--device", "1"},
       "There is no box 1: 1 box was found, so --device takes 0 or a path (see velmora-cli devices)"},
      {{"--vhid", box, "--device", "-3"},
       "There is no box -3: 1 box was found, so --device takes 0 or a path (see velmora-cli devices)"},
      {{"--vhid", box, "--device", "99999999999999999999"}, "There is no box 99999999999999999999: 1 box was found"},
      {{"--vhid", box, "--device", "/dev/hidraw77"},
       "No box at /dev/hidraw77: 1 box was found; --device takes an index or a path as velmora-cli devices "
       "lists them"},
      {{"--vhid", File("missing")}, "No box in " + File("missing") + " (the folder does not exist)"},
      {{"--vhid", File("empty")}, "No box in " + File("empty") + " (no virtual box is running there)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"get", "Volume_1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessOptions options;
    options.env = Env();
    options.unsetEnv = {"VELMORA_VHID_DIR"};
    r = RunProcess(CliPath(), args, options);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_TRUE(Contains(r.err, "velmora-cli: " + c.error)) << r.err;
    EXPECT_FALSE(Contains(r.err, "e+")) << r.err;
  }

  r = Box({"get", "Volume_1", "--wait", "-1"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "seconds from 0 to 86400")) << r.err;

  // The box goes away while the connection is made.
  StartBox({"--faults", "unplug:0x90"});
  r = Box({"get", "Volume_1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "velmora-cli: The box was unplugged\n")) << r.err;

  // A box that expects other identifiers than caedata.dat gives.
  StartBox({"--ids", "5,6"});
  r = Box({"get", "Volume_1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "velmora-cli: The box refused the connection: it does not take the identity in "
                              "caedata.dat\n"))
      << r.err;

  // A box that answers nothing, or only replies that fail their checks, is a box that
  // does not answer, not one that could not be opened.
  for (const char* faults : {"drop:all", "badcheck:all", "wrongcode:all", "drop:0x0e"}) {
    SCOPED_TRACE(faults);
    StartBox({"--faults", faults});
    r = Box({"get", "Volume_1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "velmora-cli: The box did not answer the connection request; check its cable and power, then "
                     "try again\n");
  }
}

}  // namespace
}  // namespace velmora::testing
#endif  // _WIN32
