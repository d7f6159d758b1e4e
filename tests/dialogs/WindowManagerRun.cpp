#include "WindowManagerRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

namespace velmora::ui::test {
namespace {

constexpr int kStartMs = 15000;
constexpr int kChildMs = 90000;

// Reads a process's output until it holds needle, or the deadline passes.
bool WaitForOutput(QProcess& process, QByteArray& out, const char* needle, QDeadlineTimer deadline) {
  while (!out.contains(needle)) {
    if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return false;
    if (process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) out += process.readAllStandardOutput();
  }
  return true;
}

void End(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(3000);
  }
}

}  // namespace

WindowManagerRun RunUnderOpenbox(const QString& filter, int width, int height) {
  WindowManagerRun run;
  const QString xvfbPath = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString openboxPath = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  if (xvfbPath.isEmpty() || openboxPath.isEmpty()) {
    run.skipReason = QStringLiteral("needs Xvfb and openbox (Debian packages xvfb and openbox; scripts/setup "
                                    "installs them), missing: %1")
                         .arg(xvfbPath.isEmpty() ? QStringLiteral("Xvfb") : QStringLiteral("openbox"));
    return run;
  }
  const QDeadlineTimer startDeadline(kStartMs);

  // Xvfb picks a free display and writes its number on the descriptor given.
  QProcess xvfb;
  xvfb.start(xvfbPath, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("%1x%2x24").arg(width).arg(height)});
  QByteArray number;
  if (!xvfb.waitForStarted(kStartMs) || !WaitForOutput(xvfb, number, "\n", startDeadline)) {
    run.output = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(xvfb.readAllStandardError());
    End(xvfb);
    return run;
  }
  const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);

  // openbox runs its start-up command once it manages the screen.
  QProcess openbox;
  openbox.setProcessEnvironment(env);
  openbox.start(openboxPath, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                              QStringLiteral("echo openbox-ready")});
  QByteArray ready;
  if (!openbox.waitForStarted(kStartMs) || !WaitForOutput(openbox, ready, "openbox-ready\n", startDeadline)) {
    run.output = QStringLiteral("openbox did not start on %1: ").arg(display) +
                 QString::fromLocal8Bit(openbox.readAllStandardError() + ready);
    End(openbox);
    End(xvfb);
    return run;
  }

  QProcess child;
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter});
  if (!child.waitForFinished(kChildMs)) {
    run.output = QStringLiteral("the test did not end in time\n");
    End(child);
  }
  run.output += QString::fromLocal8Bit(child.readAll());
  run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  End(openbox);
  End(xvfb);
  return run;
}

}  // namespace velmora::ui::test
