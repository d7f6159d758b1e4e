// Byte-exact answers of the box emulator, command by command.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "common/HidDevice/CheckByte.h"
#include "effect/EffectBlock.h"
#include "tests/emulator/BoxTestUtil.h"
#include "emulator/VirtualBox.h"

namespace velmora::test {
namespace {

// One request and its answer. In the replies byte 0 is the request's code plus 1, byte 2 repeats
// the chunk number, and byte 3 is FF when the request was carried out and 00 when it was refused.
// A batch has its item count in byte 4 and five-byte items from byte 5: offset low byte first,
// size kind (1 byte, 2 word), value low byte first. So 3F 00 02 6A FF writes the word 0xFF6A =
// -150 at offset 63. Twelve items would run to byte 64, past the check byte at 63.
struct ReplyCase {
  const char* name;
  const char* request;  // hex prefix; the rest is 0 and the check byte is added
  const char* reply;    // expected hex prefix of bytes 0..62
  std::uint8_t check;   // expected byte 63
};

// Each case runs on a fresh box (default image, slot 0, no password, ids 0 and 0).
const ReplyCase kReplyCases[] = {
    {"OpeningExchange", "0E 00 00 00 00 00 11 00 00 00 00 00 22 00", "0F 00 00 FF", 0xB6},
    {"DeviceInformation", "82",
     "83 00 00 FF 7E 53 0F 01 06 1F 04 02 01 42 4F 58 53 49 4D 2D 30 30 30 31 "
     "00 00 00 00 00 00 00 00 00 00 00 19 00",
     0x2C},
    {"HandshakeAccepted", "90 00 00 00 01 00 00 00 00 00 00 00 00", "91 00 00 FF 01", 0xA8},
    {"HandshakeWrongId", "90 00 00 00 01 01 00 00 00 00 00 00 00", "91 00 00 FF 02", 0x68},
    {"HandshakeWithoutMarker", "90 00 00 00 00", "91 00 00 FF 02", 0x68},
    {"QueryStatus", "94", "95 00 00 FF 01 B6 04", 0xB3},
    {"ReadFirstChunk", "96 00 00",
     "97 00 00 FF 00 00 00 00 3C 3C 3C 3C 3C 3C 3C 00 00 00 00 00 00 00 00 00 00 00 00 "
     "01 00 00 01 00 00 01 00 00 01 00 00 01 00 00 01 00 00 "
     "01 20 4E 01 20 4E 01 20 4E 01 20 4E 01 20 4E 01 20 4E",
     0x3E},
    {"ReadLastChunk", "96 00 14",
     "97 00 14 FF 58 02 D0 07 00 58 02 D0 07 00 58 02 D0 07 00 58 02 D0 07 00 58 02 D0 07 00 00",
     0x0E},
    {"ReadChunkOutOfRange", "96 00 15", "97 00 15 00", 0xCB},
    {"BatchOneWord", "9C 00 00 00 01 3F 00 02 6A FF", "9D 00 00 FF", 0x24},
    {"BatchCountZero", "9C 00 00 00 00", "9D 00 00 00", 0x62},
    {"BatchCountTwelve", "9C 00 00 00 0C", "9D 00 00 00", 0x62},
    {"BatchWordPastEnd", "9C 00 00 00 01 B5 04 02 01 00", "9D 00 00 00", 0x62},
    {"BatchBadSizeKind", "9C 00 00 00 01 00 00 03 01 00", "9D 00 00 00", 0x62},
    // Box0_EQ0_Gain is the word at 63: an item at 64 starts inside it.
    {"BatchOffsetInsideAWord", "9C 00 00 00 01 40 00 02 01 00", "9D 00 00 00", 0x62},
    {"BatchByteItemOnAWord", "9C 00 00 00 01 3F 00 01 01 00", "9D 00 00 00", 0x62},
    {"BatchWordItemOnAByte", "9C 00 00 00 01 04 00 02 01 00", "9D 00 00 00", 0x62},
    {"BatchLastByteAsByte", "9C 00 00 00 01 B5 04 01 01 00", "9D 00 00 FF", 0x24},
    {"BatchOffsetPastTheBlock", "9C 00 00 00 01 B6 04 01 01 00", "9D 00 00 00", 0x62},
    {"RecallSlot", "92 00 00 00 03", "93 00 00 FF", 0x2A},
    {"RecallSlotTen", "92 00 00 00 0B", "93 00 00 FF", 0x2A},
    {"RecallSlotEleven", "92 00 00 00 0C", "93 00 00 00", 0x6C},
    {"RecallSlotZeroByte", "92 00 00 00 00", "93 00 00 00", 0x6C},
    {"SaveSlot", "9E 00 00 00 02", "9F 00 00 FF", 0x26},
    {"ReadNoPassword", "A8 00 00 00 00", "A9 00 00 FF 00 00", 0x10},
    {"WritePassword", "A8 00 00 00 01 06 31 32 33 34 35 36", "A9 00 00 FF", 0x10},
    {"ClearPassword", "A8 00 00 00 01 00", "A9 00 00 FF", 0x10},
    {"PasswordBadLength", "A8 00 00 00 01 05 31 32 33 34 35", "A9 00 00 00", 0x56},
    {"PasswordBadOperation", "A8 00 00 00 02", "A9 00 00 00", 0x56},
    {"FirmwareAnnounce", "26 00 00 00 00 00 00 02 00 00 21", "27 00 00 FF", 0x9E},
    {"FirmwareChunkBeforeAnnounce", "28 00 05", "29 00 05 00", 0x57},
    {"UnknownCommand", "50", "51 00 00 00", 0xAE},
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, AnswersByteForByte) {
  CVirtualBox box;
  const ReplyCase& c = GetParam();
  // Process is called directly, with no host attached, and returns the reply frame itself.
  const auto reply = box.Process(Request(c.request));
  ASSERT_TRUE(reply.has_value());
  ExpectFrame(*reply, c.reply, c.check);
}

// The lambda turns the case name into the test's name, so names in the table must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Commands, ReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualBox, RequestWithBadCheckByteIsRefusedAndNotCarriedOut) {
  CVirtualBox box;
  CVirtualBox::Frame request = Request("9C 00 00 00 01 04 00 01 10 00");
  // Flipping one bit is enough to spoil the check byte; the rest is a valid batch that would set
  // block byte 4 to 0x10.
  request[63] ^= 0x01;
  const auto reply = box.Process(request);
  ASSERT_TRUE(reply);
  // A bad check byte is answered like any refused batch, not met with silence.
  ExpectFrame(*reply, "9D 00 00 00", 0x62);
  EXPECT_EQ(box.CurrentBlock()[4], 60);
}

TEST(VirtualBox, StartsFromTheDefaultImage) {
  CVirtualBox box;
  EXPECT_EQ(box.CurrentBlock(), kDefaultEffectBlock.bytes());
  // The storing slots are indices 0 to 8. Slots 9 and 10 can be selected but are not part of this
  // loop.
  for (int slot = 0; slot < CVirtualBox::kStoringSlotCount; ++slot)
    EXPECT_EQ(box.SlotBlock(slot), kDefaultEffectBlock.bytes()) << slot;
  EXPECT_EQ(box.CurrentSlot(), 0);
  EXPECT_FALSE(box.Password());
}

TEST(VirtualBox, BatchAppliesEveryItemAtItsOffset) {
  CVirtualBox box;
  // MainVol = 0x32 (byte), Box0_EQ0_Gain = -150 (word), NoiseGate = 7 (byte at the end),
  // a byte item with a high value byte that must be ignored.
  const auto reply = box.Process(Request("9C 00 00 00 04 04 00 01 32 00 3F 00 02 6A FF "
                                         "B5 04 01 07 00 05 00 01 20 AB"));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0xFF);
  const auto block = box.CurrentBlock();
  EXPECT_EQ(block[4], 0x32);
  // -150 is 0xFF6A as a 16-bit value and is stored low byte first, so 6A lands at 63 and FF at 64.
  EXPECT_EQ(block[63], 0x6A);
  EXPECT_EQ(block[64], 0xFF);
  // 1205 is the last byte of the 1206-byte block, written as B5 04 in the request.
  EXPECT_EQ(block[1205], 7);
  EXPECT_EQ(block[5], 0x20);
  EXPECT_EQ(block[6], 60) << "a byte item writes one byte";
}

