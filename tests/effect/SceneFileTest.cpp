/*
 * Checks that a scene record survives the way to and from an INI text whose [ZIVConfig] section
 * holds one data= line of hex digits ending in a check byte. The text cases run ReadProfileStruct
 * and WriteProfileStruct on strings in memory, while the file cases run ReadSceneFile and
 * WriteSceneFile on stored files or in a TempFolder that each test makes for itself. FixtureRecord
 * is the content expected wherever a whole record is read, and k123 plays that part for the
 * three-byte values. Failures are told apart by their SceneFileError, so a change in the order of
 * the checks can change which one a case gets.
 */
#include "effect/SceneFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "effect/IniStore.h"
#include "tests/effect/StorageTestUtil.h"

namespace velmora {
namespace {

using testing::DataFile;
using testing::ReadFileText;
using testing::TempFolder;
using testing::WriteFileText;
using Bytes = std::vector<std::uint8_t>;

// The record the fixture files hold.
SceneRecord FixtureRecord() {
  SceneRecord record;
  record.SetName("Fixture");
  for (std::size_t i = 0; i < kEffectBlockSize; ++i) {
    // The bytes run 3, 10, 17 and so on, wrapping after index 36 (255) to 6 at index 37. As 7 and
    // 256 share no factor, 256 bytes in a row are all different, so a shifted or swapped byte
    // shows. The stored files depend on this formula and must change with it.
    record.Block().data()[i] = static_cast<std::uint8_t>((i * 7 + 3) % 256);
  }
  return record;
}

TEST(SceneFile, StructValueIsBytesThenLowByteOfSum) {
  EXPECT_EQ(EncodeProfileStruct(Bytes{1, 2, 3}), "01020306");
  // 0xFF + 0x02 is 0x101, and only the low byte 01 is kept.
  EXPECT_EQ(EncodeProfileStruct(Bytes{0xFF, 0x02}), "FF0201");
  // With no bytes the sum is 0, and the check byte is still written.
  EXPECT_EQ(EncodeProfileStruct(Bytes{}), "00");
}

TEST(SceneFile, FreshFileIsTwoCrLfLines) {
  TempFolder dir;
  const std::string path = dir.File("Fixture.ziv");
  ASSERT_EQ(WriteSceneFile(path, FixtureRecord()), SceneFileError::None);
  const std::string text = ReadFileText(path);
  EXPECT_EQ(text, ReadFileText(DataFile("scene_good.ziv")));
  // The header and its CRLF take 11 + 2 characters and "data=" takes 5, so the value starts at 18.
  // Its 2594 digits are 1297 bytes: 1296 of the record and one check byte. The last 2 are the
  // closing CRLF.
  ASSERT_EQ(text.size(), 11 + 2 + 5 + 2594 + 2);
  EXPECT_EQ(text.substr(0, 18), "[ZIVConfig]\r\ndata=");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Digits are written in upper case, although reading takes both cases.
  EXPECT_EQ(text.substr(18, 2594).find_first_of("abcdef"), std::string::npos);

  const SceneFileResult back = ReadSceneFile(path);
  ASSERT_TRUE(back.Ok()) << SceneFileErrorText(back.error);
  EXPECT_EQ(back.record, FixtureRecord());
}

struct FixtureCase {
  const char* file;
  SceneFileError error;
};

class SceneFileFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(SceneFileFixture, Reads) {
  const SceneFileResult result = ReadSceneFile(DataFile(GetParam().file));
  EXPECT_EQ(result.error, GetParam().error)
      << GetParam().file << ": " << SceneFileErrorText(result.error);
  // The record is compared only after a successful read; for a failed one the error alone is
  // checked.
  if (GetParam().error == SceneFileError::None) {
    EXPECT_EQ(result.record, FixtureRecord());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SceneFileFixture,
    ::testing::Values(FixtureCase{"scene_good.ziv", SceneFileError::None},
                      FixtureCase{"scene_lowercase.ziv", SceneFileError::None},
                      FixtureCase{"scene_no_check_byte.ziv", SceneFileError::WrongLength},
                      FixtureCase{"scene_missing_pair.ziv", SceneFileError::WrongLength},
                      FixtureCase{"scene_wrong_sum.ziv", SceneFileError::BadCheckByte},
                      FixtureCase{"scene_missing_key.ziv", SceneFileError::KeyMissing},
                      FixtureCase{"scene_not_ini.ziv", SceneFileError::NotIniFile},
                      FixtureCase{"no_such_file.ziv", SceneFileError::CannotOpen}));

struct TextCase {
  const char* what;
  std::string text;
  SceneFileError error;
  // Left empty where the read must fail, which the test takes to mean three zero bytes.
  Bytes value;
};

class SceneFileReadText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SceneFileReadText, ReadsThreeByteValue) {
  // The size of the buffer sets the length expected of the value: 3 bytes and the check byte, so 8
  // digits. The 0xEE filling makes it visible that a failed read clears the buffer instead of
  // leaving it alone.
  Bytes out(3, 0xEE);
  EXPECT_EQ(ReadProfileStruct(GetParam().text, "ZIVConfig", "data", out), GetParam().error)
      << GetParam().what;
  EXPECT_EQ(out, GetParam().value.empty() ? Bytes(3, 0) : GetParam().value) << GetParam().what;
}

const Bytes k123{1, 2, 3};

std::string Utf16LeWithMark(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    // A zero high byte is right for ASCII only; other characters need Utf16LeUnitsWithMark.
    out.push_back('\0');
  }
  return out;
}

// UTF-16LE with its byte-order mark from UTF-16 code units (any characters).
std::string Utf16LeUnitsWithMark(const std::u16string& units) {
  std::string out = "\xFF\xFE";
  for (char16_t u : units) {
    // Low byte first. A character beyond 16 bits arrives as two units, so U+1F3B5 (D83C DFB5)
    // becomes the bytes 3C D8 B5 DF.
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// Most failing values are wrong in one way only. "0102030006" has a correct sum (6) but 10 digits
// instead of 8, and "01G20306" has the right length, so the bad digit is what stops it. The second
// data line, FFFFFFFD, is valid in itself (3 * 0xFF = 0x2FD), so only its position keeps it from
// being used. In the mixed-case value 0A + 0B + 0C gives 0x21. Test names come from the index, so
// a case inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, SceneFileReadText,
    ::testing::Values(
        TextCase{"plain", "[ZIVConfig]\r\ndata=01020306\r\n", SceneFileError::None, k123},
        TextCase{"names ignore case, spaces ignored", "  [ zivconfig ]\n  DATA =\t01020306  \n",
                 SceneFileError::None, k123},
        TextCase{"no final line end", "[ZIVConfig]\ndata=0a0B0c21", SceneFileError::None,
                 {0x0A, 0x0B, 0x0C}},
        TextCase{"first section and key count",
                 "[ZIVConfig]\ndata=01020306\ndata=FFFFFFFD\n[ZIVConfig]\ndata=00000000\n",
                 SceneFileError::None, k123},
        TextCase{"key in another section", "[Other]\ndata=01020306\n[ZIVConfig]\nx=1\n",
                 SceneFileError::KeyMissing, {}},
        TextCase{"section missing", "[Other]\ndata=01020306\n", SceneFileError::KeyMissing, {}},
        TextCase{"commented key", "[ZIVConfig]\n;data=01020306\n", SceneFileError::KeyMissing, {}},
        TextCase{"no sections", "data=01020306\n", SceneFileError::NotIniFile, {}},
        TextCase{"empty", "", SceneFileError::NotIniFile, {}},
        TextCase{"too long", "[ZIVConfig]\ndata=0102030006\n", SceneFileError::WrongLength, {}},
        TextCase{"inner space", "[ZIVConfig]\ndata=0102 0306\n", SceneFileError::WrongLength, {}},
        TextCase{"not hex", "[ZIVConfig]\ndata=01G20306\n", SceneFileError::BadDigits, {}},
        TextCase{"sum off by one", "[ZIVConfig]\ndata=01020307\n", SceneFileError::BadCheckByte,
                 {}},
        TextCase{"utf-16 with byte-order mark",
                 Utf16LeWithMark("[ZIVConfig]\r\ndata=01020306\r\n"),
                 SceneFileError::None, k123},
        TextCase{"utf-8 byte-order mark", "\xEF\xBB\xBF[ZIVConfig]\ndata=01020306\n",
                 SceneFileError::None, k123}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct WriteCase {
  const char* what;
  std::string before;
  std::string after;
};

class SceneFileWriteText : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SceneFileWriteText, ChangesOnlyTheValue) {
  // The old value is never valid in these cases, so replacing it must not depend on reading it
  // first.
  const std::string out = WriteProfileStruct(GetParam().before, "ZIVConfig", "data", k123);
  EXPECT_EQ(out, GetParam().after) << GetParam().what;
  Bytes back(3);
  EXPECT_EQ(ReadProfileStruct(out, "ZIVConfig", "data", back), SceneFileError::None);
  EXPECT_EQ(back, k123);
}

// A replaced line is written anew as "data=", losing its old spelling and spaces but keeping its
// own line end, while the section header stays as it was. A new key goes before the blank lines
// that close its section. Added lines end in CRLF even in a file with LF ends, and a last line
// without an end gets a CRLF first. A lone CR does not count as a line end, hence "\r\r\n".
INSTANTIATE_TEST_SUITE_P(
    Texts, SceneFileWriteText,
    ::testing::Values(
        WriteCase{"new file", "", "[ZIVConfig]\r\ndata=01020306\r\n"},
        WriteCase{"replace in place",
                  "; made elsewhere\r\n[Other]\r\nx=1\r\n[zivconfig]\r\nname=keep\r\n"
                  "  Data = 0000\r\nafter=1\r\n\r\n[Tail]\r\ny=2\r\n",
                  "; made elsewhere\r\n[Other]\r\nx=1\r\n[zivconfig]\r\nname=keep\r\n"
                  "data=01020306\r\nafter=1\r\n\r\n[Tail]\r\ny=2\r\n"},
        WriteCase{"keeps LF line ends", "[ZIVConfig]\ndata=00\nz=9\n",
                  "[ZIVConfig]\ndata=01020306\nz=9\n"},
        WriteCase{"append key to section", "[ZIVConfig]\r\nname=a\r\n\r\n[Tail]\r\ny=2\r\n",
                  "[ZIVConfig]\r\nname=a\r\ndata=01020306\r\n\r\n[Tail]\r\ny=2\r\n"},
        WriteCase{"append key to last section without line end", "[ZIVConfig]\r\nname=a",
                  "[ZIVConfig]\r\nname=a\r\ndata=01020306\r\n"},
        WriteCase{"append key after a lone CR at the end", "[ZIVConfig]\r\nname=a\r",
                  "[ZIVConfig]\r\nname=a\r\r\ndata=01020306\r\n"},
        WriteCase{"append section", "[Other]\r\nx=1\r\n",
                  "[Other]\r\nx=1\r\n[ZIVConfig]\r\ndata=01020306\r\n"},
        WriteCase{"append section after text without line end", "[Other]\nx=1",
                  "[Other]\nx=1\r\n[ZIVConfig]\r\ndata=01020306\r\n"},
        WriteCase{"byte-order mark kept", "\xEF\xBB\xBF[ZIVConfig]\r\ndata=0\r\n",
                  "\xEF\xBB\xBF[ZIVConfig]\r\ndata=01020306\r\n"},
        WriteCase{"utf-16 stays utf-16", Utf16LeWithMark("[ZIVConfig]\r\ndata=0\r\n"),
                  Utf16LeWithMark("[ZIVConfig]\r\ndata=01020306\r\n")},
        // Characters beyond ASCII (a CJK name, Latin-1, a surrogate pair) in the other
        // lines come back byte for byte; only the value changes.
        WriteCase{"utf-16 other lines kept byte for byte",
                  Utf16LeUnitsWithMark(u"; \u00A9 Z\u00FCrich\r\n[ZIVConfig]\r\nname=\u4F4E\u97F3 "
                                       u"\U0001F3B5\r\ndata=0\r\n[\u00C4]\r\nx=\u00FF\r\n"),
                  Utf16LeUnitsWithMark(u"; \u00A9 Z\u00FCrich\r\n[ZIVConfig]\r\nname=\u4F4E\u97F3 "
                                       u"\U0001F3B5\r\ndata=01020306\r\n[\u00C4]\r\nx=\u00FF\r\n")}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SceneFile, UpdatingAFileKeepsItsOtherLines) {
  TempFolder dir;
  const std::string path = dir.File("scene.ziv");
  WriteFileText(path, "[Info]\r\nmaker=other tool\r\n[ZIVConfig]\r\ndata=00\r\nextra=1\r\n");
  ASSERT_EQ(WriteSceneFile(path, FixtureRecord()), SceneFileError::None);
  const std::string text = ReadFileText(path);
  // 8 characters of [Info], 18 of the maker line, 13 of the section header and 4 of "data" make
  // 43.
  EXPECT_EQ(text.substr(0, 43), "[Info]\r\nmaker=other tool\r\n[ZIVConfig]\r\ndata");
  EXPECT_EQ(text.substr(text.size() - 11), "\r\nextra=1\r\n");
  EXPECT_EQ(ReadSceneFile(path).record, FixtureRecord());
  // Nothing but the scene itself may remain in the folder, such as a temporary file from the
  // writing.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"scene.ziv"});
}

TEST(SceneFile, OversizedFileIsNeitherReadNorOverwritten) {
  TempFolder dir;
  const std::string path = dir.File("huge.ziv");
  // The header line puts the file 13 bytes over the limit.
  const std::string big = "[ZIVConfig]\r\n" + std::string(kMaxSceneFileBytes, ';');
  WriteFileText(path, big);
  EXPECT_EQ(ReadSceneFile(path).error, SceneFileError::TooLarge);
  // Writing keeps the other lines of an existing file and so has to read it first, which is why
  // the size limit holds here too.
  EXPECT_EQ(WriteSceneFile(path, FixtureRecord()), SceneFileError::TooLarge);
  EXPECT_EQ(ReadFileText(path).size(), big.size());
}

TEST(SceneFile, WriteFailuresAreReported) {
  TempFolder dir;
  // A file that does not exist yet is no error for writing, so a missing parent folder only shows
  // as CannotWrite. A folder in the file's place does exist but cannot be read as a file, which
  // gives CannotOpen.
  EXPECT_EQ(WriteSceneFile(dir.File("missing/x.ziv"), FixtureRecord()), SceneFileError::CannotWrite);
  std::filesystem::create_directory(dir.File("folder.ziv"));
  EXPECT_EQ(WriteSceneFile(dir.File("folder.ziv"), FixtureRecord()), SceneFileError::CannotOpen);
  EXPECT_EQ(ReadSceneFile(dir.File("folder.ziv")).error, SceneFileError::CannotOpen);
}

// Opening a FIFO for reading waits for a writer, and a device never ends: neither is
// opened as more than a look, and neither is read.
#ifndef _WIN32  // FIFOs and device files are POSIX's
TEST(SceneFile, AFifoOrADeviceIsRefusedWithoutWaiting) {
  TempFolder dir;
  const std::string fifo = dir.File("x.ziv");
  // Mode 0600 lets the owner read and write, so the refusal below comes from the file type and not
  // from missing permission. No writer ever opens the FIFO: a plain blocking open would hang the
  // test rather than fail it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Reached through a link, so the type that counts is that of the link's target.
  std::filesystem::create_symlink("/dev/zero", dir.File("zero.ziv"));
  for (const std::string& path : {fifo, dir.File("zero.ziv")}) {
    SCOPED_TRACE(path);
    std::string text;
    EXPECT_EQ(ReadFileLimited(path, kMaxSceneFileBytes, text), FileReadStatus::Unreadable);
    EXPECT_EQ(ReadSceneFile(path).error, SceneFileError::CannotOpen);
    EXPECT_EQ(WriteSceneFile(path, FixtureRecord()), SceneFileError::CannotOpen);
  }
  // Had the write put a new file in the FIFO's place, the type here would be a regular file.
  EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo) << "left as it was";
  CIniStore store;
  EXPECT_EQ(store.Load(fifo), FileReadStatus::Unreadable) << "the settings reader too";
}
#endif

}  // namespace
}  // namespace velmora
