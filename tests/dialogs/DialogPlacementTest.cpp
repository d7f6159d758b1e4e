// Every dialog the main window opens lies inside the screen's available area, and
// Escape closes each as its Cancel or close button does: offscreen, and on an X
// display that openbox manages.

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "DialogsFixture.h"
#include "WindowManagerRun.h"
#include "ui/dialogs/CarDelayRecord.h"
#include "ui/dialogs/DialogCommands.h"
#include "ui/toolkit/HostWnd.h"

namespace velmora::ui::test {
namespace {

// A stand-in for the main window: its size, frameless like it.
constexpr const char* kOwner = R"(<SOUI title="owner" size="1340,707" resizable="0" frameless="1"><root/></SOUI>)";

struct DialogCase {
  const char* layout;
  std::function<void(CDialogCommands&)> run;
};

const DialogCase kDialogs[] = {
    {"XML_MY_PRESET", [](CDialogCommands& c) { c.RunMyPresetDialog(); }},
    {"XML_DEVICE_PRESET", [](CDialogCommands& c) { c.RunDevicePresetDialog(); }},
    {"XML_ACTIVATEDEV", [](CDialogCommands& c) { c.OnPasswordCommand(kCmdAdminLogin); }},
    {"XML_CHANGEPWD", [](CDialogCommands& c) { c.OnPasswordCommand(kCmdChangePassword); }},
    {"XML_DELETE_PASSWD", [](CDialogCommands& c) { c.OnPasswordCommand(kCmdDeletePassword); }},
    {"XML_DELAYSETTINGS", [](CDialogCommands& c) { c.RunDelaySettingsDialog(); }},
};

class DialogPlacementTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    ConnectBox();
    m_owner = std::make_unique<SHostWnd>(QStringLiteral("owner"));
    ASSERT_TRUE(m_owner->CreateFromXml(kOwner));
    m_ownerCommands = std::make_unique<CDialogCommands>(
        m_owner.get(), m_controller, *m_settings, &m_master, [this] { return m_language; }, [] {},
        [this](const std::array<double, 6>& distances) { m_applied.push_back(distances); });
    m_ownerCommands->SetFileChooser(&m_chooser);
  }
  void TearDown() override {
    m_ownerCommands.reset();
    m_owner.reset();
    DialogsTest::TearDown();
  }
  // Shows the owner at the top left of the screen and waits until it is there.
  void ShowOwnerAtTop() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    m_owner->move(area.topLeft());
    m_owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_owner.get()));
  }
  // Opens each dialog over the owner; records where it is once shown, then presses
  // Escape in its focused control. Every dialog must have ended.
  void OpenEachAndPressEscape() {
    for (const DialogCase& c : kDialogs) {
      SCOPED_TRACE(c.layout);
      QRect frame;
      QRect area;
      m_driver.InModal(IsLayout(c.layout), [&](QWidget* w) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        frame = w->frameGeometry();
        area = w->screen()->availableGeometry();
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && w->isAncestorOf(focus) ? focus : w, Qt::Key_Escape);
      });
      c.run(*m_ownerCommands);
      EXPECT_TRUE(m_driver.Done()) << "Escape did not close it";
      EXPECT_FALSE(m_driver.Stalled());
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      EXPECT_GE(frame.top(), area.top()) << "caption above the screen";
      EXPECT_GE(frame.left(), area.left());
      if (frame.height() <= area.height()) {
        EXPECT_LE(frame.bottom(), area.bottom());
      }
      if (frame.width() <= area.width()) {
        EXPECT_LE(frame.right(), area.right());
      }
      ownerFrame = m_owner->frameGeometry();
      frames.push_back(frame);
    }
  }
  std::unique_ptr<SHostWnd> m_owner;
  std::unique_ptr<CDialogCommands> m_ownerCommands;
  CModalDriver m_driver;
  QRect ownerFrame;
  std::vector<QRect> frames;
};

TEST_F(DialogPlacementTest, EveryDialogOpensOnTheScreenAndEscapeClosesIt) {
  ShowOwnerAtTop();
  OpenEachAndPressEscape();
  // Escape is the delay dialog's Cancel: the positions are stored all the same.
  EXPECT_TRUE(m_ownerCommands->LastDelayRecordStored());
  EXPECT_TRUE(Reloaded()->DelayRecord().has_value());
  EXPECT_TRUE(m_applied.empty()) << "nothing moved, nothing sent";
}

// Run by the next test on a display under openbox: the main window at the top, the
// 750-px delay dialog centred on it would start 21 px above the screen.
TEST_F(DialogPlacementTest, DISABLED_UnderOpenbox) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ShowOwnerAtTop();
  OpenEachAndPressEscape();
  const QRect delay = frames.back();
  std::printf("owner %d,%d %dx%d; delay dialog %d,%d %dx%d\n", ownerFrame.x(), ownerFrame.y(), ownerFrame.width(),
              ownerFrame.height(), delay.x(), delay.y(), delay.width(), delay.height());
  EXPECT_EQ(delay.size(), QSize(650, 750));
}

TEST(DialogPlacementUnderWindowManagerTest, EveryDialogOpensOnTheScreenAndEscapeClosesIt) {
  const WindowManagerRun run = RunUnderOpenbox(QStringLiteral("DialogPlacementTest.DISABLED_UnderOpenbox"));
  if (!run.skipReason.isEmpty()) GTEST_SKIP() << run.skipReason.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("[       OK ] DialogPlacementTest.DISABLED_UnderOpenbox")))
      << run.output.toStdString();
}

}  // namespace
}  // namespace velmora::ui::test