TEST(VirtualBox, RefusedBatchChangesNothing) {
  CVirtualBox box;
  // The first item is fine, the second runs past the end: nothing is applied.
  const auto reply = box.Process(Request("9C 00 00 00 02 04 00 01 10 00 B5 04 02 01 00"));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x00);
  // This holds only if the whole packet is checked before anything is written; applying items one
  // by one would leave 0x10 at offset 4.
  EXPECT_EQ(box.CurrentBlock(), kDefaultEffectBlock.bytes());
}

// A write to ResetCtrl, at offset 3, acts as a command: each set bit puts the filters and
// equalizer of that channel back to their defaults. The test spoils all channels, resets two, and
// compares the whole block, so a reset that reaches too far is caught as well as one that does too
// little.
TEST(VirtualBox, ResetCtrlResetsTheNamedChannelsAndStaysZero) {
  CVirtualBox box;
  CVirtualBox::Block changed = kDefaultEffectBlock.bytes();
  for (int c = 0; c < kChannelCount; ++c) {
    changed[static_cast<std::size_t>(block_offset::HighPassType(c))] = 0x45;
    changed[static_cast<std::size_t>(block_offset::HighPassFreq(c))] = 0x64;
    changed[static_cast<std::size_t>(block_offset::LowPassType(c))] = 0x83;
    changed[static_cast<std::size_t>(block_offset::LowPassFreq(c) + 1)] = 0x10;
    changed[static_cast<std::size_t>(block_offset::EqGain(c, 30))] = 0x2C;
    changed[static_cast<std::size_t>(block_offset::EqFreq(c, 0))] = 0x21;
    // Volume and attack are changed to prove the opposite: a reset must leave them alone, so they
    // stay changed in the expected block.
    changed[static_cast<std::size_t>(block_offset::Volume(c))] = 40;
    changed[static_cast<std::size_t>(block_offset::Attack(c))] = 0x11;
  }
  // The block is put in place directly, so the batch below is the first request this box handles.
  box.SetCurrentBlock(changed);

  // Bits 2 and 3 (CH1 and CH2) in one item, then MainVol in the same packet.
  const auto reply = box.Process(Request("9C 00 00 00 02 03 00 01 0C 00 04 00 01 2A 00"));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0xFF);
  CVirtualBox::Block expected = changed;
  // 0x0C is binary 1100, which selects channels 2 and 3.
  for (int c : {2, 3}) {
    const auto copy = [&](int from, int count) {
      std::copy_n(kDefaultEffectBlock.bytes().begin() + from, count, expected.begin() + from);
    };
    // Three bytes cover the filter's type and its two-byte frequency.
    copy(block_offset::HighPassType(c), 3);
    copy(block_offset::LowPassType(c), 3);
    // The stretch starts at the channel's first band and is one channel stride long, so it takes
    // in all of its bands.
    copy(block_offset::EqFreq(c, 0), block_offset::kEqChannelStride);
  }
  // The second item of the packet still takes effect after the reset.
  expected[block_offset::kMainVol] = 0x2A;
  EXPECT_EQ(box.CurrentBlock(), expected) << "volume, dynamics and other channels are kept";
  // The written 0x0C is not stored. A later read of the block therefore cannot show a reset that
  // is already done.
  EXPECT_EQ(box.CurrentBlock()[block_offset::kResetCtrl], 0);
}

