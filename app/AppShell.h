#pragma once
// CAppShell: what the main window asks of the program around it (IShellHost): the
// tray commands, the language switch, the About box, the tip window and the exit path
// that every close request shares.

#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

#include "app/DesktopIntegration.h"
#include "app/SingleInstance.h"
#include "app/TipWnd.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/toolkit/CommandIds.h"
#include "ui/toolkit/HostDialog.h"

namespace velmora {
class CEffectController;
class CSettingsStore;
}  // namespace velmora

namespace velmora::app {

class CAppShell final : public ui::IShellHost {
 public:
  // The shell's commands, numbered in ui/toolkit/CommandIds.h.
  static constexpr int kCmdShow = ui::kCmdShow;
  static constexpr int kCmdRunOnStartup = ui::kCmdRunOnStartup;
  static constexpr int kCmdExit = ui::kCmdExit;
  static constexpr int kCmdChinese = ui::kCmdChinese;
  static constexpr int kCmdEnglish = ui::kCmdEnglish;
  static constexpr int kCmdAbout = ui::kCmdAbout;
  static constexpr char kExitQuestion[] = "是否退出程序？";
  static constexpr char kAboutLayout[] = "LAYOUT:XML_ABOUT";

  /// Asks a question with a toolkit message box: (owner, text, caption, type) -> id.
  using Question = std::function<int(QWidget*, const QString&, const QString&, int)>;
  /// Runs a built dialog modally over owner; answers its end code.
  using DialogRunner = std::function<int(ui::SHostDialog&, QWidget*)>;

  CAppShell(ui::SApplication& app, CSettingsStore& settings, CEffectController& controller,
            CSingleInstance& instance, CDesktopIntegration& desktop);
  ~CAppShell();

  /// The main window (not owned; null outside the message loop).
  void SetMainWindow(ui::SHostWnd* window) { m_window = window; }
  [[nodiscard]] ui::SHostWnd* MainWindow() const { return m_window; }

  // IShellHost
  bool OnShellCommand(int commandId) override;
  void OnTrayNotify(qintptr mouseAction) override;
  /// Asks "是否退出程序？"; on Yes removes the tip window and the tray icon, clears the
  /// controller's connected flag, releases the single-instance lock and asks the event
  /// loop to end once the window has closed. Later calls answer true at once.
  [[nodiscard]] bool ConfirmExit() override;
  [[nodiscard]] bool IsExiting() const { return m_exiting; }
  /// The exit path without the question (the system asks the program to end): the
  /// steps of a Yes, then the main window closes.
  void ExitWithoutQuestion();

  /// 0 Chinese, 1 English: stores and saves "Lang", installs the translator, makes
  /// the whole main window show the new language and sets the tray tip.
  void SwitchLanguage(int language);
  [[nodiscard]] int Language() const { return m_language; }
  void SetLanguage(int language) { m_language = language; }

  /// The About box (layout XML_ABOUT) over the main window.
  void OpenAbout();

  /// The tip window: text with its bottom-left corner at anchor for milliseconds.
  /// False when the window cannot be built.
  bool ShowTip(const QPoint& anchor, const QString& text, int milliseconds);
  void HideTip();
  [[nodiscard]] CTipWnd* TipWindow() const { return m_tip; }

  void SetQuestion(Question question) { m_question = std::move(question); }
  void SetDialogRunner(DialogRunner runner) { m_dialogRunner = std::move(runner); }

 private:
  void DestroyTip();
  void LeaveRunningState();

  ui::SApplication& m_app;
  CSettingsStore& m_settings;
  CEffectController& m_controller;
  CSingleInstance& m_instance;
  CDesktopIntegration& m_desktop;
  QPointer<ui::SHostWnd> m_window;
  QPointer<CTipWnd> m_tip;
  Question m_question;
  DialogRunner m_dialogRunner;
  int m_language = 1;
  bool m_exiting = false;
};

}  // namespace velmora::app
