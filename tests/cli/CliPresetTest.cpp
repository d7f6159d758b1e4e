// velmora-cli presets: the PC presets of the settings file, listed, shown, exported,
// imported and deleted by the preset rules, with the import report in the settings'
// language.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "effect/EffectBlock.h"
#include "effect/HexCrcText.h"
#include "effect/IniStore.h"
#include "effect/SceneFile.h"
#include "tests/cli/CliTestSupport.h"

namespace velmora::testing {
namespace {

SceneRecord Scene(const std::string& name, int mainVol) {
  SceneRecord record;
  record.SetName(name);
  record.Block() = kDefaultEffectBlock;
  record.Block().SetByte(block_offset::kMainVol, static_cast<std::uint8_t>(mainVol));
  return record;
}

std::string BlockText(const SceneRecord& record) { return HexCrcText::Encode(record.Block().data()); }

class CliPresetTest : public CliTest {
 protected:
  std::string WriteScene(const std::string& file, const SceneRecord& record) {
    const std::string path = File(file);
    WriteFileText(path, SceneText(record));
    return path;
  }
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

  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  const std::string b = WriteScene("b.ziv", Scene("Vocal", 61));
  ProcessResult r = Cli({"presets", "import", a, b});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "2 scene file imported.\n");
  ASSERT_TRUE(std::filesystem::exists(DefaultSettingsPath()));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Bass", "Vocal"}));

  r = Cli({"presets", "list", "--json"});
  const auto list = nlohmann::json::parse(r.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["position"], 1);
  EXPECT_EQ(list[1]["name"], "Vocal");

  // Names are found ignoring case.
  r = Cli({"presets", "show", "VOCAL"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out)[0], "name: Vocal");
  EXPECT_NE(r.out.find("MainVol                      61  1dB\n"), std::string::npos) << r.out;

