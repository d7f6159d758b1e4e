/*
 * Runs CSettingsStore against real files in temporary folders. Language, last folder, delay record
 * and PC presets share one INI file; a setter changes its value and saves, and its result tells
 * whether the file was written. Load comes first where a file may exist, because it also finds out
 * whether that file has to be kept as it is, after which changes are refused. A second store on
 * the same path plays the next run of the program and shows what really reached the disk.
 */
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/AppPaths.h"
#include "effect/HexCrcText.h"
#include "effect/SceneFile.h"
#include "tests/effect/StorageTestUtil.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileText;
using testing::TempFolder;
using testing::WriteFileText;

TEST(SettingsStore, StartsInEnglishAndSwitchingToChineseWritesTheFile) {
  TempFolder dir;
  const AppPaths paths = AppPaths::Compute("/usr/bin/velmora", dir.Path().string());
  CSettingsStore settings(paths.settingsPath);
  // A missing file is the normal first start: it gives the defaults, and loading does not create
  // it.
  EXPECT_EQ(settings.Load(), FileReadStatus::Missing);
  EXPECT_EQ(settings.Language(), kLanguageEnglish);
  EXPECT_FALSE(fs::exists(paths.settingsPath));

  ASSERT_TRUE(settings.SetLanguage(kLanguageChinese));
  ASSERT_TRUE(fs::exists(paths.settingsPath));
  // Read with the plain INI store, so that the key and value in the file are checked apart from
  // CSettingsStore. Chinese is stored as "0".
  CIniStore file;
  ASSERT_EQ(file.Load(paths.settingsPath), FileReadStatus::Ok);
  EXPECT_EQ(file.GetText("Config", "Lang"), "0");

  CSettingsStore next_run(paths.settingsPath);
  EXPECT_EQ(next_run.Load(), FileReadStatus::Ok);
  EXPECT_EQ(next_run.Language(), kLanguageChinese);
}

TEST(SettingsStore, FailedSaveIsReported) {
  TempFolder dir;
  // The folder "gone" is never made, so the file cannot be created.
  CSettingsStore settings(dir.File("gone/config_4x6_31.ini"));
  EXPECT_FALSE(settings.SetLanguage(kLanguageChinese));
  EXPECT_EQ(settings.Language(), kLanguageChinese);  // kept for this run
  // An empty path means a store without a file: loading reports Missing and a setter reports that
  // nothing was saved.
  CSettingsStore in_memory("");
  EXPECT_EQ(in_memory.Load(), FileReadStatus::Missing);
  EXPECT_FALSE(in_memory.SetLanguage(kLanguageChinese));
}

TEST(SettingsStore, TheLastFolderIsKeptForTheNextRun) {
  TempFolder dir;
  const std::string path = dir.File("config_4x6_31.ini");
  CSettingsStore settings(path);
  settings.Load();
  EXPECT_EQ(settings.LastFolder(), "");
  // The space and the non-ASCII character must survive the trip through the file.
  const std::string folder = "/home/installer/Documents/车 scenes";
  ASSERT_TRUE(settings.SetLastFolder(folder));
  // Refused before it replaces anything: the next run still finds the earlier folder.
  EXPECT_FALSE(settings.SetLastFolder("/tmp/a\n[Config]")) << "a line break would start a section";

  CSettingsStore next_run(path);
  next_run.Load();
  EXPECT_EQ(next_run.LastFolder(), folder);
}

