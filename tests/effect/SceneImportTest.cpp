/*
 * Checks that scene files are brought into the PC preset list, that the outcome is reported in
 * Chinese and English, and that the settings file on disk ends up matching the list in memory. The
 * tests start from a private folder whose settings already hold the preset Bass at position 0, so
 * new scenes are expected from position 1 on. They write scene files, run them through
 * ImportScenes or the stepwise CSceneImport with scripted answers to the duplicate question, then
 * compare the result, m_list and a fresh reload. The counter m_asked is shared by the scripts of
 * one test and is not reset between them.
 */
#include "effect/SceneImport.h"

#include <gtest/gtest.h>

#include <cctype>

#include "effect/SceneFile.h"
#include "tests/effect/StorageTestUtil.h"

namespace velmora {
namespace {

using testing::DataFile;
using testing::TempFolder;
using testing::WriteFileText;

// The block depends on the seed alone, so a test can build the same record again and compare it
// with what the import stored.
SceneRecord MakeRecord(const std::string& name, unsigned seed) {
  SceneRecord record;
  record.SetName(name);
  record.Block() = testing::ValidPatternBlock(seed);
  return record;
}

std::vector<std::string> Names(const PcPresetList& list) {
  std::vector<std::string> names;
  for (const SceneRecord& r : list) names.push_back(r.Name());
  return names;
}

class SceneImport : public ::testing::Test {
 protected:
  // Bass is appended and saved here, so the settings file exists before the test body runs. If
  // this ASSERT fails, GoogleTest skips the body.
  void SetUp() override {
    m_settings = m_dir.File("config_4x6_31.ini");
    ASSERT_EQ(AppendPcPreset(m_store, m_list, MakeRecord("Bass", 100), m_settings), 0);
  }

  // File name and scene name are passed separately because the reports list the file name while
  // duplicates are found by the scene name. The check is an EXPECT since ASSERT macros only work
  // in functions returning void.
  std::string Scene(const std::string& file, const std::string& name, unsigned seed) {
    const std::string path = m_dir.File(file);
    EXPECT_EQ(WriteSceneFile(path, MakeRecord(name, seed)), SceneFileError::None);
    return path;
  }

  // A question that answers from a script and counts how often it was asked.
  DuplicateQuestion Answers(std::vector<DuplicateAnswer> answers) {
    // The script is copied into the closure, but m_asked lives in the fixture, so the closure must
    // not outlive it. The counter doubles as the script position: it advances only while answers
    // remain, and a question past the end gets Other, which leaves the duplicate out.
    return [this, answers](const std::string&) {
      return m_asked < answers.size() ? answers[m_asked++] : DuplicateAnswer::Other;
    };
  }

  // Loading into a new store makes the comparison depend on the file on disk; m_store could still
  // hold values that were not written.
  PcPresetList Reloaded() {
    CIniStore store;
    EXPECT_EQ(store.Load(m_settings), FileReadStatus::Ok);
    return LoadPcPresets(store);
  }

