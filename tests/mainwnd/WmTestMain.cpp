// The window-manager suite: the real main window on a private X display (Xvfb) that
// openbox manages, with real pointer and key input. The session starts before the
// QApplication; without the programs it needs, every test says so and is skipped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include <cstring>
#include <memory>

#include "tests/mainwnd/WindowManagerTest.h"

namespace velmora::ui::testing {
namespace {

std::unique_ptr<CWindowManagerSession>& SessionSlot() {
  static std::unique_ptr<CWindowManagerSession> session;
  return session;
}

QString& SkipReason() {
  static QString reason;
  return reason;
}

}  // namespace

CWindowManagerSession* WindowManager() { return SessionSlot().get(); }
QString WindowManagerMissing() { return SkipReason(); }

}  // namespace velmora::ui::testing

// LeakSanitizer (AddressSanitizer builds): the X platform's D-Bus connection (libdbus-1)
// keeps one buffer until the process ends; nothing of this program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  using namespace velmora::ui::testing;
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
  // Listing the tests (CTest's discovery) needs no display.
  if (!listing) {
    auto session = std::make_unique<CWindowManagerSession>();
    if (session->Start()) {
      qputenv("DISPLAY", session->Display().toLocal8Bit());
      qputenv("QT_QPA_PLATFORM", "xcb");
      SessionSlot() = std::move(session);
    } else {
      SkipReason() = session->Error();
    }
  } else {
    SkipReason() = QStringLiteral("listing only");
  }
  if (!SessionSlot()) qputenv("QT_QPA_PLATFORM", "offscreen");
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  SessionSlot().reset();
  return result;
}
