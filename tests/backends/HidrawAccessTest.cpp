/*
 * Checks how hidraw nodes with the box's ids are found and how a refused open is explained to the
 * user. Each test builds a small sysfs tree and a /dev folder under one temporary root, then Probe
 * runs the real search on those two folders. Its result goes through DeniedNodes to
 * DeniedAccessMessage, which gives an empty text when no node was denied. Tests that need a
 * refusal create the node first and then hold a CFileModeApplies while probing, because root would
 * otherwise open a mode 000 file. On Windows a single skipped test takes the place of all this.
 */
#ifdef _WIN32
#include <gtest/gtest.h>

TEST(HidrawAccessTest, NotOnWindows) { GTEST_SKIP() << "Linux only: hidraw nodes, sysfs and file modes are Linux's"; }
#else
// Finding the box's hidraw nodes that this user may not open, on a fake sysfs tree and a
// fake /dev in a temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/HidDevice/backends/HidrawAccess.h"
#include "tools/cli/DeviceAccessText.h"
#include "tests/backends/FileModeApplies.h"
#include "common/Platform.h"
#include "tests/support/TempDir.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kVendor = 0x2B53;
constexpr std::uint16_t kProduct = 0x0019;
// HID_ID holds bus, vendor and product as hex fields parted by colons. The ids are padded to eight
// digits, so 00002B53 has to come out as the 16-bit 0x2B53.
constexpr char kBoxUevent[] =
    "DRIVER=hid-generic\nHID_ID=0003:00002B53:00000019\nHID_NAME=DSP Box\n"
    "HID_PHYS=usb-0000:00:14.0-2/input0\nMODALIAS=hid:b0003g0001v00002B53p00000019\n";

// The vendor and product are compared only when parses is true; the refused rows just fill them
// with 0.
struct UeventCase {
  const char* name;
  const char* text;
  bool parses;
  std::uint16_t vendor;
  std::uint16_t product;
};

class UeventTest : public ::testing::TestWithParam<UeventCase> {};

TEST_P(UeventTest, HidIdGivesBothIds) {
  const UeventCase& c = GetParam();
  std::uint16_t vendor = 0, product = 0;
  ASSERT_EQ(ParseHidIdFromUevent(c.text, vendor, product), c.parses);
  // After a refused text the test makes no claim about what the two outputs hold.
  if (!c.parses) return;
  EXPECT_EQ(vendor, c.vendor);
  EXPECT_EQ(product, c.product);
}

// The refused rows mark the limits: 00012B53 has eight digits but needs more than 16 bits,
// 000002B53 has the right value but nine digits, and XHID_ID shows that the key must start its
// line. The name of each row becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Uevents, UeventTest,
    ::testing::Values(
        UeventCase{"Box", kBoxUevent, true, 0x2B53, 0x0019},
        UeventCase{"LowerCase", "HID_ID=0003:00002b53:00000019\n", true, 0x2B53, 0x0019},
        UeventCase{"CrLfAndLast", "HID_NAME=x\r\nHID_ID=0005:0000046D:0000B01A\r\n", true, 0x046D, 0xB01A},
        UeventCase{"NoHidId", "DRIVER=hid-generic\nHID_NAME=x\n", false, 0, 0},
        UeventCase{"Empty", "", false, 0, 0},
        UeventCase{"OneField", "HID_ID=00002B53\n", false, 0, 0},
        UeventCase{"NotHex", "HID_ID=0003:00002G53:00000019\n", false, 0, 0},
        UeventCase{"VendorOver16Bits", "HID_ID=0003:00012B53:00000019\n", false, 0, 0},
        UeventCase{"FieldTooLong", "HID_ID=0003:000002B53:00000019\n", false, 0, 0},
        UeventCase{"EmptyProduct", "HID_ID=0003:00002B53:\n", false, 0, 0},
        UeventCase{"KeyInsideALine", "XHID_ID=0003:00002B53:00000019\n", false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

/// <root>/sys/class/hidraw/hidrawN/device/uevent and <root>/dev/hidrawN.
class HidrawAccessTest : public ::testing::Test {
 protected:
  // Both parent folders exist even when a test adds no device, so an empty result is not due to a
  // missing folder.
  void SetUp() override {
    m_root = m_temp.Path();
    fs::create_directories(m_root / "sys" / "class" / "hidraw");
    fs::create_directories(m_root / "dev");
  }

  // Fills only the sysfs side. AddNode fills only /dev, so a test can have one without the other.
  void AddDevice(int number, const std::string& uevent) {
    const fs::path device = m_root / "sys" / "class" / "hidraw" / ("hidraw" + std::to_string(number)) / "device";
    fs::create_directories(device);
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // probe reads it.
    std::ofstream(device / "uevent") << uevent;
  }
  /// The device node as a plain file with the given mode.
  std::string AddNode(int number, mode_t mode) {
    const std::string node = Node(number);
    // The file has to be written before the chmod, as a mode of 0000 would refuse this open too.
    // Setting the mode afterwards also keeps the umask out of it.
    std::ofstream(node).put('\0');
    EXPECT_EQ(::chmod(node.c_str(), mode), 0);
    return node;
  }
  [[nodiscard]] std::string Node(int number) const {
    return (m_root / "dev" / ("hidraw" + std::to_string(number))).string();
  }
  // Hands over the fake folders in place of the system's, so the devices of the machine running
  // the tests play no part.
  [[nodiscard]] std::vector<HidrawNodeAccess> Probe() const {
    return ProbeHidrawAccess(kVendor, kProduct, (m_root / "sys").string(), (m_root / "dev").string());
  }

  ::velmora::testing::CTempDir m_temp{"velmora-hidraw"};
  fs::path m_root;
};

TEST_F(HidrawAccessTest, NodeThatOpensIsNoProblem) {
  AddDevice(3, kBoxUevent);
  AddNode(3, 0600);
  const auto nodes = Probe();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].node, Node(3));
  EXPECT_EQ(nodes[0].error, 0);
  EXPECT_FALSE(nodes[0].Denied());
  // An opened node stays in the probe's result with error 0; it is DeniedNodes that leaves it out,
  // and no denied nodes means no message.
  EXPECT_EQ(DeniedAccessMessage(DeniedNodes(nodes)), "");
}

