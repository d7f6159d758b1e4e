// The connection button's failure message when a box is plugged in but this user may
// not open it: a fake sysfs tree and /dev stand in for the box's hidraw node.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/backends/FileModeApplies.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "tests/support/TempDir.h"

namespace velmora::ui::testing {
namespace {

namespace fs = std::filesystem;

class MainWindowAccessTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    m_root = m_temp.Path();
    fs::create_directories(m_root / "dev");
    m_manager->SetHidrawRoots((m_root / "sys").string(), (m_root / "dev").string());
    // Close and unplug the emulated box: a connect now finds nothing it may open.
    m_manager->DisconnectDevice();
    ASSERT_TRUE(m_emu.Unregister("box"));
    ASSERT_FALSE(m_controller.IsConnected());
    ASSERT_EQ(Text(1500), "Not connect");
  }
  std::string AddRefusedBox() {
    const fs::path device = m_root / "sys" / "class" / "hidraw" / "hidraw5" / "device";
    fs::create_directories(device);
    std::ofstream(device / "uevent") << "HID_ID=0003:00002B53:00000019\n";
    const std::string node = (m_root / "dev" / "hidraw5").string();
    std::ofstream(node).put('\0');
    EXPECT_EQ(::chmod(node.c_str(), 0000), 0);
    return node;
  }
  std::string ConnectAndReadTheMessage() {
    lastMessage.clear();
    AnswerNextMessageBox();
    Click(1500);
    return lastMessage;
  }

  ::velmora::testing::CTempDir m_temp{"velmora-window-access"};
  fs::path m_root;
};

TEST_F(MainWindowAccessTest, NoBoxAtAllSaysNoDeviceDetected) {
  EXPECT_EQ(ConnectAndReadTheMessage(), "No device detected!");
  EXPECT_EQ(Text(1500), "Not connect");
}

TEST_F(MainWindowAccessTest, RefusedBoxIsNamedWithTheCause) {
  const std::string node = AddRefusedBox();
  const test::CFileModeApplies modes;
  if (!modes.Ok()) GTEST_SKIP() << "running as root and cannot leave CAP_DAC_OVERRIDE: a mode 000 file opens";
  const std::string message = ConnectAndReadTheMessage();
  EXPECT_EQ(message.find("The box's device " + node + " cannot be opened: permission denied"), 0u) << message;
  EXPECT_NE(message.find("70-velmora.rules"), std::string::npos) << message;
  EXPECT_EQ(Text(1500), "Not connect");
}

}  // namespace
}  // namespace velmora::ui::testing
