#ifdef _WIN32
#include <gtest/gtest.h>

TEST(DeviceAccessTest, NotOnWindows) { GTEST_SKIP() << "Linux only: hidraw nodes, sysfs and file modes are Linux's"; }
#else
// CDeviceManager::AccessDeniedNodes on a fake sysfs tree and /dev, in velmora-cli's
// words: the message it gives when a box is plugged in but this user may not open it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/HidDevice/DeviceManager.h"
#include "tools/cli/DeviceAccessText.h"
#include "tests/backends/FileModeApplies.h"
#include "common/Platform.h"
#include "tests/support/TempDir.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

class DeviceAccessTest : public ::testing::Test {
 protected:
  DeviceAccessTest() : m_manager(m_backends) {}
  void SetUp() override {
    m_root = m_temp.Path();
    fs::create_directories(m_root / "dev");
    m_manager.SetHidrawRoots((m_root / "sys").string(), (m_root / "dev").string());
  }
  /// A hidraw node of the box whose file has the given mode.
  std::string AddBox(int number, mode_t mode) {
    const std::string name = "hidraw" + std::to_string(number);
    const fs::path device = m_root / "sys" / "class" / "hidraw" / name / "device";
    fs::create_directories(device);
    std::ofstream(device / "uevent") << "HID_ID=0003:00002B53:00000019\nHID_NAME=DSP Box\n";
    const std::string node = (m_root / "dev" / name).string();
    std::ofstream(node).put('\0');
    EXPECT_EQ(::chmod(node.c_str(), mode), 0);
    return node;
  }

  HidBackendSet m_backends;
  CDeviceManager m_manager;
  ::velmora::testing::CTempDir m_temp{"velmora-access"};
  fs::path m_root;
};

TEST_F(DeviceAccessTest, NamesTheRefusedBoxAndOnlyForItsOwnPath) {
  const std::string refused = AddBox(3, 0000);
  const std::string usable = AddBox(4, 0600);
  const CFileModeApplies modes;
  if (!modes.Ok()) GTEST_SKIP() << "running as root and cannot leave CAP_DAC_OVERRIDE: a mode 000 file opens";

  EXPECT_EQ(m_manager.AccessDeniedNodes(), std::vector<std::string>{refused});
  const std::string any = DeniedAccessMessage(m_manager.AccessDeniedNodes());
  EXPECT_EQ(any.find("The box's device " + refused + " cannot be opened: permission denied"), 0u) << any;
  EXPECT_NE(any.find("70-velmora.rules"), std::string::npos) << any;
  EXPECT_EQ(DeniedAccessMessage(m_manager.AccessDeniedNodes(refused)), any);
  // Another path that failed is not explained by this node.
  EXPECT_EQ(DeniedAccessMessage(m_manager.AccessDeniedNodes(usable)), "");
  EXPECT_EQ(DeniedAccessMessage(m_manager.AccessDeniedNodes("vhid:/tmp/box.sock")), "");
}

TEST_F(DeviceAccessTest, NoProblemWhenEveryBoxOpensOrNoneIsThere) {
  EXPECT_EQ(DeniedAccessMessage(m_manager.AccessDeniedNodes()), "");
  AddBox(0, 0600);
  EXPECT_EQ(DeniedAccessMessage(m_manager.AccessDeniedNodes()), "");
}

}  // namespace
}  // namespace velmora::test
#endif  // _WIN32