TEST(SettingsStore, DelayRecordRoundTrips) {
  TempFolder dir;
  const std::string path = dir.File("config_4x6_31.ini");
  const CarDelayBytes record = testing::PatternBytes<kCarDelayRecordSize>(5);
  {
    // This store is gone before the next one loads, so the record can only come from the file.
    CSettingsStore settings(path);
    ASSERT_TRUE(settings.SetDelayRecord(record));
  }
  CSettingsStore settings(path);
  ASSERT_EQ(settings.Load(), FileReadStatus::Ok);
  // A full record takes 466 characters, its check included; WrongCheck relies on this length.
  EXPECT_EQ(settings.Store().GetText("Config", "Delay")->size(), 466u);
  EXPECT_EQ(settings.DelayRecord(), record);
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for the negative values a plain char can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One text for the Delay key and whether DelayRecord should give a record for it; what names the
// case when it fails.
struct DelayCase {
  const char* what;
  std::string text;
  bool accepted;
};

class SettingsDelayText : public ::testing::TestWithParam<DelayCase> {};

TEST_P(SettingsDelayText, AcceptsOnlyValidTexts) {
  CSettingsStore settings("");
  // Written through Store(), past SetDelayRecord, because that one takes a record and could not
  // put a bad text there.
  ASSERT_TRUE(settings.Store().SetText("Config", "Delay", GetParam().text));
  EXPECT_EQ(settings.DelayRecord().has_value(), GetParam().accepted) << GetParam().what;
}

// A valid text of full length. Three of the refused texts below are this one with a single change.
const std::string kGood = HexCrcText::Encode(testing::PatternBytes<kCarDelayRecordSize>(6));

std::string WrongCheck() {
  std::string text = kGood;
  // Index 465 is the last character. A '0' becomes '1' and anything else '0', so the digit always
  // differs and is still a valid one.
  text[465] = text[465] == '0' ? '1' : '0';
  return text;
}

// The longer text carries a correct check, so its length alone gets it refused. A shorter one with
// a correct check is accepted, but an empty text is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsDelayText,
    ::testing::Values(DelayCase{"valid", kGood, true},
                      DelayCase{"lower case", Lower(kGood), false},
                      DelayCase{"wrong check of 466", WrongCheck(), false},
                      DelayCase{"odd length", kGood.substr(0, 465), false},
                      DelayCase{"longer than the record",
                                HexCrcText::Encode(std::vector<std::uint8_t>(233, 1)), false},
                      DelayCase{"shorter record", HexCrcText::Encode(std::vector<std::uint8_t>(10, 1)),
                                true},
                      DelayCase{"empty", "", false}));

TEST(SettingsStore, ShorterDelayTextFillsTheStart) {
  CSettingsStore settings("");
  ASSERT_TRUE(settings.Store().SetText("Config", "Delay",
                                       HexCrcText::Encode(std::vector<std::uint8_t>{7, 8})));
  const std::optional<CarDelayBytes> record = settings.DelayRecord();
  ASSERT_TRUE(record);
  // Value-initialized, so the bytes after the two given ones are expected to be zero.
  CarDelayBytes expected{};
  expected[0] = 7;
  expected[1] = 8;
  EXPECT_EQ(*record, expected);
}

TEST(SettingsStore, PcPresetsAndLanguageShareTheFile) {
  TempFolder dir;
  const std::string path = dir.File("config_4x6_31.ini");
  CSettingsStore settings(path);
  ASSERT_TRUE(settings.SetLanguage(kLanguageChinese));
  PcPresetList list = settings.LoadPcPresets();
  SceneRecord record;
  record.SetName("Bass");
  // The answer is the index of the new preset; -1 would mean that it was not added.
  EXPECT_EQ(settings.AppendPcPreset(list, record), 0);

  SceneRecord scene;
  scene.SetName("bass");
  scene.Block() = kDefaultEffectBlock;
  ASSERT_EQ(WriteSceneFile(dir.File("b.ziv"), scene), SceneFileError::None);
  // Yes is the answer should the import ask about "bass" beside "Bass". The scene is added as a
  // second entry and does not replace the first, hence the two presets at the end.
  const SceneImportResult r = settings.ImportScenes(
      list, {dir.File("b.ziv")}, [](const std::string&) { return DuplicateAnswer::Yes; });
  EXPECT_EQ(r.imported, 1);

  CSettingsStore reloaded(path);
  ASSERT_EQ(reloaded.Load(), FileReadStatus::Ok);
  // Saving presets must leave the language in the file, and the list in memory must match what was
  // saved.
  EXPECT_EQ(reloaded.Language(), kLanguageChinese);
  EXPECT_EQ(reloaded.LoadPcPresets(), list);
  EXPECT_EQ(list.size(), 2u);
}