// Writes the block in chunks with 0x98, compares it inside the box, then reads it back with 0x96.
// Checking in between tells a fault in writing from one in reading.
TEST(VirtualBox, WholeBlockWriteThenReadRoundTrips) {
  CVirtualBox box;
  CVirtualBox::Block written;
  // The values count up from 7 and wrap after 255. Chunk 0 starts with 7 and chunk 1 with 66, and
  // no two of the 21 chunks start with the same value, so a swapped or misplaced chunk shows up.
  std::iota(written.begin(), written.end(), std::uint8_t{7});
  for (int i = 0; i < CVirtualBox::kChunkCount; ++i) {
    CVirtualBox::Frame request{};
    request[0] = 0x98;
    request[2] = static_cast<std::uint8_t>(i);
    // Twenty chunks of 59 bytes make 1180, and the last one carries the remaining 26 of the 1206.
    const int n = i < 20 ? 59 : 26;
    std::copy_n(written.begin() + 59 * i, n, request.begin() + 4);
    // Sealing comes last because the check byte depends on the bytes before it.
    CVirtualBox::Seal(request);
    const auto reply = box.Process(request);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], 0x99);
    EXPECT_EQ((*reply)[2], i);
    EXPECT_EQ((*reply)[3], 0xFF);
  }
  EXPECT_EQ(box.CurrentBlock(), written);

  CVirtualBox::Block read{};
  for (int i = 0; i < CVirtualBox::kChunkCount; ++i) {
    CVirtualBox::Frame request{};
    request[0] = 0x96;
    request[2] = static_cast<std::uint8_t>(i);
    CVirtualBox::Seal(request);
    const auto reply = box.Process(request);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[2], i);
    EXPECT_EQ((*reply)[63], ComputeCheckByte(reply->data(), 63));
    const int n = i < 20 ? 59 : 26;
    std::copy_n(reply->begin() + 4, n, read.begin() + 59 * i);
    // Only the last chunk has a tail: its data ends at byte 29, and bytes 30 to 62 must be 0. For
    // full chunks the loop does not run.
    for (int b = 4 + n; b < 63; ++b) EXPECT_EQ((*reply)[b], 0) << "chunk " << i << " byte " << b;
  }
  EXPECT_EQ(read, written);
}

