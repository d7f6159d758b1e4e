// velmora-cli's command line and messages against velmora-boxsim: the program's options
// before the command, one value per parameter in one set, the on/off words, the delay
// as shown and typed, and the lines of success and failure that name their reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "effect/ParamTable.h"
#include "tests/cli/CliBoxRig.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int OffsetOf(std::string_view storedName) {
  return ParamTable::At(ParamTable::Find(storedName).value())->offset;
}

class CliCommandLineTest : public CliBoxRig {
 protected:
  void SetUp() override { StartBox(); }

  std::map<int, int> SentValues() const {
    std::map<int, int> sent;
    for (const TapFrame& frame : m_tap->Frames(0x9C)) {
      for (const TapItem& item : BatchItems(frame)) sent[item.offset] = item.value;
    }
    return sent;
  }
};

struct GlobalCase {
  std::vector<std::string> args;  // "VHID" stands for the box's folder
  int exitCode;
  std::string outPart;            // printed on stdout ("" : nothing at all)
};

TEST_F(CliCommandLineTest, OptionsOfTheCommandMayComeBeforeIt) {
  const std::vector<GlobalCase> cases = {
      {{"--vhid", "VHID", "info"}, 0, "slot: USER-1"},
      {{"--vhid=VHID", "info"}, 0, "slot: USER-1"},
      {{"--json", "--vhid", "VHID", "get", "CH3.delay"}, 0, "\"stored_name\": \"Delay_4\""},
      {{"--device", "0", "--vhid", "VHID", "dump"}, 0, "CH1.eq5.gain"},
      {{"-q", "--vhid", "VHID", "set", "CH1.volume=-3dB"}, 0, ""},
      {{"--vhid", "VHID", "-v", "info", "-q"}, 2, ""},  // -q and -v exclude each other
      // A command that takes no such option refuses it, wherever it was typed.
      {{"--vhid", "VHID", "presets", "list"}, 2, ""},
  };
  for (const GlobalCase& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      args.push_back(a == "VHID" ? File("vhid") : a == "--vhid=VHID" ? "--vhid=" + File("vhid") : a);
    }
    const ProcessResult r = Cli(args);
    ASSERT_EQ(r.exitCode, c.exitCode) << c.args[0] << " .. " << c.args.back() << ": " << r.err;
    if (c.outPart.empty()) {
      EXPECT_EQ(r.out, "") << c.args.back();
    } else {
      EXPECT_TRUE(Contains(r.out, c.outPart)) << r.out;
    }
  }
}

