/*
 * Runs velmora-cli as a child process and checks its two output streams, its exit code and the
 * files and folders it leaves behind. Where a box is needed, a simulated one is started in the
 * test's own folder, often told to drop replies so that a known log line appears. Environment
 * variables steer each run to the test's folders, which is why log settings of the calling shell
 * are taken away first. Exit code 2 is expected for a wrong command line and 1 for a command that
 * fails at its work. The last group sources the bash completion script and compares what it offers
 * with the program's own help texts, in both directions.
 */
#ifdef _WIN32
#include <gtest/gtest.h>

// One skipped test stands in for the suite, so a Windows run shows the gap instead of listing
// nothing.
TEST(CliOutputTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it needs pseudo-terminals, file modes and closed pipes as POSIX systems have them"; }
#else
// What velmora-cli says and where: the box's log lines in the log file (not on stderr
// unless -v), -q and -v before or after the command, unknown commands named, the
// system's reason for a file that cannot be opened, no data folder made by commands
// that only read, the demo box, and the bash completion against the real commands.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "tests/support/BoxsimProcess.h"
#include "tests/cli/CliTestSupport.h"
#include "common/Platform.h"


namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The code 0x96 is the one the "drop" faults below name; the fault and this text have to change
// together.
constexpr char kLogLine[] = "WaitTimeout. cmd=0x96";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliOutputTest : public CliTest {
 protected:
  // What these tests see on stderr must not depend on the caller's log variables.
  void SetUp() override {
    for (const char* name : {"VELMORA_TRACE", "VELMORA_LOG"}) {
      // The value is copied into m_saved before the variable is removed, because the pointer from
      // getenv need not stay valid after that.
      if (const char* value = std::getenv(name)) m_saved.emplace_back(name, value);
      velmora::platform::UnsetEnv(name);
    }
  }
  void TearDown() override {
    // Only variables that were set are put back; one that was missing stays missing. Tests in one
    // program share its environment, so without this a later test would run with the caller's
    // settings gone.
    for (const auto& [name, value] : m_saved) velmora::platform::SetEnv(name.c_str(), value.c_str());
  }

  [[nodiscard]] std::string LogPath() const {
    // Holds for runs whose XDG_DATA_HOME is File("xdg"). The test with an unusable data folder
    // points elsewhere and spells out its own path.
    return File("xdg/RozUvavuRaduru/velmora-cli.log");
  }

  /// A box whose first block-read reply is lost: the device link logs a time-out and
  /// the read is tried again, so the command still succeeds.
  void StartBoxThatLogs() {
    // A fatal failure here leaves this helper, not the test that called it, so callers still check
    // the exit code of their command.
    std::string error;
    ASSERT_TRUE(m_box.Start({"--dir", File("vhid"), "--faults", "drop:0x96:count=1"}, error))
        << error;
  }

  CBoxsimProcess m_box;
  std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(CliOutputTest, TheBoxsLogLinesGoToTheLogFileAndVerboseAlsoShowsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> before;  // flags before the command
    std::vector<std::string> after;   // flags after it
    bool onStderr;
  };
  // Each row runs the same info command with a flag on one side of it: "verbose after" becomes
  // info --vhid DIR --verbose, "quiet before" becomes -q info --vhid DIR.
  for (const Case& c : std::vector<Case>{
           {"default", {}, {}, false},
           {"verbose before", {"-v"}, {}, true},
           {"verbose after", {}, {"--verbose"}, true},
           {"quiet before", {"-q"}, {}, false},
           {"quiet after", {}, {"--quiet"}, false},
       }) {
    SCOPED_TRACE(c.name);
    // The log is appended to, so a line left by the previous row would satisfy the check of the
    // log file even if this row wrote nothing.
    fs::remove_all(File("xdg"));
    // The fault has count=1 and is used up by one run, so every row needs a new box to get its log
    // line.
    StartBoxThatLogs();
    std::vector<std::string> args = c.before;
    for (const char* a : {"info", "--vhid"}) args.emplace_back(a);
    args.push_back(File("vhid"));
    args.insert(args.end(), c.after.begin(), c.after.end());
    const ProcessResult r = Cli(args);
    // Stopped before the checks, since the next row starts the same m_box again on the same
    // folder.
    m_box.Stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "vendor id: 2B53")) << "what was asked for is printed in every mode";
    if (c.onStderr) {
      EXPECT_TRUE(Contains(r.err, kLogLine)) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    const std::string log = ReadFileText(LogPath());
    EXPECT_TRUE(Contains(log, kLogLine)) << log;
    // The file's line says when, which process and which command.
    EXPECT_TRUE(Contains(log, "] info: WaitTimeout. cmd=0x96 CProtocol::")) << log;
  }
}

