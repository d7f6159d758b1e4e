// Ids out of Windows device paths and udev HID_ID values.
#include <gtest/gtest.h>

#include "common/HidDevice/UdevHotplugMonitor.h"
#include "common/HidDevice/WindowsDevicePath.h"

namespace velmora {
namespace {

// The ids count only when ok is true; the zeros in the failing rows are fillers, not expected
// output.
struct PathCase {
  const char* path;
  bool ok;
  std::uint16_t vid;
  std::uint16_t pid;
};

class WindowsDevicePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsDevicePathTest, Parses) {
  const PathCase& c = GetParam();
  // Start values that no row expects, so a failed parse that wrote even one of the two ids would
  // show. Callers may rely on their variables staying untouched.
  std::uint16_t vid = 0xAAAA;
  std::uint16_t pid = 0xBBBB;
  ASSERT_EQ(ParseWindowsDevicePath(c.path, vid, pid), c.ok) << c.path;
  if (c.ok) {
    EXPECT_EQ(vid, c.vid) << c.path;
    EXPECT_EQ(pid, c.pid) << c.path;
  } else {
    EXPECT_EQ(vid, 0xAAAA);
    EXPECT_EQ(pid, 0xBBBB);
  }
}

// Counting from the '#' before "VID_", the vendor digits stand at 5 to 8 and the product digits at
// 14 to 17. With "PID_001#7" those four characters are "001#", which is refused rather than read
// as a shorter number.
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsDevicePathTest,
    ::testing::Values(
        PathCase{R"(\\?\HID#VID_2B53&PID_0019#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})", true,
                 0x2B53, 0x0019},
        PathCase{R"(\\?\hid#vid_2b53&pid_0019#7&1a2b3c&0&0000#{4d1e55b2})", true, 0x2B53, 0x0019},
        PathCase{R"(\\?\HID#VID_046D&PID_C52B&MI_00#8&2f)", true, 0x046D, 0xC52B},
        // Only positions count: the product id stands 14 characters after the '#'.
        PathCase{R"(\\?\HID#VID_2B53xPIDx0019#)", true, 0x2B53, 0x0019},
        PathCase{R"(\\?\HID#VID_2B5&PID_0019#7)", false, 0, 0},    // 3 digits + '&'
        PathCase{R"(\\?\HID#VID_2B5G&PID_0019#7)", false, 0, 0},   // not hexadecimal
        PathCase{R"(\\?\HID#VID_2B53&PID_001#7)", false, 0, 0},    // product id "001#"
        PathCase{R"(\\?\HID#VID_2B53&PID_+019#7)", false, 0, 0},   // a sign is not a digit
        PathCase{R"(\\?\HID#VID_ 2B5&PID_0019#7)", false, 0, 0},   // nor is a space
        PathCase{R"(\\?\HID#VID_2B53&PID_00)", false, 0, 0},       // path ends inside the id
        PathCase{R"(\\?\HID#VID_2B)", false, 0, 0},
        PathCase{R"(\\?\HID\VID_2B53&PID_0019)", false, 0, 0},     // no "#VID_"
        PathCase{"", false, 0, 0}));

TEST(WindowsDevicePathTest, FormTestIgnoresCase) {
  // The form test asks for less than the parser: this path ends before any product id, so it has
  // the form but could not be parsed.
  EXPECT_TRUE(HasWindowsDeviceIdForm(R"(\\?\hid#vid_2b53)"));
  EXPECT_FALSE(HasWindowsDeviceIdForm("/dev/hidraw3"));
  EXPECT_FALSE(HasWindowsDeviceIdForm("vhid:/tmp/box.sock"));
}

// The value may be null, for a property that is not there; it must be refused like an empty one.
struct HidIdCase {
  const char* value;
  bool ok;
  std::uint16_t vid;
  std::uint16_t pid;
};

class HidIdTest : public ::testing::TestWithParam<HidIdCase> {};

TEST_P(HidIdTest, Parses) {
  const HidIdCase& c = GetParam();
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  ASSERT_EQ(ParseHidIdProperty(c.value, vid, pid), c.ok) << (c.value ? c.value : "null");
  if (c.ok) {
    EXPECT_EQ(vid, c.vid);
    EXPECT_EQ(pid, c.pid);
  }
}

// The vendor and product fields have eight digits but must fit in 16 bits. 00012B53 is refused,
// because cutting it down to 0x2B53 would make a foreign device look like the box. The first field
// may differ, as 0005 shows.
INSTANTIATE_TEST_SUITE_P(Values, HidIdTest,
                         ::testing::Values(HidIdCase{"0003:00002B53:00000019", true, 0x2B53, 0x0019},
                                           HidIdCase{"0003:00002b53:00000019", true, 0x2B53, 0x0019},
                                           HidIdCase{"0005:0000046D:0000B342", true, 0x046D, 0xB342},
                                           HidIdCase{"0003:00012B53:00000019", false, 0, 0},
                                           HidIdCase{"0003:00002B53", false, 0, 0},
                                           HidIdCase{"0003:00002B53:0000001G", false, 0, 0},
                                           HidIdCase{"0003::00000019", false, 0, 0},
                                           HidIdCase{"", false, 0, 0}, HidIdCase{nullptr, false, 0, 0}));

}  // namespace
}  // namespace velmora
