/*
 * Tests how named effect blocks are kept as presets in an INI store: block texts under PCMode
 * beside a Count, names under PCModeName, joined by position. LoadPcPresets builds a list of the
 * positions that have both a name and a block text that decodes; SavePcPresets and AppendPcPreset
 * write such a list back, renumbered from 0. Damaged positions stay out of the list but must
 * survive rewrites, so a save needs the store that the list was loaded from. Further tests cover
 * the comparison of names and the rules for new ones.
 */
#include "effect/PcPresetStore.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <tuple>

#include "effect/HexCrcText.h"
#include "tests/effect/StorageTestUtil.h"

namespace velmora {
namespace {

using testing::DataFile;
using testing::TempFolder;
using testing::WriteFileText;

// The same seed gives the same block, so records can be rebuilt and compared by value.
SceneRecord MakeRecord(const std::string& name, unsigned seed) {
  SceneRecord record;
  record.SetName(name);
  record.Block() = EffectBlock(testing::PatternBytes<kEffectBlockSize>(seed));
  return record;
}

std::vector<std::string> Names(const PcPresetList& list) {
  std::vector<std::string> out;
  for (const SceneRecord& r : list) out.push_back(r.Name());
  return out;
}

// Expected result for a short block text: the given bytes, then the block's default contents,
// which have to match the zeros that decoding leaves there. The list must not be longer than a
// block, as the copy does not check.
EffectBlock ShortBlock(std::initializer_list<std::uint8_t> start) {
  EffectBlock block;
  std::copy(start.begin(), start.end(), block.data().begin());
  return block;
}

// Sections whose rewrite would drop presets, against whole ones. "B" stands for a
// valid block text.
TEST(PcPresetStore, SectionProblemsAreTheOnesARewriteWouldLoseRecordsThrough) {
  const std::string b = HexCrcText::Encode(kDefaultEffectBlock.data());
  struct Case {
    std::string ini;
    std::optional<std::string> problem;
  };
  // A Count that is present but empty is reported as a bad number, not as a missing Count. Past
  // the Count, a name without a block text is enough to report a problem, and the message gives
  // the highest position found.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"[Config]\nLang=1\n", std::nullopt},
      {"[PCMode]\nCount=0\n", std::nullopt},
      {"[PCMode]\nCount=2\n0=B\n1=B\n[PCModeName]\n0=a\n1=b\n", std::nullopt},
      // A name missing or a damaged text below Count: the record is kept by rewrites.
      {"[PCMode]\nCount=2\n0=B\n1=XYZ\n[PCModeName]\n0=a\n", std::nullopt},
      {"[PCMode]\nCount=-1\n0=B\n[PCModeName]\n0=a\n", "its Count is \"-1\", not a number of presets"},
      {"[PCMode]\nCount=two\n", "its Count is \"two\", not a number of presets"},
      {"[PCMode]\nCount=\n0=B\n[PCModeName]\n0=a\n", "its Count is \"\", not a number of presets"},
      {"[PCMode]\n0=B\n[PCModeName]\n0=a\n", "it holds presets but no Count"},
      {"[PCModeName]\n0=a\n", "it holds presets but no Count"},
      {"[PCMode]\nCount=1\n0=B\n3=B\n[PCModeName]\n0=a\n3=d\n",
       "it holds presets beyond its Count of 1 (up to position 3)"},
      {"[PCMode]\nCount=1\n0=B\n[PCModeName]\n0=a\n1=b\n",
       "it holds presets beyond its Count of 1 (up to position 1)"},
  };
  for (const Case& c : cases) {
    std::string ini = c.ini;
    // Only block lines end in "=B"; the names use small letters and stay as they are. The search
    // can resume at the same place because the inserted text is longer than one character and no
    // longer matches.
    for (std::size_t at = ini.find("=B\n"); at != std::string::npos; at = ini.find("=B\n", at)) {
      ini.replace(at + 1, 1, b);
    }
    CIniStore store;
    ASSERT_TRUE(store.LoadText(ini)) << c.ini;
    EXPECT_EQ(PcPresetSectionProblem(store), c.problem) << c.ini;
  }
}

TEST(PcPresetStore, SaveAndLoadRoundTrip) {
  TempFolder dir;
  const std::string path = dir.File("config_4x6_31.ini");
  // Two presets share the name "Bass" and both must survive: position identifies a record, not its
  // name.
  const PcPresetList list = {MakeRecord("Bass", 1), MakeRecord("人声", 2), MakeRecord("Bass", 3)};
  CIniStore store;
  store.SetInteger("Config", "Lang", 0);
  ASSERT_TRUE(SavePcPresets(store, list, path));

  CIniStore loaded;
  ASSERT_EQ(loaded.Load(path), FileReadStatus::Ok);
  EXPECT_EQ(LoadPcPresets(loaded), list);
  EXPECT_EQ(loaded.GetInteger("Config", "Lang", 1), 0);  // other sections stay
  EXPECT_EQ(loaded.Keys("PCMode"), (std::vector<std::string>{"Count", "0", "1", "2"}));
  EXPECT_EQ(loaded.GetText("PCMode", "1")->size(), 2414u);
}

TEST(PcPresetStore, CountAndKeysDisagree) {
  CIniStore store;
  ASSERT_EQ(store.Load(DataFile("settings_count3_name1_missing.ini")), FileReadStatus::Ok);
  const PcPresetList list = LoadPcPresets(store);
  ASSERT_EQ(Names(list), (std::vector<std::string>{"Bass", "Vocal"}));
  EXPECT_EQ(list[0].Block(), ShortBlock({1, 2, 3, 4}));
  // The block must come from the same position as the name. Pairing by order of appearance would
  // give "Vocal" the bytes 5 and 6 of the nameless position 1.
  EXPECT_EQ(list[1].Block(), ShortBlock({7, 8, 9}));

  // The two presets are renumbered 0 and 1; the nameless block text of position 1 is
  // not a preset but stays in the file after them, under the Count.
  TempFolder dir;
  ASSERT_TRUE(SavePcPresets(store, list, dir.File("out.ini")));
  CIniStore saved;
  ASSERT_EQ(saved.Load(dir.File("out.ini")), FileReadStatus::Ok);
  EXPECT_EQ(saved.GetInteger("PCMode", "Count", -1), 3);
  EXPECT_EQ(saved.Keys("PCModeName"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(saved.GetText("PCModeName", "1"), "Vocal");
  EXPECT_EQ(saved.GetText("PCMode", "2"), "0506D4");
  EXPECT_EQ(saved.GetInteger("Config", "Lang", 1), 0);
  EXPECT_EQ(LoadPcPresets(saved), list);
}

// A store of three positions whose middle one does not decode, in each of the ways a
// record can be damaged; the good ones are "First" and "Third".
struct DamagedCase {
  const char* what;
  // For the name and the text, nullopt leaves the key out of the file, which differs from an empty
  // value.
  std::optional<std::string> name;
  std::optional<std::string> text;
  PcPresetDamage damage;
};

// The record's name does not enter the text, so an empty one will do.
std::string GoodText(unsigned seed) {
  return HexCrcText::Encode(MakeRecord("", seed).Block().data());
}

std::string WrongCheckDigit() {
  std::string text = GoodText(2);
  // The last digit belongs to the check byte. Swapping it for another valid digit leaves the data
  // pairs intact and makes just the check fail.
  text.back() = text.back() == '0' ? '1' : '0';
  return text;
}

std::string LowerCase(std::string text) {
  // std::tolower is undefined for negative values, hence the cast through unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The damaged record sits at position 1 between two good ones, and Count stays 3 even when one of
// its keys is left out.
std::string DamagedIni(const DamagedCase& c) {
  std::string ini = "[Config]\nLang=0\n[PCMode]\nCount=3\n0=" + GoodText(1) + "\n";
  if (c.text) ini += "1=" + *c.text + "\n";
  ini += "2=" + GoodText(3) + "\n[PCModeName]\n0=First\n";
  if (c.name) ini += "1=" + *c.name + "\n";
  return ini + "2=Third\n";
}

// The numeric value of the enumerator ends up in the test's name.
enum class Rewrite { SaveAsLoaded, Append, DeleteFirst };

struct RewriteCase {
  Rewrite rewrite;
  // Counted after two rounds: DeleteFirst removes one of two presets each time and ends with none,
  // while Append ends with four.
  std::vector<std::string> names;  // the presets after the rewrite
};

// Combine pairs each of five kinds of damage with each of three rewrites, giving 15 tests.
class PcPresetDamaged
    : public ::testing::TestWithParam<std::tuple<DamagedCase, RewriteCase>> {};

TEST_P(PcPresetDamaged, KeepsTheRawTextsThroughEveryRewrite) {
  const auto& [damaged, rewrite] = GetParam();
  TempFolder dir;
  const std::string path = dir.File("config_4x6_31.ini");
  WriteFileText(path, DamagedIni(damaged));
  CIniStore store;
  ASSERT_EQ(store.Load(path), FileReadStatus::Ok);
  PcPresetList list = LoadPcPresets(store);
  ASSERT_EQ(Names(list), (std::vector<std::string>{"First", "Third"}));
  const std::vector<DamagedPcPreset> found = FindDamagedPcPresets(store);
  // The report carries the raw texts as found, at the position they have in the file.
  ASSERT_EQ(found, (std::vector<DamagedPcPreset>{{1, damaged.name, damaged.text, damaged.damage}}));

  // Twice, so that a second rewrite finds what the first one carried over.
  for (int round = 0; round < 2; ++round) {
    switch (rewrite.rewrite) {
      case Rewrite::SaveAsLoaded:
        ASSERT_TRUE(SavePcPresets(store, list, path));
        break;
      case Rewrite::Append: {
        // The new record's position is the list's length before it was appended.
        const int position = static_cast<int>(list.size());
        // The call also adds the record to the list, which pushes the damaged record back: it sits
        // at position 3 after the first round and at 4 after the second.
        ASSERT_EQ(AppendPcPreset(store, list, MakeRecord("Added" + std::to_string(round), 9), path),
                  position);
        break;
      }
      case Rewrite::DeleteFirst:
        // Erasing changes only the list, so the store still holds the deleted preset's texts. The
        // save has to drop those and keep the damaged ones.
        list.erase(list.begin());
        ASSERT_TRUE(SavePcPresets(store, list, path));
        break;
    }
  }
  EXPECT_EQ(Names(list), rewrite.names);

  CIniStore saved;
  ASSERT_EQ(saved.Load(path), FileReadStatus::Ok);
  EXPECT_EQ(LoadPcPresets(saved), list);
  const std::size_t at = list.size();  // the damaged one follows the presets
  // Count covers the carried-over record too. Saved as loaded, two presets and one damaged record
  // give 3; a Count of 2 would put the record out of reach of the next load.
  EXPECT_EQ(saved.GetInteger("PCMode", "Count", -1), static_cast<long>(at + 1));
  EXPECT_EQ(FindDamagedPcPresets(saved),
            (std::vector<DamagedPcPreset>{
                {static_cast<long>(at), damaged.name, damaged.text, damaged.damage}}));
  // Byte for byte in the file, and nothing beyond it.
  const std::string file = testing::ReadFileText(path);
  if (damaged.text) {
    // The INI library ends lines the platform's way.
#ifdef _WIN32
    const std::string newline = "\r\n";
#else
    const std::string newline = "\n";
#endif
    // With a line end on both sides, the search matches a complete line, so the text can be
    // neither changed nor extended.
    EXPECT_NE(file.find(newline + std::to_string(at) + " = " + *damaged.text + newline), std::string::npos)
        << file;
  }
  // Rewrites that shorten the list must remove the old higher positions. After DeleteFirst the
  // damaged record is at 0, and a key 1 would be left over from the earlier numbering.
  EXPECT_EQ(saved.GetText("PCMode", std::to_string(at + 1)), std::nullopt);
  EXPECT_EQ(saved.GetText("PCModeName", std::to_string(at + 1)), std::nullopt);
  EXPECT_EQ(saved.GetInteger("Config", "Lang", 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Records, PcPresetDamaged,
    ::testing::Combine(
        ::testing::Values(
            DamagedCase{"wrong check digit", "Bass", WrongCheckDigit(), PcPresetDamage::BadBlockText},
            DamagedCase{"lower-case digits", "Bass", LowerCase(GoodText(2)),
                        PcPresetDamage::BadBlockText},
            DamagedCase{"not hexadecimal", "低音 2", "XYZ", PcPresetDamage::BadBlockText},
            DamagedCase{"block text missing", "Bass", std::nullopt, PcPresetDamage::NoBlockText},
            DamagedCase{"name missing", std::nullopt, GoodText(2), PcPresetDamage::NoName}),
        ::testing::Values(RewriteCase{Rewrite::SaveAsLoaded, {"First", "Third"}},
                          RewriteCase{Rewrite::Append, {"First", "Third", "Added0", "Added1"}},
                          RewriteCase{Rewrite::DeleteFirst, {}})),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores and must differ, so the rewrite's
      // number is added: "name missing" with Append gives "name_missing_1".
      std::string name = std::string(std::get<0>(info.param).what) + "_" +
                         std::to_string(static_cast<int>(std::get<1>(info.param).rewrite));
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(PcPresetStore, KeysThatAreNoPositionsAreNotDamagedRecords) {
  CIniStore store;
  // Position 4 is the only plain decimal key below the Count. "-0", "01", "+2" and "x" are no
  // positions, and 7 lies beyond the Count, so none of them is reported as damaged.
  ASSERT_TRUE(store.LoadText("[PCMode]\nCount=5\n-0=00\n01=00\n+2=00\nx=00\n4=" + GoodText(4) +
                             "\n[PCModeName]\n-0=A\n01=B\n4=Good\n7=Beyond\n"));
  EXPECT_EQ(Names(LoadPcPresets(store)), std::vector<std::string>{"Good"});
  EXPECT_TRUE(FindDamagedPcPresets(store).empty());
}

TEST(PcPresetStore, FailedAppendKeepsTheDamagedRecords) {
  TempFolder dir;
  CIniStore store;
  // "00" is a lone check pair that does not match, since the check of no bytes is "FF". DamagedIni
  // uses the name and the text; the other two fields do not affect the file.
  ASSERT_TRUE(store.LoadText(DamagedIni({"", "Bass", "00", PcPresetDamage::BadBlockText})));
  PcPresetList list = LoadPcPresets(store);
  EXPECT_EQ(AppendPcPreset(store, list, MakeRecord("New", 4), dir.File("gone/s.ini")), -1);
  EXPECT_EQ(Names(LoadPcPresets(store)), (std::vector<std::string>{"First", "Third"}));
  ASSERT_EQ(FindDamagedPcPresets(store).size(), 1u);
  // The failed append must undo its changes to the store as well, or a later save would lose this
  // text.
  EXPECT_EQ(FindDamagedPcPresets(store)[0].text, "00");
}

struct BrokenFile {
  const char* file;
  std::vector<std::string> names;
};

class PcPresetBrokenFile : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(PcPresetBrokenFile, DropsTheBadRecord) {
  CIniStore store;
  ASSERT_EQ(store.Load(DataFile(GetParam().file)), FileReadStatus::Ok);
  // A record whose text does not decode costs only itself; the rest of the file still loads.
  EXPECT_EQ(Names(LoadPcPresets(store)), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PcPresetBrokenFile,
                         ::testing::Values(BrokenFile{"settings_changed_digit.ini", {"Bass"}},
                                           BrokenFile{"settings_lowercase.ini", {"Bass"}}));

struct TextCase {
  const char* what;
  std::string ini;
  std::vector<std::string> names;
};

class PcPresetLoadRules : public ::testing::TestWithParam<TextCase> {};

TEST_P(PcPresetLoadRules, Loads) {
  CIniStore store;
  ASSERT_TRUE(store.LoadText(GetParam().ini));
  EXPECT_EQ(Names(LoadPcPresets(store)), GetParam().names) << GetParam().what;
}

// A valid text of just two bytes. Loading accepts it because a short text fills the start of a
// zeroed block.
const std::string kB = HexCrcText::Encode(std::vector<std::uint8_t>{9, 9});

// Without a usable Count nothing loads, whatever keys exist. Positions have to be written as plain
// decimals without a sign or leading zero. The list follows the numeric positions, not the order
// of lines or sections, and an empty name still counts as a name.
INSTANTIATE_TEST_SUITE_P(
    Texts, PcPresetLoadRules,
    ::testing::Values(
        TextCase{"no Count", "[PCMode]\n0=" + kB + "\n[PCModeName]\n0=A\n", {}},
        TextCase{"keys beyond Count ignored",
                 "[PCMode]\nCount=1\n0=" + kB + "\n1=" + kB + "\n[PCModeName]\n0=A\n1=B\n", {"A"}},
        TextCase{"block text absent", "[PCMode]\nCount=2\n1=" + kB + "\n[PCModeName]\n0=A\n1=B\n",
                 {"B"}},
        TextCase{"negative Count", "[PCMode]\nCount=-2\n0=" + kB + "\n[PCModeName]\n0=A\n", {}},
        TextCase{"not plain decimal keys",
                 "[PCMode]\nCount=3\n01=" + kB + "\n2=" + kB + "\n[PCModeName]\n01=A\n2=B\n",
                 {"B"}},
        TextCase{"negative key ignored",
                 "[PCMode]\nCount=2\n-1=" + kB + "\n0=" + kB + "\n[PCModeName]\n-1=N\n0=A\n", {"A"}},
        TextCase{"minus zero is not a key",
                 "[PCMode]\nCount=2\n-0=" + kB + "\n1=" + kB + "\n[PCModeName]\n-0=N\n1=B\n", {"B"}},
        TextCase{"empty name is a name",
                 "[PCMode]\nCount=1\n0=" + kB + "\n[PCModeName]\n0=\n", {""}},
        TextCase{"order follows the keys",
                 "[PCModeName]\n1=B\n0=A\n[PCMode]\nCount=2\n1=" + kB + "\n0=" + kB + "\n",
                 {"A", "B"}}));

TEST(PcPresetStore, HugeCountDoesNotHang) {
  CIniStore store;
  // The Count is the largest 32-bit signed number. Loading has to go by the keys that exist, since
  // trying each position up to the Count would take far too long.
  ASSERT_TRUE(store.LoadText("[PCMode]\nCount=2147483647\n5=" + kB + "\n[PCModeName]\n5=Far\n"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Names(LoadPcPresets(store)), std::vector<std::string>{"Far"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(PcPresetStore, LongStoredNameIsCutTo31Units) {
  CIniStore store;
  ASSERT_TRUE(store.LoadText("[PCMode]\nCount=1\n0=" + kB + "\n[PCModeName]\n0=" +
                             std::string(40, 'n') + "\n"));
  const PcPresetList list = LoadPcPresets(store);
  ASSERT_EQ(list.size(), 1u);
  // Only the name is shortened; the record still loads with its block.
  EXPECT_EQ(list[0].Name(), std::string(31, 'n'));
  EXPECT_EQ(list[0].Block(), ShortBlock({9, 9}));
}

TEST(PcPresetStore, NameWithLineBreakIsStoredOnOneLine) {
  TempFolder dir;
  CIniStore store;
  // CIniStore refuses values with line breaks, so they have to be replaced before the name is
  // stored. Each becomes a space here, and "[Config]" stays part of the name rather than opening a
  // section.
  SceneRecord record = MakeRecord("a\nb\r[Config]", 4);
  ASSERT_TRUE(SavePcPresets(store, {record}, dir.File("s.ini")));
  CIniStore loaded;
  ASSERT_EQ(loaded.Load(dir.File("s.ini")), FileReadStatus::Ok);
  EXPECT_FALSE(loaded.HasSection("Config"));
  EXPECT_EQ(Names(LoadPcPresets(loaded)), std::vector<std::string>{"a b [Config]"});
}

TEST(PcPresetStore, AppendAnswersPositionAndSaves) {
  TempFolder dir;
  const std::string path = dir.File("s.ini");
  CIniStore store;
  PcPresetList list;
  // The answer is the position of the new preset, counted from 0; -1 means that the save failed.
  EXPECT_EQ(AppendPcPreset(store, list, MakeRecord("One", 1), path), 0);
  EXPECT_EQ(AppendPcPreset(store, list, MakeRecord("Two", 2), path), 1);
  CIniStore loaded;
  ASSERT_EQ(loaded.Load(path), FileReadStatus::Ok);
  EXPECT_EQ(LoadPcPresets(loaded), list);
}

TEST(PcPresetStore, FailedAppendLeavesListAndStoreAsTheyWere) {
  TempFolder dir;
  CIniStore store;
  PcPresetList list;
  ASSERT_EQ(AppendPcPreset(store, list, MakeRecord("One", 1), dir.File("s.ini")), 0);
  const std::string before = store.ToText();
  // The target folder does not exist, so the save fails after the list and the store may already
  // have been changed. Comparing the whole store text shows that both were put back.
  EXPECT_EQ(AppendPcPreset(store, list, MakeRecord("Two", 2), dir.File("gone/s.ini")), -1);
  EXPECT_EQ(Names(list), std::vector<std::string>{"One"});
  EXPECT_EQ(store.ToText(), before);
  EXPECT_FALSE(SavePcPresets(store, list, dir.File("gone/s.ini")));
}

struct FoldCase {
  const char* a;
  const char* b;
  bool equal;
};

class PcPresetNameCase : public ::testing::TestWithParam<FoldCase> {};

TEST_P(PcPresetNameCase, ComparesIgnoringCase) {
  EXPECT_EQ(NamesEqualIgnoringCase(GetParam().a, GetParam().b), GetParam().equal)
      << GetParam().a << " / " << GetParam().b;
}

// Folding concerns case alone, so the full-width "Ａ" differs from "A". "@" and "`" are 0x20 apart,
// just like "A" and "a", and so are "×" and "÷", but they are no letter pairs and must stay
// different.
INSTANTIATE_TEST_SUITE_P(
    Pairs, PcPresetNameCase,
    ::testing::Values(FoldCase{"Bass", "bass", true}, FoldCase{"BASS 2", "bass 2", true},
                      FoldCase{"Bass", "Bass ", false}, FoldCase{"Bass", "Bas", false},
                      FoldCase{"Ärger", "äRGER", true}, FoldCase{"ŁÓDŹ", "łódź", true},
                      FoldCase{"ΩΜΕΓΑ", "ωμεγα", true}, FoldCase{"Привет", "пРИВЕТ", true},
                      FoldCase{"ＡＢＣ", "ａｂｃ", true}, FoldCase{"低音", "低音", true},
                      FoldCase{"低音", "高音", false}, FoldCase{"A", "Ａ", false},
                      // The edges of the folded ranges, and their neighbours outside.
                      FoldCase{"Z", "z", true}, FoldCase{"@", "`", false}, FoldCase{"[", "{", false},
                      FoldCase{"À", "à", true}, FoldCase{"Þ", "þ", true}, FoldCase{"×", "÷", false},
                      FoldCase{"Ё", "ё", true}, FoldCase{"Џ", "џ", true}, FoldCase{"А", "а", true},
                      FoldCase{"Я", "я", true}, FoldCase{"Ｚ", "ｚ", true}, FoldCase{"Ā", "ā", true},
                      FoldCase{"Ž", "ž", true}));

struct NewNameCase {
  const char* what;
  std::string raw;
  NewPresetNameStatus status;
  // The cleaned name is also filled in when the status is Exists, so the caller can show which
  // name clashed.
  std::string name;
};

class PcPresetNewName : public ::testing::TestWithParam<NewNameCase> {};

TEST_P(PcPresetNewName, AppliesTheRulesInOrder) {
  // The second name has exactly 20 characters, so a longer input can clash with it once it has
  // been cut.
  const PcPresetList list = {MakeRecord("bass", 1), MakeRecord("ABCDEFGHIJKLMNOPQRST", 2)};
  const NewPresetName result = CheckNewPresetName(GetParam().raw, list);
  EXPECT_EQ(result.status, GetParam().status) << GetParam().what;
  EXPECT_EQ(result.name, GetParam().name) << GetParam().what;
}

// White space is trimmed first, then the name is cut to 20 UTF-16 units, then compared with the
// list. The 21 Chinese characters lose just the last, although each takes three bytes. In the last
// row, 19 letters and one character of two units make 21; cutting after 20 would split that
// character, so it is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    Names, PcPresetNewName,
    ::testing::Values(
        NewNameCase{"trimmed", " \t\r\nVocal \n", NewPresetNameStatus::Ok, "Vocal"},
        NewNameCase{"inner space kept", "My  Vocal", NewPresetNameStatus::Ok, "My  Vocal"},
        NewNameCase{"empty", "", NewPresetNameStatus::Empty, ""},
        NewNameCase{"only white space", " \t\r\n ", NewPresetNameStatus::Empty, ""},
        NewNameCase{"other case exists", "Bass", NewPresetNameStatus::Exists, "Bass"},
        NewNameCase{"25 characters cut to 20", "0123456789abcdefghijKLMNO", NewPresetNameStatus::Ok,
                    "0123456789abcdefghij"},
        NewNameCase{"cut name exists", "abcdefghijklmnopqrstUVW", NewPresetNameStatus::Exists,
                    "abcdefghijklmnopqrst"},
        NewNameCase{"chinese counted per character", "一二三四五六七八九十一二三四五六七八九十多",
                    NewPresetNameStatus::Ok, "一二三四五六七八九十一二三四五六七八九十"},
        NewNameCase{"pair not split", std::string(19, 'x') + "\xF0\x9F\x8E\xB5",
                    NewPresetNameStatus::Ok, std::string(19, 'x')}));

TEST(PcPresetStore, NameMessages) {
  EXPECT_STREQ(NewPresetNameMessage(NewPresetNameStatus::Empty), "Name cannot be empty");
  EXPECT_STREQ(NewPresetNameMessage(NewPresetNameStatus::Exists),
               "A scene with the same name already exists");
  // Ok gives an empty string rather than a null pointer, so the result can be used as text without
  // a check.
  EXPECT_STREQ(NewPresetNameMessage(NewPresetNameStatus::Ok), "");
}

}  // namespace
}  // namespace velmora