// Slot numbers travel as index plus 1, so 06 means slot 5 and 01 means slot 0. The edit changes
// the current block alone until a save copies it into a slot, and a recall copies a slot back over
// the current block.
TEST(VirtualBox, SaveAndRecallMoveBlocksBetweenSlots) {
  CVirtualBox box;
  ASSERT_TRUE(box.Process(Request("9C 00 00 00 01 04 00 01 2A 00")));
  ASSERT_TRUE(box.Process(Request("9E 00 00 00 06")));  // save into slot 5
  EXPECT_EQ(box.SlotBlock(5)->at(4), 0x2A);
  // The box is still on slot 0 after the edit, yet that slot keeps its default 60, because the
  // save went to slot 5.
  EXPECT_EQ(box.SlotBlock(0)->at(4), 60);
  EXPECT_EQ(box.CurrentSlot(), 0) << "saving does not change the current slot";

  ASSERT_TRUE(box.Process(Request("92 00 00 00 01")));  // recall slot 0
  // Recalling slot 0 replaces the edited 0x2A, which survives only in slot 5.
  EXPECT_EQ(box.CurrentBlock()[4], 60);
  ASSERT_TRUE(box.Process(Request("92 00 00 00 06")));  // recall slot 5
  EXPECT_EQ(box.CurrentBlock()[4], 0x2A);
  const auto status = box.Process(Request("94"));
  ASSERT_TRUE(status);
  ExpectFrame(*status, "95 00 00 FF 06 B6 04", ComputeCheckByte(status->data(), 63));
}

TEST(VirtualBox, SlotsNineAndTenAnswerButHoldNothing) {
  CVirtualBox box;
  for (std::uint8_t slotByte : {0x0A, 0x0B}) {
    // Recalling slot 0 first puts the default block back, so the empty bytes seen below must come
    // from this round's recall.
    ASSERT_TRUE(box.Process(Request("92 00 00 00 01")));
    CVirtualBox::Frame save = Request("9E 00 00 00 00");
    save[4] = slotByte;
    // Request had already added a check byte for slot byte 0. After byte 4 changes the frame must
    // be sealed again, or the box would refuse it.
    CVirtualBox::Seal(save);
    EXPECT_EQ(box.Process(save)->at(3), 0xFF);
    CVirtualBox::Frame recall = Request("92 00 00 00 00");
    recall[4] = slotByte;
    CVirtualBox::Seal(recall);
    EXPECT_EQ(box.Process(recall)->at(3), 0xFF);
    EXPECT_EQ(box.CurrentSlot(), slotByte - 1);
    const auto chunk = box.Process(Request("96 00 00"));
    // A block that is not empty was saved just before, yet the recall brings FF bytes: the save
    // was accepted and nothing was kept.
    EXPECT_EQ(chunk->at(4), 0xFF);
    EXPECT_EQ(chunk->at(5), 0xFF);
  }
}

