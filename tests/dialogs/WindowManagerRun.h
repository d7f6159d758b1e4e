#pragma once
// Runs some of this test program's cases again on a private X display that a window
// manager manages (the window tests' CWindowManagerSession: Xvfb with openbox), the
// cases in a child process on Qt's xcb platform. The cases are DISABLED_ ones, which
// only such a run starts.

#include <QString>

namespace velmora::ui::test {

struct WindowManagerRun {
  /// Empty when the run happened; otherwise why it could not (a missing program).
  QString skipReason;
  int exitCode = -1;
  QString output;  ///< the child's standard output and error
};

/// Starts the display and openbox, and this program on it with --gtest_filter=filter
/// once openbox manages the screen; ends all three before it answers.
[[nodiscard]] WindowManagerRun RunUnderOpenbox(const QString& filter);

}  // namespace velmora::ui::test
