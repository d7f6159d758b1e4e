// velmora-cli filters import / export and diff, run as processes on files and against
// velmora-boxsim over vhid (through the recording tap).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/cli/CliBoxRig.h"
#include "tests/cli/CliTestSupport.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Runs the command line tool as a process and checks its exit codes, its text and JSON output, and
// the scene files or box parameters it leaves behind. Import tests push a filter text file into
// one channel, then read the result back through a dump, an export, a scene listing or a diff.
// Round trips use the diff command as their judge, so they rely on the exit codes and the "equal"
// line that the diff tests pin down. Tests that talk to the box call StartBox() before Box(), and
// the tap's recorded frames show whether parameters were sent.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The path of the source tree is compiled in, so these inputs are read from there, while files
// that a test creates go through File().
std::string Data(const std::string& name) {
  return std::string(VELMORA_SOURCE_DIR) + "/tests/effect/data/" + name;
}

// Channel and band numbers shift between the two naming schemes seen in these tests: CH1 is stored
// under Box2, CH2 under Box3 and CH3 under Box4, and eq1 is stored as EQ0. Stored gains are
// hundredths of a dB, so CH1.eq5.gain at -3.5dB is Box2_EQ4_Gain = -350.
class CliFilterTest : public CliBoxRig {
 protected:
  /// Stored value of a parameter in a "--json" parameter listing.
  static int ValueOf(const nlohmann::json& params, const std::string& name) {
    // The first entry with the name wins. The entries are const, so each one looked at must have a
    // "name" key: nlohmann's const operator[] does not insert a missing key and has no defined
    // result for it.
    for (const auto& p : params)
      if (p["name"] == name) return p["value"].get<int>();
    // The failure is recorded without stopping the test. It also keeps the returned 0 from passing
    // unnoticed where 0 is the expected value, as for Box4_EQ12_Gain.
    ADD_FAILURE() << name << " not listed";
    return 0;
  }
  // Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns a string. A failed creation is therefore reported, yet the path is still
  // returned and the test goes on.
  std::string NewScene(const std::string& name) {
    const std::string path = File(name);
    EXPECT_EQ(Cli({"scene", "new", "S", "-o", path}).exitCode, 0);
    return path;
  }
};

