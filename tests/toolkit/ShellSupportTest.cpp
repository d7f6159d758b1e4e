// What the program's small windows need of the toolkit: "@string/NAME" texts, window
// icons from bigIcon/smallIcon, topmost and show-without-activating host windows, and
// the tray icon that delivers its mouse actions as message 2125.

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/StdControls.h"
#include "ui/toolkit/TrayIcon.h"

namespace velmora::ui::test {
namespace {

// Records the wParam and lParam of every kMsgTrayNotify it receives and marks the message handled,
// so the tests can compare the sequence afterwards. Other messages go on to SHostWnd unchanged.
class TrayHost : public SHostWnd {
 public:
  TrayHost() : SHostWnd("LAYOUT:TEST") {}
  std::vector<std::pair<qintptr, qintptr>> tray;

 protected:
  qintptr OnWindowMessage(int message, qintptr wParam, qintptr lParam, bool& handled) override {
    if (message == kMsgTrayNotify) {
      tray.emplace_back(wParam, lParam);
      handled = true;
      return 0;
    }
    return SHostWnd::OnWindowMessage(message, wParam, lParam, handled);
  }
};

using ShellSupportTest = ToolkitTest;

TEST_F(ShellSupportTest, StringReferencesShowTheUidefValueAndKeepTheReference) {
  SHostWnd host("LAYOUT:TEST");
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI title="@string/title"><root>
      <text name="t" text="@string/title"/><text name="v" text="@string/ver"/>
      <text name="u" text="@string/no_such_string"/><edit name="e" text="@string/ver"/></root></SOUI>)"));
  EXPECT_EQ(host.windowTitle(), "Velmora");
  EXPECT_EQ(host.FindChildByName("t")->GetWindowText(), "Velmora");
  EXPECT_EQ(host.FindChildByName("t")->GetSourceText(), "@string/title");
  EXPECT_EQ(host.FindChildByName("v")->GetWindowText(), "1.1.0.0");
  // An unknown name is shown as written, so a wrong reference is visible on screen instead of
  // leaving a blank.
  EXPECT_EQ(host.FindChildByName("u")->GetWindowText(), "@string/no_such_string");
  EXPECT_EQ(host.FindChildByName("e")->GetWindowText(), "1.1.0.0");
  // A language switch re-derives the text from the reference, not from a stale copy.
  ApplyLanguage(&host);
  EXPECT_EQ(host.FindChildByName("t")->GetWindowText(), "Velmora");
}

// The source image is 48 pixels wide, which is neither of the sizes checked, so the 64 must come
// from the ":64" suffix and the 16 is what smallIcon gives when no size is written. The two
// attributes also cover both spellings of a resource, with and without the "ICON:" type.
TEST_F(ShellSupportTest, WindowIconComesFromBigIconAndSmallIcon) {
  SHostWnd host("LAYOUT:TEST");
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QTemporaryDir dir;
  const QString file = dir.filePath("logo.png");
  ASSERT_TRUE(image.save(file));
  m_app->Resources().AddResource("ICON", "ICON_LOGO_T", file);
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI bigIcon="ICON_LOGO_T:64" smallIcon="ICON:ICON_LOGO_T"><root/></SOUI>)"));
  const QIcon icon = host.windowIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(64, 64)));
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));

  // The capture starts before the second window is built, because the warnings are logged while
  // its attributes are read.
  LogCapture log;
  SHostWnd broken("LAYOUT:TEST");
  // Two different failures: a resource that does not exist, and an existing one with size 0.
  // Neither may stop the window from being created; each is logged under its attribute's name.
  ASSERT_TRUE(broken.CreateFromXml(R"(<SOUI bigIcon="NO_SUCH_ICON" smallIcon="ICON_LOGO_T:0"><root/></SOUI>)"));
  EXPECT_TRUE(broken.windowIcon().isNull());
  EXPECT_TRUE(log.Contains("bigIcon")) << log.Joined().toStdString();
  EXPECT_TRUE(log.Contains("smallIcon")) << log.Joined().toStdString();
}