TEST_F(HidrawAccessTest, NodeThisUserMayNotOpenIsNamedWithTheCause) {
  AddDevice(3, kBoxUevent);
  const std::string node = AddNode(3, 0000);
  // Must stay alive until the probe has run, since its end gives root the dropped capabilities
  // back.
  const CFileModeApplies modes;
  if (!modes.Ok()) GTEST_SKIP() << "running as root and cannot leave CAP_DAC_OVERRIDE: a mode 000 file opens";
  const auto nodes = Probe();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].error, EACCES);
  EXPECT_TRUE(nodes[0].Denied());
  const std::string message = DeniedAccessMessage(DeniedNodes(nodes));
  EXPECT_NE(message.find("device " + node + " cannot be opened: permission denied"), std::string::npos) << message;
  EXPECT_NE(message.find("udev rule 70-velmora.rules is missing"), std::string::npos) << message;
  EXPECT_NE(message.find("not logged in on the seat"), std::string::npos) << message;
}

TEST_F(HidrawAccessTest, OnlyTheBoxsNodesAreProbedInNodeOrder) {
  AddDevice(12, kBoxUevent);
  AddDevice(2, kBoxUevent);
  AddDevice(0, "HID_ID=0003:0000046D:0000C52B\n");  // a keyboard receiver
  AddDevice(5, "HID_ID=0003:00002B53:00000018\n");  // same maker, other product
  AddDevice(7, "DRIVER=hid-generic\n");             // no ids
  // No node can be opened, so one probed by mistake would show up as an extra entry instead of
  // passing unnoticed.
  for (int n : {0, 2, 5, 7, 12}) AddNode(n, 0000);
  // A stray entry that is not a hidraw node.
  fs::create_directories(m_root / "sys" / "class" / "hidraw" / "hidrawx" / "device");
  // The stray entry carries the box's own ids, so nothing but its name, which has no number, can
  // keep it out.
  std::ofstream(m_root / "sys" / "class" / "hidraw" / "hidrawx" / "device" / "uevent") << kBoxUevent;
  const CFileModeApplies modes;
  if (!modes.Ok()) GTEST_SKIP() << "running as root and cannot leave CAP_DAC_OVERRIDE: a mode 000 file opens";
  const auto nodes = Probe();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].node, Node(2));
  // The order is by number: sorted as text, hidraw12 would come before hidraw2.
  EXPECT_EQ(nodes[1].node, Node(12));
  // A find result of 0 means that the message starts with this text. Two denied nodes give the
  // plural wording, with the paths parted by a comma.
  EXPECT_EQ(DeniedAccessMessage(DeniedNodes(nodes)).find("The box's devices " + Node(2) + ", " + Node(12) + " cannot"), 0u);
}

TEST_F(HidrawAccessTest, MissingNodeIsNotCalledAPermissionProblem) {
  AddDevice(4, kBoxUevent);  // sysfs has it, /dev not (yet)
  const auto nodes = Probe();
  ASSERT_EQ(nodes.size(), 1u);
  // The entry is still listed, with ENOENT as its error. Only a refusal counts as denied, so the
  // user is not sent looking for a udev rule when the node is simply absent.
  EXPECT_EQ(nodes[0].error, ENOENT);
  EXPECT_FALSE(nodes[0].Denied());
  EXPECT_EQ(DeniedAccessMessage(DeniedNodes(nodes)), "");
}

TEST_F(HidrawAccessTest, OnlyDeniedNodesAreInTheMessage) {
  AddDevice(1, kBoxUevent);
  AddDevice(2, kBoxUevent);
  AddNode(1, 0600);
  AddNode(2, 0000);
  const CFileModeApplies modes;
  if (!modes.Ok()) GTEST_SKIP() << "running as root and cannot leave CAP_DAC_OVERRIDE: a mode 000 file opens";
  const std::string message = DeniedAccessMessage(DeniedNodes(Probe()));
  // Two nodes were probed but one was denied, so the wording is singular: it follows the filtered
  // list.
  EXPECT_EQ(message.find("The box's device " + Node(2) + " cannot"), 0u) << message;
  EXPECT_EQ(message.find(Node(1)), std::string::npos) << message;
}

TEST_F(HidrawAccessTest, NoHidrawFolderFindsNothing) {
  // A system without the hidraw class gives an empty list, not an error; the /dev folder does
  // exist here.
  EXPECT_TRUE(ProbeHidrawAccess(kVendor, kProduct, (m_root / "nothing").string(), (m_root / "dev").string()).empty());
}

}  // namespace
}  // namespace velmora::test
#endif  // _WIN32
