// The master password: its Argon2id hash in caedata.dat, matching, configuring and
// removing it without touching the file's other values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "effect/IniStore.h"
#include "effect/MasterPassword.h"
#include "common/Platform.h"
#include "tests/support/TempDir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Strength = CMasterPassword::Strength;

// Checks hashing and matching in memory with plain tests, and storing, loading and clearing
// through a file in a temporary directory with the fixture tests. SetUp only builds the path and
// creates no file, so a test that skips Write starts without one. Store and Clear work on a path
// rather than on an object, so their effect is checked by reading the file back, as raw text,
// through CIniStore or with LoadFrom.
class MasterPasswordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_temp.Path();
    m_path = (m_dir / "caedata.dat").string();
  }

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call opens the file. Binary mode keeps line ends as given, which the exact comparison
  // with Read needs.
  void Write(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ::velmora::testing::CTempDir m_temp{"velmora-master"};
  fs::path m_dir;
  std::string m_path;
};

TEST(MasterPassword, HashIsArgon2idAndMatchesOnlyItsDigits) {
  CMasterPassword master;
  master.SetHash(CMasterPassword::HashPassword("482913", Strength::Minimum));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(master.Hash().rfind("$argon2id$", 0), 0u) << master.Hash();
  EXPECT_EQ(master.Hash().find("482913"), std::string::npos);
  EXPECT_TRUE(master.IsMasterPassword("482913"));
  EXPECT_FALSE(master.IsMasterPassword("482914"));
  EXPECT_FALSE(master.IsMasterPassword("48291"));
  EXPECT_FALSE(master.IsMasterPassword(""));
}

TEST(MasterPassword, NothingMatchesWithoutAUsableHash) {
  CMasterPassword none;
  EXPECT_FALSE(none.IsConfigured());
  EXPECT_FALSE(none.IsMasterPassword("000000"));
  EXPECT_FALSE(none.IsMasterPassword(""));

  CMasterPassword malformed;
  // The prefix is right but the rest is no complete hash: IsConfigured reports that a hash is set,
  // not that it can be matched.
  malformed.SetHash("$argon2id$v=19$m=8,t=1,p=1$broken");
  EXPECT_TRUE(malformed.IsConfigured());
  EXPECT_FALSE(malformed.IsMasterPassword("000000"));

  CMasterPassword tooLong;
  tooLong.SetHash(std::string(500, 'x'));
  EXPECT_FALSE(tooLong.IsMasterPassword("000000"));
}

TEST_F(MasterPasswordFile, StoreKeepsTheOtherValuesAndLoadsBack) {
  Write("[param]\nscale=100\nid1=7\n[admin]\nnote=kept\n");
  ASSERT_EQ(CMasterPassword::Store(m_path, "135790", Strength::Minimum),
            MasterPasswordResult::Ok);

  const std::string text = Read();
  EXPECT_EQ(text.find("135790"), std::string::npos) << "the digits must not be stored";
  CIniStore store;
  ASSERT_EQ(store.Load(m_path), FileReadStatus::Ok);
  EXPECT_EQ(store.GetInteger("param", "scale", 0), 100);
  EXPECT_EQ(store.GetInteger("param", "id1", 0), 7);
  EXPECT_EQ(store.GetText("admin", "note", ""), "kept");

  CMasterPassword master;
  ASSERT_TRUE(master.LoadFrom(m_path));
  EXPECT_TRUE(master.IsMasterPassword("135790"));
  EXPECT_FALSE(master.IsMasterPassword("135791"));
}

TEST_F(MasterPasswordFile, StoreRefusesAnythingButSixDigits) {
  Write("[param]\nscale=5\n");
  // The last three are six characters long, so a length check alone would let them through.
  for (const char* bad : {"", "12345", "1234567", "12345a", " 12345", "12 456"}) {
    EXPECT_EQ(CMasterPassword::Store(m_path, bad, Strength::Minimum),
              MasterPasswordResult::NotSixDigits)
        << "'" << bad << "'";
  }
  EXPECT_EQ(Read(), "[param]\nscale=5\n");
}

TEST_F(MasterPasswordFile, StoreCreatesAMissingFile) {
  // Leading zeros count: the password is text, and as a number 000111 would shrink to 111.
  ASSERT_EQ(CMasterPassword::Store(m_path, "000111", Strength::Minimum),
            MasterPasswordResult::Ok);
  CMasterPassword master;
  ASSERT_TRUE(master.LoadFrom(m_path));
  EXPECT_TRUE(master.IsMasterPassword("000111"));
}

TEST_F(MasterPasswordFile, ClearRemovesOnlyTheKey) {
  Write("[param]\nscale=100\n[admin]\nnote=kept\nMasterHash=" +
        CMasterPassword::HashPassword("246802", Strength::Minimum) + "\n");
  // Proves that the hash matched before Clear; without this the mismatch at the end would show
  // nothing.
  CMasterPassword before;
  ASSERT_TRUE(before.LoadFrom(m_path));
  ASSERT_TRUE(before.IsMasterPassword("246802"));

  ASSERT_EQ(CMasterPassword::Clear(m_path), MasterPasswordResult::Ok);
  CIniStore store;
  ASSERT_EQ(store.Load(m_path), FileReadStatus::Ok);
  // Without a default the lookup gives an empty optional for an absent key, which tells a removed
  // key from one left with an empty value.
  EXPECT_FALSE(store.GetText("admin", "masterhash").has_value());
  EXPECT_EQ(store.GetText("admin", "note", ""), "kept");
  EXPECT_EQ(store.GetInteger("param", "scale", 0), 100);

  CMasterPassword after;
  // Loading succeeds without a hash, so only IsConfigured tells whether a password is set.
  ASSERT_TRUE(after.LoadFrom(m_path));
  EXPECT_FALSE(after.IsConfigured());
  EXPECT_FALSE(after.IsMasterPassword("246802"));
}

TEST_F(MasterPasswordFile, MissingFileOrEmptyKeyMeansNone) {
  CMasterPassword master;
  EXPECT_TRUE(master.LoadFrom(m_path));
  EXPECT_FALSE(master.IsConfigured());
  // Clearing a missing file succeeds and must not create it.
  EXPECT_EQ(CMasterPassword::Clear(m_path), MasterPasswordResult::Ok);
  EXPECT_FALSE(fs::exists(m_path));

  Write("[admin]\nmasterhash=\n");
  ASSERT_TRUE(master.LoadFrom(m_path));
  EXPECT_FALSE(master.IsConfigured());
  EXPECT_FALSE(master.IsMasterPassword("000000"));
}

}  // namespace
}  // namespace velmora