TEST_F(CliOutputTest, TheLogFileIsAppendedToAndVelmoraLogStillGetsACopy) {
  const std::string extra = File("extra.log");
  // Each run meets one dropped reply, so two runs must leave two matching lines in the log file.
  // One line would mean that the second run had overwritten the first.
  for (int run = 0; run < 2; ++run) {
    StartBoxThatLogs();
    ProcessOptions options;
    options.env = {{"XDG_DATA_HOME", File("xdg")}, {"HOME", File("home")}, {"VELMORA_LOG", extra}};
    const ProcessResult r =
        RunProcess(CliPath(), {"info", "--vhid", File("vhid")}, options);
    m_box.Stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  std::size_t inFile = 0;
  // Contains gives 0 or 1 for a line, so this counts matching lines.
  for (const std::string& line : Lines(ReadFileText(LogPath()))) inFile += Contains(line, kLogLine);
  EXPECT_EQ(inFile, 2u);
  EXPECT_TRUE(Contains(ReadFileText(extra), kLogLine));
}

TEST_F(CliOutputTest, TraceTextsAskedForAreShownAndKeptOneALine) {
  std::string error;
  // This box drops no replies; the texts looked for come from VELMORA_TRACE. It serves both
  // rounds, as no fault is used up.
  ASSERT_TRUE(m_box.Start({"--dir", File("vhid")}, error)) << error;
  // The empty string stands for "no flag" and is left out of the arguments below; passed on, it
  // would reach the program as an empty argument.
  for (const char* quiet : {"", "-q"}) {
    fs::remove_all(File("xdg"));
    ProcessOptions options;
    options.env = {{"XDG_DATA_HOME", File("xdg")}, {"HOME", File("home")}, {"VELMORA_TRACE", "1"}};
    std::vector<std::string> args{"info", "--vhid", File("vhid")};
    if (*quiet != '\0') args.emplace_back(quiet);
    const ProcessResult r = RunProcess(CliPath(), args, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = ReadFileText(LogPath());
    // Must be a fatal check: back() on an empty string is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    for (const std::string& line : Lines(log)) {
      // Every entry carries the program's name and an opening bracket, so a trace text that kept
      // an inner line break would show up as a line without them.
      EXPECT_TRUE(Contains(line, " velmora-cli[")) << "one entry per line: " << line;
    }
    if (*quiet != '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      // Needed for the next check too: an empty stderr would give an empty search text, which is
      // found in any log.
      EXPECT_FALSE(r.err.empty());
      // Only the first stderr line is compared, as the log puts its own prefix before each text.
      EXPECT_TRUE(Contains(log, r.err.substr(0, r.err.find('\n')))) << r.err;
    }
  }
}

TEST_F(CliOutputTest, ALogFileThatCannotBeWrittenIsSaidOnceAndItsLinesShown) {
  // The data base is a file: no data folder can be made in it.
  WriteFileText(File("notafolder"), "");
  std::string error;
  // Two lost replies give two log lines, and the command still succeeds. With the single notice
  // about the log file that makes three lines on stderr; a notice repeated for each log line would
  // make four.
  ASSERT_TRUE(m_box.Start({"--dir", File("vhid"), "--faults", "drop:0x96:count=2"}, error)) << error;
  ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", File("notafolder")}, {"HOME", File("home")}};
  const ProcessResult r = RunProcess(CliPath(), {"info", "--vhid", File("vhid")}, options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.err);
  // Fatal, because the checks below index the lines.
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[0], "velmora-cli: the log file " + File("notafolder") +
                          "/RozUvavuRaduru/velmora-cli.log cannot be written (its folder cannot "
                          "be created); the box's log lines follow here");
  EXPECT_TRUE(Contains(lines[1], kLogLine));
  EXPECT_TRUE(Contains(lines[2], kLogLine));
}