TEST(VirtualBox, PasswordIsReadBackAfterWriteAndGoneAfterClear) {
  CVirtualBox box;
  // Byte 4 is 1 to write and 0 to read. Byte 5 is the length, 6 to set a password or 0 to clear
  // it, and the characters follow as ASCII.
  ASSERT_TRUE(box.Process(Request("A8 00 00 00 01 06 31 32 33 34 35 36")));
  EXPECT_EQ(box.Password(), "123456");
  // The answer to a read repeats operation 0 in byte 4, then gives the length and the characters.
  ExpectFrame(*box.Process(Request("A8 00 00 00 00")), "A9 00 00 FF 00 06 31 32 33 34 35 36", 0x1C);
  ASSERT_TRUE(box.Process(Request("A8 00 00 00 01 00")));
  EXPECT_FALSE(box.Password());
  ExpectFrame(*box.Process(Request("A8 00 00 00 00")), "A9 00 00 FF 00 00", 0x10);
}

TEST(VirtualBox, HandshakeAcceptsOnlyTheConfiguredIdentifiers) {
  CVirtualBox box;
  // Identifiers are sent low byte first from byte 5, so 0x12345678 becomes 78 56 34 12 and the
  // second one follows at byte 9.
  box.SetIdentifiers(0x12345678, 0xCAFEBABE);
  // A wrong id is no refusal in byte 3. The verdict is in byte 4, where 1 means accepted and 2
  // rejected.
  EXPECT_EQ(box.Process(Request("90 00 00 00 01 00 00 00 00 00 00 00 00"))->at(4), 2);
  EXPECT_EQ(box.Process(Request("90 00 00 00 01 78 56 34 12 BE BA FE CA"))->at(4), 1);
  // This request differs from the accepted one in the last byte alone, so all four bytes of the
  // second identifier have to be compared.
  EXPECT_EQ(box.Process(Request("90 00 00 00 01 78 56 34 12 BE BA FE CB"))->at(4), 2);
}

TEST(VirtualBox, ConfiguredSlotAndEmptyBoxAreReported) {
  CVirtualBox box;
  ASSERT_TRUE(box.SetCurrentSlot(3));
  // Indices run from 0 to 10, so 11 is the first one too high.
  EXPECT_FALSE(box.SetCurrentSlot(11));
  EXPECT_EQ(box.Process(Request("94"))->at(4), 4);
  box.MakeEmpty();
  const auto chunk = box.Process(Request("96 00 00"));
  // Bytes 4 to 62 are the 59 data bytes of a chunk; an erased box reads as FF throughout.
  for (int b = 4; b < 63; ++b) EXPECT_EQ(chunk->at(b), 0xFF) << b;
  EXPECT_EQ(box.SlotBlock(0)->at(0), 0xFF);
}

