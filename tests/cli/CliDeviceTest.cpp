// velmora-cli against velmora-boxsim over vhid: the box commands, seen from their
// output, from the request bytes on the wire (through a recording tap) and from the
// box's own state file.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "effect/EffectBlock.h"
#include "effect/MasterPassword.h"
#include "effect/IniStore.h"
#include "effect/SceneFile.h"
#include "tests/cli/VhidTap.h"
#include "tests/cli/CliBoxRig.h"
#include "tests/cli/CliTestSupport.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The same sum as for Box3_EQ11_Gain further down: 63 + 186 * 2 + 6 * 4 = 459, with 186 bytes per
// channel and 6 per band.
constexpr int kGainOffset = 459;  // Box2_EQ4_Gain

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test starts with a fresh box behind a fresh tap, so edits and recorded frames do not carry
// over from one test to the next.
class CliBoxTest : public CliBoxRig {
 protected:
  void SetUp() override { StartBox(); }

  /// The listing of a default block, as scene show prints it (name line removed).
  std::vector<std::string> DefaultListing() {
    // The scene file is made on the first call and reused after that. It stays in the test's
    // folder, where another command can take it as input.
    const std::string path = File("default.ziv");
    if (!fs::exists(path)) {
      // EXPECT is used because ASSERT returns without a value, which does not compile in a
      // function that returns one.
      EXPECT_EQ(Cli({"scene", "new", "D", "-o", path}).exitCode, 0);
    }
    auto lines = Lines(Cli({"scene", "show", "--raw", path}).out);
    // The first line is the scene's name. A dump has the slot there instead, so both are removed
    // before the listings are compared.
    lines.erase(lines.begin());
    return lines;
  }
};