  TempFolder m_dir;
  std::string m_settings;
  CIniStore m_store;
  PcPresetList m_list;
  std::size_t m_asked = 0;
};

// BASS counts as a duplicate of Bass because case is ignored, and the broken file between the two
// good ones does not stop the run.
TEST_F(SceneImport, OneGoodOneUnreadableOneDuplicateAnsweringNo) {
  const std::vector<std::string> files = {Scene("Alpha.ziv", "Alpha", 1),
                                          DataFile("scene_wrong_sum.ziv"),
                                          Scene("dup.ziv", "BASS", 2)};
  const SceneImportResult r = ImportScenes(m_store, m_list, m_settings, files,
                                           Answers({DuplicateAnswer::No}));

  // The read failure line ends in a space and a line break, while the line for existing scenes
  // closes the report without a break. Files are listed by name, without their folder.
  EXPECT_EQ(r.report_en,
            "1 scene file imported.\n"
            "Fail to read 1 files. scene_wrong_sum.ziv \n"
            "1 scenes have already existed：dup.ziv ");
  EXPECT_EQ(r.report_cn,
            "1个场景文件导入成功。\n"
            "1个场景文件读取失败：scene_wrong_sum.ziv \n"
            "1个场景已经存在：dup.ziv ");
  EXPECT_EQ(r.Report(0), r.report_cn);
  EXPECT_EQ(r.Report(1), r.report_en);
  EXPECT_EQ(m_asked, 1u);
  // Alpha is the one scene added, and it lands behind Bass at position 1.
  EXPECT_EQ(r.select_position, 1);
  ASSERT_EQ(r.read_errors.size(), 1u);
  EXPECT_EQ(r.read_errors[0].second, SceneFileError::BadCheckByte);
  // Per file, in order, for a caller that words its own lines.
  ASSERT_EQ(r.files.size(), 3u);
  EXPECT_EQ(r.files[0].path, files[0]);
  EXPECT_EQ(r.files[0].outcome, SceneImportOutcome::Imported);
  EXPECT_EQ(r.files[0].name, "Alpha");
  EXPECT_EQ(r.files[1].outcome, SceneImportOutcome::ReadFailed);
  EXPECT_EQ(r.files[1].error, SceneFileError::BadCheckByte);
  EXPECT_EQ(r.files[2].outcome, SceneImportOutcome::AlreadyExisting);
  // The name is the one held in the file, not the spelling Bass already in the list.
  EXPECT_EQ(r.files[2].name, "BASS");
  EXPECT_EQ(Reloaded(), m_list);
  ASSERT_EQ(m_list.size(), 2u);
  EXPECT_EQ(m_list[1], MakeRecord("Alpha", 1));
}

TEST_F(SceneImport, NamesAreStoredAsSaveStoresThemAndReadTheSameAfterARestart) {
  struct Case {
    const char* file;
    const char* stored;
    const char* shown;
  };
  // Surrounding spaces and tabs are cut from the scene name. The fallback to the file name drops
  // the extension whatever its case and trims what is left, so "  Door kit .ZIV" gives Door kit.
  const Case cases[] = {
      {"lead.ziv", "  lead and trail  ", "lead and trail"},
      {"tabs.ziv", "\tfront stage\t", "front stage"},
      {"  Door kit .ZIV", "   ", "Door kit"},  // only spaces: the file's name
      {"   .ziv", "", "Scene"},                 // the file's name is blank too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The list keeps growing over the cases, so this runs from 1 to 4 and the new preset is at the
    // back.
    const std::size_t before = m_list.size();
    const SceneImportResult r =
        ImportScenes(m_store, m_list, m_settings, {Scene(c.file, c.stored, 7)}, Answers({}));
    ASSERT_EQ(r.imported, 1);
    ASSERT_EQ(m_list.size(), before + 1);
    EXPECT_EQ(m_list.back().Name(), c.shown);
    EXPECT_EQ(Reloaded().back().Name(), c.shown) << "the same after a restart";
  }
  // A name that differs from one in the list only by its spaces is that name.
  const SceneImportResult dup =
      ImportScenes(m_store, m_list, m_settings, {Scene("again.ziv", "  Bass ", 8)}, Answers({DuplicateAnswer::No}));
  // The imports in the loop used an empty script, so the counter was still 0 and this question
  // took the No.
  EXPECT_EQ(m_asked, 1u);
  EXPECT_EQ(dup.already_existing, 1);
}

// The question comes up at a.ziv, whose bass matches Bass. The Yes then also covers c.ziv, and
// d.ziv, whose new matches the scene that b.ziv added moments before.
TEST_F(SceneImport, YesImportsEveryLaterDuplicateWithoutAsking) {
  const std::vector<std::string> files = {Scene("a.ziv", "bass", 1), Scene("b.ziv", "New", 2),
                                          Scene("c.ziv", "BaSs", 3), Scene("d.ziv", "new", 4)};
  const SceneImportResult r = ImportScenes(m_store, m_list, m_settings, files,
                                           Answers({DuplicateAnswer::Yes}));
  EXPECT_EQ(m_asked, 1u);
  EXPECT_EQ(r.imported, 4);
  EXPECT_EQ(r.already_existing, 0);
  // With four scenes added there is no single position to select.
  EXPECT_EQ(r.select_position, std::nullopt);
  EXPECT_EQ(r.added_positions, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(r.report_en, "4 scene file imported.\n");
  EXPECT_EQ(Reloaded().size(), 5u);
}

// NEW in b.ziv clashes with the scene a.ziv has just added and brings up the question. The No also
// settles c.ziv, which is skipped without a second question.
TEST_F(SceneImport, NoSkipsDuplicatesFoundDuringTheImportToo) {
  const std::vector<std::string> files = {Scene("a.ziv", "New", 1), Scene("b.ziv", "NEW", 2),
                                          Scene("c.ziv", "bass", 3)};
  const SceneImportResult r = ImportScenes(m_store, m_list, m_settings, files,
                                           Answers({DuplicateAnswer::No}));
  EXPECT_EQ(m_asked, 1u);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.already_existing_list, "b.ziv c.ziv ");
  EXPECT_EQ(r.report_en, "1 scene file imported.\n2 scenes have already existed：b.ziv c.ziv ");
}

// Other holds for one file only: a.ziv is skipped, b.ziv brings up the question again, and the Yes
// lets it in at position 1.
TEST_F(SceneImport, OtherAnswerSkipsAndAsksAgain) {
  const std::vector<std::string> files = {Scene("a.ziv", "bass", 1), Scene("b.ziv", "BASS", 2)};
  const SceneImportResult r = ImportScenes(
      m_store, m_list, m_settings, files, Answers({DuplicateAnswer::Other, DuplicateAnswer::Yes}));
  EXPECT_EQ(m_asked, 2u);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.already_existing_list, "a.ziv ");
  EXPECT_EQ(r.select_position, 1);
}

// The folder "gone" does not exist, so the settings cannot be written there. Both files read well
// and are still counted as failures, with their scene names kept in the result.
TEST_F(SceneImport, FailedSaveIsAnAddFailure) {
  const std::vector<std::string> files = {Scene("a.ziv", "One", 1), Scene("b.ziv", "Two", 2)};
  const SceneImportResult r =
      ImportScenes(m_store, m_list, m_dir.File("gone/config.ini"), files, Answers({}));
  EXPECT_EQ(r.imported, 0);
  EXPECT_EQ(r.add_failures, 2);
  EXPECT_EQ(r.report_en, "0 scene file imported.\nFail to add 2 files. a.ziv b.ziv \n");
  EXPECT_EQ(r.report_cn, "0个场景文件导入成功。\n2个场景文件添加失败：a.ziv b.ziv \n");
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[1].outcome, SceneImportOutcome::AddFailed);
  EXPECT_EQ(r.files[1].name, "Two");
  // The failed additions are out of the list again, and the settings file from SetUp still holds
  // Bass alone.
  EXPECT_EQ(m_list.size(), 1u);
  EXPECT_EQ(Reloaded(), m_list);
}

