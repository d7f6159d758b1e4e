/*
 * Runs whole batches of scene files through ImportScenes and checks the counts, the report texts
 * in both languages, the preset list and what a reload from disk gives. The fixture saves one
 * preset, Bass, before a test begins; the test then writes its scene files to a private folder and
 * scripts the answers to the duplicate question. Results are judged twice where it matters, once
 * in m_list and once through Reloaded, because an import has to change both or neither. The script
 * position m_asked carries on through a test, so a later script starts where the earlier one
 * stopped.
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
using testing::WriteAll;

// Equal arguments give equal records, which lets a test rebuild an expected preset instead of
// keeping a copy.
SceneRecord MakeRecord(const std::string& name, unsigned seed) {
  SceneRecord record;
  record.SetName(name);
  record.Block() = testing::ValidPatternBlock(seed);
  return record;
}

class SceneImport : public ::testing::Test {
 protected:
  // The returned 0 is the position of Bass, so the first scene a test imports is expected at 1.
  void SetUp() override {
    m_settings = m_dir.File("config_4x6_31.ini");
    ASSERT_EQ(AppendPcPreset(m_store, m_list, MakeRecord("Bass", 100), m_settings), 0);
  }

  // Returns the full path so that calls can be placed straight into a file list; the files are
  // written in the order of that list.
  std::string Scene(const std::string& file, const std::string& name, unsigned seed) {
    const std::string path = m_dir.File(file);
    EXPECT_EQ(WriteSceneFile(path, MakeRecord(name, seed)), SceneFileError::None);
    return path;
  }

  // A question that answers from a script and counts how often it was asked.
  DuplicateQuestion Answers(std::vector<DuplicateAnswer> answers) {
    // Once the script has run out, the answer is Other and m_asked stays where it is. With an
    // empty script the counter therefore remains 0. The closure points back to the fixture and may
    // be used only while the test is running.
    return [this, answers](const std::string&) {
      return m_asked < answers.size() ? answers[m_asked++] : DuplicateAnswer::Other;
    };
  }

  // A separate store is filled from the settings file, as after a restart, so that nothing held in
  // m_store can hide a missing write.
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

// The three files take three different paths: added, failed to read, and refused as a duplicate
// because BASS equals Bass without regard to case.
TEST_F(SceneImport, OneGoodOneUnreadableOneDuplicateAnsweringNo) {
  const std::vector<std::string> files = {Scene("Alpha.ziv", "Alpha", 1),
                                          DataFile("scene_wrong_sum.ziv"),
                                          Scene("dup.ziv", "BASS", 2)};
  const SceneImportResult r = ImportScenes(m_store, m_list, m_settings, files,
                                           Answers({DuplicateAnswer::No}));

  EXPECT_EQ(r.report_en,
            "1 scene file imported.\n"
            "Fail to read 1 files. scene_wrong_sum.ziv \n"
            "1 scenes have already existed：dup.ziv ");
  EXPECT_EQ(r.report_cn,
            "1个场景文件导入成功。\n"
            "1个场景文件读取失败：scene_wrong_sum.ziv \n"
            "1个场景已经存在：dup.ziv ");
  // Language 0 selects the Chinese text and 1 the English one.
  EXPECT_EQ(r.Report(0), r.report_cn);
  EXPECT_EQ(r.Report(1), r.report_en);
  EXPECT_EQ(m_asked, 1u);
  EXPECT_EQ(r.select_position, 1);
  ASSERT_EQ(r.read_errors.size(), 1u);
  // The failure keeps its precise cause next to the file, which the report text does not show.
  EXPECT_EQ(r.read_errors[0].second, SceneFileError::BadCheckByte);
  // Per file, in order, for a caller that words its own lines.
  ASSERT_EQ(r.files.size(), 3u);
  EXPECT_EQ(r.files[0].path, files[0]);
  EXPECT_EQ(r.files[0].outcome, SceneImportOutcome::Imported);
  EXPECT_EQ(r.files[0].name, "Alpha");
  EXPECT_EQ(r.files[1].outcome, SceneImportOutcome::ReadFailed);
  EXPECT_EQ(r.files[1].error, SceneFileError::BadCheckByte);
  EXPECT_EQ(r.files[2].outcome, SceneImportOutcome::AlreadyExisting);
  EXPECT_EQ(r.files[2].name, "BASS");
  // The saved list must match the one in memory after a run that was only partly successful.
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
  // The last two rows reach the fallbacks: a blank scene name gives way to the trimmed file name,
  // and a blank file name to Scene.
  const Case cases[] = {
      {"lead.ziv", "  lead and trail  ", "lead and trail"},
      {"tabs.ziv", "\tfront stage\t", "front stage"},
      {"  Door kit .ZIV", "   ", "Door kit"},  // only spaces: the file's name
      {"   .ziv", "", "Scene"},                 // the file's name is blank too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::size_t before = m_list.size();
    const SceneImportResult r =
        ImportScenes(m_store, m_list, m_settings, {Scene(c.file, c.stored, 7)}, Answers({}));
    ASSERT_EQ(r.imported, 1);
    // An ASSERT, because the checks on back() would otherwise look at the preset of an earlier
    // case.
    ASSERT_EQ(m_list.size(), before + 1);
    EXPECT_EQ(m_list.back().Name(), c.shown);
    EXPECT_EQ(Reloaded().back().Name(), c.shown) << "the same after a restart";
  }
  // A name that differs from one in the list only by its spaces is that name.
  const SceneImportResult dup =
      ImportScenes(m_store, m_list, m_settings, {Scene("again.ziv", "  Bass ", 8)}, Answers({DuplicateAnswer::No}));
  // The duplicate is found after trimming, so "  Bass " is compared as Bass and brings up the one
  // question of this test.
  EXPECT_EQ(m_asked, 1u);
  EXPECT_EQ(dup.already_existing, 1);
}

// One Yes at a.ziv lasts for the batch. Later clashes with Bass and with New, itself added by
// b.ziv, go in without a question, so the list grows from 1 to 5.
TEST_F(SceneImport, YesImportsEveryLaterDuplicateWithoutAsking) {
  const std::vector<std::string> files = {Scene("a.ziv", "bass", 1), Scene("b.ziv", "New", 2),
                                          Scene("c.ziv", "BaSs", 3), Scene("d.ziv", "new", 4)};
  const SceneImportResult r = ImportScenes(m_store, m_list, m_settings, files,
                                           Answers({DuplicateAnswer::Yes}));
  EXPECT_EQ(m_asked, 1u);
  EXPECT_EQ(r.imported, 4);
  EXPECT_EQ(r.already_existing, 0);
  // Several scenes were added, so none is singled out for selection; added_positions lists them
  // all.
  EXPECT_EQ(r.select_position, std::nullopt);
  EXPECT_EQ(r.added_positions, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(r.report_en, "4 scene file imported.\n");
  EXPECT_EQ(Reloaded().size(), 5u);
}

// The clash may be with a scene from the same batch: b.ziv meets the New of a.ziv. After that No,
// c.ziv is skipped in silence.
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

// Unlike Yes and No, Other is not remembered, so the second duplicate uses up the second scripted
// answer.
TEST_F(SceneImport, OtherAnswerSkipsAndAsksAgain) {
  const std::vector<std::string> files = {Scene("a.ziv", "bass", 1), Scene("b.ziv", "BASS", 2)};
  const SceneImportResult r = ImportScenes(
      m_store, m_list, m_settings, files, Answers({DuplicateAnswer::Other, DuplicateAnswer::Yes}));
  EXPECT_EQ(m_asked, 2u);
  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.already_existing_list, "a.ziv ");
  EXPECT_EQ(r.select_position, 1);
}

// Saving fails because the folder "gone" is never made. The reading itself succeeds, which is why
// the outcome is AddFailed and the scene name is known.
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
  // A scene that could not be saved must not stay in the list, or the list would differ from the
  // settings file.
  EXPECT_EQ(m_list.size(), 1u);
  EXPECT_EQ(Reloaded(), m_list);
}

TEST_F(SceneImport, AllFixtureFailuresAreReadFailures) {
  // A scene written in lower-case digits reads (the fixture of that name holds values
  // out of range, so this one is made here with a block the box may hold).
  std::string value = EncodeProfileStruct(MakeRecord("Fixture", 9).ToBytes());
  // The cast to unsigned char keeps the argument in the range std::tolower accepts.
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  WriteAll(m_dir.File("lowercase.ziv"), "[ZIVConfig]\r\ndata=" + value + "\r\n");
  const std::vector<std::string> files = {
      DataFile("scene_no_check_byte.ziv"), DataFile("scene_missing_pair.ziv"),
      DataFile("scene_missing_key.ziv"), DataFile("scene_not_ini.ziv"),
      m_dir.File("absent.ziv"), m_dir.File("lowercase.ziv")};
  const SceneImportResult r = ImportScenes(m_store, m_list, m_settings, files, Answers({}));
  EXPECT_EQ(r.read_failures, 5);
  EXPECT_EQ(r.imported, 1);
  // Names appear in the order the files were given, with a space after each, the last one
  // included.
  EXPECT_EQ(r.read_failure_list,
            "scene_no_check_byte.ziv scene_missing_pair.ziv scene_missing_key.ziv "
            "scene_not_ini.ziv absent.ziv ");
  EXPECT_EQ(m_list.back().Name(), "Fixture");
}

}  // namespace
}  // namespace velmora