TEST_F(CliBoxTest, DevicesListsTheBoxesOfTheFolder) {
  ProcessResult r = Box({"devices"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0 vhid:" + File("vhid/box.sock") + " 2B53 0019\n");

  // The environment variable works as well as --vhid.
  ProcessOptions options;
  options.env = {{"VELMORA_VHID_DIR", File("vhid")}};
  // RunProcess is called directly because Box would add --vhid, and the variable would then not be
  // tested.
  r = RunProcess(CliPath(), {"devices", "--json"}, options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto list = nlohmann::json::parse(r.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["path"], "vhid:" + File("vhid/box.sock"));
  EXPECT_EQ(list[0]["vendor_id"], "2B53");

  // No box in the folder; a box index past the list.
  fs::create_directories(File("none"));
  // Listing an empty folder succeeds with no output, while a command that needs a box fails on the
  // same folder.
  r = Cli({"devices", "--vhid", File("none")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.empty());
  r = Cli({"dump", "--vhid", File("none")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: No box in " + File("none") + " (no virtual box is running there)\n");
  // Boxes are numbered from 0, so with a single box 1 is the first index past the end.
  r = Box({"dump", "--device", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "There is no box 1")) << r.err;
}

TEST_F(CliBoxTest, InfoShowsTheDeviceBlockSlotAndPasswordState) {
  const ProcessResult r = Box({"info"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The whole text is compared, so a new, missing or reordered line fails. The record appears
  // twice: as 20 bytes of hex filled up with zeros, and as the text before the zeros.
  EXPECT_EQ(r.out,
            "path: vhid:" + File("vhid/box.sock") +
                "\n"
                "vendor id: 2B53\n"
                "product id: 0019\n"
                "date: 2021-03-15\n"
                "item A: 1\n"
                "item B: 6\n"
                "item C: 31\n"
                "item D: 4\n"
                "item E: 258\n"
                "item F: 25\n"
                "record: 424F5853494D2D30303031000000000000000000 \"BOXSIM-0001\"\n"
                "slot: USER-1\n"
                "password: none\n");
  // One request has to be enough for the whole listing; a repeated 0x82 would fail here.
  EXPECT_EQ(m_tap->Frames(0x82).size(), 1u);
}

TEST_F(CliBoxTest, SetSendsExactlyTheNamedFieldAndDumpShowsIt) {
  m_tap->Clear();
  ProcessResult r = Box({"set", "Box2_EQ4_Gain=-350"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Box2_EQ4_Gain              -350  -3.50dB\n");

  // One 0x9C request with one item: offset CB 01, size kind 02, value A2 FE.
  const auto batches = m_tap->Frames(0x9C);
  // Byte 4 is the number of items, and the words are sent low byte first: CB 01 is 0x01CB = 459,
  // the offset of the field, and A2 FE is 0xFEA2 = -350.
  ASSERT_EQ(batches.size(), 1u);
  const TapFrame& frame = batches[0];
  EXPECT_EQ(frame[4], 1);
  EXPECT_EQ(frame[5], 0xCB);
  EXPECT_EQ(frame[6], 0x01);
  EXPECT_EQ(frame[7], 0x02);
  EXPECT_EQ(frame[8], 0xA2);
  EXPECT_EQ(frame[9], 0xFE);
  // An item takes five bytes, so a second one would start at byte 10. Zeros from there on show
  // that nothing else was sent along.
  for (std::size_t i = 10; i < 63; ++i) EXPECT_EQ(frame[i], 0) << "byte " << i;

  // dump reads the box back: that field changed, every other one as the default block.
  r = Box({"dump", "--raw"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lines = Lines(r.out);
  // One slot line and 618 parameter lines.
  ASSERT_EQ(lines.size(), 619u);
  EXPECT_EQ(lines[0], "slot: USER-1");
  lines.erase(lines.begin());
  const auto defaults = DefaultListing();
  ASSERT_EQ(defaults.size(), 618u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 241) {
      EXPECT_EQ(lines[i], "Box2_EQ4_Gain              -350  -3.50dB");
    } else {
      EXPECT_EQ(lines[i], defaults[i]);
    }
  }

  // Names are matched without regard to case, and the results come in the order in which they were
  // asked for.
  r = Box({"get", "--raw", "box2_eq4_gain", "Box2_EQ4_Freq", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto items = nlohmann::json::parse(r.out);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["value"], -350);
  EXPECT_EQ(items[1]["text"], "50Hz");
}

TEST_F(CliBoxTest, SetSendsManyValuesInBatchesOfEleven) {
  std::vector<std::string> args{"set"};
  // The gains run from 100 to 111, so a value that lands in the wrong band can be told from its
  // neighbours.
  for (int k = 0; k < 12; ++k) args.push_back("Box3_EQ" + std::to_string(k) + "_Gain=" + std::to_string(100 + k));
  m_tap->Clear();
  const ProcessResult r = Box(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto batches = m_tap->Frames(0x9C);
  // Items start at byte 5 and take five bytes each, so eleven of them end at byte 59. The twelfth
  // value goes into a second request of its own.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(BatchItems(batches[0]).size(), 11u);
  ASSERT_EQ(BatchItems(batches[1]).size(), 1u);
  // Box3_EQ11_Gain: 63 + 186 * 3 + 6 * 11.
  EXPECT_EQ(BatchItems(batches[1])[0], (TapItem{63 + 558 + 66, 2, 111}));
}

TEST_F(CliBoxTest, SetRefusesBadValuesBeforeTouchingTheBox) {
  // The connection count is stronger evidence than an empty frame list: it shows that the box was
  // not even opened. The first assignment is valid, so one bad value holds back the whole set.
  const int before = m_tap->Connections();
  const ProcessResult r = Box({"set", "Box2_EQ4_Gain=-350", "Box2_EQ4_Q=5"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "Box2_EQ4_Q: 5 is not a valid value")) << r.err;
  EXPECT_TRUE(Contains(r.err, "Nothing was sent to the box")) << r.err;
  EXPECT_EQ(m_tap->Connections(), before);
}

TEST_F(CliBoxTest, ABoxThatFailsIsReportedAsAFailure) {
  struct Case {
    std::string faults;
    std::vector<std::string> command;
    std::string error;
  };
  // Each row pairs a fault with the command that runs into it. A refused request and a dropped one
  // both have to end in exit code 1 and a message that names the failed step.
  for (const Case& c : std::vector<Case>{
           {"refuse:0x9C", {"set", "MainVol=50"}, "The box did not take the change"},
           {"drop:0x96", {"dump"}, "The parameters of the box could not be read"},
           {"refuse:0x9E", {"save", "USER-5", "--yes"}, "The box did not confirm saving to USER-5"},
           {"refuse:0x92", {"recall", "USER-5"}, "The box did not recall USER-5"},
           {"refuse:0x98", {"write", File("default.ziv")}, "it may now hold a partial block"},
           {"refuse:0x90", {"info"}, "The box did not answer the connection request"}}) {
    DefaultListing();  // writes default.ziv
    // Restarting the box gives each case its own single fault and a block that no earlier case has
    // changed.
    StartBox({"--faults", c.faults});
    const ProcessResult r = Box(c.command);
    EXPECT_EQ(r.exitCode, 1) << c.faults;
    EXPECT_TRUE(Contains(r.err, c.error)) << c.faults << ": " << r.err;
  }
}

TEST_F(CliBoxTest, ReadAndWriteCarryTheBlockThroughAFile) {
  ASSERT_EQ(Box({"set", "Volume_2=50"}).exitCode, 0);
  // The spaces around the name are there to be trimmed, as the check of the record's name shows.
  ProcessResult r = Box({"read", "-o", File("live.ziv"), "--name", "  Live tune  "});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  SceneFileResult file = ReadSceneFile(File("live.ziv"));
  ASSERT_TRUE(file.Ok());
  EXPECT_EQ(file.record.Name(), "Live tune");
  EXPECT_EQ(file.record.Block().Byte(block_offset::Volume(2)), 50);

  // Without --name the scene is named after the slot; an existing file needs --force.
  r = Box({"read", "-o", File("live.ziv")});
  // The refusal protects the scene written just before; the same command passes once --force is
  // added.
  EXPECT_EQ(r.exitCode, 1);
  r = Box({"read", "-o", File("live.ziv"), "--force"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadSceneFile(File("live.ziv")).record.Name(), "USER-1");

  // The file now differs from the box in two values, so reading both back after the write proves
  // that the block came from the file.
  ASSERT_EQ(Cli({"scene", "set", File("live.ziv"), "Volume_2=40", "NoiseGate=7"}).exitCode, 0);
  m_tap->Clear();
  r = Box({"write", File("live.ziv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote scene " + File("live.ziv") + " to the box (slot USER-1, not saved)\n");
  // The whole block goes out in 21 chunk requests, even though just two of its values changed.
  EXPECT_EQ(m_tap->Frames(0x98).size(), 21u);
  r = Box({"get", "--raw", "Volume_2", "NoiseGate"});
  EXPECT_EQ(r.out, "Volume_2                     40  -20dB\nNoiseGate                     7  7\n");

  // A broken scene file is refused before the box is touched.
  WriteFileText(File("broken.ziv"), "[ZIVConfig]\r\ndata=00\r\n");
  // The count is taken right before the refused write, so an equal count afterwards means that the
  // scene was checked before any connection was made.
  const int before = m_tap->Connections();
  r = Box({"write", File("broken.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(m_tap->Connections(), before);
}

TEST_F(CliBoxTest, RecallAndSaveFollowTheDeviceSlotRules) {
  // The state file lets the test look at the stored slot directly, without relying on the CLI to
  // read it back.
  StartBox({"--state", File("box.state")});

  ProcessResult r = Box({"recall", "USER-6"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(Box({"info"}).out, "slot: USER-6\n"));
  ASSERT_EQ(Box({"set", "Box2_EQ4_Gain=-350"}).exitCode, 0);

  // The confirmation: no terminal and no --yes saves nothing.
  m_tap->Clear();
  // The y arrives through standard input, which is not a terminal here, so it does not count as a
  // confirmation.
  r = Box({"save", "USER-6"}, "y\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "--yes")) << r.err;
  EXPECT_TRUE(m_tap->Frames(0x9E).empty());

  r = Box({"save", "user-6", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Saved the box's current parameters to USER-6\n");
  // The box's own record of slot 5: the default block with that one word changed.
  const auto slot = StateSlot(File("box.state"), 5);
  ASSERT_EQ(slot.size(), kEffectBlockSize);
  for (int offset = 0; offset < static_cast<int>(kEffectBlockSize); ++offset) {
    // -350 is 0xFEA2, stored low byte first: A2 at offset 459 and FE at 460. Any other difference
    // from the default block means the save stored something that was not asked for.
    const std::uint8_t expected = offset == kGainOffset       ? 0xA2
                                  : offset == kGainOffset + 1 ? 0xFE
                                                              : kDefaultEffectBlock.Byte(offset);
    EXPECT_EQ(slot[static_cast<std::size_t>(offset)], expected) << "offset " << offset;
  }

  // Recalling another slot and back brings the saved value.
  ASSERT_EQ(Box({"recall", "USER-1"}).exitCode, 0);
  EXPECT_EQ(Box({"get", "--raw", "Box2_EQ4_Gain"}).out, "Box2_EQ4_Gain                 0  0.00dB\n");
  ASSERT_EQ(Box({"recall", "USER-6"}).exitCode, 0);
  EXPECT_EQ(Box({"get", "--raw", "Box2_EQ4_Gain"}).out, "Box2_EQ4_Gain              -350  -3.50dB\n");

  r = Box({"save", "FACTORY", "--yes"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: FACTORY is read-only; only USER-1..USER-8 can be saved to\n");
  // USER-8 is the last user slot, and the message has to list the names that are accepted.
  r = Box({"recall", "USER-9"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "USER-1 .. USER-8, FACTORY")) << r.err;
}

TEST_F(CliBoxTest, BackupWritesNineScenesAndLeavesTheBoxAsItWas) {
  // Slot 2 is USER-3. Starting away from the first slot makes a missing return to the current slot
  // visible.
  StartBox({"--slot", "2"});
  // An edit that no slot holds.
  ASSERT_EQ(Box({"set", "NoiseGate=9"}).exitCode, 0);

  const ProcessResult r = Box({"backup", File("backup")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> names{"USER-1", "USER-2", "USER-3", "USER-4", "USER-5",
                                       "USER-6", "USER-7", "USER-8", "FACTORY"};
  // One line of output per slot.
  ASSERT_EQ(Lines(r.out).size(), 9u);
  for (const std::string& name : names) {
    const std::string path = File("backup/" + name + ".ziv");
    const ProcessResult show = Cli({"scene", "show", "--raw", path});
    ASSERT_EQ(show.exitCode, 0) << path << ": " << show.err;
    EXPECT_EQ(Lines(show.out)[0], "name: " + name);
    // Each file holds what the slot holds, not the live edit.
    EXPECT_TRUE(Contains(show.out, "\nNoiseGate                     0  0\n")) << name;
  }
  // Each slot is recalled to be read, and a recall replaces the live block. That is why the
  // unsaved NoiseGate edit is checked again below.
  EXPECT_EQ(m_tap->Frames(0x92).size(), 10u);  // nine slots and the way back

  // The slot that was current is current again, with the live edit.
  EXPECT_TRUE(Contains(Box({"info"}).out, "slot: USER-3\n"));
  EXPECT_EQ(Box({"get", "--raw", "NoiseGate"}).out, "NoiseGate                     9  9\n");

  // A second backup into the same folder needs --force.
  const ProcessResult again = Box({"backup", File("backup")});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(Contains(again.err, "--force")) << again.err;
}

// The box has the password 123456 and starts in slot 1, which is USER-2, a protected slot.
// Commands therefore meet the lock unless they sign in or a test recalls an unprotected slot
// first.
class CliPasswordBoxTest : public CliBoxTest {
 protected:
  void SetUp() override { StartBox({"--password", "123456", "--slot", "1"}); }

  /// A caedata file whose master password is 654321.
  std::string MasterCaedata() {
    const std::string path = File("caedata.dat");
    // The password is given twice because the command asks for it and then for its confirmation.
    const ProcessResult r =
        Cli({"admin", "set-master", "--caedata", path, "--password-stdin"}, "654321\n654321\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
  }
};

TEST_F(CliPasswordBoxTest, ProtectedSlotNeedsTheBoxOrTheMasterPassword) {
  EXPECT_TRUE(Contains(Box({"info"}).out, "slot: USER-2\npassword: set\n"));

  // Clearing the tap ties the empty 0x9C list below to the refused set.
  m_tap->Clear();
  ProcessResult r = Box({"set", "Box2_EQ4_Gain=-350"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "velmora-cli: Sorry, you do not have permission to operate. (the current slot USER-2 "
            "is protected; sign in with --login)\n");
  EXPECT_TRUE(m_tap->Frames(0x9C).empty());
  // Reading is locked as well as writing: the dump has to leave standard output empty and give its
  // reason on standard error.
  r = Box({"dump", "--raw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(Contains(r.err, "USER-2 is protected: its parameters were not read")) << r.err;

  // The box's password.
  r = Box({"set", "--login", "--password-stdin", "Box2_EQ4_Gain=-350"}, "123456\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "Signed in successfully.")) << r.err;
  // The size is asserted first because the next line reads element 0. The tap reports words
  // unsigned, so -350 appears as 0xFEA2.
  ASSERT_EQ(m_tap->Frames(0x9C).size(), 1u);
  EXPECT_EQ(BatchItems(m_tap->Frames(0x9C)[0]), (std::vector<TapItem>{{kGainOffset, 2, 0xFEA2}}));

  // The master password, on a box whose own password differs.
  const std::string caedata = MasterCaedata();
  // 654321 is not the box's password, so this sign-in can succeed only through the caedata file.
  r = Box({"set", "--login", "--password-stdin", "--caedata", caedata, "Box2_EQ4_Gain=-200"},
          "654321\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The sign-in has to be given again, because the command before it ran in a process of its own.
  r = Box({"dump", "--raw", "--login", "--password-stdin", "--caedata", caedata}, "654321\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "slot: USER-2\n"));
  EXPECT_TRUE(Contains(r.out, "\nBox2_EQ4_Gain              -200  -2.00dB\n"));

  // A wrong password is refused and nothing is sent.
  m_tap->Clear();
  // 111111 matches neither the box's password nor the master password, although both could be
  // checked here.
  r = Box({"set", "--login", "--password-stdin", "--caedata", caedata, "Box2_EQ4_Gain=100"},
          "111111\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: Password is incorrect\n");
  EXPECT_TRUE(m_tap->Frames(0x9C).empty());

  // No password is ever shown.
  for (const auto& out : {Box({"info"}), Box({"info", "--json"})}) {
    EXPECT_FALSE(Contains(out.out + out.err, "123456"));
    // These are the ASCII codes of 123456 in hex, so a password printed as raw bytes is caught
    // too.
    EXPECT_FALSE(Contains(out.out + out.err, "313233343536"));
  }
}

TEST_F(CliPasswordBoxTest, WriteIntoALockedSlotNeedsTheSignIn) {
  ASSERT_EQ(Cli({"scene", "new", "W", "-o", File("w.ziv")}).exitCode, 0);
  ASSERT_EQ(Cli({"scene", "set", File("w.ziv"), "NoiseGate=5"}).exitCode, 0);
  m_tap->Clear();
  ProcessResult r = Box({"write", File("w.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "Sorry, you do not have permission to operate.")) << r.err;
  // The refusal has to come before the first chunk, because a write stopped halfway would leave a
  // mixed block in the box.
  EXPECT_TRUE(m_tap->Frames(0x98).empty());
  r = Box({"write", File("w.ziv"), "--login", "--password-stdin"}, "123456\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // After the sign-in the full block goes out, in the same 21 requests as for an unprotected slot.
  EXPECT_EQ(m_tap->Frames(0x98).size(), 21u);
}

TEST_F(CliPasswordBoxTest, LoginOnATerminalDoesNotEchoThePassword) {
  VELMORA_SKIP_WITHOUT_TERMINAL();
  // The folder is passed by hand because the Box helper runs the CLI without a terminal. The
  // password is typed in answer to the prompt, with a carriage return as the Enter key.
  const ProcessResult r = CliOnTerminal({"dump", "--login", "--vhid", File("vhid")},
                                        {{"Password: ", "123456\r"}});
  ASSERT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "Signed in successfully.")) << r.out;
  EXPECT_TRUE(Contains(r.out, "slot: USER-2")) << r.out;
  // The output recorded from the terminal would contain the typed digits if echo had been left on.
  EXPECT_FALSE(Contains(r.out, "123456")) << r.out;
}

TEST_F(CliPasswordBoxTest, LoginNeedsAPasswordSource) {
  // Standard input is not a terminal and --password-stdin is missing.
  const ProcessResult r = Box({"dump", "--login"}, "123456\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: No terminal to read the password from (use --password-stdin)\n");
}

TEST_F(CliPasswordBoxTest, SaveIntoAProtectedSlotNeedsTheSignIn) {
  // --yes answers the confirmation only; it does not stand in for the sign-in.
  ProcessResult r = Box({"save", "USER-2", "--yes"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "Sorry, you do not have permission to operate.")) << r.err;
  r = Box({"save", "USER-2", "--yes", "--login", "--password-stdin"}, "123456\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Saved the box's current parameters to USER-2\n");
  // Unprotected slots need no sign-in, from an unprotected slot (a save from USER-2
  // would copy it out).
  ASSERT_EQ(Box({"recall", "USER-5"}).exitCode, 0);
  r = Box({"save", "USER-6", "--yes"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CliPasswordBoxTest, PasswordChangeAndDeleteRules) {
  struct Case {
    std::string input;
    std::string error;
  };
  // Old, new, confirm; each refusal keeps the password.
  for (const Case& c : std::vector<Case>{
           {"123456\n654321\n654322\n", "Confirm password do not match"},
           {"123456\n65432a\n65432a\n", "Please enter only numeric characters"},
           {"123456\n65432\n65432\n", "Enter a 6-digit password"},
           {"111111\n654321\n654321\n", "Old password is incorrect"},
           {"123456\n\n\n", "Please enter new password"}}) {
    // The cases share one box. As 123456 still works as the old password in later cases and in the
    // successful change below, no refusal has altered it.
    const ProcessResult r = Box({"password", "set", "--password-stdin"}, c.input);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_EQ(r.err, "velmora-cli: " + c.error + "\n");
  }
  ProcessResult r = Box({"password", "set", "--password-stdin"}, "123456\n654321\n654321\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "The box's password was changed\n");
  // The new one signs in, the old one no longer does.
  EXPECT_EQ(Box({"dump", "--login", "--password-stdin"}, "123456\n").exitCode, 1);
  EXPECT_EQ(Box({"dump", "--login", "--password-stdin"}, "654321\n").exitCode, 0);

  // Deleting takes the current password once, with no confirmation. The old 123456 has to fail
  // here, since it was replaced above.
  r = Box({"password", "clear", "--password-stdin"}, "123456\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "velmora-cli: Password is incorrect\n");
  r = Box({"password", "clear", "--password-stdin"}, "654321\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "The box's password was deleted\n");
  EXPECT_TRUE(Contains(Box({"info"}).out, "password: none\n"));
  // Without a password the protected slot is open, and a new one needs no old one.
  EXPECT_EQ(Box({"set", "Box2_EQ4_Gain=-100"}).exitCode, 0);
  // Two lines are enough now, the new password and its confirmation, because there is no old one
  // to ask for.
  r = Box({"password", "set", "--password-stdin"}, "777777\n777777\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(Box({"info"}).out, "password: set\n"));
}

using CliAdminTest = CliTest;

TEST_F(CliAdminTest, MasterPasswordIsStoredAsAHashBesideTheOtherKeys) {
  VELMORA_SKIP_WITHOUT_TERMINAL();
  const std::string caedata = File("caedata.dat");
  // The file starts with an unrelated key, which has to survive refused attempts as well as a
  // successful one.
  WriteFileText(caedata, "[param]\r\nmaxvol=12\r\n");
  struct Case {
    std::string input;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{{"654321\n654322\n", "Confirm password do not match"},
                                         {"65432a\n65432a\n", "Please enter only numeric characters"},
                                         {"65432\n65432\n", "Enter a 6-digit password"},
                                         {"\n\n", "Please enter new password"}}) {
    const ProcessResult r = Cli({"admin", "set-master", "--caedata", caedata, "--password-stdin"}, c.input);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_EQ(r.err, "velmora-cli: " + c.error + "\n");
  }
  // The text is compared byte for byte, so a refused attempt may not even rewrite the file with
  // equal content.
  EXPECT_EQ(ReadFileText(caedata), "[param]\r\nmaxvol=12\r\n");

  ProcessResult r = Cli({"admin", "set-master", "--caedata", caedata, "--password-stdin"}, "654321\n654321\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The digits must not appear in the file, yet CMasterPassword has to accept them and reject a
  // password that differs in the last digit.
  EXPECT_FALSE(Contains(ReadFileText(caedata), "654321"));
  CMasterPassword master;
  ASSERT_TRUE(master.LoadFrom(caedata));
  EXPECT_TRUE(master.IsMasterPassword("654321"));
  EXPECT_FALSE(master.IsMasterPassword("654320"));
  CIniStore store;
  ASSERT_EQ(store.Load(caedata), FileReadStatus::Ok);
  EXPECT_EQ(store.GetInteger("param", "maxvol", 0), 12);

  r = Cli({"admin", "clear-master", "--caedata", caedata});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // After the clear the file still loads, so the missing master password shows in IsConfigured and
  // not as a load error.
  ASSERT_TRUE(master.LoadFrom(caedata));
  EXPECT_FALSE(master.IsConfigured());

  // Typed on a terminal: asked twice, never echoed.
  r = CliOnTerminal({"admin", "set-master", "--caedata", caedata},
                    {{"New master password: ", "246810\r"}, {"Confirm master password: ", "246810\r"}});
  ASSERT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_FALSE(Contains(r.out, "246810")) << r.out;
  ASSERT_TRUE(master.LoadFrom(caedata));
  EXPECT_TRUE(master.IsMasterPassword("246810"));

  // Passwords come from a terminal or --password-stdin, never from anywhere else.
  r = Cli({"admin", "set-master", "--caedata", caedata}, "654321\n654321\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "use --password-stdin")) << r.err;
}

TEST_F(CliBoxTest, FirmwareSendsTheImageInChunksWithProgress) {
  std::string image;
  // The bytes are the multiples of 7 modulo 256, so neighbouring chunks differ and a chunk sent
  // out of place can be noticed.
  for (int i = 0; i < 1000; ++i) image += static_cast<char>(i * 7);
  WriteFileText(File("fw.bin"), image);
  m_tap->Clear();
  ProcessResult r = Box({"firmware", File("fw.bin"), "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Sent the firmware image " + File("fw.bin") + " to the box (1000 bytes, 32 chunks)\n");
  EXPECT_TRUE(Contains(r.err, "firmware: 32/32 chunks (100%)\n")) << r.err;
  ASSERT_EQ(m_tap->Frames(0x26).size(), 1u);
  const auto chunks = m_tap->Frames(0x28);
  // 1000 bytes in chunks of 32 make 31 full chunks and a last one with the remaining 8 bytes.
  ASSERT_EQ(chunks.size(), 32u);
  // The last chunk carries the last 8 bytes.
  EXPECT_EQ(chunks[31][2], 31);
  EXPECT_EQ(chunks[31][4], static_cast<std::uint8_t>(image[992]));

  // Images that are empty or larger than 64 KiB are refused without touching the box.
  WriteFileText(File("big.bin"), std::string(65537, 'x'));
  WriteFileText(File("empty.bin"), "");
  const int before = m_tap->Connections();
  // missing.bin is not created, so a file that cannot be read is covered together with the two bad
  // sizes.
  for (const char* name : {"big.bin", "empty.bin", "missing.bin"}) {
    r = Box({"firmware", File(name), "--yes"});
    EXPECT_EQ(r.exitCode, 1) << name;
    EXPECT_TRUE(Contains(r.err, File(name))) << r.err;
  }
  EXPECT_EQ(m_tap->Connections(), before);
}

// A reply that came after its try timed out, and its retry's too: the late one must not
// answer the next request of the same command, whose own request was lost on its way.
TEST_F(CliBoxTest, ALateReplyNeverConfirmsAChangeTheBoxNeverGot) {
  // Twelve values make two 0x9C packets; the first needs two tries, the second is lost.
  StartBox({"--faults", "late:0x9c:count=1,lose:0x9c:skip=2:count=1"});
  // The fault rule skips two 0x9C requests, which are the two tries of the first packet, and loses
  // the third, which is the first try of the second packet. The late reply is then still on its
  // way while the CLI waits for that packet's answer.
  std::vector<std::string> set{"set"};
  std::vector<std::string> get{"get"};
  for (int n = 1; n <= 6; ++n) {
    // Volumes from -11 to -16 dB and delays from 1 to 6 ms are all different, so a value stored
    // under the wrong channel would show.
    const std::string ch = "CH" + std::to_string(n);
    set.push_back(ch + ".volume=-" + std::to_string(10 + n) + "dB");
    set.push_back(ch + ".delay=" + std::to_string(n) + "ms");
    get.insert(get.end(), {ch + ".volume", ch + ".delay"});
  }
  ProcessResult r = Box(set);
  // Success is required in spite of the lost request: the fault strikes once, so another try gets
  // through.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ProcessResult shown = Box(get);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  // The first packet carries eleven values and the second the twelfth. Had the late reply been
  // taken for the second packet's answer, set would have printed a value that get does not find.
  EXPECT_EQ(shown.out, r.out) << "set printed values the box does not hold";

  // A scene whose chunk 1 (channel 1's first bands) differs from the box; its second
  // chunk request is lost after the first chunk needed two tries.
  SceneRecord scene;
  scene.SetName("Late");
  scene.Block() = kDefaultEffectBlock;
  // The gains rise in steps of 0.5 dB from -7.00 dB in band 0 to 50 * 30 - 700 = 800, or +8.00 dB,
  // in band 30. A missing chunk thus leaves a visible gap in the ramp.
  for (int k = 0; k < 31; ++k) {
    scene.Block().SetWord(block_offset::EqGain(0, k), static_cast<std::uint16_t>(50 * k - 700));
  }
  WriteFileText(File("late.ziv"), SceneText(scene));
  StartBox({"--faults", "late:0x98:count=1,lose:0x98:skip=2:count=1"});
  r = Box({"write", File("late.ziv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "Wrote scene")) << r.out;
  // The block is fetched into another file, so the comparison is with the box's content and not
  // with the scene that was sent.
  r = Box({"read", "-o", File("back.ziv")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const SceneFileResult back = ReadSceneFile(File("back.ziv"));
  ASSERT_TRUE(back.Ok());
  // The whole block is compared, since a chunk wrongly taken as confirmed could be missing
  // anywhere in it.
  EXPECT_TRUE(back.record.Block() == scene.Block()) << "the box does not hold the scene it took";
}

}  // namespace
}  // namespace velmora::testing
