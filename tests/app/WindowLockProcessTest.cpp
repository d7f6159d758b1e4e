// velmora and velmora-cli as processes on one velmora-boxsim box: while the window is
// connected it holds the box, and the CLI says so and what to do; once the window has
// ended, the CLI has the box.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

class WindowLockProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("run")));
    ASSERT_TRUE(QFile::setPermissions(Path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner));
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert("QT_QPA_PLATFORM", "offscreen");
    m_env.insert("XDG_RUNTIME_DIR", Path("run"));
    m_env.insert("XDG_DATA_HOME", Path("data"));
    m_env.insert("XDG_CONFIG_HOME", Path("config"));
    m_env.insert("HOME", Path("home"));
    m_env.insert("VELMORA_VHID_DIR", Path("vhid"));
  }
  void TearDown() override {
    for (QProcess* p : m_started) {
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
          p->kill();
          p->waitForFinished(5000);
        }
      }
      delete p;
    }
  }
  [[nodiscard]] QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
  QProcess* Start(const char* program, const QStringList& args) {
    auto* p = new QProcess;
    p->setProcessEnvironment(m_env);
    p->start(QString::fromLatin1(program), args);
    m_started.push_back(p);
    return p;
  }
  /// velmora-cli to its end: exit code and standard error.
  std::pair<int, std::string> Cli(const QStringList& args) {
    QProcess* p = Start(VELMORA_CLI_PATH, args);
    if (!p->waitForFinished(20000)) return {-1, "did not end"};
    return {p->exitCode(), p->readAllStandardError().toStdString()};
  }
  /// Waits until the box's lock file names an exclusive holder "who".
  bool WaitForHolder(const QByteArray& who, qint64 pid) {
    const QByteArray text = QByteArray::number(pid) + ' ' + who + '\n';
    return QTest::qWaitFor(
        [&] {
          // The lock file beside the box's socket.
          QFile file(QDir(Path("vhid")).filePath(QStringLiteral("box.sock.lock")));
          return file.open(QIODevice::ReadOnly) && file.readAll() == text;
        },
        15000);
  }

  QTemporaryDir m_dir;
  QProcessEnvironment m_env;
  std::vector<QProcess*> m_started;
};

TEST_F(WindowLockProcessTest, TheConnectedWindowHoldsTheBoxAndTheCliSaysWhatToDo) {
  QProcess* box = Start(VELMORA_BOXSIM_PATH, {"--dir", Path("vhid")});
  // The window is started only after the simulator has reported that it is ready, so that there is
  // a box to connect to.
  ASSERT_TRUE(box->waitForReadyRead(10000)) << box->readAllStandardError().toStdString();
  ASSERT_TRUE(box->readAllStandardOutput().startsWith("ready ")) << box->readAllStandardError().toStdString();

  QProcess* window = Start(VELMORA_PROGRAM_PATH, {});
  ASSERT_TRUE(window->waitForStarted(5000));
  // A started window is not yet a connected one. Without this wait the CLI could reach the box
  // first and the refusal would not occur.
  ASSERT_TRUE(WaitForHolder("velmora", window->processId())) << window->readAllStandardError().toStdString();

  const auto [held, heldErr] = Cli({"get", "Volume_1", "--wait", "0"});
  EXPECT_EQ(held, 1);
  // The message has to name the process that holds the box, so the expected text is built from the
  // window's id.
  EXPECT_EQ(heldErr, "velmora-cli: The box is in use by the velmora window (process " +
                         std::to_string(window->processId()) +
                         "): click \"Connected\" in its window to disconnect it, or close the window\n");

  window->terminate();
  // The CLI is run again only after the window process has ended, as the window may hold the box
  // until then.
  ASSERT_TRUE(window->waitForFinished(10000));
  const auto [free, freeErr] = Cli({"get", "Volume_1", "--wait", "0"});
  EXPECT_EQ(free, 0) << freeErr;
}

}  // namespace
}  // namespace velmora::test
