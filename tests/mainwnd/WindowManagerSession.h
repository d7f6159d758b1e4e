#pragma once
// A private X display with a window manager for the tests that need one: Xvfb on a
// display number of its own choosing (-displayfd) and openbox on it, started before the
// QApplication and ended with the test run. Real pointer and key input reaches the
// program through xdotool, as a user's would.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>
#include <memory>

namespace velmora::ui::testing {

class CWindowManagerSession {
 public:
  CWindowManagerSession() = default;
  ~CWindowManagerSession() { Stop(); }
  CWindowManagerSession(const CWindowManagerSession&) = delete;
  CWindowManagerSession& operator=(const CWindowManagerSession&) = delete;

  /// The programs the session needs that are not installed ("" when all are).
  [[nodiscard]] static QString MissingPrograms() {
    QStringList missing;
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) missing << QString::fromLatin1(program);
    }
    return missing.join(QStringLiteral(", "));
  }

  /// Starts Xvfb and openbox and waits until openbox manages the screen. False (with
  /// Error() saying why) when a program is missing or does not come up.
  bool Start() {
    const QString missing = MissingPrograms();
    if (!missing.isEmpty()) {
      m_error = QStringLiteral("not installed: ") + missing + QStringLiteral(" (Debian: xvfb openbox xdotool x11-utils)");
      return false;
    }
    m_pServer = std::make_unique<QProcess>();
    m_pServer->setProcessChannelMode(QProcess::SeparateChannels);
    m_pServer->setChildProcessModifier(EndWithThisProcess);
    // -displayfd 1: the server picks a free display and writes its number to stdout.
    m_pServer->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
    if (!m_pServer->waitForStarted(5000)) return Fail(QStringLiteral("Xvfb did not start"));
    QByteArray number;
    const QDeadlineTimer serverDeadline(10000);
    while (!number.contains('\n')) {
      if (serverDeadline.hasExpired() || m_pServer->state() == QProcess::NotRunning)
        return Fail(QStringLiteral("Xvfb did not report its display: ") + QString::fromLocal8Bit(m_pServer->readAllStandardError()));
      m_pServer->waitForReadyRead(100);
      number += m_pServer->readAllStandardOutput();
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    m_pManager = std::make_unique<QProcess>();
    m_pManager->setProcessEnvironment(Environment());
    m_pManager->setStandardOutputFile(QProcess::nullDevice());
    m_pManager->setStandardErrorFile(QProcess::nullDevice());
    m_pManager->setChildProcessModifier(EndWithThisProcess);
    m_pManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_pManager->waitForStarted(5000)) return Fail(QStringLiteral("openbox did not start"));
    // openbox manages the screen once the root window names its check window.
    const QDeadlineTimer managerDeadline(10000);
    while (!Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains("window id")) {
      if (managerDeadline.hasExpired() || m_pManager->state() == QProcess::NotRunning)
        return Fail(QStringLiteral("openbox did not take the screen"));
      QThread::msleep(50);
    }
    return true;
  }

  void Stop() {
    for (std::unique_ptr<QProcess>* p : {&m_pManager, &m_pServer}) {
      if (!*p) continue;
      if ((*p)->state() != QProcess::NotRunning) {
        (*p)->terminate();
        if (!(*p)->waitForFinished(3000)) {
          (*p)->kill();
          (*p)->waitForFinished(3000);
        }
      }
      p->reset();
    }
  }

  [[nodiscard]] const QString& Display() const { return m_display; }
  [[nodiscard]] const QString& Error() const { return m_error; }

  /// The environment of a program on the session's display.
  [[nodiscard]] QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
  }

  /// Runs program on the session's display to its end (at most 10 s); its output.
  [[nodiscard]] QByteArray Run(const QString& program, const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished(1000);
    }
    return p.readAllStandardOutput();
  }

 private:
  // In the child: the server and the manager end with the test run even when it ends
  // without cleaning up (a crash, a sanitizer's abort).
  static void EndWithThisProcess() { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }

  bool Fail(const QString& why) {
    m_error = why;
    Stop();
    return false;
  }

  std::unique_ptr<QProcess> m_pServer;
  std::unique_ptr<QProcess> m_pManager;
  QString m_display;
  QString m_error;
};

}  // namespace velmora::ui::testing
