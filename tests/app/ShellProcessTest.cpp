// The program as a process (offscreen): a second start hands over to the running
// instance and ends with 0 without a window; an instance killed without cleaning up
// does not block the next start; --quit-after-paint ends after the first paint with
// the demo box connected.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/SingleInstance.h"

namespace velmora::test {
namespace {

// Each test runs the built program as a child process whose runtime, data and config folders lie
// in one temporary folder. Start records every child in m_started, which owns it until TearDown.
class ShellProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert("QT_QPA_PLATFORM", "offscreen");
    // SocketPath builds its path from this same folder, so the file checks in the tests look at
    // the child's socket and not at one of a program running on the desktop.
    m_env.insert("XDG_RUNTIME_DIR", m_dir.path());
    m_env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
    m_env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    // The environment is copied from the system's, so a value set in the developer's shell would
    // otherwise reach the child.
    m_env.remove("VELMORA_VHID_DIR");
  }
  void TearDown() override {
    for (QProcess* p : m_started) {
      // A test that stops at a failed ASSERT can leave its child running. It is killed and waited
      // for here before the QProcess is deleted.
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
      delete p;
    }
  }
  QProcess* Start(const QStringList& args) {
    auto* p = new QProcess;
    p->setProcessEnvironment(m_env);
    p->start(QStringLiteral(VELMORA_PROGRAM_PATH), args);
    m_started.push_back(p);
    return p;
  }
  [[nodiscard]] QString SocketPath() const {
    return m_dir.path() + QLatin1Char('/') + QLatin1String(app::CSingleInstance::kInstanceName);
  }
  // The socket file's existence serves as the sign that the instance is up. Returns false when it
  // has not appeared after 15 seconds.
  bool WaitUntilListening() {
    return QTest::qWaitFor([this]() { return QFile::exists(SocketPath()); }, 15000);
  }

  QTemporaryDir m_dir;
  QProcessEnvironment m_env;
  std::vector<QProcess*> m_started;
};

TEST_F(ShellProcessTest, SecondStartActivatesTheFirstAndEndsWithZero) {
  QProcess* first = Start({"--demo"});
  ASSERT_TRUE(first->waitForStarted(5000));
  ASSERT_TRUE(WaitUntilListening()) << first->readAllStandardError().toStdString();

  QElapsedTimer clock;
  clock.start();
  // Same arguments and environment as the first, so both compete for the same lock.
  QProcess* second = Start({"--demo"});
  ASSERT_TRUE(second->waitForFinished(10000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_FALSE(second->readAllStandardOutput().contains("painted"));

  QByteArray log;
  // Each read empties the buffer and the line may arrive in pieces, so the output is collected in
  // log and the whole of it is searched on every poll.
  EXPECT_TRUE(QTest::qWaitFor([&]() {
    log += first->readAllStandardError();
    return log.contains("another instance asked for the window");
  }, 5000)) << log.toStdString();
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ShellProcessTest, AKilledInstanceDoesNotBlockTheNextStart) {
  QProcess* first = Start({});
  ASSERT_TRUE(first->waitForStarted(5000));
  ASSERT_TRUE(WaitUntilListening()) << first->readAllStandardError().toStdString();
  first->kill();  // no clean-up: lock and socket stay behind
  ASSERT_TRUE(first->waitForFinished(5000));
  // Without a leftover socket the second half would prove nothing about stale files, so the test
  // stops here if there is none.
  ASSERT_TRUE(QFile::exists(SocketPath()));

  QProcess* next = Start({"--quit-after-paint"});
  ASSERT_TRUE(next->waitForFinished(15000));
  EXPECT_EQ(next->exitCode(), 0);
  EXPECT_TRUE(next->readAllStandardOutput().contains("main window painted"));
}

TEST_F(ShellProcessTest, TerminateEndsThroughTheExitPath) {
  QProcess* p = Start({"--demo"});
  ASSERT_TRUE(p->waitForStarted(5000));
  ASSERT_TRUE(WaitUntilListening()) << p->readAllStandardError().toStdString();
  p->terminate();  // SIGTERM, as at logout
  ASSERT_TRUE(p->waitForFinished(10000));
  // A process ended by an unhandled SIGTERM would report CrashExit. NormalExit with code 0 shows
  // that the signal was caught and turned into an ordinary end.
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0);
  EXPECT_TRUE(p->readAllStandardError().contains("signal 15: ending"));
  // In contrast to the killed instance above, this one removes its socket.
  EXPECT_FALSE(QFile::exists(SocketPath()));
}

TEST_F(ShellProcessTest, QuitAfterPaintWithTheDemoBoxEndsConnected) {
  QProcess* p = Start({"--demo", "--quit-after-paint"});
  ASSERT_TRUE(p->waitForFinished(15000));
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0);
  EXPECT_TRUE(p->readAllStandardOutput().contains("main window painted, box connected"));
  // The lock and the socket went with it.
  EXPECT_FALSE(QFile::exists(SocketPath()));
}

TEST_F(ShellProcessTest, HideWithoutANotificationAreaShowsTheWindow) {
  // Offscreen there is no tray: a hidden start would leave nothing to click.
  QProcess* p = Start({"-hide", "--quit-after-paint"});
  ASSERT_TRUE(p->waitForFinished(15000));
  EXPECT_EQ(p->exitCode(), 0);
  EXPECT_TRUE(p->readAllStandardOutput().contains("main window painted"));
  EXPECT_TRUE(p->readAllStandardError().contains("no notification area"));
}

// Three short runs that end by themselves: help and version, then a switch without its value,
// which gives exit code 2 and a message on standard error.
TEST_F(ShellProcessTest, HelpVersionAndABadSwitch) {
  QProcess* help = Start({"--help"});
  ASSERT_TRUE(help->waitForFinished(5000));
  EXPECT_EQ(help->exitCode(), 0);
  EXPECT_TRUE(help->readAllStandardOutput().contains("--demo"));
  QProcess* version = Start({"--version"});
  ASSERT_TRUE(version->waitForFinished(5000));
  EXPECT_EQ(version->readAllStandardOutput().trimmed(), "velmora 1.1.0.0");
  QProcess* bad = Start({"--vhid"});
  ASSERT_TRUE(bad->waitForFinished(5000));
  EXPECT_EQ(bad->exitCode(), 2);
  EXPECT_TRUE(bad->readAllStandardError().contains("--vhid needs a folder"));
}

}  // namespace
}  // namespace velmora::test
