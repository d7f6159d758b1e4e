// velmora-cli presets: the PC presets of the settings file, listed, shown, exported,
// imported and deleted by the preset rules; damaged records kept and named; and the
// device-slot save that would copy a protected slot out.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "effect/EffectBlock.h"
#include "effect/HexCrcText.h"
#include "effect/IniStore.h"
#include "effect/SceneFile.h"
#include "tests/cli/CliBoxRig.h"
#include "tests/cli/CliTestSupport.h"

namespace velmora::testing {
namespace {

// Runs velmora-cli as a process on files in the test's folder, then compares exit codes, printed
// text and what is left on disk. Scene, BlockText and WriteScene build the input, and ListNames
// reads the result back through the program itself. Each command is a separate run, so presets
// pass from one step to the next through the settings file, and the order of commands inside a
// test matters. The derived fixture starts each test from a file with one damaged record. The last
// fixture talks to a box instead, and reads its state file and the frames sent to it.
SceneRecord Scene(const std::string& name, int mainVol) {
  SceneRecord record;
  record.SetName(name);
  record.Block() = kDefaultEffectBlock;
  record.Block().SetByte(block_offset::kMainVol, static_cast<std::uint8_t>(mainVol));
  return record;
}

// Gives the parameters only, without the name. A settings file keeps the two apart, the block
// under [PCMode] and the name under [PCModeName], joined by the same position key.
std::string BlockText(const SceneRecord& record) { return HexCrcText::Encode(record.Block().data()); }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliPresetTest : public CliTest {
 protected:
  // Returns the path so that a call can stand directly in an argument list.
  std::string WriteScene(const std::string& file, const SceneRecord& record) {
    const std::string path = File(file);
    WriteFileText(path, SceneText(record));
    return path;
  }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a bad exit
  // code the test goes on with whatever was printed. Warnings on stderr are not checked here, so
  // the list can also be read from a file with a damaged record.
  std::vector<std::string> ListNames(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"presets", "list"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Lines(r.out);
  }
};

TEST_F(CliPresetTest, ImportListShowExportDeleteRoundTrip) {
  // A missing settings file is an empty list, in the user's data folder.
  EXPECT_TRUE(ListNames().empty());

  // The order of the files on the command line becomes the order of the messages and of the stored
  // positions.
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  const std::string b = WriteScene("b.ziv", Scene("Vocal", 61));
  ProcessResult r = Cli({"presets", "import", a, b});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Imported \"Bass\" from " + a + "\nImported \"Vocal\" from " + b + "\n");
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(std::filesystem::exists(DefaultSettingsPath()));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Bass", "Vocal"}));

  // Positions count from zero, so the second preset, Vocal, has position 1.
  r = Cli({"presets", "list", "--json"});
  const auto list = nlohmann::json::parse(r.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["position"], 1);
  EXPECT_EQ(list[1]["name"], "Vocal");

  // Names are found ignoring case.
  r = Cli({"presets", "show", "--raw", "VOCAL"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out)[0], "name: Vocal");
  // The row shows the stored byte and then its meaning. Here 61 reads 1dB and further down 43
  // reads -17dB, so both rows fit the byte minus 60.
  EXPECT_NE(r.out.find("MainVol                      61  1dB\n"), std::string::npos) << r.out;

