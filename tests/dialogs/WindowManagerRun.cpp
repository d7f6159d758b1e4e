/*
 * Starts this test executable again as a child on a private X display and returns what it printed
 * and its exit code. Missing programs end the run early with a skip reason; a session that fails
 * to start leaves its error as the output and the exit code at -1. Otherwise the child gets the
 * session's environment, so it draws on that display and not on the caller's.
 */
#include "WindowManagerRun.h"

#include <QCoreApplication>
#include <QProcess>

#include "tests/mainwnd/WindowManagerSession.h"

namespace velmora::ui::test {
namespace {

constexpr int kChildMs = 90000;

}  // namespace

WindowManagerRun RunUnderOpenbox(const QString& filter) {
  WindowManagerRun run;
  const QString missing = testing::CWindowManagerSession::MissingPrograms();
  if (!missing.isEmpty()) {
    run.skipReason = QStringLiteral("needs a display with a window manager; not installed: %1 (Debian packages xvfb, "
                                    "openbox, xdotool, x11-utils; scripts/setup installs them)")
                         .arg(missing);
    return run;
  }
  testing::CWindowManagerSession session;
  if (!session.Start()) {
    run.output = session.Error();
    return run;
  }
  QProcess child;
  QProcessEnvironment env = session.Environment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
  // A child that overruns is killed and waited for, so the output it had written is still
  // collected below. A kill is no normal exit, which makes the exit code -1.
  if (!child.waitForFinished(kChildMs)) {
    run.output = QStringLiteral("the test did not end in time\n");
    child.kill();
    child.waitForFinished(3000);
  }
  run.output += QString::fromLocal8Bit(child.readAll());
  run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  return run;
}

}  // namespace velmora::ui::test