TEST_F(CliCommandLineTest, ACommandOptionBeforeNoCommandOrTheWrongOneIsNamed) {
  ProcessResult r = Cli({"--vhid", File("vhid")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "velmora-cli: --vhid belongs to a command: give the command after it "
                   "(velmora-cli --help lists them)\n");
  r = Cli({"--json", "--device", "0", "scene", "show", File("x.ziv")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "velmora-cli: velmora-cli scene show does not take --device (velmora-cli scene "
                   "show --help lists its options)\n");
}

TEST_F(CliCommandLineTest, TheSameParameterTwiceInOneSetIsRefusedAndNothingIsSent) {
  struct Case {
    std::vector<std::string> items;
    bool refused;
  };
  const std::vector<Case> cases = {
      {{"CH1.eq5.gain=-3dB", "CH1.eq5.gain=-2dB"}, true},
      {{"CH1.eq5.gain=-3dB", "ch1.EQ5.GAIN=-3dB"}, true},
      {{"Box2_EQ4_Gain=-300", "CH1.eq5.gain=-2dB"}, true},
      {{"CH1.mute=on", "MuteCtrl=0"}, true},
      {{"CH1.hp.type=Bessel", "CH1.hp.slope=24"}, false},  // two fields of one byte
      {{"CH1.mute=on", "CH2.mute=on"}, false},              // two bits of one mask
  };
  for (const Case& c : cases) {
    m_tap->Clear();
    std::vector<std::string> args{"set"};
    args.insert(args.end(), c.items.begin(), c.items.end());
    const ProcessResult r = Box(args);
    if (c.refused) {
      EXPECT_EQ(r.exitCode, 1) << c.items[1];
      EXPECT_TRUE(Contains(r.err, "give each parameter once")) << r.err;
      EXPECT_TRUE(m_tap->Frames(0x9C).empty()) << c.items[1];
    } else {
      EXPECT_EQ(r.exitCode, 0) << c.items[1] << ": " << r.err;
    }
  }
}

TEST_F(CliCommandLineTest, EveryOnOffParameterTakesTheSameWords) {
  const std::vector<std::pair<std::string, bool>> words = {
      {"on", true},  {"yes", true}, {"1", true},   {"true", true},  {"ON", true},
      {"off", false}, {"no", false}, {"0", false}, {"false", false}};
  const int phase = OffsetOf("PhaseCtrl");
  const int mute = OffsetOf("MuteCtrl");
  const int bypass = OffsetOf("PassCtrl");
  for (const auto& [word, on] : words) {
    // Each word is sent from the opposite state, so that every one goes on the wire.
    const std::string other = on ? "off" : "on";
    ASSERT_EQ(Box({"set", "CH1.phase=" + other, "CH1.mute=" + other, "CH1.eq.bypass=" + other}).exitCode, 0);
    m_tap->Clear();
    const ProcessResult r = Box({"set", "CH1.phase=" + word, "CH1.mute=" + word, "CH1.eq.bypass=" + word});
    ASSERT_EQ(r.exitCode, 0) << word << ": " << r.err;
    const std::map<int, int> sent = SentValues();
    const int ch1 = 1 << 2;  // CH1 is bit 2 of the masks
    for (int offset : {phase, mute, bypass}) {
      ASSERT_TRUE(sent.count(offset)) << word << " offset " << offset;
      EXPECT_EQ((sent.at(offset) & ch1) != 0, on) << word << " offset " << offset;
    }
  }
  const ProcessResult bad = Box({"set", "CH1.phase=maybe"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(Contains(bad.err, "off or on")) << bad.err;
}

// get, get --raw and dump show one delay, and typing what they show stores it again.
TEST_F(CliCommandLineTest, AShownDelayTypedBackStoresTheSameSamples) {
  ASSERT_EQ(Box({"set", "Delay_4=58"}).exitCode, 0);
  const ProcessResult user = Box({"get", "CH3.delay"});
  const ProcessResult raw = Box({"get", "--raw", "Delay_4"});
  EXPECT_EQ(user.out, "CH3.delay        1.209ms\n");
  EXPECT_TRUE(Contains(raw.out, "58  1.209ms")) << raw.out;
  ASSERT_EQ(Box({"set", "Delay_4=0"}).exitCode, 0);
  m_tap->Clear();
  const ProcessResult typed = Box({"set", "CH3.delay=1.209ms"});
  ASSERT_EQ(typed.exitCode, 0) << typed.err;
  EXPECT_EQ(typed.err, "") << "what is shown is stored as typed";
  EXPECT_EQ(SentValues(), (std::map<int, int>{{OffsetOf("Delay_4"), 58}}));
}

TEST_F(CliCommandLineTest, DevicesWithNoBoxSaysSo) {
  fs::create_directories(File("none"));
  const ProcessResult r = Cli({"devices", "--vhid", File("none")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "No box in")) << r.err;
  EXPECT_TRUE(Contains(r.err, "no virtual box is running there")) << r.err;
}

TEST_F(CliCommandLineTest, ReadSaysWhatItWroteAndAFileThatCannotBeWrittenSaysWhy) {
  const ProcessResult ok = Box({"read", "-o", File("tune.ziv")});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "Read the box's current block (slot USER-1) into the scene " + File("tune.ziv") + "\n");

  const ProcessResult noFolder = Box({"read", "-o", File("nodir/x.ziv")});
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_TRUE(Contains(noFolder.err, "the folder " + File("nodir") + " does not exist")) << noFolder.err;

  const ProcessResult fileInTheWay = Box({"backup", File("tune.ziv")});
  EXPECT_EQ(fileInTheWay.exitCode, 1);
  // The reason names the path the system's way (backslashes on Windows).
  const std::string native = std::filesystem::path(File("tune.ziv")).make_preferred().string();
  EXPECT_EQ(fileInTheWay.err, "velmora-cli: Cannot create the folder " + File("tune.ziv") + " (" + native +
                                  " is a file, not a folder)\n");
}

// Slots 10 and 11 are "slot 10" and "slot 11" in every sentence, never "slot slot 10".
TEST_F(CliCommandLineTest, TheUnnamedSlotsReadOnceInASentence) {
  ASSERT_EQ(Box({"read", "-o", File("s.ziv")}).exitCode, 0);
  StartBox({"--slot", "9"});
  const ProcessResult write = Box({"write", File("s.ziv")});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_TRUE(Contains(write.out, "(slot 10, not saved)")) << write.out;
  const ProcessResult set = Box({"set", "CH1.volume=-2dB", "--json"});
  EXPECT_TRUE(Contains(set.out, "\"slot\": \"slot 10\"")) << set.out;
  for (const ProcessResult* r : {&write, &set}) EXPECT_FALSE(Contains(r->out + r->err, "slot slot"));
}

// A write that fails on a box that did not say its slot advises a recall the CLI takes.
TEST_F(CliCommandLineTest, AFailedWriteAdvisesARecallTheCliTakes) {
  ASSERT_EQ(Box({"read", "-o", File("s.ziv")}).exitCode, 0);
  StartBox({"--faults", "drop:0x94,refuse:0x98"});
  const ProcessResult r = Box({"write", File("s.ziv")});
  ASSERT_EQ(r.exitCode, 1);
  EXPECT_FALSE(Contains(r.err, "recall unknown")) << r.err;
  EXPECT_TRUE(Contains(r.err, "velmora-cli recall USER-1 .. USER-8 or FACTORY")) << r.err;
  // The advice is one the CLI accepts.
  StartBox();
  EXPECT_EQ(Box({"recall", "USER-1"}).exitCode, 0);
}

}  // namespace
}  // namespace velmora::testing
