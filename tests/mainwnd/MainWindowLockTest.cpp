// The window and velmora-cli on one box: while another program holds the box's lock the
// window shows it as not connected and says who holds it, and it connects by itself once
// the box is free; disconnecting in the window lets the box go.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/HidDevice/BoxLock.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/mainwnd/UIEventHandler.h"
#include "tests/support/TempDir.h"

namespace velmora::ui::testing {
namespace {

namespace fs = std::filesystem;

class MainWindowLockTest : public MainWindowTest {
 protected:
  [[nodiscard]] bool ConnectAtStart() const override { return false; }
  void SetUp() override {
    m_folder = m_temp.Path();
    m_cli.SetFolder(m_folder);
    MainWindowTest::SetUp();
  }
  void OpenWindow() override {
    m_manager->UseBoxLock("velmora", m_folder);
    if (CliHoldsTheBoxAtStart()) {
      // The program's start-up connection, before the window exists.
      ASSERT_EQ(CliTakesTheBox(), BoxLockResult::Acquired);
      ASSERT_GE(m_manager->RefreshDeviceList(), 1);
      ASSERT_EQ(m_manager->ConnectDevice(0), 0);
      m_controller.LoadNotConnectedState();
    }
    MainWindowTest::OpenWindow();
  }
  [[nodiscard]] virtual bool CliHoldsTheBoxAtStart() const { return false; }
  void TearDown() override {
    MainWindowTest::TearDown();
  }
  /// velmora-cli (this test, in its place) takes the box.
  BoxLockResult CliTakesTheBox() {
    return m_cli.Acquire(EmuBackend::PathFor("box"), BoxLockMode::Exclusive, 0, "velmora-cli backup");
  }
  [[nodiscard]] std::string Tip() const { return Widget(1500)->toolTip().toStdString(); }

  ::velmora::testing::CTempDir m_temp{"velmora-window-lock"};
  std::string m_folder;
  CBoxLock m_cli;
};

TEST_F(MainWindowLockTest, ABoxTheCliHoldsShowsNotConnectedWithTheReasonAndConnectsOnceFree) {
  ASSERT_EQ(CliTakesTheBox(), BoxLockResult::Acquired);
  // The start-up connection finds the box taken.
  ASSERT_GE(m_manager->RefreshDeviceList(), 1);
  EXPECT_EQ(m_manager->ConnectDevice(0), 0);
  EXPECT_FALSE(m_controller.IsConnected());
  EXPECT_EQ(Text(1500), "Not connect");
  const std::string reason = "The box is in use by velmora-cli backup (process " + std::to_string(::getpid()) +
                             "). The window connects to it as soon as it is free.";
  EXPECT_EQ(Tip(), reason);
  EXPECT_TRUE(m_box->Requests().empty()) << "nothing reached the box";

  // A click on the button says the same and changes nothing.
  AnswerNextMessageBox();
  Click(1500);
  EXPECT_EQ(lastMessage, reason);
  EXPECT_EQ(Text(1500), "Not connect");

  // The CLI ends: the window connects without being asked.
  m_cli.Release();
  EXPECT_TRUE(WaitUntil([this] { return m_controller.IsConnected(); }, 5000));
  EXPECT_EQ(Text(1500), "Connected");
  EXPECT_EQ(Tip(), "Connect or disconnect the box");
  // Now the window holds the box.
  EXPECT_EQ(CliTakesTheBox(), BoxLockResult::Busy);
  EXPECT_EQ(m_cli.Holder().description, "velmora");
}

class MainWindowStartsBesideTheCliTest : public MainWindowLockTest {
 protected:
  [[nodiscard]] bool CliHoldsTheBoxAtStart() const override { return true; }
};

TEST_F(MainWindowStartsBesideTheCliTest, TheWindowOpensNotConnectedAndConnectsOnceTheCliIsDone) {
  EXPECT_EQ(Text(1500), "Not connect");
  EXPECT_NE(Tip().find("The box is in use by velmora-cli backup"), std::string::npos) << Tip();
  m_cli.Release();
  EXPECT_TRUE(WaitUntil([this] { return m_controller.IsConnected(); }, 5000));
  EXPECT_EQ(Text(1500), "Connected");
}

TEST_F(MainWindowLockTest, DisconnectingInTheWindowLetsTheCliHaveTheBox) {
  ASSERT_GE(m_manager->RefreshDeviceList(), 1);
  ASSERT_EQ(m_manager->ConnectDevice(0), 1);
  ASSERT_EQ(Text(1500), "Connected");
  ASSERT_EQ(CliTakesTheBox(), BoxLockResult::Busy);

  Click(1500);
  EXPECT_EQ(Text(1500), "Not connect");
  EXPECT_FALSE(m_manager->IsConnected());
  ASSERT_EQ(CliTakesTheBox(), BoxLockResult::Acquired);

  // Connecting while the CLI has it says who has it; once it is done the window connects.
  AnswerNextMessageBox();
  Click(1500);
  EXPECT_NE(lastMessage.find("The box is in use by velmora-cli backup"), std::string::npos) << lastMessage;
  EXPECT_EQ(Text(1500), "Not connect");
  m_cli.Release();
  EXPECT_TRUE(WaitUntil([this] { return m_controller.IsConnected(); }, 5000));
  EXPECT_EQ(Text(1500), "Connected");
}

}  // namespace
}  // namespace velmora::ui::testing