// Qt hides a widget whose window flags are changed with setWindowFlags, so visibility and position
// are checked after the switch to topmost, and visibility again after the switch back.
TEST_F(ShellSupportTest, TopmostKeepsAShownWindowShownWhereItWas) {
  SHostWnd host("LAYOUT:TEST");
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI size="200,100"><root/></SOUI>)"));
  host.move(120, 80);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // Read only after the window is exposed, since the window system may still place it elsewhere
  // while showing it.
  const QPoint where = host.pos();
  host.SetTopmost(true);
  EXPECT_TRUE(host.IsTopmost());
  EXPECT_TRUE(host.isVisible());
  EXPECT_EQ(host.pos(), where);
  host.SetTopmost(false);
  EXPECT_FALSE(host.IsTopmost());
  EXPECT_TRUE(host.isVisible());
  // Switching topmost must not leave the window in the mode that shows without activating.
  EXPECT_FALSE(host.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(ShellSupportTest, LayoutAttributesTopmostAndNoActivate) {
  SHostWnd host("LAYOUT:TEST");
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI topmost="1" noActivate="1"><root/></SOUI>)"));
  EXPECT_TRUE(host.IsTopmost());
  EXPECT_TRUE(host.testAttribute(Qt::WA_ShowWithoutActivating));
  SHostWnd other("LAYOUT:TEST");
  ASSERT_TRUE(other.CreateFromXml(R"(<SOUI><root/></SOUI>)"));
  // Unlike the noActivate attribute, which stays set on the window, this call applies to a single
  // show.
  other.ShowNoActivate();
  EXPECT_TRUE(other.isVisible());
  EXPECT_FALSE(other.testAttribute(Qt::WA_ShowWithoutActivating));  // only for that show
}

TEST_F(ShellSupportTest, TrayActivationsReachTheOwnerAsMessage2125) {
  TrayHost host;
  ASSERT_TRUE(host.CreateFromXml(R"(<SOUI><root/></SOUI>)"));
  STrayIcon tray(&host, 100);
  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    qintptr action;
  };
  const Case cases[] = {{QSystemTrayIcon::Trigger, kTrayLButtonDown},
                        {QSystemTrayIcon::Context, kTrayRButtonUp},
                        {QSystemTrayIcon::DoubleClick, kTrayLButtonDblClk},
                        {QSystemTrayIcon::MiddleClick, kTrayMButtonUp}};
  for (const Case& c : cases) emit tray.Icon().activated(c.reason);
  // Unknown has no row in the table, and the size check below fails if it produces a message: five
  // signals, four records.
  emit tray.Icon().activated(QSystemTrayIcon::Unknown);
  // An ASSERT, because the loop indexes host.tray by the table's positions and would run past the
  // end of a shorter list.
  ASSERT_EQ(host.tray.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // wParam carries the id given to the STrayIcon constructor, here 100, and lParam carries the
    // mouse action.
    EXPECT_EQ(host.tray[i].first, 100);
    EXPECT_EQ(host.tray[i].second, cases[i].action);
  }
}

TEST_F(ShellSupportTest, TrayTipIsCutTo128CharactersAndAnEmptyIconIsNotShown) {
  // A tray icon without an owner can still be given a tip and be asked to add or remove itself.
  STrayIcon tray(nullptr);
  tray.SetTip(QString(200, QLatin1Char('x')));
  EXPECT_EQ(tray.Tip().size(), STrayIcon::kMaxTipLength);
  EXPECT_FALSE(tray.Add());  // no icon (and offscreen: no tray)
  EXPECT_FALSE(tray.IsShown());
  // Remove also answers false, because Add failed and there is nothing to take away.
  EXPECT_FALSE(tray.Remove());
}

}  // namespace
}  // namespace velmora::ui::test