TEST_F(SceneImport, AllFixtureFailuresAreReadFailures) {
  // A scene written in lower-case digits reads (the fixture of that name holds values
  // out of range, so this one is made here with a block the box may hold).
  std::string value = EncodeProfileStruct(MakeRecord("Fixture", 9).ToBytes());
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  WriteFileText(m_dir.File("lowercase.ziv"), "[ZIVConfig]\r\ndata=" + value + "\r\n");
  // The readable file comes last to show that five failures in a row do not end the run. The file
  // absent.ziv is never created.
  const std::vector<std::string> files = {
      DataFile("scene_no_check_byte.ziv"), DataFile("scene_missing_pair.ziv"),
      DataFile("scene_missing_key.ziv"), DataFile("scene_not_ini.ziv"),
      m_dir.File("absent.ziv"), m_dir.File("lowercase.ziv")};
  const SceneImportResult r = ImportScenes(m_store, m_list, m_settings, files, Answers({}));
  EXPECT_EQ(r.read_failures, 5);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.read_failure_list,
            "scene_no_check_byte.ziv scene_missing_pair.ziv scene_missing_key.ziv "
            "scene_not_ini.ziv absent.ziv ");
  EXPECT_EQ(m_list.back().Name(), "Fixture");
}

TEST_F(SceneImport, AnOutOfRangeSceneIsLeftOutAndReportedInBothLanguages) {
  SceneRecord loud = MakeRecord("Loud", 3);
  // Block channel 2 is CH1 and band 0 is eq1 in the message below. Gains are in hundredths of a
  // dB, so 25600 reads as 256 dB.
  loud.Block().SetWord(block_offset::EqGain(2, 0), 25600);
  const std::string loudPath = m_dir.File("loud.ziv");
  // Writing accepts the out-of-range value; it is the import that turns the scene down.
  ASSERT_EQ(WriteSceneFile(loudPath, loud), SceneFileError::None);
  const std::vector<std::string> files = {loudPath, Scene("ok.ziv", "Fine", 4)};
  const SceneImportResult r = ImportScenes(m_store, m_list, m_settings, files, Answers({}));
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.out_of_range, 1);
  EXPECT_EQ(r.report_en, "1 scene file imported.\n1 files hold values out of range: loud.ziv \n");
  EXPECT_EQ(r.report_cn, "1个场景文件导入成功。\n1个场景文件的参数超出范围：loud.ziv \n");
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[0].outcome, SceneImportOutcome::OutOfRange);
  EXPECT_EQ(r.files[0].name, "Loud");
  ASSERT_EQ(r.files[0].problems.size(), 1u);
  EXPECT_EQ(r.files[0].problems[0].Text(), "CH1.eq1.gain: 256 dB is outside -20..20 dB");
  EXPECT_EQ(Names(Reloaded()), (std::vector<std::string>{"Bass", "Fine"}));
  EXPECT_EQ(m_asked, 0u);
}

