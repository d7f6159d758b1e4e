// Blocks that hold values out of range never reach the box or the PC presets, a write
// is read back and compared, and scene files are read only when they are regular files:
// velmora-cli against velmora-boxsim over vhid.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "effect/EffectBlock.h"
#include "effect/SceneFile.h"
#include "tests/cli/CliBoxRig.h"
#include "tests/cli/CliTestSupport.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
namespace off = block_offset;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One broken field of an otherwise default scene.
struct BrokenScene {
  // BrokenFile names the scene file after this, so entries used in one test need different texts.
  const char* what;
  int offset;
  int value;
  // True for a two-byte field. Written as a byte, 10000 (0x2710) would be cut to 0x10, which is
  // 16.
  bool word;
  const char* problem;  // the line the check prints for it
};

// Each test runs against a box started in SetUp. WriteSceneFile stores out-of-range values without
// complaint, so the refusals seen here come from the commands that read the files.
class CliValidationTest : public CliBoxRig {
 protected:
  void SetUp() override { StartBox(); }

  // A failed write is reported with EXPECT because gtest's ASSERT macros return without a value,
  // which a function returning a string does not allow.
  std::string WriteScene(const std::string& file, const EffectBlock& block, const std::string& name = "Tune") {
    SceneRecord record;
    record.SetName(name);
    record.Block() = block;
    const std::string path = File(file);
    EXPECT_EQ(WriteSceneFile(path, record), SceneFileError::None);
    return path;
  }
  // Changes a single field of the default block, so that a check of the file finds exactly one
  // problem, the one in c.problem.
  std::string BrokenFile(const BrokenScene& c) {
    EffectBlock block = kDefaultEffectBlock;
    if (c.word) {
      block.SetWord(c.offset, static_cast<std::uint16_t>(c.value));
    } else {
      block.SetByte(c.offset, static_cast<std::uint8_t>(c.value));
    }
    return WriteScene(std::string(c.what) + ".ziv", block);
  }
  // The box's current block, read from the box itself.
  std::string BoxListing() {
    const ProcessResult r = Box({"dump", "--raw"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
};

// The values are as stored, the problems show them converted: volumes are dB + 60 (255 - 60 =
// 195), gains are hundredths of a dB (10000 / 100 = 100) and delays count 48 to the ms (60000 / 48
// = 1250). Tests below pick entries 0, 2 and 5 by index, so reordering the table changes what they
// check.
const BrokenScene kBroken[] = {
    {"master255", off::kMainVol, 255, false, "master: 195 dB is outside -60..6 dB"},
    {"volume200", off::Volume(2), 200, false, "CH1.volume: 140 dB is outside -60..6 dB"},
    {"gain10000", off::EqGain(2, 0), 10000, true, "CH1.eq1.gain: 100 dB is outside -20..20 dB"},
    {"delay60000", off::Delay(3), 60000, true, "CH2.delay: 1250 ms is outside 0..20 ms"},
    {"reset63", off::kResetCtrl, 63, false, "ResetCtrl: 63 is outside 0 (no reset request)"},
    {"gate200", off::kNoiseGate, 200, false, "noisegate: 200 is outside 0..20"},
};

// The tap shows that no write frame left the program, and the raw dumps before and after show that
// the box's block did not change.
TEST_F(CliValidationTest, WriteRefusesEachOutOfRangeSceneBeforeSendingAnything) {
  const std::string before = BoxListing();
  for (const BrokenScene& c : kBroken) {
    SCOPED_TRACE(c.what);
    const std::string path = BrokenFile(c);
    // Cleared for each scene, so that the frames checked below belong to this write alone.
    m_tap->Clear();
    const ProcessResult r = Box({"write", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmora-cli: " + path + " holds 1 value out of range; nothing was sent to the box:\n  " +
                         c.problem + "\n");
    EXPECT_TRUE(m_tap->Frames(0x98).empty()) << "a chunk went to the box";
    EXPECT_TRUE(m_tap->Frames(0x9C).empty());
  }
  EXPECT_EQ(BoxListing(), before);
}

// The gain is stored as -350, 0xFEA2, low byte first: A2 FE. Swapped, it reads as 0xA2FE, which as
// a signed word is -23810, or -238.1 dB. The check byte cannot tell the two apart, so the refusal
// has to come from the range check.
TEST_F(CliValidationTest, AByteSwappedGainInARealBackupIsRefusedThoughItsCheckByteHolds) {
  ASSERT_EQ(Box({"set", "CH1.eq5.gain=-3.5dB"}).exitCode, 0);
  ASSERT_EQ(Box({"read", "-o", File("real.ziv")}).exitCode, 0);
  // Box2_EQ4_Gain at block offset 459, record offset 64 + 459: swap its two bytes in
  // the text. The check byte is the sum of the bytes, which the swap keeps.
  std::string text = ReadFileText(File("real.ziv"));
  const std::size_t value = text.find("data=") + 5;
  // Each byte takes two hex digits, so the gain starts 2 * 523 = 1046 characters into the value.
  const std::size_t at = value + 2 * (64 + off::EqGain(2, 4));
  // Makes sure the offset hits the gain before the text is changed; a swap elsewhere could damage
  // another field and still be refused.
  ASSERT_EQ(text.substr(at, 4), "A2FE");
  text.replace(at, 4, "FEA2");
  WriteFileText(File("swapped.ziv"), text);
  ASSERT_TRUE(ReadSceneFile(File("swapped.ziv")).Ok()) << "the file itself reads";

  m_tap->Clear();
  const ProcessResult r = Box({"write", File("swapped.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "CH1.eq5.gain: -238.1 dB is outside -20..20 dB")) << r.err;
  EXPECT_TRUE(m_tap->Frames(0x98).empty());
}

// All problems are counted, but write prints only the first 20, which leaves 450 - 20 = 430 for
// the closing line. Checking one more field would change both numbers.
TEST_F(CliValidationTest, AnAllFfSceneIsRefusedAndTheBoxStaysReadable) {
  EffectBlock block;
  for (std::uint8_t& b : block.data()) b = 0xFF;
  const std::string path = WriteScene("ff.ziv", block);
  m_tap->Clear();
  ProcessResult r = Box({"write", path});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, path + " holds 450 values out of range; nothing was sent to the box:\n"
                                     "  MuteCtrl: 0xFF is outside 0x00..0x3F (bits 0-5, one per channel)\n"))
      << r.err;
  // Twenty are listed, then where to see the rest.
  EXPECT_TRUE(Contains(r.err, "  ... and 430 more (velmora-cli scene check " + path + " lists them all)\n"))
      << r.err;
  EXPECT_TRUE(m_tap->Frames(0x98).empty());
  r = Box({"dump"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A bad file does not end the check: each argument gets its result in the order given, the missing
// file included, and one failure is enough for exit code 1.
TEST_F(CliValidationTest, SceneCheckListsTheProblemsOfEveryFileAndShowStillShowsThem) {
  const std::string good = WriteScene("good.ziv", kDefaultEffectBlock);
  const std::string gain = BrokenFile(kBroken[2]);
  EffectBlock twice = kDefaultEffectBlock;
  twice.SetByte(off::kMainVol, 255);
  twice.SetByte(off::kNoiseGate, 200);
  const std::string both = WriteScene("both.ziv", twice);

  ProcessResult r = Cli({"scene", "check", good});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, good + ": ok\n");

  r = Cli({"scene", "check", good, gain, both, File("missing.ziv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, good + ": ok\n" + gain + ": 1 value out of range\n" +
                       "  CH1.eq1.gain: 100 dB is outside -20..20 dB\n" + both +
                       ": 2 values out of range\n"
                       "  master: 195 dB is outside -60..6 dB\n"
                       "  noisegate: 200 is outside 0..20\n" +
                       File("missing.ziv") + ": cannot be read: the file does not exist\n");

  r = Cli({"scene", "check", both, "--json"});
  EXPECT_EQ(r.exitCode, 1);
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_FALSE(doc[0]["ok"].get<bool>());
  ASSERT_EQ(doc[0]["problems"].size(), 2u);
  EXPECT_EQ(doc[0]["problems"][0]["name"], "master");
  EXPECT_EQ(doc[0]["problems"][0]["stored_name"], "MainVol");
  EXPECT_EQ(doc[0]["problems"][0]["value"], "195 dB");
  EXPECT_EQ(doc[0]["problems"][0]["range"], "-60..6 dB");

  // scene show reads such a file as it is, and warns.
  r = Cli({"scene", "show", gain});
  // A bad file can still be looked at: the values go to standard output, the warning goes to
  // standard error, and the command succeeds.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "CH1.eq1.gain     100dB")) << r.out;
  EXPECT_EQ(r.err, "velmora-cli: warning: " + gain +
                       " holds 1 value out of range; the box and the PC presets refuse it:\n"
                       "  CH1.eq1.gain: 100 dB is outside -20..20 dB\n");
}

// With the bad file first, this shows that the import goes on after a refusal. The exit code is 1
// even though a preset was stored.
TEST_F(CliValidationTest, PresetsImportLeavesOutOfRangeScenesOutAndKeepsTheRest) {
  const std::string settings = File("settings.ini");
  const std::string good = WriteScene("good.ziv", kDefaultEffectBlock, "Good");
  const std::string gate = BrokenFile(kBroken[5]);
  ProcessResult r = Cli({"presets", "import", gate, good, "--settings", settings});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Imported \"Good\" from " + good + "\n");
  EXPECT_EQ(r.err, "velmora-cli: " + gate + " holds 1 value out of range; not imported:\n"
                   "  noisegate: 200 is outside 0..20\n");
  r = Cli({"presets", "list", "--settings", settings});
  EXPECT_EQ(r.out, "Good\n");

  // Only out-of-range files: the settings file is not touched at all.
  const std::string text = ReadFileText(settings);
  // Equal text would not reveal a rewrite with the same content; the time of the last write can.
  const auto written = fs::last_write_time(settings);
  r = Cli({"presets", "import", gate, BrokenFile(kBroken[0]), "--settings", settings});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFileText(settings), text);
  EXPECT_EQ(fs::last_write_time(settings), written);
}

TEST_F(CliValidationTest, WriteReadsTheBlockBackAndNamesWhatTheBoxDidNotKeep) {
  EffectBlock block = kDefaultEffectBlock;
  block.SetWord(off::EqGain(1, 0), 300);   // CH6.eq1.gain +3 dB, in chunk 4
  block.SetWord(off::EqGain(2, 10), 150);  // CH1.eq11.gain, in a later chunk
  const std::string path = WriteScene("tune.ziv", block);

  // A box that takes every chunk reads back equal: the write reports success.
  m_tap->Clear();
  ProcessResult r = Box({"write", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote scene " + path + " to the box (slot USER-1, not saved)\n");
  // After the last of the 21 chunks, the status and the 21 chunks are read back.
  const std::vector<TapFrame> frames = m_tap->Frames();
  // Starts past the end, so that the ASSERT_LT below fails if no chunk was sent at all.
  std::size_t last = frames.size();
  int chunksWritten = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i][0] == 0x98) {
      last = i;
      ++chunksWritten;
    }
  }
  EXPECT_EQ(chunksWritten, 21);
  ASSERT_LT(last, frames.size());
  std::vector<int> after;
  for (std::size_t i = last + 1; i < frames.size(); ++i) after.push_back(frames[i][0]);
  std::vector<int> readBack{0x94};
  for (int chunk = 0; chunk < 21; ++chunk) readBack.push_back(0x96);
  EXPECT_EQ(after, readBack);

  // A box that answers chunk 4 as taken but keeps what it held.
  StartBox({"--faults", "ignore:0x98:skip=4:count=1"});
  // The fault lets chunks 0 to 3 through and drops only the next one, chunk 4. The edit in the
  // later chunk still arrives, so exactly one value differs.
  r = Box({"write", path});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(Contains(r.out, "Wrote")) << r.out;
  EXPECT_EQ(r.err, "velmora-cli: The box does not hold the scene " + path +
                       " that was sent: 1 value differs\n"
                       "  CH6.eq1.gain: the box holds 0dB, the scene 3dB\n");
}

#ifndef _WIN32  // FIFOs and device files are POSIX's
// Opening a FIFO for reading normally blocks until a writer opens it, and /dev/zero never ends, so
// a program that simply read the path would hang or run on. The timedOut checks tell that apart
// from a prompt refusal.
TEST_F(CliValidationTest, AFifoOrADeviceNamedLikeASceneIsRefusedWithoutWaiting) {
  const std::string fifo = File("x.ziv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link leads to a device, so the type check has to look at the target and not at the link
  // itself.
  fs::create_symlink("/dev/zero", File("zero.ziv"));
  for (const std::string& path : {fifo, File("zero.ziv")}) {
    SCOPED_TRACE(path);
    ProcessResult r = Cli({"scene", "show", path});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "velmora-cli: " + path + ": it is not a regular file (a FIFO, a device or a socket)\n");
    r = Cli({"presets", "import", path, "--settings", File("settings.ini")});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    r = Cli({"scene", "check", path});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    r = Box({"write", path});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
  }
}
#endif

}  // namespace
}  // namespace velmora::testing
