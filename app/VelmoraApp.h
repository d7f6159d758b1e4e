#pragma once
// CVelmoraApp: the application object. It owns, in the order they come to life, the
// folders and the settings store, the tuning values, the single-instance lock, the
// toolkit application, the device manager with its receive thread and the effect
// controller, and the shell around the main window; it runs the start-up, the message
// loop and the shutdown in their fixed order and delegates everything else.

#include <QString>
#include <QStringList>

#include <memory>
#include <thread>

#include "app/CommandLine.h"
#include "app/MainWindowFactory.h"
#include "app/LiveEventPump.h"
#include "effect/EffectController.h"
#include "effect/MasterPassword.h"
#include "effect/TuningValues.h"
#include "ui/toolkit/HostWnd.h"
#include "settings/AppPaths.h"
#include "settings/SettingsStore.h"

namespace velmora {
class CDeviceManager;
}

namespace velmora::ui {
class CSettingsFolderStore;
class SApplication;
}

namespace velmora::app {

class CAppShell;
class CDemoBox;
class CDesktopIntegration;
class CHotplugBridge;
class CMainWindowDialogs;
class CSingleInstance;
class CTerminationSignals;

class CVelmoraApp {
 public:
  /// The program's own resources.
  static constexpr char kResourceRoot[] = ":/res/app";

  /// Computes the folders, loads the settings file (the language) and sets the tuning
  /// values to their defaults. paths: the folders to use (tests); default: the
  /// running program's and the current user's.
  explicit CVelmoraApp(IMainWindowFactory& windows, AppPaths paths = AppPaths::ForCurrentUser());
  ~CVelmoraApp();
  CVelmoraApp(const CVelmoraApp&) = delete;
  CVelmoraApp& operator=(const CVelmoraApp&) = delete;

  /// The whole run for a command line (arguments after the program name); a
  /// QApplication must exist. Answers the exit code: 0 in every case but a
  /// malformed command line (2).
  int Run(const CommandLine& line);

  /// Toolkit set-up from the program's resources: false on a resource failure (the
  /// caller reports it).
  bool InitToolkit();
  /// caedata.dat, the device manager and its receive thread, the controller and the
  /// start-up connection. False when the device link cannot be created.
  bool InitData(bool demo);
  /// Builds the main window, shows it (hidden: only the tray icon), follows hot-plug
  /// and resume, runs the event loop until the window is gone. quitAfterPaint ends the
  /// loop right after the window's first paint.
  int RunMainWindow(bool hidden, bool quitAfterPaint);
  /// The single-instance lock; false when another instance holds it.
  bool AcquireInstance();
  /// The parts of RunMainWindow around the loop: builds, shows and wires the window
  /// (false when it cannot be built), and takes it down again.
  bool OpenMainWindow(bool hidden, bool quitAfterPaint);
  void CloseMainWindow();
  [[nodiscard]] ui::SHostWnd* MainWindow() const { return m_pWindow.get(); }
  /// Disconnects, drops hot-plug, stops the receive thread. Safe to call twice.
  void ReleaseResources();

  [[nodiscard]] const AppPaths& Paths() const { return m_paths; }
  [[nodiscard]] CSettingsStore& Settings() { return m_settings; }
  [[nodiscard]] int Language() const { return m_language; }
  [[nodiscard]] const TuningValues& Tuning() const { return m_tuning; }
  [[nodiscard]] CEffectController& Controller() { return m_controller; }
  [[nodiscard]] CDeviceManager* Devices() const { return m_pDevices.get(); }
  [[nodiscard]] CAppShell* Shell() const { return m_pShell.get(); }
  /// The main window's menus and dialogs (null before OpenMainWindow).
  [[nodiscard]] CMainWindowDialogs* Dialogs() const { return m_pDialogs.get(); }
  [[nodiscard]] CSingleInstance* Instance() const { return m_pInstance.get(); }
  [[nodiscard]] ui::SApplication* Toolkit() const { return m_pToolkit.get(); }

  /// Where the lock and socket of the single instance live (tests); empty: default.
  void SetInstanceFolder(const QString& folder) { m_instanceFolder = folder; }

 private:
  class CQuitAfterPaint;
  void ReportResourceFailure(bool interactive) const;
  /// Writes the window's measurements to their file beside the settings (or removes it
  /// when there are none).
  void KeepWindowMeasurements();

  IMainWindowFactory& m_windows;
  AppPaths m_paths;
  CSettingsStore m_settings;
  bool m_measurementsPending = false;  ///< a change of the window's measurements not yet written
  int m_language = kLanguageEnglish;
  TuningValues m_tuning;
  CMasterPassword m_master;
  QString m_instanceFolder;
  std::unique_ptr<CTerminationSignals> m_pTermination;
  // Reads the system's fonts while the resources and the window's layout load; the
  // first text of the window waits for it (the font database locks itself).
  std::thread m_fontWarmup;
  std::unique_ptr<CSingleInstance> m_pInstance;
  std::unique_ptr<ui::CSettingsFolderStore> m_pFolderStore;
  std::unique_ptr<ui::SApplication> m_pToolkit;
  // The controller outlives the manager, which reports a lost connection to it.
  CEffectController m_controller;
  std::unique_ptr<CDemoBox> m_pDemoBox;
  std::unique_ptr<CDeviceManager> m_pDevices;
  CLiveEventPump m_pump;
  std::unique_ptr<CDesktopIntegration> m_pDesktop;
  std::unique_ptr<CAppShell> m_pShell;
  std::unique_ptr<CMainWindowDialogs> m_pDialogs;
  std::unique_ptr<CHotplugBridge> m_pHotplug;
  std::unique_ptr<ui::SHostWnd> m_pWindow;
  std::unique_ptr<CQuitAfterPaint> m_pQuitAfterPaint;
};

}  // namespace velmora::app
