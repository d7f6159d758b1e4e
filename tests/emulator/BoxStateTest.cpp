// The state file of velmora-boxsim: round trip, atomic owner-only writes, broken files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "emulator/BoxState.h"

namespace velmora::test {
namespace {

CVirtualBox::State SampleState() {
  // Each slot gets its own byte pattern, so slots swapped or written to the wrong place show up.
  // The cast wraps at 256: byte 40 of slot 1 is 281, stored as 25.
  CVirtualBox::State state;
  for (std::size_t slot = 0; slot < state.slots.size(); ++slot)
    for (std::size_t i = 0; i < state.slots[slot].size(); ++i)
      state.slots[slot][i] = static_cast<std::uint8_t>(i * 7 + slot);
  // The highest number the file accepts; 11 is one of the refused cases.
  state.currentSlot = 10;
  state.password = CVirtualBox::PasswordBytes{'0', '4', '2', '9', 'A', 'z'};
  return state;
}

// Compares the three parts that have to survive the file; comparing the optional passwords also
// tells a missing one from a present one.
bool SameState(const CVirtualBox::State& a, const CVirtualBox::State& b) {
  return a.slots == b.slots && a.currentSlot == b.currentSlot && a.password == b.password;
}

TEST(BoxState, TextRoundTrips) {
  for (bool withPassword : {true, false}) {
    CVirtualBox::State state = SampleState();
    // A file without its password line is refused, so a state without a password must still write
    // something there, and this pass checks that it reads back as none.
    if (!withPassword) state.password.reset();
    CVirtualBox::State parsed;
    std::string error;
    ASSERT_TRUE(ParseBoxState(FormatBoxState(state), parsed, error)) << error;
    EXPECT_TRUE(SameState(parsed, state));
  }
  const std::string text = FormatBoxState(SampleState());
  EXPECT_EQ(text.substr(0, text.find('\n')), "velmora-boxsim-state 1");
  // Six characters as upper-case hex, '0' being 30 and 'z' 7A. The letter in 7A is what makes the
  // lower-case case below a real change.
  EXPECT_NE(text.find("\npassword 30343239417A\n"), std::string::npos);
}

/// The sample text with line `line` (0-based) replaced, or removed when replacement is
/// empty.
std::string WithLine(int line, const std::string& replacement) {
  std::istringstream in(FormatBoxState(SampleState()));
  std::string out;
  int number = 0;
  for (std::string text; std::getline(in, text); ++number) {
    // A line number past the end would return the sample unchanged, and the case using it would
    // then fail because the text parses.
    if (number == line) {
      if (!replacement.empty()) out += replacement + "\n";
    } else {
      out += text + "\n";
    }
  }
  return out;
}

std::string SlotLine(int slot, const std::string& hex) { return "slot " + std::to_string(slot) + " " + hex; }

struct BrokenCase {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  std::string text;
};

class BrokenStateTest : public ::testing::TestWithParam<BrokenCase> {};

// Several cases break late, after a good "current 10" line. A parser that wrote straight into its
// output would leave 10 there instead of 4, so results must be handed over after the whole text
// has passed.
TEST_P(BrokenStateTest, IsRefusedAndChangesNothing) {
  CVirtualBox::State state;
  state.currentSlot = 4;
  std::string error;
  EXPECT_FALSE(ParseBoxState(GetParam().text, state, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(state.currentSlot, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenStateTest,
    ::testing::Values(BrokenCase{"WrongHeader", WithLine(0, "velmora-boxsim-state 2")},
                      BrokenCase{"Empty", ""},
                      BrokenCase{"CurrentOutOfRange", WithLine(1, "current 11")},
                      BrokenCase{"CurrentNotANumber", WithLine(1, "current x")},
                      BrokenCase{"CurrentMissing", WithLine(1, "")},
                      BrokenCase{"PasswordTooShort", WithLine(2, "password 3034323941")},
                      BrokenCase{"PasswordLowerCase", WithLine(2, "password 30343239417a")},
                      BrokenCase{"PasswordMissing", WithLine(2, "")},
                      BrokenCase{"SlotTooShort", WithLine(3, SlotLine(0, std::string(2410, 'A')))},
                      BrokenCase{"SlotLowerCase", WithLine(3, SlotLine(0, std::string(2412, 'a')))},
                      BrokenCase{"SlotMissing", WithLine(11, "")},
                      BrokenCase{"SlotTwice", WithLine(4, SlotLine(0, std::string(2412, 'F')))},
                      BrokenCase{"SlotNine", WithLine(11, SlotLine(9, std::string(2412, 'F')))},
                      BrokenCase{"UnknownLine", WithLine(2, "colour blue")}),
    [](const auto& info) { return std::string(info.param.name); });

class BoxStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side out of each other's folder.
    m_dir = std::filesystem::path(::testing::TempDir()) / ("boxstate-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, as the folder must start
    // out empty for the file count below.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::filesystem::path m_dir;
};

// Runs the file's life in order: absent, written, overwritten, loaded. The load comes last so that
// it reads the result of the second save.
TEST_F(BoxStateFileTest, SavesOwnerOnlyWithoutLeftoversAndLoadsBack) {
  const std::string path = (m_dir / "box.state").string();
  CVirtualBox::State state;
  std::string error;
  // A file that isn't there has its own result, apart from Invalid, so a first start can be told
  // from a damaged file.
  EXPECT_EQ(LoadBoxState(path, state, error), LoadResult::Missing);
  ASSERT_TRUE(SaveBoxState(path, SampleState(), error)) << error;
  ASSERT_TRUE(SaveBoxState(path, SampleState(), error)) << error;  // over an existing file
#ifndef _WIN32  // Windows files take their access list from the folder
  // The word struct is needed because stat is also the name of the function called below.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask leaves out the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
  // Exactly one entry means that no temporary file stays behind after either save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
  ASSERT_EQ(LoadBoxState(path, state, error), LoadResult::Loaded) << error;
  EXPECT_TRUE(SameState(state, SampleState()));
}

TEST_F(BoxStateFileTest, BrokenFileIsInvalidAndNamed) {
  const std::string path = (m_dir / "box.state").string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the load. Both lines are well formed; the text is refused for what doesn't follow them.
  std::ofstream(path) << "velmora-boxsim-state 1\ncurrent 3\n";
  CVirtualBox::State state;
  std::string error;
  EXPECT_EQ(LoadBoxState(path, state, error), LoadResult::Invalid);
  EXPECT_NE(error.find(path), std::string::npos);
}

// Saving must report the failure with a message, and it doesn't create the parent folder.
TEST_F(BoxStateFileTest, SaveIntoAMissingFolderFails) {
  const std::string path = (m_dir / "missing-folder" / "box.state").string();
  std::string error;
  EXPECT_FALSE(SaveBoxState(path, SampleState(), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace velmora::test