TEST_F(CliOutputTest, QuietKeepsErrorsAndDropsNotesAndSuccessLines) {
  // The name has 25 letters, more than a scene keeps, so without -q this command would have a note
  // to print as well as its success line.
  ProcessResult r = Cli({"-q", "scene", "new", "ABCDEFGHIJKLMNOPQRSTUVWXY", "-o", File("a.ziv")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "") << "the note about the cut name is not an error";

  // The same command without -q shows the line that the quiet run above left out, so its empty
  // output is not just a command that has nothing to say.
  r = Cli({"scene", "new", "B", "-o", File("b.ziv")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote the scene \"B\" to " + File("b.ziv") + "\n");

  // Reports of success go, what was asked for stays: the changed values of scene set,
  // the import report of a real import; a dry run's report is its result.
  r = Cli({"-q", "scene", "set", File("b.ziv"), "MainVol=50"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string filters = std::string(VELMORA_SOURCE_DIR) + "/tests/effect/data/rew_comma_tabs.txt";
  r = Cli({"-q", "filters", "import", filters, "--channel", "CH1", "--scene", File("b.ziv")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The same import with only --dry-run added: its report now has to appear despite -q.
  r = Cli({"-q", "filters", "import", filters, "--channel", "CH1", "--scene", File("b.ziv"),
           "--dry-run"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(r.err, "");

  r = Cli({"scene", "show", File("missing.ziv"), "-q"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: " + File("missing.ziv") + ": the file does not exist\n");

  // Each flag is valid alone; together they are a mistake in the command line, hence 2 and not 1.
  r = Cli({"-q", "-v", "params"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "excludes")) << r.err;
}

TEST_F(CliOutputTest, AnUnknownCommandOrOptionIsNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The help hint follows the level at which the word was not understood: 'shw' points to
  // velmora-cli scene --help, 'bakup' to the program's own. The 'x' after 'bakup' must not be the
  // word that is blamed.
  for (const Case& c : std::vector<Case>{
           {{"foo"}, "velmora-cli: Unknown command 'foo' (velmora-cli --help lists them)\n"},
           {{"-q", "bakup", "x"},
            "velmora-cli: Unknown command 'bakup' (velmora-cli --help lists them)\n"},
           {{"scene", "shw", "x.ziv"},
            "velmora-cli: Unknown command 'shw' (velmora-cli scene --help lists them)\n"},
           {{"--bogus"}, "velmora-cli: Unknown option '--bogus' (velmora-cli --help lists them)\n"},
       }) {
    const ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
  // Other mistakes keep CLI11's words, in the program's form.
  ProcessResult r = Cli({"scene", "show"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "velmora-cli: FILE is required (velmora-cli scene show --help explains the "
                   "command line)\n");
  // Only the program's prefix and the option's name are fixed here, so the rest of the wording is
  // free to change.
  r = Cli({"info", "--frobnicate"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, "velmora-cli: ")) << r.err;
  EXPECT_TRUE(Contains(r.err, "--frobnicate")) << r.err;
}

TEST_F(CliOutputTest, AFileThatCannotBeOpenedNamesTheReason) {
  // A folder with a scene file's name exists but cannot be read as a file, which has to be told
  // apart from a missing path.
  fs::create_directories(File("folder.ziv"));
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {File("missing.ziv"), "the file does not exist"},
           {File("nowhere/a.ziv"), "the folder " + File("nowhere") + " does not exist"},
           {File("folder.ziv"), "it is a folder, not a file"},
       }) {
    const std::string expected = "velmora-cli: " + c.path + ": " + c.reason + "\n";
    // Four commands that open a scene file have to give the identical message. For diff the second
    // file is missing as well, so the expected text also pins that the first file is the one
    // reported.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"scene", "show", c.path},
             {"curve", c.path, "--channel", "CH1"},
             {"scene", "set", c.path, "MainVol=50"},
             {"diff", c.path, File("missing.ziv")}}) {
      const ProcessResult r = Cli(args);
      // Any nonzero code will do here; the exact one is left open because the loop covers several
      // commands.
      EXPECT_NE(r.exitCode, 0) << args[0];
      EXPECT_EQ(r.err, expected) << args[0];
      EXPECT_EQ(r.out, "");
    }
    // The bad path is given both as the filter file and as the scene. The same reason is expected,
    // with "cannot read the file" in front of it.
    const ProcessResult r = Cli({"filters", "import", c.path, "--channel", "CH1", "--scene", c.path});
    EXPECT_EQ(r.err, "velmora-cli: " + c.path + ": cannot read the file: " + c.reason + "\n");
  }

  // Writing: a missing folder, and a folder where the file should be.
  ProcessResult r = Cli({"scene", "new", "X", "-o", File("nowhere/a.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: " + File("nowhere/a.ziv") + ": the folder " + File("nowhere") +
                       " does not exist\n");
  // With --force the existing path is no ground for refusal by itself, so the message has to be
  // about the folder.
  r = Cli({"scene", "new", "X", "-o", File("folder.ziv"), "--force"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: " + File("folder.ziv") + ": it is a folder, not a file\n");
}

TEST_F(CliOutputTest, AFileWithoutPermissionSaysPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
  // The content does not matter: mode 0, set next, already stops the file from being opened.
  WriteFileText(File("locked.ziv"), "[ZIVConfig]\r\ndata=00\r\n");
  ::chmod(File("locked.ziv").c_str(), 0);
  ProcessResult r = Cli({"scene", "show", File("locked.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: " + File("locked.ziv") + ": permission denied\n");

  // Mode 0500 lets the owner list and enter the folder but not create files in it. It goes back to
  // 0700 straight after the run and before the checks, so a failed check does not leave a
  // read-only folder behind.
  fs::create_directories(File("readonly"));
  ::chmod(File("readonly").c_str(), 0500);
  r = Cli({"scene", "new", "X", "-o", File("readonly/a.ziv")});
  ::chmod(File("readonly").c_str(), 0700);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: " + File("readonly/a.ziv") +
                       ": permission denied (cannot write in the folder " + File("readonly") + ")\n");
}

TEST_F(CliOutputTest, CommandsThatOnlyReadCreateNoDataFolder) {
  WriteFileText(File("a.ziv"), SceneText(SceneRecord{}));
  // Runs before the loop, so a data folder made by scene new would fail the first check there.
  ASSERT_EQ(Cli({"scene", "new", "S", "-o", File("s.ziv")}).exitCode, 0);
  std::string error;
  ASSERT_TRUE(m_box.Start({"--dir", File("vhid")}, error)) << error;
  // Exit codes are ignored on purpose: rows such as presets show nothing name a preset that does
  // not exist, and failing must not create a folder either. Nothing is deleted between rows, so
  // the first command reported is the one that made the folder.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"presets", "list"},
           {"presets", "show", "nothing"},
           {"params"},
           {"scene", "show", File("s.ziv")},
           {"diff", "preset:nothing", File("s.ziv")},
           {"filters", "export", "--channel", "CH1", "--scene", File("s.ziv")},
           {"info", "--vhid", File("vhid")},
           {"dump", "--vhid", File("vhid")}}) {
    (void)Cli(args);
    EXPECT_FALSE(fs::exists(File("xdg"))) << args[0] << " made the data folder";
    EXPECT_FALSE(fs::exists(File("home"))) << args[0] << " made the home folder";
  }
  // A command that writes the settings file makes the folder it needs.
  const ProcessResult r = Cli({"presets", "import", File("s.ziv")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(DefaultSettingsPath()));
}

// velmora-cli demo as a live process: its standard input and output are pipes.
class CDemoProcess {
 public:
  /// env: "NAME=value" entries that replace ours of the same name.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    ProcessOptions options;
    for (const std::string& entry : env) {
      // Splits at the first '=', so a value may contain more of them: "A=b=c" gives A and "b=c".
      // Each entry needs at least one.
      const std::size_t eq = entry.find('=');
      options.env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    m_process = std::make_unique<CRunningProcess>(CliPath(), args, options);
    return m_process->Started();
  }

  /// The next line of its output; empty after 10 s or at the end of the output.
  std::string ReadLine() { return m_process->NextLine(10000); }
  void Type(const std::string& text) { m_process->Type(text); }
  void CloseInput() { m_process->CloseInput(); }
  void Signal(int number) { m_process->Signal(number); }

  /// Its exit code (128 + signal when a signal ended it); -1 when it had not ended
  /// after 10 s (it is killed then).
  int Wait() {
    const ProcessResult r = m_process->Finish(10000);
    // A time-out gets its own value, so it cannot pass for one of the exit codes the tests expect.
    return r.timedOut ? -1 : r.exitCode;
  }

 private:
  // Null until Start; the other methods use it unchecked, so Start has to come first.
  std::unique_ptr<CRunningProcess> m_process;
};

TEST_F(CliOutputTest, DemoServesABoxUntilEnterAndThenRemovesItsFolder) {
  fs::create_directories(File("run"));
  struct Case {
    const char* name;
    // How this row ends the demo, called once the box has been shown to work.
    std::function<void(CDemoProcess&)> end;
    int exitCode;
  };
  // The signal rows expect 128 plus the signal's number: 143 for SIGTERM (15) and 130 for SIGINT
  // (2). Wait gives the same numbers when a signal kills the process outright, so it is the
  // farewell line and the removed folder that show an orderly end.
  for (const Case& c : std::vector<Case>{
           {"Enter", [](CDemoProcess& p) { p.Type("\n"); }, 0},
           {"end of input", [](CDemoProcess& p) { p.CloseInput(); }, 0},
           {"SIGTERM", [](CDemoProcess& p) { p.Signal(SIGTERM); }, 143},
           {"SIGINT", [](CDemoProcess& p) { p.Signal(SIGINT); }, 130},
       }) {
    SCOPED_TRACE(c.name);
    CDemoProcess demo;
    ASSERT_TRUE(demo.Start({"demo", "--json"}, {"XDG_RUNTIME_DIR=" + File("run"),
                                                "XDG_DATA_HOME=" + File("xdg")}));
    // The first line is also the sign that the box is ready: the socket it names must exist and
    // info must work right after it.
    const std::string line = demo.ReadLine();
    ASSERT_FALSE(line.empty()) << "no first line";
    const nlohmann::json doc = nlohmann::json::parse(line);
    const std::string dir = doc.at("vhid");
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(dir.rfind(File("run") + "/velmora-demo-", 0), 0u) << dir;
    // The comparison is exact: a permission bit for the group or for others fails it as much as a
    // missing owner bit.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(doc.at("socket").get<std::string>()));

    const ProcessResult info = Cli({"info", "--vhid", dir});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "slot: USER-1")) << info.out;

    c.end(demo);
    EXPECT_EQ(demo.ReadLine(), "The virtual box is stopped and " + dir + " is removed");
    EXPECT_EQ(demo.Wait(), c.exitCode);
    // Checked after Wait, when the process has ended and no removal can still be under way.
    EXPECT_FALSE(fs::exists(dir));
  }
}

TEST_F(CliOutputTest, DemoWithoutJsonSaysWhatToType) {
  CDemoProcess demo;
  ASSERT_TRUE(demo.Start({"demo"}, {"XDG_RUNTIME_DIR=" + m_dir.Path()}));
  EXPECT_EQ(demo.ReadLine(), "A virtual box is running. Use it from another terminal:");
  const std::string command = demo.ReadLine();
  // Fatal, because the folder is cut out of this line by the prefix's length, and substr throws
  // when the line is shorter than that.
  ASSERT_EQ(command.rfind("  velmora-cli info --vhid ", 0), 0u) << command;
  const std::string dir = command.substr(std::strlen("  velmora-cli info --vhid "));
  // Uses the folder exactly as printed, so the line shown to the user is proved to work while the
  // demo is running.
  EXPECT_EQ(Cli({"info", "--vhid", dir}).exitCode, 0);
  demo.Type("\n");
  EXPECT_EQ(demo.Wait(), 0);
  EXPECT_FALSE(fs::exists(dir));
}

// The completion script, run by bash as it would complete "velmora-cli WORDS... CUR".
class CliCompletionTest : public CliTest {
 protected:
  static std::string Script() { return std::string(VELMORA_SOURCE_DIR) + "/res/linux/velmora-cli.bash"; }

  // The last word is the one being completed, and "" means nothing is typed yet.
  // Complete({"recall", "U"}) sets COMP_WORDS=(velmora-cli 'recall' 'U') and COMP_CWORD=2, because
  // the program's name is word 0.
  std::vector<std::string> Complete(const std::vector<std::string>& words) {
    std::string line = "source \"$1\"; COMP_WORDS=(velmora-cli";
    // The words are put in single quotes as they are, so they must not contain a single quote
    // themselves.
    for (const std::string& w : words) line += " '" + w + "'";
    line += "); COMP_CWORD=" + std::to_string(words.size()) +
            "; _velmora_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    ProcessOptions options;
    options.workingFolder = m_dir.Path();
    // After -c and its text, bash takes "_" as $0 and the script's path as $1; the path is thus
    // passed as data and needs no quoting.
    const ProcessResult r = RunProcess("/bin/bash", {"-c", line, "_", Script()}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> out;
    // With an empty COMPREPLY, printf still prints one empty line. Dropping blank lines turns "no
    // completions" into an empty vector.
    for (const std::string& l : Lines(r.out))
      if (!l.empty()) out.push_back(l);
    return out;
  }

  /// A bash variable of the script, split into words.
  std::vector<std::string> Variable(const std::string& name) {
    // The expansion is left unquoted so that bash splits it, and printf repeats its format for
    // each word. A variable the script does not set gives an empty vector, which the test below
    // reads as "this command has no subcommands".
    const ProcessResult r =
        RunProcess("/bin/bash", {"-c", "source \"$1\"; printf '%s\\n' ${" + name + "}", "_", Script()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> out;
    for (const std::string& l : Lines(r.out))
      if (!l.empty()) out.push_back(l);
    return out;
  }
};

TEST_F(CliCompletionTest, TheScriptParses) {
  // With -n bash reads the script and checks its syntax without running it.
  const ProcessResult r = RunProcess("/bin/bash", {"-n", Script()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Whether option is listed in a --help text: as "--name" or "-x,--name", followed by a
// space, a comma or the end of the line.
bool ListsOption(const std::string& help, const std::string& option) {
  // Goes on to the next occurrence when the characters around one do not fit: "-o" is also found
  // inside "--out", but the '-' before it rules that out, and "--vhid" inside "--vhid-x" fails on
  // the '-' after it. The start of the text counts as a space and its end as a line break.
  for (std::size_t at = help.find(option); at != std::string::npos; at = help.find(option, at + 1)) {
    const char before = at == 0 ? ' ' : help[at - 1];
    const char after = at + option.size() < help.size() ? help[at + option.size()] : '\n';
    if ((before == ' ' || before == ',') && (after == ' ' || after == ',' || after == '\n'))
      return true;
  }
  return false;
}

TEST_F(CliCompletionTest, EveryCommandAndOptionItOffersExists) {
  // The program's own options (-q, -v, --version) are valid after every command.
  const std::string programHelp = Cli({"--help"}).out;
  const std::vector<std::string> commands = Complete({""});
  // Guards the loop below, which would pass without checking anything if the completion offered no
  // commands.
  ASSERT_GE(commands.size(), 20u);
  for (const std::string& command : commands) {
    const ProcessResult help = Cli({command, "--help"});
    ASSERT_EQ(help.exitCode, 0) << command << " is offered but is not a command";
    std::vector<std::vector<std::string>> paths;
    const std::vector<std::string> subs = Variable("_velmora_cli_group_" + command);
    // A plain command is its own path, such as {"info"}; a group gives one path for each
    // subcommand, such as {"scene", "show"}, and its options are checked there.
    if (subs.empty()) paths.push_back({command});
    for (const std::string& sub : subs) paths.push_back({command, sub});
    if (!subs.empty()) {
      // The comparison includes the order: the subcommands as the script's variable lists them,
      // then the two help options.
      EXPECT_EQ(Complete({command, ""}), [&] {
        std::vector<std::string> v = subs;
        v.push_back("-h");
        v.push_back("--help");
        return v;
      }());
    }
    for (const std::vector<std::string>& path : paths) {
      std::vector<std::string> args = path;
      args.push_back("--help");
      const ProcessResult r = Cli(args);
      ASSERT_EQ(r.exitCode, 0) << path.back() << " is offered but is not a command";
      std::vector<std::string> words = path;
      // A lone dash as the current word asks the script for options instead of files or values.
      words.push_back("-");
      const std::vector<std::string> offered = Complete(words);
      for (const std::string& option : offered) {
        EXPECT_TRUE(ListsOption(r.out, option) || ListsOption(programHelp, option))
            << option << " is offered for '" << path.back() << "' but no --help lists it";
      }
      // And the other way round: an option the command has and the script does not
      // offer is one to add to res/linux/velmora-cli.bash.
      const std::set<std::string> offeredSet(offered.begin(), offered.end());
      std::istringstream help(r.out);
      for (std::string line; std::getline(help, line);) {
        // Option entries are recognised by two spaces and a dash at the start of the line;
        // headings and wrapped descriptions are passed over.
        if (line.rfind("  -", 0) != 0) continue;
        // Takes the text from the dash to the next space: "  -o,--output FILE" gives
        // "-o,--output", which the inner loop splits at the comma into two names.
        std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
        for (std::string name; std::getline(names, name, ',');) {
          EXPECT_TRUE(offeredSet.count(name) == 1)
              << name << " of '" << path.back() << "' is not offered by the completion";
        }
      }
    }
  }
}

TEST_F(CliCompletionTest, ValuesAreCompletedWhereACommandTakesThem) {
  EXPECT_EQ(Complete({"rec"}), std::vector<std::string>{"recall"});
  EXPECT_EQ(Complete({"recall", "U"}),
            (std::vector<std::string>{"USER-1", "USER-2", "USER-3", "USER-4", "USER-5", "USER-6",
                                      "USER-7", "USER-8"}));
  // An option and its value stand before the slot; the script has to skip both to see that a slot
  // name comes next.
  EXPECT_EQ(Complete({"save", "--vhid", "/tmp", "F"}), std::vector<std::string>{"FACTORY"});
  // The scene file need not exist, since the channel names are a fixed list.
  EXPECT_EQ(Complete({"curve", "x.ziv", "--channel", "CH"}),
            (std::vector<std::string>{"CH1", "CH2", "CH3", "CH4", "CH5", "CH6"}));
  EXPECT_EQ(Complete({"filters", "export", "--format", ""}),
            (std::vector<std::string>{"rew", "eqapo"}));
  // A program flag before the command must not be taken for the command itself.
  EXPECT_EQ(Complete({"-q", "sce"}), std::vector<std::string>{"scene"});
  EXPECT_EQ(Complete({"diff", "bo"}), std::vector<std::string>{"box"});
  // Files: the scene file of scene show.
  WriteFileText(File("tune.ziv"), "");
  // The file has to exist first, because this completion comes from the file system. The typed
  // part is a full path, and so is the answer.
  EXPECT_EQ(Complete({"scene", "show", File("tu")}), std::vector<std::string>{File("tune.ziv")});
}

}  // namespace
}  // namespace velmora::testing
#endif  // _WIN32
