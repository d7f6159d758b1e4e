#include "app/VelmoraApp.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "app/AppShell.h"
#include "app/EventLoop.h"
#include "app/DemoBox.h"
#include "app/DesktopIntegration.h"
#include "app/HotplugBridge.h"
#include "app/MainWindowDialogs.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/DefaultBackends.h"
#include "measure/PresetMeasurements.h"
#include "measure/TuneMeasurements.h"
#include "settings/TuningFile.h"
#include "ui/controls/ControlSkins.h"
#include "ui/controls/Controls.h"
#include "ui/controls/EqGraphSkins.h"
#include "ui/dialogs/DialogResources.h"
#include "ui/dialogs/SettingsFolderStore.h"
#include "ui/mainwnd/MainWindowResources.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Log.h"

// The program's resources live in this static library: their registration must be
// pulled in explicitly, from the global namespace.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace velmora::app {

namespace {

}  // namespace

// Ends the event loop after the first paint of the watched window.
class CVelmoraApp::CQuitAfterPaint final : public QObject {
 public:
  explicit CQuitAfterPaint(std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_done) {
      m_done = true;
      m_onPaint();
      EndEventLoopSoon();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_onPaint;
  bool m_done = false;
};

namespace {

void PrintLine(FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

}  // namespace

CVelmoraApp::CVelmoraApp(IMainWindowFactory& windows, AppPaths paths)
    : m_windows(windows), m_paths(std::move(paths)), m_settings(m_paths.settingsPath) {
  m_settings.Load();
  m_language = m_settings.Language();
}

CVelmoraApp::~CVelmoraApp() {
  if (m_fontWarmup.joinable()) m_fontWarmup.join();
  CloseMainWindow();
  ReleaseResources();
  m_pDialogs.reset();
  m_pShell.reset();
  m_pDesktop.reset();
  m_pToolkit.reset();
}

int CVelmoraApp::Run(const CommandLine& line) {
  if (!line.error.isEmpty()) {
    PrintLine(stderr, QStringLiteral("velmora: %1\n%2").arg(line.error, UsageText()));
    return 2;
  }
  if (line.help) {
    PrintLine(stdout, UsageText());
    return 0;
  }
  if (line.version) {
    PrintLine(stdout, QStringLiteral("velmora %1\n").arg(QLatin1String(kProgramVersion)));
    return 0;
  }
  for (const QString& arg : line.unknown) PrintLine(stderr, QStringLiteral("velmora: ignoring %1\n").arg(arg));
  if (!line.vhidDir.isEmpty()) {
    qputenv("VELMORA_VHID_DIR", QDir(line.vhidDir).absolutePath().toLocal8Bit());
  }

  // From here a termination signal waits for the event loop, which ends the program
  // through its exit path.
  m_pTermination = std::make_unique<CTerminationSignals>();
  if (!AcquireInstance()) {
    // Another instance runs: it comes to the front, this one ends without a window.
    m_pInstance->ActivateRunning();
    return 0;
  }
  const bool interactive = !line.quitAfterPaint;
  // Reading the font list (fontconfig's configuration and caches) is the largest
  // single cost of the first text; it runs beside the toolkit's set-up.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    m_fontWarmup = std::thread([] { (void)QFontDatabase::families(); });
  }
  if (!InitToolkit()) {
    ReportResourceFailure(interactive);
    return 0;
  }
  if (!InitData(line.demo)) return 0;
  RunMainWindow(line.hide, line.quitAfterPaint);
  ReleaseResources();
  return 0;
}

bool CVelmoraApp::InitToolkit() {
  InitAppResources();
  if (!m_paths.programFolder.empty()) QDir::setCurrent(QString::fromStdString(m_paths.programFolder));
  if (QApplication* qtApp = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // The window hides to the tray: closing dialogs or hiding the window never ends
    // the program; the exit path does.
    qtApp->setQuitOnLastWindowClosed(false);
  }
  m_pToolkit = std::make_unique<ui::SApplication>();
  if (ui::SApplication::Instance() != m_pToolkit.get()) return false;
  ui::SApplication& toolkit = *m_pToolkit;
  // The file dialogs open in the folder last used, kept in the settings file.
  m_pFolderStore = std::make_unique<ui::CSettingsFolderStore>(m_settings);
  toolkit.SetFolderStore(m_pFolderStore.get());
  ui::RegisterCustomControls(toolkit.Factory());
  if (!QDir(QString::fromLatin1(kResourceRoot)).exists()) return false;
  toolkit.Resources().AddRoot(QString::fromLatin1(kResourceRoot));
  if (!toolkit.InitUiDef(QStringLiteral("uidef:xml_init"))) return false;
  if (!toolkit.InitUiDef(QStringLiteral("uidef:xml_shell"))) return false;
  // The controls' own skins come after the shared definitions they build on.
  if (!ui::LoadControlSkins(toolkit) || !ui::LoadEqGraphSkins(toolkit)) return false;
  if (!ui::LoadMainWindowResources(toolkit)) return false;
  ui::AddDialogResources(toolkit);
  toolkit.LoadTranslator(m_language == kLanguageChinese ? QStringLiteral("cn") : QStringLiteral("en"), true);
  toolkit.SetMessageBoxTemplate(QStringLiteral("LAYOUT:XML_MSGBOX"));
  toolkit.SetEditMenu(QStringLiteral("SMENU:XML_EDITMENU"));
  toolkit.SetToolTipLayout(QStringLiteral("LAYOUT:XML_TOOLTIP"));
  // Images beside the program replace the built-in logo and watermark.
  if (!m_paths.programFolder.empty()) toolkit.Resources().SetFileBase(QString::fromStdString(m_paths.programFolder));
  toolkit.OverrideSkinImage(QStringLiteral("skin_logo_png"), QStringLiteral("file:skin/logo.png"));
  toolkit.OverrideSkinImage(QStringLiteral("skin_watermark_png"), QStringLiteral("file:skin/watermark.png"));
  return true;
}

void CVelmoraApp::ReportResourceFailure(bool interactive) const {
  PrintLine(stderr, QStringLiteral("velmora: Initialization interface resource failure\n"));
  if (interactive) {
    QMessageBox::critical(nullptr, QStringLiteral("ERROR"), QStringLiteral("Initialization interface resource failure"));
  }
}

bool CVelmoraApp::InitData(bool demo) {
  if (!m_paths.caedataPath.empty()) {
    m_tuning = ReadTuningValues(m_paths.caedataPath);
    // An unreadable file leaves no master password configured (logged by the reader).
    (void)m_master.LoadFrom(m_paths.caedataPath);
  }
  if (demo) m_pDemoBox = std::make_unique<CDemoBox>(DefaultEmuBackend(), m_tuning.id1, m_tuning.id2);
  m_pDevices = std::make_unique<CDeviceManager>(DefaultHidBackends());
  if (!m_pDevices->CreateRecvThread()) {
    m_pDevices.reset();
    return false;
  }
  m_pDevices->SetMessagePump(&m_pump);
  // While connected the window holds the box, so that velmora-cli never changes it under
  // the window; a box the CLI holds shows as not connected until it is free. The demo's
  // box lives in this process, where no other program can reach it: it needs no lock.
  if (!demo) m_pDevices->UseBoxLock("velmora");
  m_controller.Init(m_pDevices.get(), m_tuning);
  // The start-up connection.
  bool connected = false;
  if (m_pDevices->RefreshDeviceList() >= 1) connected = m_pDevices->ConnectDevice(0) == 1;
  if (!connected) m_controller.LoadNotConnectedState();
  return true;
}

int CVelmoraApp::RunMainWindow(bool hidden, bool quitAfterPaint) {
  if (!OpenMainWindow(hidden, quitAfterPaint)) {
    ReportResourceFailure(!quitAfterPaint);
    return 0;
  }
  const int result = QCoreApplication::exec();
  CloseMainWindow();
  return result;
}

bool CVelmoraApp::AcquireInstance() {
  if (!m_pInstance) m_pInstance = std::make_unique<CSingleInstance>(m_instanceFolder);
  return m_pInstance->Acquire();
}

bool CVelmoraApp::OpenMainWindow(bool hidden, bool quitAfterPaint) {
  if (!m_pToolkit || !m_pDevices || !m_pInstance || m_pWindow) return false;
  m_pDesktop = std::make_unique<CDesktopIntegration>(*m_pToolkit, CAutorun(QCoreApplication::applicationFilePath()));
  m_pShell = std::make_unique<CAppShell>(*m_pToolkit, m_settings, m_controller, *m_pInstance, *m_pDesktop);
  m_pShell->SetLanguage(m_language);
  m_pDialogs = std::make_unique<CMainWindowDialogs>();
  m_pDialogs->SetDemoBox(m_pDemoBox != nullptr);

  m_pWindow = m_windows.MakeMainWindow(
      MainWindowParts{m_controller, *m_pDevices, m_tuning, m_pShell.get(), m_pDialogs.get(), m_paths.freqStylePath});
  if (!m_pWindow || !m_pWindow->Create()) {
    m_pWindow.reset();
    return false;
  }
  ui::SHostWnd* window = m_pWindow.get();
  m_pDialogs->Attach(std::make_unique<ui::CDialogCommands>(
      window, m_controller, m_settings, &m_master, [this]() { return m_pShell->Language(); },
      [window]() {
        window->SendMessage(static_cast<int>(DeviceConnectionMessage::kMessage), DeviceConnectionMessage::kRefresh,
                            DeviceConnectionMessage::kRefreshAll);
      },
      [this, window](const std::array<double, 6>& delayMm) { m_windows.ApplyCarDistances(*window, delayMm); }));
  if (CTuneMeasurements* measurements = m_windows.Measurements(*window)) {
    m_pDialogs->Commands()->SetMeasurements(measurements);
    // What was measured is there again at the next start: the window's measurements
    // are read when it opens and written after each change (the changes of one pass of
    // the event loop — a measured channel after another — once), and when it closes.
    const std::string kept = WindowMeasurementPath(m_settings.Path());
    std::string error;
    if (TakeMeasurements(kept, *measurements, &error) == MeasurementKeep::Failed) {
      ui::ToolkitLog("CVelmoraApp", QStringLiteral("%1: %2").arg(QString::fromStdString(kept),
                                                                   QString::fromStdString(error)));
    }
    (void)measurements->Listen([this, window](int) {
      if (m_measurementsPending) return;
      m_measurementsPending = true;
      QTimer::singleShot(0, window, [this] { KeepWindowMeasurements(); });
    });
  }
  m_windows.AttachSettings(*window, m_settings);
  m_pShell->SetMainWindow(window);
  const bool trayShown = m_pDesktop->Attach(window);
  // Without a notification area a hidden start would leave no way to reach the program.
  if (hidden && !trayShown) {
    ui::ToolkitLog("CVelmoraApp::RunMainWindow",
                   QStringLiteral("the desktop has no notification area: -hide shows the window"));
    hidden = false;
  }
  QObject::connect(m_pInstance.get(), &CSingleInstance::ActivationRequested, window, [this]() {
    ui::ToolkitLog("CVelmoraApp", QStringLiteral("another instance asked for the window"));
    m_pDesktop->BringToFront();
  });
  if (!m_pTermination) m_pTermination = std::make_unique<CTerminationSignals>();
  QObject::connect(m_pTermination.get(), &CTerminationSignals::TerminationRequested, window, [this](int number) {
    ui::ToolkitLog("CVelmoraApp", QStringLiteral("signal %1: ending").arg(number));
    m_pShell->ExitWithoutQuestion();
  });
  if (quitAfterPaint) {
    m_pQuitAfterPaint = std::make_unique<CQuitAfterPaint>([this]() {
      PrintLine(stdout, QStringLiteral("velmora: main window painted, %1\n")
                            .arg(m_controller.IsConnected() ? QStringLiteral("box connected")
                                                            : QStringLiteral("no box connected")));
    });
    window->installEventFilter(m_pQuitAfterPaint.get());
  }

  m_windows.ShowAtStartup(*window, hidden);
  // Hot-plug and resume, delivered on this thread.
  m_pHotplug = std::make_unique<CHotplugBridge>(*m_pDevices);
  m_pHotplug->AddSystemMonitors();
  m_pHotplug->WatchResume();
  if (quitAfterPaint && hidden) EndEventLoopSoon();
  return true;
}

void CVelmoraApp::KeepWindowMeasurements() {
  m_measurementsPending = false;
  CTuneMeasurements* measurements = m_pWindow ? m_windows.Measurements(*m_pWindow) : nullptr;
  if (measurements == nullptr) return;
  const std::string kept = WindowMeasurementPath(m_settings.Path());
  if (KeepMeasurements(kept, *measurements) == MeasurementKeep::Failed) {
    ui::ToolkitLog("CVelmoraApp", QStringLiteral("%1 cannot be written").arg(QString::fromStdString(kept)));
  }
}

void CVelmoraApp::CloseMainWindow() {
  // A change not yet written goes out before the window (and its measurements) go.
  if (m_measurementsPending) KeepWindowMeasurements();
  m_pHotplug.reset();
  if (m_pShell) m_pShell->SetMainWindow(nullptr);
  if (m_pDialogs) m_pDialogs->Detach();
  // Nothing may reach the window once it is gone.
  if (m_pDevices) m_pDevices->SetMainWindowSink(nullptr);
  if (m_pDesktop) m_pDesktop->RemoveTrayIcon();
  if (m_pShell) m_pShell->HideTip();
  if (m_pInstance) m_pInstance->Release();
  m_pWindow.reset();
  m_pQuitAfterPaint.reset();
}

void CVelmoraApp::ReleaseResources() {
  m_pHotplug.reset();
  if (m_pDevices) {
    m_pDevices->SetMainWindowSink(nullptr);
    if (m_pDevices->IsConnected()) m_pDevices->DisconnectDevice();
    m_controller.Init(nullptr, m_tuning);
    m_pDevices.reset();
  }
  m_pDemoBox.reset();
  if (m_pInstance) m_pInstance->Release();
}

}  // namespace velmora::app
