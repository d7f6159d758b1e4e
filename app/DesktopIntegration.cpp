/*
 * Ties one main window to a tray icon and the login entry. Attach must come first: it stores the
 * window and builds the icon, and until then the tip and window calls have no effect. The window
 * is held by a weak pointer, so clicks that come after its destruction are ignored. The tray menu
 * is shown through a replaceable runner.
 */
#include "app/DesktopIntegration.h"

#include <QCursor>
#include <QIcon>
#include <QTimer>

#include "ui/toolkit/Application.h"

namespace velmora::app {

CDesktopIntegration::CDesktopIntegration(ui::SApplication& app, CAutorun autorun)
    : m_app(app), m_autorun(std::move(autorun)) {
  m_menuRunner = [](ui::SMenu& menu, ui::SHostWnd* owner) {
    menu.TrackPopupMenu(QCursor::pos(), owner, false);
  };
}

CDesktopIntegration::~CDesktopIntegration() = default;

bool CDesktopIntegration::Attach(ui::SHostWnd* window) {
  m_window = window;
  m_pTray = std::make_unique<ui::STrayIcon>(window, kTrayIconId);
  // The picture is read when a notification area shows it, at the size it asks for, and
  // not at all without one.
  const QIcon icon = m_app.Resources().LoadIcon(QString::fromLatin1(kIconRef));
  if (!icon.isNull()) m_pTray->SetIcon(icon);
  SetTrayTip(QString::fromLatin1(kStartTip));
  return m_pTray->Add();
}

void CDesktopIntegration::RemoveTrayIcon() {
  if (m_pTray) m_pTray->Remove();
}

void CDesktopIntegration::SetTrayTip(const QString& source) {
  if (m_pTray) m_pTray->SetTip(m_app.Tr(source));
}

QString CDesktopIntegration::TrayTip() const { return m_pTray ? m_pTray->Tip() : QString(); }

void CDesktopIntegration::OnTrayNotify(qintptr mouseAction) {
  if (!m_window) return;
  if (mouseAction == ui::kTrayLButtonDown) {
    // Qt still counts a minimised window as visible, so isVisible alone would make a click hide it
    // instead of restoring it.
    if (m_window->isMinimized() || !m_window->isVisible()) {
      ShowWindow();
    } else {
      m_window->hide();
    }
    return;
  }
  if (mouseAction == ui::kTrayRButtonUp) {
    ui::SMenu menu;
    if (!menu.LoadMenu(QString::fromLatin1(kTrayMenu))) return;
    menu.SetItemAttribute(8, QStringLiteral("check"),
                          IsAutorunRegistered() ? QStringLiteral("1") : QStringLiteral("0"));
    m_window->activateWindow();
    m_menuRunner(menu, m_window);
  }
}

void CDesktopIntegration::ShowWindow() {
  if (!m_window) return;
  m_window->showNormal();
  m_window->raise();
  m_window->activateWindow();
}

void CDesktopIntegration::BringToFront() {
  if (!m_window) return;
  ShowWindow();
  m_window->SetTopmost(true);
  // The timer works on its own weak copy, not on this object, so the window drops back even if
  // this object goes first or Attach has since changed m_window.
  QPointer<ui::SHostWnd> window = m_window;
  QTimer::singleShot(kFrontPulseMs, window, [window]() {
    if (window) window->SetTopmost(false);
  });
}

}  // namespace velmora::app