TEST_F(CliFilterTest, ImportIntoCh3OfTheBoxListsShelfAndPreampAndSetsTwelveBands) {
  StartBox();
  const ProcessResult r =
      Box({"filters", "import", Data("apo_12pk_shelf_preamp.txt"), "--channel", "CH3", "--language", "en"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "line 2: Preamp -6.50 dB: not imported")) << r.out;
  EXPECT_TRUE(Contains(r.out, "line 5: LSC 105.0 Hz +5.00 dB Q 0.710: not imported")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Largest difference")) << r.out;
  // Only parameter batches went to the box, eleven changes to a packet.
  EXPECT_TRUE(m_tap->Frames(0x98).empty());
  EXPECT_FALSE(m_tap->Frames(0x9C).empty());

  // Reads the values back from the box, so the checks below cover what arrived there and not just
  // what the import printed.
  const ProcessResult dump = Box({"dump", "--raw", "--json"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  const nlohmann::json params = nlohmann::json::parse(dump.out)["params"];
  const int freqs[12] = {42, 63, 118, 176, 244, 390, 612, 1040, 1870, 3150, 5620, 9400};
  const int gains[12] = {-480, -350, -620, 240, -510, -270, 190, -330, -440, 360, -220, 280};
  // For k = 1 this expects Box4_EQ1_Freq = 63 and Box4_EQ1_Gain = -350, which the export below
  // prints as filter 2 with 63 Hz and -3.50 dB. The preamp and shelf lines must not use up a band,
  // or the later values would shift.
  for (int k = 0; k < 12; ++k) {
    const std::string band = "Box4_EQ" + std::to_string(k);
    EXPECT_EQ(ValueOf(params, band + "_Freq"), freqs[k]) << k;
    EXPECT_EQ(ValueOf(params, band + "_Gain"), gains[k]) << k;
  }
  EXPECT_EQ(ValueOf(params, "Box4_EQ1_Q"), 1300);  // file Q 4.32, matched by the drawn response
  // EQ12 is the thirteenth band, the first one that the twelve imported filters leave alone.
  EXPECT_EQ(ValueOf(params, "Box4_EQ12_Gain"), 0);
  EXPECT_EQ(ValueOf(params, "Box4_EQ12_Freq"), 315);  // flat at its default
  // Box2 belongs to CH1, so this catches an import that spills into another channel.
  EXPECT_EQ(ValueOf(params, "Box2_EQ0_Gain"), 0);

  const ProcessResult exported = Box({"filters", "export", "--channel", "CH3", "--format", "eqapo"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // Filter numbers start at 1, so filter 2 is EQ1. Its stored Q of 1300 is written as 4.333333
  // (1300 / 300), not as the 4.32 of the imported file, and lines end in CR LF.
  EXPECT_TRUE(Contains(exported.out, "Filter 2: ON PK Fc 63 Hz Gain -3.50 dB Q 4.333333\r\n")) << exported.out;
  EXPECT_TRUE(Contains(exported.out, "Filter 12: ON PK Fc 9400 Hz")) << exported.out;
  EXPECT_FALSE(Contains(exported.out, "Filter 13:")) << exported.out;
}

TEST_F(CliFilterTest, DryRunSendsNothingAndQAsShownKeepsTheNumber) {
  StartBox();
  // Drops the frames recorded so far, so that the check at the end sees only what the import
  // sends.
  m_tap->Clear();
  const ProcessResult r = Box({"filters", "import", Data("apo_12pk_shelf_preamp.txt"), "--channel",
                               "CH1", "--dry-run", "--q-as-shown", "--language", "en"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With --q-as-shown the file's 4.32 stays as it is; the import without that option stored 1300
  // for the same band, which reads back as 4.333333.
  EXPECT_TRUE(Contains(r.out, "-> band 2: 63 Hz, -3.50 dB, Q 4.32")) << r.out;
  // The real import in the test above does produce 0x9C frames, so their absence here means that
  // no parameter batch went out.
  EXPECT_TRUE(m_tap->Frames(0x9C).empty());
}

TEST_F(CliFilterTest, SceneImportExportRoundTripAndChineseReport) {
  const std::string scene = NewScene("s.ziv");
  ProcessResult r = Cli({"filters", "import", Data("rew_comma_tabs.txt"), "--channel", "CH2",
                         "--scene", scene, "--language", "cn"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "第 12 行")) << r.out;
  r = Cli({"filters", "export", "--channel", "CH2", "--scene", scene, "--format", "eqapo", "-o",
           File("ch2.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string copy = NewScene("copy.ziv");
  r = Cli({"filters", "import", File("ch2.txt"), "--channel", "CH2", "--scene", copy});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Both scenes began identical and only CH2 was written, so "equal" shows that the exported text
  // carries everything the first import changed.
  r = Cli({"diff", scene, copy});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "equal\n");
  // The output file is not replaced without --force.
  r = Cli({"filters", "export", "--channel", "CH2", "--scene", scene, "-o", File("ch2.txt")});
  EXPECT_EQ(r.exitCode, 1);
}

// An export of bands out of frequency order, a flat band at its own frequency and an
// 18 dB/oct low-pass comes back exactly, in both formats.
TEST_F(CliFilterTest, ExportThenImportKeepsBandPlacesAndOddSlopes) {
  const std::string scene = NewScene("s.ziv");
  // The bands run 5000, 300, 32 Hz, and eq2 gets a frequency but no gain. An import that sorted
  // bands by frequency or an export that dropped the flat one would make the diff below unequal.
  ASSERT_EQ(Cli({"scene", "set", scene, "CH1.eq3.freq=32Hz", "CH1.eq3.gain=-4.5dB",
                 "CH1.eq1.freq=5000Hz", "CH1.eq1.gain=2dB", "CH1.eq2.freq=300Hz"})
                .exitCode,
            0);
  ASSERT_EQ(Cli({"scene", "set", scene, "CH1.lp=5000Hz", "CH1.lp.slope=18", "CH1.lp.type=linkwitz"})
                .exitCode,
            0);
  for (const char* format : {"rew", "eqapo"}) {
    const std::string text = File(std::string(format) + ".txt");
    ProcessResult r = Cli({"filters", "export", "--channel", "CH1", "--scene", scene, "--format",
                           format, "-o", text});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each format gets a fresh scene, so values imported from one cannot hide a loss in the other.
    const std::string copy = NewScene(std::string(format) + ".ziv");
    r = Cli({"filters", "import", text, "--channel", "CH1", "--scene", copy, "--language", "en"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(Contains(r.out, "not imported")) << r.out;
    r = Cli({"diff", scene, copy});
    EXPECT_EQ(r.out, "equal\n") << format << "\n" << ReadFileText(text);
  }
}

TEST_F(CliFilterTest, ApoChannelSectionsFollowTheOption) {
  const std::string file = File("lr.txt");
  WriteFileText(file,
                "Channel: L\nFilter: ON PK Fc 100 Hz Gain -2 dB Q 1\n"
                "Channel: R\nFilter: ON PK Fc 200 Hz Gain -3 dB Q 1\n");
  const std::string scene = NewScene("s.ziv");
  ProcessResult r = Cli({"filters", "import", file, "--channel", "CH2", "--scene", scene,
                         "--language", "en", "--dry-run"});
  // Without --apo-channel neither section applies to CH2, which leaves no filter to import, and
  // that counts as a failure even in a dry run.
  EXPECT_EQ(r.exitCode, 1);  // nothing applies to every channel
  EXPECT_TRUE(Contains(r.out, "line 1: the section \"Channel: L\" is for other channels")) << r.out;
  EXPECT_TRUE(Contains(r.out, "line 3: the section \"Channel: R\" is for other channels")) << r.out;
  r = Cli({"filters", "import", file, "--channel", "CH2", "--scene", scene, "--apo-channel", "R"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Cli({"scene", "show", scene});
  // Choosing R puts its 200 Hz filter in the first band: the skipped L filter does not reserve a
  // place.
  EXPECT_TRUE(Contains(r.out, "CH2.eq1.freq     200Hz")) << r.out << r.err;
}

// A FIFO or a device given as the filter file is refused at once, never waited on.
#ifndef _WIN32  // FIFOs and device files are POSIX's
TEST_F(CliFilterTest, AFifoOrADeviceIsNotReadAsAFilterFile) {
  const std::string scene = NewScene("s.ziv");
  const std::string fifo = File("filters.txt");
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang; /dev/zero,
  // reached through a symlink, would never come to an end. The timedOut check tells such a hang
  // apart from a refusal.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", File("zero.txt"));
  for (const std::string& path : {fifo, File("zero.txt")}) {
    SCOPED_TRACE(path);
    const ProcessResult r = Cli({"filters", "import", path, "--channel", "CH1", "--scene", scene});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.err, "it is not a regular file")) << r.err;
  }
}
#endif

TEST_F(CliFilterTest, HostileAndMissingFilesGiveClearMessages) {
  const std::string scene = NewScene("s.ziv");
  // Snapshot of the scene's bytes, compared after the failed imports to show that none of them
  // touched the file.
  const std::string before = ReadFileText(scene);
  {
    // The enclosing block closes the stream, which flushes the data to disk before the tool opens
    // the file.
    std::ofstream big(File("big.txt"), std::ios::binary);
    big << "Filter 1: ON PK Fc ";
    // 10 * 1024 blocks of 1024 digits make one line of about 10 MiB. That stays below the 16 MiB
    // file limit, so it is the line length that gets reported.
    for (int i = 0; i < 10 * 1024; ++i) big << std::string(1024, '9');
    big << " Hz\n";
  }
  ProcessResult r = Cli({"filters", "import", File("big.txt"), "--channel", "CH1", "--scene", scene,
                         "--language", "en"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.out, "line 1: the line is too long; skipped")) << r.out;
  EXPECT_TRUE(Contains(r.err, "Nothing was imported")) << r.err;
  EXPECT_EQ(ReadFileText(scene), before);

  // Growing the file to 17 MiB puts it just over the file limit, which is then reported instead of
  // the long line.
  fs::resize_file(File("big.txt"), 17u * 1024u * 1024u);
  r = Cli({"filters", "import", File("big.txt"), "--channel", "CH1", "--scene", scene});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "larger than 16 MiB")) << r.err;

  r = Cli({"filters", "import", File("nothing.txt"), "--channel", "CH1", "--scene", scene});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "cannot read the file")) << r.err;

  // The filter file is one that another test imports successfully, so the channel name alone
  // causes this failure.
  r = Cli({"filters", "import", Data("rew_comma_tabs.txt"), "--channel", "CH9", "--scene", scene});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "Unknown channel")) << r.err;
  EXPECT_EQ(ReadFileText(scene), before);
}

// Pins the exit codes: 0 for equal, 1 for different, 2 when the comparison cannot be made, as with
// a missing file, an unknown preset, a single operand or the box against itself.
TEST_F(CliFilterTest, DiffExitCodesAndJson) {
  const std::string a = NewScene("a.ziv");
  const std::string b = NewScene("b.ziv");
  // MuteCtrl is a bit field, and 4 is 1 << 2, so a single stored number shows up as the one switch
  // CH1.mute.
  ASSERT_EQ(Cli({"scene", "set", b, "Box2_EQ4_Gain=-350", "MuteCtrl=4"}).exitCode, 0);

  ProcessResult r = Cli({"diff", a, a});
  EXPECT_EQ(r.exitCode, 0);
  // By the names and units of the window (MuteCtrl bit 2 is CH1.mute).
  r = Cli({"diff", a, b});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "CH1.mute                            off  on\n"
            "CH1.eq5.gain                        0dB  -3.5dB\n"
            "2 values differ\n");
  r = Cli({"diff", a, b, "--json"});
  EXPECT_EQ(r.exitCode, 1);
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_FALSE(doc["equal"].get<bool>());
  ASSERT_EQ(doc["differences"].size(), 2u);
  // Index 1 relies on the mute difference being listed before the band gain, the same order as in
  // the text output.
  EXPECT_EQ(doc["differences"][1]["name"], "CH1.eq5.gain");
  EXPECT_EQ(doc["differences"][1]["stored_name"], "Box2_EQ4_Gain");
  EXPECT_EQ(doc["differences"][1]["b"]["stored"], -350);
  EXPECT_EQ(doc["differences"][1]["b"]["text"], "-3.5dB");
  // --raw: the stored names and values.
  r = Cli({"diff", a, b, "--raw"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.out, "MuteCtrl")) << r.out;
  EXPECT_TRUE(Contains(r.out, "-3.50dB")) << r.out;
  EXPECT_TRUE(Contains(r.out, "2 parameters differ")) << r.out;
  r = Cli({"diff", a, b, "--json", "--raw"});
  EXPECT_EQ(r.exitCode, 1);
  doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["differences"].size(), 2u);
  // With --raw the stored name moves into "name" and the number into "value", where the plain JSON
  // has "stored_name" and "stored". The text also keeps two decimals, -3.50dB against -3.5dB.
  EXPECT_EQ(doc["differences"][1]["name"], "Box2_EQ4_Gain");
  EXPECT_EQ(doc["differences"][1]["b"]["value"], -350);
  EXPECT_EQ(doc["differences"][1]["b"]["text"], "-3.50dB");

  EXPECT_EQ(Cli({"diff", a, File("missing.ziv")}).exitCode, 2);
  EXPECT_EQ(Cli({"diff", a, "preset:Nope", "--settings", File("settings.ini")}).exitCode, 2);
  EXPECT_EQ(Cli({"diff", a}).exitCode, 2);
  EXPECT_EQ(Cli({"diff", "box", "box"}).exitCode, 2);

  // A PC preset by name.
  ASSERT_EQ(Cli({"presets", "import", b, "--settings", File("settings.ini")}).exitCode, 0);
  // The preset is found as "s" although the imported file is b.ziv and its scene was created with
  // the name "S". The import and the diff must be given the same settings file.
  EXPECT_EQ(Cli({"diff", b, "preset:s", "--settings", File("settings.ini")}).exitCode, 0);
}

TEST_F(CliFilterTest, DiffOfTheBoxWithAScene) {
  StartBox();
  const std::string a = NewScene("a.ziv");
  // A freshly started box and a new scene hold the same values, which gives the later diff a
  // baseline with exactly one change.
  ProcessResult r = Box({"diff", "box", a});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_EQ(Box({"set", "Box3_EQ0_Gain=120"}).exitCode, 0);
  r = Box({"diff", "box", a});
  EXPECT_EQ(r.exitCode, 1);
  // The columns follow the order of the operands: the box's 120 is shown first as 1.2dB, then the
  // scene's 0dB. The summary line switches to the singular for one difference.
  EXPECT_EQ(r.out, "CH2.eq1.gain                      1.2dB  0dB\n1 value differs\n");
  r = Box({"diff", "box", a, "--raw"});
  EXPECT_TRUE(Contains(r.out, "Box3_EQ0_Gain")) << r.out;
}

}  // namespace
}  // namespace velmora::testing
