// Report lengths from HID report descriptors, and refusal of malformed ones.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/HidDevice/backends/HidapiBackend.h"
#include "common/HidDevice/backends/ReportDescriptor.h"

namespace velmora::test {
namespace {

// Turns hex text into bytes. Spaces are dropped first, so they may stand anywhere; a single digit
// left at the end is ignored, and text that is not hex makes std::stoul throw.
std::vector<std::uint8_t> Bytes(const std::string& hex) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// The box: a vendor collection with 64 bytes in and 64 bytes out, no report ids.
const std::string kBox =
    "06 00 FF 09 01 A1 01 15 00 26 FF 00 75 08 95 40 09 01 81 02 09 01 95 40 91 02 C0";

// The expected lengths are input, output and feature in bytes, then whether the descriptor uses
// report ids.
struct GoodCase {
  const char* name;
  std::string hex;
  ReportLengths expected;
};

// Each length is the largest report of its kind, rounded up to bytes, plus one for the id, or 0 if
// there is none. In ReportIds the inputs have 8 and 32 bytes, giving 33. In BootKeyboard the
// inputs add up to 8 + 8 + 48 bits, giving 9, and the 5 + 3 output bits give 2. In
// PushPopRestoresSizeAndCount one byte is added before the pop and 64 after it, giving 66. 12 bits
// take two bytes, giving 3.
const GoodCase kGoodCases[] = {
    {"Box", kBox, {65, 65, 0, false}},
    {"ReportIds",
     "06 00 FF 09 01 A1 01 85 01 75 08 95 08 09 01 81 02 85 02 95 20 09 01 81 02 "
     "85 01 95 10 09 01 91 02 85 03 95 04 09 01 B1 02 C0",
     {33, 17, 5, true}},
    {"BootKeyboard",
     "05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01 "
     "95 05 75 01 05 08 19 01 29 05 91 02 95 01 75 03 91 01 95 06 75 08 15 00 25 65 05 07 "
     "19 00 29 65 81 00 C0",
     {9, 2, 0, false}},
    {"PushPopRestoresSizeAndCount",
     "06 00 FF 09 01 A1 01 75 08 95 40 A4 75 01 95 08 81 02 B4 09 01 81 02 91 02 C0", {66, 65, 0, false}},
    {"BitsRoundUpToBytes", "06 00 FF 09 01 A1 01 75 0C 95 01 81 02 C0", {3, 0, 0, false}},
    {"TwoByteCount", "06 00 FF 09 01 A1 01 75 08 96 00 01 81 02 C0", {257, 0, 0, false}},
    {"FourByteDataAndLongItemSkipped",
     "06 00 FF 09 01 A1 01 27 FF FF 00 00 FE 02 10 AA BB 75 08 95 40 81 02 91 02 C0", {65, 65, 0, false}},
    {"NestedCollections", "06 00 FF 09 01 A1 01 A1 02 75 08 95 04 81 02 C0 C0", {5, 0, 0, false}},
    {"Empty", "", {0, 0, 0, false}},
};

class GoodDescriptorTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodDescriptorTest, GivesTheLargestReportPlusTheIdByte) {
  // Starts with values no case expects together, so the parser has to set every field, also to 0
  // for the empty descriptor.
  ReportLengths lengths{1, 2, 3, true};
  std::string error;
  ASSERT_TRUE(ParseReportDescriptor(Bytes(GetParam().hex), lengths, &error)) << error;
  EXPECT_EQ(lengths, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, GoodDescriptorTest, ::testing::ValuesIn(kGoodCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::string hex;
};

// Each text breaks one rule. 86 00 01 is a report id of 256 in two bytes, one more than an id can
// hold. FE 05 announces five data bytes but two follow the tag. In ReportsWithAndWithoutId the
// first input comes before any id, and the second has id 1. The two cuts of kBox remove " 02 C0"
// and " C0", counted in characters of the text and not in bytes.
const BadCase kBadCases[] = {
    {"TruncatedData", "06 00"},
    {"TruncatedLastItem", kBox.substr(0, kBox.size() - 6)},  // "... 91 02 C0" cut to "... 91"
    {"CollectionNotClosed", kBox.substr(0, kBox.size() - 3)},
    {"EndCollectionAlone", "C0"},
    {"PopWithoutPush", "06 00 FF B4"},
    {"PushWithData", "A5 01"},
    {"PopWithData", "A4 B5 01"},
    {"ReportIdZero", "85 00"},
    {"ReportIdAbove255", "86 00 01"},
    {"ReportsWithAndWithoutId", "06 00 FF 09 01 A1 01 75 08 95 01 81 02 85 01 81 02 C0"},
    {"ReservedItemType", "0C"},
    {"ReservedItemTypeWithData", "0F 01 02 03 04"},
    {"TruncatedLongItem", "FE 05 10 01 02"},
    {"LongItemWithoutTag", "FE"},
    {"UnknownMainItem", "D0"},
    {"ReportTooLong", "77 FF FF 00 00 97 FF FF 00 00 81 02"},
    // 255 x 255 bits per item: eight items fit in 65535 bytes, the ninth does not.
    {"ReportTooLongOverManyItems", "75 FF 95 FF 81 02 81 02 81 02 81 02 81 02 81 02 81 02 81 02 81 02"},
};

class BadDescriptorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadDescriptorTest, IsRefusedAndLeavesTheResultAlone) {
  // The same values are compared at the end: a caller must not be left with lengths from a
  // half-read descriptor.
  ReportLengths lengths{1, 2, 3, true};
  std::string error;
  EXPECT_FALSE(ParseReportDescriptor(Bytes(GetParam().hex), lengths, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(lengths, (ReportLengths{1, 2, 3, true}));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, BadDescriptorTest, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReportDescriptor, EveryTruncationOfTheBoxDescriptorIsRefused) {
  // Cut anywhere from inside the Collection item (bytes 5..6) on, the descriptor either
  // ends inside an item or leaves the collection open. (Shorter cuts at item
  // boundaries are complete descriptors of nothing.)
  const auto full = Bytes(kBox);
  // Length 6 ends with the A1 of the Collection item, without its data byte. The full length is
  // left out, since that descriptor is valid.
  for (std::size_t n = 6; n < full.size(); ++n) {
    // No error text is requested here, so the parser has to manage without that argument.
    ReportLengths lengths;
    EXPECT_FALSE(ParseReportDescriptor(std::span(full.data(), n), lengths)) << "length " << n;
  }
}

TEST(HidapiPaths, DescriptorPathOfHidrawNodes) {
  EXPECT_EQ(HidapiBackend::DescriptorPathFor("/dev/hidraw3"), "/sys/class/hidraw/hidraw3/device/report_descriptor");
  EXPECT_EQ(HidapiBackend::DescriptorPathFor("/dev/hidraw12"),
            "/sys/class/hidraw/hidraw12/device/report_descriptor");
  EXPECT_EQ(HidapiBackend::DescriptorPathFor("/dev/hidraw"), "");
  // The name must be hidraw and digits up to the end. Anything after the digits gives an empty
  // path, so a device name cannot lead out of the sysfs folder.
  EXPECT_EQ(HidapiBackend::DescriptorPathFor("/dev/hidraw1/../../etc"), "");
  EXPECT_EQ(HidapiBackend::DescriptorPathFor("/dev/sda"), "");
  EXPECT_EQ(HidapiBackend::DescriptorPathFor("1-2:1.0"), "");
}

TEST(HidapiPaths, HandlesEveryPathButTheVirtualForms) {
  HidapiBackend backend;
  EXPECT_TRUE(backend.Handles("/dev/hidraw0"));
  EXPECT_FALSE(backend.Handles("emu:box"));
  EXPECT_FALSE(backend.Handles("vhid:/tmp/a.sock"));
  EXPECT_FALSE(backend.Handles(""));
  // Handles looks only at the form of a path; whether the device exists shows when it is opened.
  EXPECT_EQ(backend.Open("/dev/hidraw-does-not-exist"), nullptr);
}

class DescriptorFileTest : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(m_path.c_str()); }
  // Binary mode keeps the bytes as they are. Each call replaces the earlier contents, and the file
  // is closed on return, so it can be read straight away.
  void Write(const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(m_path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string m_path = ::testing::TempDir() + "report_descriptor_test.bin";
};

TEST_F(DescriptorFileTest, ReadsLengthsFromTheFile) {
  // 95 40 gives 64 input bytes and 95 20 gives 32 output bytes; with the id byte that makes 65 and
  // 33.
  Write(Bytes("06 00 FF 09 01 A1 01 75 08 95 40 81 02 95 20 91 02 C0"));
  EXPECT_EQ(HidapiBackend::ReportLengthsFromFile(m_path), (ReportLengths{65, 33, 0, false}));
}

TEST_F(DescriptorFileTest, FallsBackForMissingEmptyAndMalformedFiles) {
  EXPECT_EQ(HidapiBackend::ReportLengthsFromFile(m_path + ".missing"), kFallbackReportLengths);
  // The parser accepts an empty descriptor and gives zero lengths, but a file without content has
  // to give the fallback.
  Write({});
  EXPECT_EQ(HidapiBackend::ReportLengthsFromFile(m_path), kFallbackReportLengths);
  // The 16 input bytes read before the error must not show up as a length of 17.
  Write(Bytes("06 00 FF 09 01 A1 01 75 08 95 10 81 02"));  // collection never closed
  EXPECT_EQ(HidapiBackend::ReportLengthsFromFile(m_path), kFallbackReportLengths);
  // Fixes the fallback at the box's own lengths, the id and 64 bytes each way.
  EXPECT_EQ(kFallbackReportLengths.input, 65);
  EXPECT_EQ(kFallbackReportLengths.output, 65);
}

}  // namespace
}  // namespace velmora::test
