// A box that dies without a goodbye, under a window manager: the main window in this
// process reaches velmora-boxsim over its vhid socket; the box process is killed with
// SIGKILL (its socket file stays behind). The window says "Not connect" at once; when a
// box comes back on the same socket the window reads it first, and the tune typed
// meanwhile stays one click away. Also the program itself as a process beside the box.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "common/HidDevice/VhidHotplugMonitor.h"
#include "common/HidDevice/backends/VhidBackend.h"
#include "effect/BoxReadback.h"
#include "tests/mainwnd/WindowManagerTest.h"
#include "ui/mainwnd/TuneNotice.h"
#include "ui/mainwnd/UIEventHandler.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;

constexpr int kCh1 = 2;  // block channel of "CH1"

// WaitPumping of the device manager: the window stays alive meanwhile.
class CPumpingWait final : public IMessagePump {
 public:
  int WaitPumping(int milliseconds) override {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return static_cast<int>(clock.elapsed());
  }
};

class BoxGoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WindowManager() == nullptr) GTEST_SKIP() << "no X display with a window manager: " << WindowManagerMissing().toStdString();
    Toolkit();
    ASSERT_TRUE(m_dir.isValid());
    m_vhid = m_dir.filePath(QStringLiteral("vhid"));
    ASSERT_TRUE(QDir().mkpath(m_vhid));
    ::setenv(VhidBackend::kDirVariable, m_vhid.toLocal8Bit().constData(), 1);
    ASSERT_TRUE(StartBox());

    m_backends.Add(&m_vhidBackend);
    m_manager = std::make_unique<CDeviceManager>(m_backends);
    ASSERT_EQ(m_manager->CreateRecvThread(), 1);
    m_manager->SetMessagePump(&m_pump);
    m_controller.Init(m_manager.get(), m_tuning);
    ASSERT_GE(m_manager->RefreshDeviceList(), 1);
    ASSERT_EQ(m_manager->ConnectDevice(0), 1);
    // Hot-plug of the vhid folder, delivered on this thread as the program does.
    m_monitor = std::make_unique<VhidHotplugMonitor>(m_vhid.toStdString());
    ASSERT_TRUE(m_monitor->Open());
    m_notifier = std::make_unique<QSocketNotifier>(m_monitor->Fd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
      m_monitor->Dispatch([this](const HotplugEvent& event) { (void)m_manager->OnDeviceChange(event); });
    });

    m_window = std::make_unique<CMainDlg>(m_controller, m_manager.get(), m_tuning, nullptr, nullptr);
    ASSERT_TRUE(m_window->Create()) << m_window->LastError().toStdString();
    m_window->ShowAtStartup(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    ASSERT_TRUE(WaitUntil([this] { return !m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }, 5000));
  }
  void TearDown() override {
    m_notifier.reset();
    m_window.reset();
    m_monitor.reset();
    m_manager.reset();
    StopBox();
    ::unsetenv(VhidBackend::kDirVariable);
  }

  bool StartBox() {
    m_box = std::make_unique<QProcess>();
    m_box->start(QStringLiteral(VELMORA_BOXSIM_PATH), {QStringLiteral("--dir"), m_vhid});
    if (!m_box->waitForStarted(5000) || !m_box->waitForReadyRead(10000)) return false;
    return m_box->readAllStandardOutput().startsWith("ready ");
  }
  void StopBox() {
    if (!m_box) return;
    if (m_box->state() != QProcess::NotRunning) {
      m_box->terminate();
      if (!m_box->waitForFinished(5000)) m_box->kill();
      m_box->waitForFinished(5000);
    }
    m_box.reset();
  }

  /// The text a control or a band field's cell shows.
  [[nodiscard]] std::string Text(int id) const {
    const std::optional<QString> text = FieldText(*m_window, id);
    return text ? text->toStdString() : std::string("<missing>");
  }
  /// The band gain of CH1 the box holds (read as Verify does, the mirror untouched).
  int BoxGain(int band) {
    EffectBlock box;
    if (ReadBoxBlock(m_controller, *m_manager, box) != BoxReadResult::Ok) return -99999;
    return static_cast<std::int16_t>(box.ParamValue(pi::EqGain(kCh1, band)));
  }

  QTemporaryDir m_dir;
  QString m_vhid;
  std::unique_ptr<QProcess> m_box;
  VhidBackend m_vhidBackend;
  HidBackendSet m_backends;
  CPumpingWait m_pump;
  TuningValues m_tuning;
  CEffectController m_controller;
  std::unique_ptr<CDeviceManager> m_manager;
  std::unique_ptr<VhidHotplugMonitor> m_monitor;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::unique_ptr<CMainDlg> m_window;
};