// Steps read files into the list and leave the settings file alone; Finish writes it
// once; Abandon leaves the list as it was.
TEST_F(SceneImport, StepsReadFinishWritesOnceAbandonKeepsTheListAsItWas) {
  const std::vector<std::string> files = {Scene("a.ziv", "A", 1), Scene("b.ziv", "B", 2),
                                          Scene("c.ziv", "a", 3)};
  const std::string before = testing::ReadFileText(m_settings);
  {
    // The scope ends the first import before a second one starts on the same list.
    CSceneImport import(m_list, files, Answers({DuplicateAnswer::No}));
    EXPECT_EQ(import.FileCount(), 3u);
    EXPECT_TRUE(import.Step());
    EXPECT_TRUE(import.Step());
    EXPECT_EQ(import.FilesRead(), 2u);
    EXPECT_EQ(m_list.size(), 3u) << "the list grows as files are read";
    EXPECT_EQ(testing::ReadFileText(m_settings), before) << "nothing is written before Finish";
    import.Abandon();
    EXPECT_EQ(m_list.size(), 1u);
    // After Abandon there is nothing more to step through, even though c.ziv was not read.
    EXPECT_FALSE(import.Step());
  }
  EXPECT_EQ(testing::ReadFileText(m_settings), before);

  CSceneImport import(m_list, files, Answers({DuplicateAnswer::No}));
  // Step returns false once no file is left, so the empty loop reads the whole batch.
  while (import.Step()) {
  }
  EXPECT_EQ(testing::ReadFileText(m_settings), before);
  const SceneImportResult r = import.Finish(m_store, m_settings);
  EXPECT_EQ(r.imported, 2);
  EXPECT_EQ(r.already_existing_list, "c.ziv ") << "a scene of the same batch counts as existing";
  // The abandoned run stopped before c.ziv, so the count covers this run alone.
  EXPECT_EQ(m_asked, 1u);
  EXPECT_EQ(Names(Reloaded()), (std::vector<std::string>{"Bass", "A", "B"}));
  EXPECT_EQ(r.added_positions, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace velmora
