/*
 * Dispatches shell commands to the desktop object or to the shell's own steps, and takes the
 * program out of its running state in a fixed order. ConfirmExit and ExitWithoutQuestion both go
 * through LeaveRunningState, which sets m_exiting and so lets later exit requests pass without a
 * question or a second teardown. The window and the tip are held in QPointers, which turn null
 * when the object is destroyed, so code here must expect either to be missing.
 */
#include "app/AppShell.h"
#include "app/EventLoop.h"

#include <QCoreApplication>

#include "effect/EffectController.h"
#include "settings/SettingsStore.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/MessageBox.h"

namespace velmora::app {

CAppShell::CAppShell(ui::SApplication& app, CSettingsStore& settings, CEffectController& controller,
                     CSingleInstance& instance, CDesktopIntegration& desktop)
    : m_app(app), m_settings(settings), m_controller(controller), m_instance(instance),
      m_desktop(desktop) {
  m_question = [](QWidget* owner, const QString& text, const QString& caption, int type) {
    return ui::SMessageBox(owner, text, caption, type);
  };
  m_dialogRunner = [](ui::SHostDialog& dialog, QWidget* owner) { return dialog.DoModal(owner); };
}

CAppShell::~CAppShell() { DestroyTip(); }

bool CAppShell::OnShellCommand(int commandId) {
  switch (commandId) {
    case kCmdShow:
      m_desktop.ShowWindow();
      return true;
    case kCmdRunOnStartup:
      m_desktop.ToggleAutorun();
      return true;
    case kCmdExit:
      if (m_window) m_window->hide();
      // Answered No, the program keeps running hidden with its tray icon.
      if (ConfirmExit() && m_window) m_window->close();
      return true;
    case kCmdChinese:
    case kCmdEnglish:
      // The two ids are adjacent: 51 - 51 gives 0 for Chinese, 52 - 51 gives 1 for English.
      SwitchLanguage(commandId - kCmdChinese);
      return true;
    case kCmdAbout:
      OpenAbout();
      return true;
    default:
      return false;
  }
}

void CAppShell::OnTrayNotify(qintptr mouseAction) { m_desktop.OnTrayNotify(mouseAction); }

bool CAppShell::ConfirmExit() {
  if (m_exiting) return true;
  const int answer = m_question(m_window, QString::fromUtf8(kExitQuestion), QStringLiteral("Prompt"), ui::kMbYesNo);
  if (answer != ui::kIdYes) return false;
  LeaveRunningState();
  return true;
}

void CAppShell::ExitWithoutQuestion() {
  if (!m_exiting) LeaveRunningState();
  if (m_window) m_window->close();
}

void CAppShell::LeaveRunningState() {
  // Set before the teardown, so that a close request arriving during these steps gets true from
  // ConfirmExit at once.
  m_exiting = true;
  DestroyTip();
  m_desktop.RemoveTrayIcon();
  m_controller.Disconnect();
  m_instance.Release();
  // The window closes once this returns; the loop ends after that.
  EndEventLoopSoon();
}

void CAppShell::SwitchLanguage(int language) {
  if (language != kLanguageChinese && language != kLanguageEnglish) return;
  m_language = language;
  // A failed save is not reported: the switch still applies to this run.
  (void)m_settings.SetLanguage(language);
  // The translator goes in before the window and the tray are told, because SetTrayTip translates
  // its text at the moment of the call.
  m_app.LoadTranslator(language == kLanguageChinese ? QStringLiteral("cn") : QStringLiteral("en"), true);
  if (m_window) m_window->SendMessage(ui::kMsgSetLanguage);
  m_desktop.SetTrayTip(QString::fromLatin1(CDesktopIntegration::kLanguageTip));
}

void CAppShell::OpenAbout() {
  ui::SHostDialog about(QString::fromLatin1(kAboutLayout), nullptr, &m_app);
  if (!about.Create()) return;
  // The dialog lives on the stack, so a runner must be finished with it when it returns.
  m_dialogRunner(about, m_window);
}

bool CAppShell::ShowTip(const QPoint& anchor, const QString& text, int milliseconds) {
  if (m_tip) {
    m_tip->HideTip();
  } else {
    // A QPointer does not own its object: a tip that fails to build is deleted here, a kept one by
    // DestroyTip.
    auto* tip = new CTipWnd(QString(), &m_app);
    if (!tip->Create()) {
      delete tip;
      return false;
    }
    m_tip = tip;
  }
  m_tip->ShowTip(anchor, text, milliseconds);
  return true;
}

void CAppShell::HideTip() {
  if (m_tip) m_tip->HideTip();
}

void CAppShell::DestroyTip() {
  if (m_tip) {
    m_tip->KillTimer(CTipWnd::kHideTimerId);
    // Deleting the tip nulls m_tip, so the destructor's call after an exit finds nothing left to
    // do.
    delete m_tip.data();
  }
}

}  // namespace velmora::app