TEST_F(BoxGoneTest, AKilledBoxIsNotConnectedAtOnceAndItsReturnIsReadFirst) {
  ASSERT_EQ(Text(1500), "Connected");
  QElapsedTimer clock;
  clock.start();
  m_box->kill();  // SIGKILL: no goodbye, the socket file stays
  ASSERT_TRUE(m_box->waitForFinished(5000));
  ASSERT_TRUE(QFile::exists(m_vhid + QStringLiteral("/box.sock")));
  ASSERT_TRUE(WaitUntil([this] { return Text(1500) == "Not connect"; }, 3000)) << Text(1500);
  const qint64 noticedMs = clock.elapsed();
  EXPECT_LT(noticedMs, 1000);
  EXPECT_FALSE(m_manager->IsConnected());
  std::cerr << "box killed -> \"Not connect\" in " << noticedMs << " ms\n";

  // Typed with the real keyboard while the box is away.
  auto* field = FindFieldByID(*m_window, 5219)->Widget();
  ASSERT_TRUE(ClickWithPointer(field));
  ASSERT_TRUE(WaitUntil([field] { return field->hasFocus(); }, 3000));
  ASSERT_TRUE(XdoTool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
  ASSERT_TRUE(XdoTool({QStringLiteral("type"), QStringLiteral("4")}));
  ASSERT_TRUE(XdoTool({QStringLiteral("key"), QStringLiteral("Return")}));
  ASSERT_TRUE(WaitUntil([this] { return Text(5219) == "4.0"; }, 3000)) << Text(5219);

  // A box on the same socket again, holding 0: the window reads it before anything else.
  ASSERT_TRUE(StartBox());
  ASSERT_TRUE(WaitUntil([this] { return Text(1500) == "Connected"; }, 8000)) << Text(1500);
  EXPECT_EQ(Text(5219), "0.0") << "the box was read";
  CTuneNotice* notice = m_window->Handler().TuneNotice();
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(notice->isVisible());
  EXPECT_EQ(BoxGain(19), 0) << "nothing of the window's was sent unasked";

  // The notice's button, clicked as a user does: the window's tune goes to the box.
  ASSERT_TRUE(ClickWithPointer(notice->SendButton()));
  ASSERT_TRUE(WaitUntil([this] { return Text(5219) == "4.0" && m_controller.Pending().empty(); }, 3000));
  EXPECT_EQ(BoxGain(19), 400);
  EXPECT_FALSE(notice->isVisible());
}

// The program as a process on the session's display, beside velmora-boxsim: a box killed
// without a goodbye is a removal at once.
TEST(BoxGoneProcessTest, TheProgramNoticesAKilledBoxAtOnce) {
  CWindowManagerSession* session = WindowManager();
  if (session == nullptr) GTEST_SKIP() << "no X display with a window manager: " << WindowManagerMissing().toStdString();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("run"))));
  ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  QProcessEnvironment env = session->Environment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  const QString vhid = dir.filePath(QStringLiteral("vhid"));

  QProcess box;
  box.setProcessEnvironment(env);
  box.start(QStringLiteral(VELMORA_BOXSIM_PATH), {QStringLiteral("--dir"), vhid});
  ASSERT_TRUE(box.waitForReadyRead(10000));
  ASSERT_TRUE(box.readAllStandardOutput().startsWith("ready "));

  QProcess program;
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(VELMORA_PROGRAM_PATH), {QStringLiteral("--vhid"), vhid});
  ASSERT_TRUE(program.waitForStarted(5000));
  // The window is up (the start-up connection came before it) and holds the box.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !session->Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                         QStringLiteral("^Velmora$")})
                    .trimmed()
                    .isEmpty();
      },
      15000))
      << program.readAllStandardError().toStdString();
  // The window holds the box: its name is in the lock file beside the box's socket.
  bool locked = false;
  for (const QString& name : QDir(vhid).entryList({QStringLiteral("*.sock.lock")})) {
    QFile file(QDir(vhid).filePath(name));
    locked = locked || (file.open(QIODevice::ReadOnly) && file.readAll().contains("velmora"));
  }
  ASSERT_TRUE(locked) << "the window is not connected: " << program.readAllStandardError().toStdString();

  QElapsedTimer clock;
  clock.start();
  box.kill();
  ASSERT_TRUE(box.waitForFinished(5000));
  QByteArray log;
  const bool noticed = QTest::qWaitFor(
      [&] {
        log += program.readAllStandardError();
        return log.contains("the box closed the connection");
      },
      3000);
  const qint64 ms = clock.elapsed();
  EXPECT_TRUE(noticed) << log.toStdString();
  EXPECT_LT(ms, 1500);
  std::cerr << "velmora: box killed -> removal in " << ms << " ms\n";
  program.terminate();
  EXPECT_TRUE(program.waitForFinished(10000));
}

}  // namespace
}  // namespace velmora::ui::testing
