#pragma once
// Runs some of this test program's cases again on a private X display that a window
// manager manages: Xvfb with openbox (the Debian packages xvfb and openbox, which
// scripts/setup installs), the cases in a child process on Qt's xcb platform. The
// cases are DISABLED_ ones, which only such a run starts.

#include <QString>

namespace velmora::ui::test {

struct WindowManagerRun {
  /// Empty when the run happened; otherwise why it could not (a missing program).
  QString skipReason;
  int exitCode = -1;
  QString output;  ///< the child's standard output and error
};

/// Starts Xvfb (screen width x height), openbox on it, and this program with
/// --gtest_filter=filter once openbox has started; ends all three before it answers.
[[nodiscard]] WindowManagerRun RunUnderOpenbox(const QString& filter, int width = 1280, int height = 800);

}  // namespace velmora::ui::test