// The ends of the slot ranges: USER-1 (index 0) saves and can be made current; slots 9
// and 10 can be saved to and recalled but hold nothing, so saving there keeps the
// storing slots as they were.
TEST(VirtualBox, SlotRangesAtTheirEnds) {
  CVirtualBox box;
  CVirtualBox::Block changed = kDefaultEffectBlock.bytes();
  changed[block_offset::kMainVol] = 0x21;
  box.SetCurrentBlock(changed);
  // Slot byte 01 is index 0, the lowest slot that can be saved to.
  ExpectFrame(*box.Process(Request("9E 00 00 00 01")), "9F 00 00 FF", 0x26);
  EXPECT_EQ(box.SlotBlock(0), changed);
  // Taken after the save into slot 0, so the comparison below isolates the two saves that must
  // leave the slots alone.
  const auto before = box.GetState();
  ExpectFrame(*box.Process(Request("9E 00 00 00 0A")), "9F 00 00 FF", 0x26);
  ExpectFrame(*box.Process(Request("9E 00 00 00 0B")), "9F 00 00 FF", 0x26);
  EXPECT_EQ(box.GetState().slots, before.slots);

  EXPECT_TRUE(box.SetCurrentSlot(0));
  EXPECT_EQ(box.CurrentSlot(), 0);
  EXPECT_FALSE(box.SetCurrentSlot(-1));
  EXPECT_TRUE(box.SetSlotBlock(0, CVirtualBox::EmptyBlock()));
  EXPECT_EQ(box.SlotBlock(0), CVirtualBox::EmptyBlock());
  EXPECT_TRUE(box.SetSlotBlock(8, changed));
  // Index 9 can be made current and recalled but has no storage, so a block cannot be placed
  // there; 8 is the last index that takes one.
  EXPECT_FALSE(box.SetSlotBlock(9, changed));
  EXPECT_FALSE(box.SetSlotBlock(-1, changed));
  EXPECT_TRUE(box.SetPassword("123456"));
  EXPECT_FALSE(box.SetPassword("12345"));
  // The refused five-character password leaves the earlier one in force.
  EXPECT_EQ(box.Password(), "123456");
}

TEST(VirtualBox, FirmwareOfThirtyThreeBytesArrivesInTwoChunks) {
  CVirtualBox box;
  // The announcement gives the number of chunks in bytes 6 and 7 and the size in bytes 8 to 10,
  // here 2 and 0x21 = 33. Both have the high byte first, unlike the offsets and values of a batch.
  ExpectFrame(*box.Process(Request("26 00 00 00 00 00 00 02 00 00 21")), "27 00 00 FF", 0x9E);
  std::vector<std::uint8_t> image(33);
  std::iota(image.begin(), image.end(), std::uint8_t{1});
  for (int i = 0; i < 2; ++i) {
    // Checked before each chunk, so the image must not count as complete after the announcement or
    // after the first 32 bytes.
    EXPECT_FALSE(box.FirmwareComplete());
    CVirtualBox::Frame chunk{};
    chunk[0] = 0x28;
    chunk[2] = static_cast<std::uint8_t>(i);
    // A firmware chunk carries 32 bytes, so 33 bytes split into 32 and 1.
    const int n = i == 0 ? 32 : 1;
    std::copy_n(image.begin() + 32 * i, n, chunk.begin() + 4);
    CVirtualBox::Seal(chunk);
    const auto reply = box.Process(chunk);
    EXPECT_EQ(reply->at(0), 0x29);
    EXPECT_EQ(reply->at(2), i);
    EXPECT_EQ(reply->at(3), 0xFF);
  }
  EXPECT_TRUE(box.FirmwareComplete());
  EXPECT_EQ(box.FirmwareImage(), image);
  // Chunk 2 does not exist for 33 bytes.
  EXPECT_EQ(box.Process(Request("28 00 02"))->at(3), 0x00);
}

TEST(VirtualBox, FirmwareAnnouncementMustBeConsistent) {
  CVirtualBox box;
  // 33 bytes announced as 3 chunks; 65537 bytes; 0 bytes.
  EXPECT_EQ(box.Process(Request("26 00 00 00 00 00 00 03 00 00 21"))->at(3), 0x00);
  // 0x0801 is 2049 chunks, which is the right number for 65537 bytes. The counts agree, so the
  // size limit is what refuses this one.
  EXPECT_EQ(box.Process(Request("26 00 00 00 00 00 08 01 01 00 01"))->at(3), 0x00);
  EXPECT_EQ(box.Process(Request("26 00 00 00 00 00 00 00 00 00 00"))->at(3), 0x00);
  // 65536 bytes in 2048 chunks is the largest image.
  EXPECT_EQ(box.Process(Request("26 00 00 00 00 00 08 00 01 00 00"))->at(3), 0xFF);
}