  // The message gives the name as stored, "Bass", not as typed, "bass".
  r = Cli({"presets", "export", "bass", File("out.ziv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Exported \"Bass\" to " + File("out.ziv") + "\n");
  EXPECT_EQ(ReadFileText(File("out.ziv")), SceneText(Scene("Bass", 50)));
  // An existing file needs --force.
  r = Cli({"presets", "export", "Vocal", File("out.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFileText(File("out.ziv")), SceneText(Scene("Bass", 50)));
  r = Cli({"presets", "export", "Vocal", File("out.ziv"), "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Read back as a record, so both the name and the block must now be Vocal's, with nothing left
  // of the Bass scene that was in the file.
  EXPECT_EQ(ReadSceneFile(File("out.ziv")).record, Scene("Vocal", 61));

  r = Cli({"presets", "delete", "BASS", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Deleted the PC preset \"Bass\"\n");
  EXPECT_EQ(ListNames(), std::vector<std::string>{"Vocal"});
}

TEST_F(CliPresetTest, UnknownNamesAreRefused) {
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  // Creates the settings file first, so that the refusals below are about the name and not about
  // an empty list.
  ASSERT_EQ(Cli({"presets", "import", a}).exitCode, 0);
  // The whole text is kept, so even a rewrite with the same presets in another layout would be
  // noticed.
  const std::string before = ReadFileText(DefaultSettingsPath());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"presets", "show", "Treble"},
           {"presets", "export", "Treble", File("t.ziv")},
           {"presets", "delete", "Treble", "--yes"}}) {
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 1) << args[1];
    EXPECT_EQ(r.err, "velmora-cli: No PC preset named \"Treble\"\n");
  }
  // The name has to be looked up before the target is opened, or a failed export would leave a
  // file behind.
  EXPECT_FALSE(std::filesystem::exists(File("t.ziv")));
  EXPECT_EQ(ReadFileText(DefaultSettingsPath()), before);
}

TEST_F(CliPresetTest, DeleteWithoutConfirmationChangesNothing) {
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  ASSERT_EQ(Cli({"presets", "import", a}).exitCode, 0);
  const std::string before = ReadFileText(DefaultSettingsPath());
  // Standard input is a pipe, not a terminal: nobody can be asked.
  const ProcessResult r = Cli({"presets", "delete", "Bass"}, "y\n");
  // The "y" waiting in the pipe does not count as consent; only --yes does when there is no
  // terminal.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileText(DefaultSettingsPath()), before);
}

TEST_F(CliPresetTest, DeleteAsksOnATerminal) {
  // The question is only asked on a terminal. Through a pipe the same command is refused, as the
  // test above shows, so this one cannot fall back to Cli.
  VELMORA_SKIP_WITHOUT_TERMINAL();
  ASSERT_EQ(Cli({"presets", "import", WriteScene("a.ziv", Scene("Bass", 50)),
                 WriteScene("b.ziv", Scene("Vocal", 51))})
                .exitCode,
            0);
  // Each pair is a prompt to wait for and the keys to send then. The answer ends in \r because
  // that is what the Enter key sends on a terminal.
  ProcessResult r = CliOnTerminal({"presets", "delete", "Bass"},
                                  {{"Delete the PC preset \"Bass\"? [y/N] ", "n\r"}});
  // Checked before the exit code, which says nothing about the answer if the run had to be cut
  // off.
  ASSERT_FALSE(r.timedOut) << r.out;
  // Answering no is reported as a failure, so a script can tell that nothing was deleted.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Bass", "Vocal"}));
  r = CliOnTerminal({"presets", "delete", "Bass"},
                    {{"Delete the PC preset \"Bass\"? [y/N] ", "y\r"}});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(ListNames(), std::vector<std::string>{"Vocal"});
}

TEST_F(CliPresetTest, ImportReportsUnreadableAndExistingScenesAnsweringNo) {
  const std::string settings = File("settings.ini");
  ASSERT_EQ(Cli({"presets", "import", "--settings", settings, WriteScene("x.ziv", Scene("Bass", 50))})
                .exitCode,
            0);
  const std::string good = WriteScene("good.ziv", Scene("Vocal", 55));
  const std::string bad = File("bad.ziv");
  // "00" is a valid pair of hex digits but only one byte, so the scene fails on its length and not
  // on its characters.
  WriteFileText(bad, "[ZIVConfig]\r\ndata=00\r\n");
  // Differs from the stored "Bass" only in case, which is enough to count as the same name.
  const std::string dup = WriteScene("dup.ziv", Scene("BASS", 40));

  // The unreadable file stands between the other two, so the run has to go on after a failure to
  // reach the duplicate.
  const ProcessResult r = Cli({"presets", "import", "--settings", settings, good, bad, dup});
  EXPECT_EQ(r.exitCode, 1);  // a file could not be read
  EXPECT_EQ(r.out, "Imported \"Vocal\" from " + good + "\n");
  // The duplicate is named as its own file spells it, "BASS", and the messages follow the order of
  // the arguments.
  EXPECT_EQ(r.err, "velmora-cli: " + bad + ": " + SceneFileErrorText(SceneFileError::WrongLength) +
                       "; not imported\n"
                       "velmora-cli: " + dup + ": a PC preset named \"BASS\" exists already; "
                       "skipped (--allow-duplicates imports it anyway)\n");
  // Vocal is saved although the run ends with 1: a failure on one file does not undo the others.
  EXPECT_EQ(ListNames({"--settings", settings}), (std::vector<std::string>{"Bass", "Vocal"}));
}

TEST_F(CliPresetTest, AllowDuplicatesImportsEveryDuplicate) {
  const std::string settings = File("settings.ini");
  const std::string one = WriteScene("one.ziv", Scene("Bass", 50));
  const std::string two = WriteScene("two.ziv", Scene("bass", 51));
  ASSERT_EQ(Cli({"presets", "import", "--settings", settings, one}).exitCode, 0);
  // Covers both kinds of duplicate: the same scene a second time, and a name that differs only in
  // case.
  const ProcessResult r =
      Cli({"presets", "import", "--settings", settings, "--allow-duplicates", one, two});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
  // The first "Bass" is from the earlier import; the other two follow in argument order, each with
  // its own spelling.
  EXPECT_EQ(ListNames({"--settings", settings}),
            (std::vector<std::string>{"Bass", "Bass", "bass"}));
}

TEST_F(CliPresetTest, ImportKeepsTheRestOfTheSettingsFile) {
  const std::string settings = File("settings.ini");
  WriteFileText(settings, "[Config]\r\nLang=0\r\n");
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  ASSERT_EQ(Cli({"presets", "import", "--settings", settings, a}).exitCode, 0);
  // Nothing is left to import here: the first scene is stored already and the second file does not
  // exist. So stdout stays empty.
  const ProcessResult r = Cli({"presets", "import", "--settings", settings, a, File("none.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, File("none.ziv") + ": ")) << r.err;
  // The language key survives the rewrite of the preset sections.
  CIniStore store;
  ASSERT_EQ(store.Load(settings), FileReadStatus::Ok);
  // The fallback is 1 while the file says 0, so a lost key would read as 1 and fail.
  EXPECT_EQ(store.GetInteger("Config", "Lang", 1), 0);
}

TEST_F(CliPresetTest, CountAndKeysThatDisagreeAreRewrittenContiguously) {
  // Count 3, but position 1 has no name: two presets load, and the nameless block
  // stays in the file after them.
  const SceneRecord first = Scene("First", 41), second = Scene("Second", 42), third = Scene("Third", 43);
  const std::string settings = File("settings.ini");
  WriteFileText(settings,
                "[Config]\nLang=1\n[PCMode]\nCount=3\n0=" + BlockText(first) + "\n1=" +
                    BlockText(second) + "\n2=" + BlockText(third) +
                    "\n[PCModeName]\n0=First\n2=Third\n");
  EXPECT_EQ(ListNames({"--settings", settings}), (std::vector<std::string>{"First", "Third"}));

  // Importing and deleting again saves the list twice; the second save holds the two
  // loaded presets under keys 0 and 1 and the nameless block under 2, with Count 3.
  const std::string extra = WriteScene("extra.ziv", Scene("Extra", 44));
  ASSERT_EQ(Cli({"presets", "import", "--settings", settings, extra}).exitCode, 0);
  ASSERT_EQ(Cli({"presets", "delete", "--settings", settings, "Extra", "--yes"}).exitCode, 0);

  CIniStore store;
  ASSERT_EQ(store.Load(settings), FileReadStatus::Ok);
  EXPECT_EQ(store.GetInteger("PCMode", "Count", -1), 3);
  // Comparing the complete key list also catches a key 3 left over from the import, when the file
  // held one record more.
  EXPECT_EQ(store.Keys("PCMode"), (std::vector<std::string>{"Count", "0", "1", "2"}));
  // The nameless block must not be given a name by the rewrite, or it would load as a preset the
  // next time.
  EXPECT_EQ(store.Keys("PCModeName"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(store.GetText("PCMode", "2"), BlockText(second));
  EXPECT_EQ(store.GetText("PCMode", "0"), BlockText(first));
  EXPECT_EQ(store.GetText("PCMode", "1"), BlockText(third));
  EXPECT_EQ(store.GetText("PCModeName", "0"), "First");
  EXPECT_EQ(store.GetText("PCModeName", "1"), "Third");
  EXPECT_EQ(store.GetInteger("Config", "Lang", -1), 1);

  // Third has moved from key 2 to key 1 and must still be found by name, with its own block: 43
  // shows as -17dB.
  const ProcessResult show = Cli({"presets", "show", "--raw", "--settings", settings, "third"});
  EXPECT_NE(show.out.find("MainVol                      43  -17dB\n"), std::string::npos) << show.out;
}

TEST_F(CliPresetTest, ASettingsFileThatCannotBeReadIsNeverOverwritten) {
  // A folder where the settings file should be: reading fails, nothing is written.
  const std::string folder = File("settings-folder");
  // Something does exist at this path, which sets the case apart from a missing file, which simply
  // counts as an empty list.
  std::filesystem::create_directory(folder);
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  ProcessResult r = Cli({"presets", "import", "--settings", folder, a});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: Cannot read the settings file " + folder +
                       " (The file cannot be read); it is left as it is\n");
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Listing must fail too; an empty list with exit code 0 would look as if there were no presets.
  r = Cli({"presets", "list", "--settings", folder});
  EXPECT_EQ(r.exitCode, 1);
}

// A preset section that cannot be read as a whole: every command that reads the file
// names it and what is wrong, and nothing is ever written over it.
TEST_F(CliPresetTest, ASettingsFileWhosePresetsCannotBeReadIsKept) {
  // A block that decodes, so the first three cases fail on the Count alone and not on a damaged
  // record.
  const std::string block = BlockText(Scene("Old", 41));
  // The name labels the trace and becomes the file name, the text is the file's exact content, and
  // the problem is the phrase expected inside the warning's brackets.
  struct Case {
    std::string name;
    std::string text;
    std::string problem;
  };
  // The last two texts hold zero bytes, so they pass their lengths, 18 and 27; without them the
  // string would end at the first zero. "\x7F" is split from "ELF" because E is a hex digit and
  // would be read into the escape. Four bytes and then three more put the first zero at offset 7,
  // as the message says. In "beyond", a Count of 1 covers position 0 only, so the block at 1 is
  // outside it.
  const std::vector<Case> cases = {
      {"count-1", "[PCMode]\nCount=-1\n0=" + block + "\n[PCModeName]\n0=Old\n",
       "its Count is \"-1\", not a number of presets"},
      {"nocount", "[PCMode]\n0=" + block + "\n[PCModeName]\n0=Old\n", "it holds presets but no Count"},
      {"beyond", "[PCMode]\nCount=1\n0=" + block + "\n1=" + block + "\n[PCModeName]\n0=Old\n1=Older\n",
       "it holds presets beyond its Count of 1 (up to position 1)"},
      {"utf16", std::string("\xFF\xFE[\0P\0C\0M\0o\0d\0e\0]\0", 18), "it is UTF-16 text, not UTF-8"},
      {"binary", std::string("\x7F" "ELF\x02\x01\x01\0\0\0[PCMode]\nCount=1\n", 27),
       "it holds binary data (a zero byte at offset 7), not text"},
  };
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string settings = File(c.name + ".ini");
    WriteFileText(settings, c.text);
    const std::string warning = "velmora-cli: " + settings + ": the PC presets cannot be read (" +
                                c.problem + "); the file is kept as it is and nothing will be saved to it\n";
    const ProcessResult list = Cli({"presets", "list", "--settings", settings});
    EXPECT_EQ(list.err, warning);
    const ProcessResult import = Cli({"presets", "import", "--settings", settings, a});
    EXPECT_EQ(import.exitCode, 1);
    // Finding the warning at index 0 means that stderr starts with it; import may add its own
    // message after it.
    EXPECT_EQ(import.err.rfind(warning, 0), 0u) << import.err;
    EXPECT_TRUE(import.out.empty()) << import.out;
    // The first operand names a PC preset, so diff has to read the settings file as well and gives
    // the same warning.
    const ProcessResult diff = Cli({"diff", "preset:Bass", a, "--settings", settings});
    EXPECT_TRUE(Contains(diff.err, warning)) << diff.err;
    EXPECT_EQ(ReadFileText(settings), c.text) << "the file is not written over";
  }
}

// One record of three whose block text no longer decodes (a digit changed, so its
// check fails): every presets command names it on stderr, none loses it.
class CliDamagedPresetTest : public CliPresetTest {
 protected:
  void SetUp() override {
    m_damagedText = BlockText(Scene("Bass", 52));
    // Puts a different digit there whatever it was: 0 becomes 1 and anything else becomes 0.
    // Length and alphabet stay valid, so only the check can fail.
    m_damagedText[100] = m_damagedText[100] == '0' ? '1' : '0';
    // Count matches the three blocks, so the file as a whole is readable and only record 1 is at
    // fault. Its name holds an escape character, which must come back from the file unchanged but
    // must not be printed to a terminal.
    WriteFileText(Settings(), "[Config]\nLang=1\n[PCMode]\nCount=3\n0=" + BlockText(Scene("First", 41)) +
                                  "\n1=" + m_damagedText + "\n2=" + BlockText(Scene("Third", 43)) +
                                  "\n[PCModeName]\n0=First\n1=Ba\x1bss\n2=Third\n");
  }
  [[nodiscard]] std::string Settings() const { return File("settings.ini"); }
  /// The damaged record whole at position, with Count covering count positions.
  void ExpectDamagedKeptAt(int position, int count) {
    CIniStore store;
    ASSERT_EQ(store.Load(Settings()), FileReadStatus::Ok);
    // Compared as text, because this block no longer decodes to anything that could be compared as
    // a record.
    EXPECT_EQ(store.GetText("PCMode", std::to_string(position)), m_damagedText);
    EXPECT_EQ(store.GetText("PCModeName", std::to_string(position)), "Ba\x1bss");
    EXPECT_EQ(store.GetInteger("PCMode", "Count", -1), count);
  }
  // Set in SetUp and compared with the file after each command, so it must not change during a
  // test.
  std::string m_damagedText;
};

// One row of the command table. The rows are built outside a fixture, where the test folder is not
// known, so EXTRA_FILE and OUT_FILE stand in args until the test body puts real paths there.
struct DamagedCommandCase {
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> names;  // presets listed afterwards
  int damagedAt;                   // where the damaged record is afterwards
};

class CliDamagedPresetCommand : public CliDamagedPresetTest,
                                public ::testing::WithParamInterface<DamagedCommandCase> {};

TEST_P(CliDamagedPresetCommand, WarnsNamingItAndKeepsItsText) {
  const DamagedCommandCase& c = GetParam();
  // Written for all rows, though only the import row uses it.
  WriteScene("extra.ziv", Scene("Extra", 44));
  std::vector<std::string> args = c.args;
  // Taken by reference so that the replacement changes the argument list itself.
  for (std::string& arg : args) {
    if (arg == "EXTRA_FILE") arg = File("extra.ziv");
    if (arg == "OUT_FILE") arg = File("out.ziv");
  }
  args.push_back("--settings");
  args.push_back(Settings());
  const ProcessResult r = Cli(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  // Its position and its name, made printable.
  EXPECT_TRUE(Contains(r.err, "velmora-cli: " + Settings() +
                                  ": the PC preset at position 1 \"Ba?ss\" cannot be used (its "
                                  "stored parameters fail their check); it is left out and kept in "
                                  "the file as it is\n"))
      << r.err;
  EXPECT_EQ(ListNames({"--settings", Settings()}), c.names);
  // A rewrite puts it after the presets; a command that only reads leaves the file.
  ExpectDamagedKeptAt(c.damagedAt, static_cast<int>(c.names.size()) + 1);
}

// Rows that only read leave the record at 1 with Count 3. Import saves First, Third and Extra as 0
// to 2, so the record moves to 3 and Count becomes 4. Deleting First leaves Third at 0 and the
// record at 1 again, now with Count 2. In each row Count is the listed names plus one.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliDamagedPresetCommand,
    ::testing::Values(
        DamagedCommandCase{{"presets", "list"}, 0, {"First", "Third"}, 1},
        DamagedCommandCase{{"presets", "list", "--json"}, 0, {"First", "Third"}, 1},
        DamagedCommandCase{{"presets", "show", "third"}, 0, {"First", "Third"}, 1},
        DamagedCommandCase{{"presets", "export", "First", "OUT_FILE"}, 0, {"First", "Third"}, 1},
        DamagedCommandCase{{"presets", "import", "EXTRA_FILE"}, 0, {"First", "Third", "Extra"}, 3},
        DamagedCommandCase{{"presets", "delete", "First", "--yes"}, 0, {"Third"}, 1},
        DamagedCommandCase{{"presets", "show", "Bass"}, 1, {"First", "Third"}, 1}));

TEST_F(CliDamagedPresetTest, ImportThenDeleteKeepsTheRawTextByteForByte) {
  ASSERT_EQ(Cli({"presets", "import", "--settings", Settings(), WriteScene("x.ziv", Scene("X", 45))})
                .exitCode,
            0);
  ASSERT_EQ(Cli({"presets", "delete", "--settings", Settings(), "X", "--yes"}).exitCode, 0);
  // The record has moved with each save: to 3 behind First, Third and X, back to 2 without X, and
  // now to 1 behind Third, with Count 2.
  ASSERT_EQ(Cli({"presets", "delete", "--settings", Settings(), "First", "--yes"}).exitCode, 0);
  ExpectDamagedKeptAt(1, 2);
  // Read as plain text, because going through the INI library could hide a change in how the line
  // is written.
  const std::string file = ReadFileText(Settings());
#ifdef _WIN32
  const char* newline = "\r\n";  // the INI library ends lines the platform's way
#else
  const char* newline = "\n";
#endif
  // The line ending is part of the search, so nothing may have been added after the block text
  // either.
  EXPECT_TRUE(Contains(file, m_damagedText + newline)) << "the line as it was";
  // Third has changed position; its volume of 43 shows that name and block moved together.
  const ProcessResult show = Cli({"presets", "show", "--raw", "--settings", Settings(), "Third"});
  EXPECT_TRUE(Contains(show.out, "MainVol                      43")) << show.out;
}

// Saving into a device slot copies the box's current slot. From a protected slot of a
// locked box that would hand its contents to anyone who recalls the copy.
class CliProtectedCopyTest : public CliBoxRig {
 protected:
  // The box starts on slot 0, which is USER-1, and keeps its slots in a state file that the test
  // can read without going through the program.
  void SetUp() override {
    StartBox({"--password", "123456", "--slot", "0", "--state", File("box.state")});
  }
  /// The two bytes of Box2_EQ4_Gain in slot n of the box's state file, as a signed word.
  int StateGain(int slot) {
    const std::vector<std::uint8_t> bytes = StateSlot(File("box.state"), slot);
    // Both bytes must be there, so the slot needs at least 461. The function returns a value and
    // cannot use ASSERT, so it records the failure and returns 0.
    if (bytes.size() < static_cast<std::size_t>(kGainOffset) + 2) {
      ADD_FAILURE() << "no slot " << slot << " in the state file";
      return 0;
    }
    // The low byte comes first. For -350 the bytes are A2 and FE, which join to 65186, and the
    // cast to 16 bits signed gives 65186 - 65536 = -350.
    return static_cast<std::int16_t>(bytes[kGainOffset] | (bytes[kGainOffset + 1] << 8));
  }
  static constexpr int kGainOffset = 459;  // Box2_EQ4_Gain
};

TEST_F(CliProtectedCopyTest, ASaveFromALockedProtectedSlotIsRefused) {
  // The administrator tunes USER-1 and stores it.
  ProcessResult r = Box({"set", "--login", "--password-stdin", "Box2_EQ4_Gain=-350"}, "123456\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Box({"save", "USER-1", "--yes", "--login", "--password-stdin"}, "123456\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(StateGain(0), -350);
  const int user6Before = StateGain(5);
  // If USER-6 already held -350, a copy that should have been refused could not be seen.
  ASSERT_NE(user6Before, -350);

  // Without the sign-in, on USER-1: no copy into USER-6.
  m_tap->Clear();
  // The sign-in of the earlier commands does not carry over; each run has to bring its own.
  r = Box({"save", "-y", "USER-6"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "velmora-cli: Sorry, you do not have permission to operate. (the box is on the "
            "protected slot USER-1, whose contents may not be copied to USER-6; sign in with "
            "--login)\n");
  EXPECT_TRUE(m_tap->Frames(0x9E).empty()) << "nothing reached the box";
  // Also moves the box off USER-1, so the next refusal can only come from the target slot.
  ASSERT_EQ(Box({"recall", "USER-6"}).exitCode, 0);
  EXPECT_EQ(StateGain(5), user6Before);

  // A protected target still names the target.
  r = Box({"save", "-y", "USER-2"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "(USER-2 is protected; sign in with --login)")) << r.err;

  // Signed in, the administrator may copy USER-1.
  ASSERT_EQ(Box({"recall", "USER-1"}).exitCode, 0);
  r = Box({"save", "-y", "USER-6", "--login", "--password-stdin"}, "123456\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Counted since the tap was cleared before the first refusal, so a single frame also shows that
  // the refused save to USER-2 sent none.
  EXPECT_EQ(m_tap->Frames(0x9E).size(), 1u);
  EXPECT_EQ(StateGain(5), -350);
}

}  // namespace
}  // namespace velmora::testing