  r = Cli({"presets", "export", "bass", File("out.ziv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Exporting the scene successfully\n");
  EXPECT_EQ(ReadFileText(File("out.ziv")), SceneText(Scene("Bass", 50)));
  // An existing file needs --force.
  r = Cli({"presets", "export", "Vocal", File("out.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFileText(File("out.ziv")), SceneText(Scene("Bass", 50)));
  r = Cli({"presets", "export", "Vocal", File("out.ziv"), "--force"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadSceneFile(File("out.ziv")).record, Scene("Vocal", 61));

  r = Cli({"presets", "delete", "BASS", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ListNames(), std::vector<std::string>{"Vocal"});
}

TEST_F(CliPresetTest, UnknownNamesAreRefused) {
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  ASSERT_EQ(Cli({"presets", "import", a}).exitCode, 0);
  const std::string before = ReadFileText(DefaultSettingsPath());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"presets", "show", "Treble"},
           {"presets", "export", "Treble", File("t.ziv")},
           {"presets", "delete", "Treble", "--yes"}}) {
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 1) << args[1];
    EXPECT_EQ(r.err, "velmora-cli: No PC preset named \"Treble\"\n");
  }
  EXPECT_FALSE(std::filesystem::exists(File("t.ziv")));
  EXPECT_EQ(ReadFileText(DefaultSettingsPath()), before);
}

TEST_F(CliPresetTest, DeleteWithoutConfirmationChangesNothing) {
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  ASSERT_EQ(Cli({"presets", "import", a}).exitCode, 0);
  const std::string before = ReadFileText(DefaultSettingsPath());
  // Standard input is a pipe, not a terminal: nobody can be asked.
  const ProcessResult r = Cli({"presets", "delete", "Bass"}, "y\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileText(DefaultSettingsPath()), before);
}

TEST_F(CliPresetTest, DeleteAsksOnATerminal) {
  ASSERT_EQ(Cli({"presets", "import", WriteScene("a.ziv", Scene("Bass", 50)),
                 WriteScene("b.ziv", Scene("Vocal", 51))})
                .exitCode,
            0);
  ProcessResult r = CliOnTerminal({"presets", "delete", "Bass"},
                                  {{"Whether you want to delete the selected scene? [y/N] ", "n\r"}});
  ASSERT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Bass", "Vocal"}));
  r = CliOnTerminal({"presets", "delete", "Bass"},
                    {{"Whether you want to delete the selected scene? [y/N] ", "y\r"}});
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
  WriteFileText(bad, "[ZIVConfig]\r\ndata=00\r\n");
  const std::string dup = WriteScene("dup.ziv", Scene("BASS", 40));

  const ProcessResult r = Cli({"presets", "import", "--settings", settings, good, bad, dup});
  EXPECT_EQ(r.exitCode, 1);  // a file could not be read
  EXPECT_EQ(r.out,
            "1 scene file imported.\n"
            "Fail to read 1 files. bad.ziv \n"
            "1 scenes have already existed：dup.ziv \n");
  EXPECT_NE(r.err.find("bad.ziv: " + std::string(SceneFileErrorText(SceneFileError::WrongLength))),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ListNames({"--settings", settings}), (std::vector<std::string>{"Bass", "Vocal"}));
}

TEST_F(CliPresetTest, AllowDuplicatesImportsEveryDuplicate) {
  const std::string settings = File("settings.ini");
  const std::string one = WriteScene("one.ziv", Scene("Bass", 50));
  const std::string two = WriteScene("two.ziv", Scene("bass", 51));
  ASSERT_EQ(Cli({"presets", "import", "--settings", settings, one}).exitCode, 0);
  const ProcessResult r =
      Cli({"presets", "import", "--settings", settings, "--allow-duplicates", one, two});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "2 scene file imported.\n");
  EXPECT_EQ(ListNames({"--settings", settings}),
            (std::vector<std::string>{"Bass", "Bass", "bass"}));
}

TEST_F(CliPresetTest, ImportReportFollowsTheInterfaceLanguage) {
  const std::string settings = File("settings.ini");
  WriteFileText(settings, "[Config]\r\nLang=0\r\n");
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  ASSERT_EQ(Cli({"presets", "import", "--settings", settings, a}).exitCode, 0);
  const ProcessResult r = Cli({"presets", "import", "--settings", settings, a, File("none.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "0个场景文件导入成功。\n"
            "1个场景文件读取失败：none.ziv \n"
            "1个场景已经存在：a.ziv \n");
  // The language key survives the rewrite of the preset sections.
  CIniStore store;
  ASSERT_EQ(store.Load(settings), FileReadStatus::Ok);
  EXPECT_EQ(store.GetInteger("Config", "Lang", 1), 0);
}

TEST_F(CliPresetTest, CountAndKeysThatDisagreeAreRewrittenContiguously) {
  // Count 3, but position 1 has no name: two presets load.
  const SceneRecord first = Scene("First", 41), second = Scene("Second", 42), third = Scene("Third", 43);
  const std::string settings = File("settings.ini");
  WriteFileText(settings,
                "[Config]\nLang=1\n[PCMode]\nCount=3\n0=" + BlockText(first) + "\n1=" +
                    BlockText(second) + "\n2=" + BlockText(third) +
                    "\n[PCModeName]\n0=First\n2=Third\n");
  EXPECT_EQ(ListNames({"--settings", settings}), (std::vector<std::string>{"First", "Third"}));

  // Importing and deleting again saves the list twice; the second save holds exactly
  // the two loaded presets under keys 0 and 1 with Count 2.
  const std::string extra = WriteScene("extra.ziv", Scene("Extra", 44));
  ASSERT_EQ(Cli({"presets", "import", "--settings", settings, extra}).exitCode, 0);
  ASSERT_EQ(Cli({"presets", "delete", "--settings", settings, "Extra", "--yes"}).exitCode, 0);

  CIniStore store;
  ASSERT_EQ(store.Load(settings), FileReadStatus::Ok);
  EXPECT_EQ(store.GetInteger("PCMode", "Count", -1), 2);
  EXPECT_EQ(store.Keys("PCMode"), (std::vector<std::string>{"Count", "0", "1"}));
  EXPECT_EQ(store.Keys("PCModeName"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(store.GetText("PCMode", "0"), BlockText(first));
  EXPECT_EQ(store.GetText("PCMode", "1"), BlockText(third));
  EXPECT_EQ(store.GetText("PCModeName", "0"), "First");
  EXPECT_EQ(store.GetText("PCModeName", "1"), "Third");
  EXPECT_EQ(store.GetInteger("Config", "Lang", -1), 1);

  const ProcessResult show = Cli({"presets", "show", "--settings", settings, "third"});
  EXPECT_NE(show.out.find("MainVol                      43  -17dB\n"), std::string::npos) << show.out;
}

TEST_F(CliPresetTest, ASettingsFileThatCannotBeReadIsNeverOverwritten) {
  // A folder where the settings file should be: reading fails, nothing is written.
  const std::string folder = File("settings-folder");
  std::filesystem::create_directory(folder);
  const std::string a = WriteScene("a.ziv", Scene("Bass", 50));
  ProcessResult r = Cli({"presets", "import", "--settings", folder, a});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(folder), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  r = Cli({"presets", "list", "--settings", folder});
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
}  // namespace velmora::testing