TEST(VirtualBox, OpeningExchangeKeepsTheSessionKey) {
  CVirtualBox box;
  ASSERT_TRUE(box.Process(Request("0E 00 00 00 00 00 01 02 00 00 00 00 FE 7F 00 00 00 00 00 00 "
                                  "00 00 00 00 03 00 00 00 00 00 00 00 04 00 00 00")));
  // The four words are not contiguous: their low bytes are at 6, 12, 24 and 32 of the request,
  // each word low byte first. Bytes 01 02 at 6 thus give 0x0201.
  EXPECT_EQ(box.SessionKey(), (std::array<std::uint32_t, 4>{0x0201, 0x7FFE, 3, 4}));
}

TEST(VirtualBox, OutputReportNeedsReportIdZero) {
  CVirtualBox box;
  RecordingHost host;
  ASSERT_TRUE(box.Attach(&host));
  std::vector<std::uint8_t> report = AsReport(Request("94"));
  // Byte 0 of an output report is the report id and the frame follows it. With id 1 the report is
  // turned down before it counts as a request, so the host gets no reply.
  report[0] = 1;
  EXPECT_FALSE(box.OnOutputReport(report));
  EXPECT_FALSE(box.OnOutputReport({}));
  EXPECT_TRUE(host.Take().empty());
  // A short report counts its missing bytes as 0 (here the check byte of a 0x94
  // request is not 0, so it is refused, but it is answered).
  const std::vector<std::uint8_t> shortReport = {0x00, 0x94};
  // The return value says that the report was taken, not that the request succeeded; the refusal
  // is in byte 3 of the pushed reply.
  EXPECT_TRUE(box.OnOutputReport(shortReport));
  const auto pushed = host.Take();
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(RecordingHost::FrameOf(pushed[0])[3], 0x00);
  // The box was given a pointer to host, and host is destroyed before box because it was declared
  // later. Detaching first keeps that pointer from outliving it.
  box.Detach(&host);
}

TEST(VirtualBox, RecordsEveryRequestInOrder) {
  CVirtualBox box;
  RecordingHost host;
  ASSERT_TRUE(box.Attach(&host));
  for (const char* hex : {"0E", "90 00 00 00 01", "94", "96 00 03", "50"})
    ASSERT_TRUE(box.OnOutputReport(AsReport(Request(hex))));
  const auto requests = box.Requests();
  // All five are kept, including 0x50, which the box does not know and answers with a refusal.
  ASSERT_EQ(requests.size(), 5u);
  // Recorded requests are bare frames without the report id, so they compare equal to what Request
  // builds.
  EXPECT_EQ(requests[1], Request("90 00 00 00 01"));
  EXPECT_EQ(requests[3][2], 3);
  EXPECT_EQ(box.RequestCount(0x96), 1);
  box.ClearRequests();
  EXPECT_TRUE(box.Requests().empty());
  box.Detach(&host);
}

TEST(VirtualBox, StateRestoresSlotsPasswordAndCurrentSlot) {
  CVirtualBox first;
  // These four steps set MainVol to 0x11, save the block into slot 2, make slot 2 current and set
  // a password, so that each restored part differs from a fresh box.
  ASSERT_TRUE(first.Process(Request("9C 00 00 00 01 04 00 01 11 00")));
  ASSERT_TRUE(first.Process(Request("9E 00 00 00 03")));
  ASSERT_TRUE(first.Process(Request("92 00 00 00 03")));
  ASSERT_TRUE(first.Process(Request("A8 00 00 00 01 06 39 38 37 36 35 34")));

  CVirtualBox second;
  const std::uint64_t before = second.StateVersion();
  second.SetState(first.GetState());
  // Taking over a state has to raise the version, so code that watches it can tell that something
  // changed.
  EXPECT_GT(second.StateVersion(), before);
  EXPECT_EQ(second.CurrentSlot(), 2);
  // The current block must match the restored slot; a box that took over the slot number alone
  // would still show 60 here.
  EXPECT_EQ(second.CurrentBlock()[4], 0x11);
  EXPECT_EQ(second.Password(), "987654");
}

}  // namespace
}  // namespace velmora::test