// A file that was read but whose presets cannot be (a damaged Count, UTF-16 text) is
// kept as it is too: a rewrite would drop every preset it holds.
TEST(SettingsStore, AFileWhosePresetsCannotBeReadIsKept) {
  TempFolder dir;
  const std::string block = HexCrcText::Encode(kDefaultEffectBlock.data());
  // The first file holds a usable preset that a rewrite would lose. The second is a UTF-16 byte
  // order mark and "[C" in two-byte units; its length of 6 is given because the zero bytes would
  // otherwise end the text early.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"[Config]\nLang=0\n[PCMode]\nCount=-1\n0=" + block + "\n[PCModeName]\n0=Old\n",
       "its Count is \"-1\", not a number of presets"},
      {std::string("\xFF\xFE[\0C\0", 6), "it is UTF-16 text, not UTF-8"},
  };
  for (const auto& [text, reason] : files) {
    const std::string path = dir.File("config_4x6_31.ini");
    WriteFileText(path, text);
    CSettingsStore settings(path);
    // Ok only says that the file was read. Whether it may be written is a separate question,
    // answered by IsFileKept.
    ASSERT_EQ(settings.Load(), FileReadStatus::Ok);
    EXPECT_TRUE(settings.IsFileKept()) << reason;
    EXPECT_EQ(settings.KeptReason(), reason);
    EXPECT_STREQ(settings.KeptMessage(), kMsgPcPresetsKept);
    PcPresetList list = settings.LoadPcPresets();
    SceneRecord record;
    record.SetName("Bass");
    EXPECT_EQ(settings.AppendPcPreset(list, record), -1);
    EXPECT_FALSE(settings.SetLanguage(kLanguageEnglish));
    // Compared byte for byte after both refused changes.
    EXPECT_EQ(ReadFileText(path), text);
  }
  // A whole file is not kept.
  const std::string path = dir.File("good.ini");
  // The same preset with a Count that matches it, so the store has nothing to protect.
  WriteFileText(path, "[PCMode]\nCount=1\n0=" + block + "\n[PCModeName]\n0=Old\n");
  CSettingsStore good(path);
  ASSERT_EQ(good.Load(), FileReadStatus::Ok);
  EXPECT_FALSE(good.IsFileKept());
  EXPECT_EQ(good.KeptReason(), "");
}

// A settings file that cannot be read leaves the store empty; saving that store would
// replace everything the file holds, so no change is ever written over it.
TEST(SettingsStore, AFileThatCannotBeReadIsNeverWrittenOver) {
  TempFolder dir;
  const std::string path = dir.File("config_4x6_31.ini");
  // Larger than the store accepts; sparse, so the test writes next to nothing.
  const std::string head = "[Config]\nLang=0\n";
  WriteFileText(path, head);
  // One byte over the limit, the smallest size that is refused.
  fs::resize_file(path, CIniStore::kMaxFileBytes + 1);
  // Taken after the resize, so that a later write shows even if it left the size alone.
  const auto before = fs::last_write_time(path);
  CSettingsStore settings(path);
  ASSERT_EQ(settings.Load(), FileReadStatus::TooLarge);
  EXPECT_TRUE(settings.IsFileKept());

  PcPresetList list = settings.LoadPcPresets();
  SceneRecord record;
  record.SetName("Bass");
  record.Block() = kDefaultEffectBlock;
  EXPECT_EQ(settings.AppendPcPreset(list, record), -1);
  // The list in memory is not changed either, so it never shows a preset that the file lacks.
  EXPECT_TRUE(list.empty());
  // The other ways to save are tried in turn, down to a plain Save with no change of its own.
  EXPECT_FALSE(settings.SavePcPresets({record}));
  EXPECT_FALSE(settings.SetLanguage(kLanguageChinese));
  EXPECT_FALSE(settings.SetDelayRecord(testing::PatternBytes<kCarDelayRecordSize>(1)));
  EXPECT_FALSE(settings.Save());
  ASSERT_EQ(WriteSceneFile(dir.File("b.ziv"), record), SceneFileError::None);
  const SceneImportResult r = settings.ImportScenes(
      list, {dir.File("b.ziv")}, [](const std::string&) { return DuplicateAnswer::Yes; });
  // The scene file itself is fine; the import fails at adding it and counts that apart.
  EXPECT_EQ(r.imported, 0);
  EXPECT_EQ(r.add_failures, 1);

  EXPECT_EQ(fs::file_size(path), CIniStore::kMaxFileBytes + 1);
  EXPECT_EQ(fs::last_write_time(path), before);
  // Only the start is read back, since the rest is the filler from the resize.
  std::ifstream in(path, std::ios::binary);
  std::string start(head.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, head);
}

// The counterpart to the kept files: protection must not get in the way of a first save or of a
// file that was read well.
TEST(SettingsStore, AMissingFileOrOneReadWellIsSaved) {
  TempFolder dir;
  const std::string path = dir.File("config_4x6_31.ini");
  CSettingsStore first(path);
  EXPECT_EQ(first.Load(), FileReadStatus::Missing);
  EXPECT_FALSE(first.IsFileKept());
  ASSERT_TRUE(first.SetLanguage(kLanguageChinese));
  CSettingsStore second(path);
  EXPECT_EQ(second.Load(), FileReadStatus::Ok);
  EXPECT_FALSE(second.IsFileKept());
  EXPECT_TRUE(second.SetLanguage(kLanguageEnglish));
}

}  // namespace
}  // namespace velmora
