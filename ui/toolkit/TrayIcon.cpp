/*
 * Wraps a QSystemTrayIcon and forwards its activations to a host window. Qt's activated signal
 * reaches OnActivated, which maps the reason to a mouse action and sends it with the icon id. An
 * icon has to be set before Add can succeed.
 */
#include "ui/toolkit/TrayIcon.h"

#include "ui/toolkit/HostWnd.h"

namespace velmora::ui {

STrayIcon::STrayIcon(SHostWnd* owner, int iconId, QObject* parent)
    : QObject(parent), m_owner(owner), m_iconId(iconId),
      m_pIcon(std::make_unique<QSystemTrayIcon>()) {
  connect(m_pIcon.get(), &QSystemTrayIcon::activated, this, &STrayIcon::OnActivated);
}

STrayIcon::~STrayIcon() { Remove(); }

bool STrayIcon::Add() {
  if (m_shown) return true;
  if (!IsAvailable() || m_pIcon->icon().isNull()) return false;
  m_pIcon->show();
  // The flag is read back from Qt rather than assumed, so Add reports what show() achieved.
  m_shown = m_pIcon->isVisible();
  return m_shown;
}

bool STrayIcon::Remove() {
  if (!m_shown) return false;
  m_pIcon->hide();
  m_shown = false;
  return true;
}

void STrayIcon::SetTip(const QString& tip) { m_pIcon->setToolTip(tip.left(kMaxTipLength)); }

QString STrayIcon::Tip() const { return m_pIcon->toolTip(); }

void STrayIcon::SetIcon(const QIcon& icon) { m_pIcon->setIcon(icon); }

qintptr STrayIcon::MouseActionFor(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger: return kTrayLButtonDown;
    case QSystemTrayIcon::DoubleClick: return kTrayLButtonDblClk;
    case QSystemTrayIcon::Context: return kTrayRButtonUp;
    case QSystemTrayIcon::MiddleClick: return kTrayMButtonUp;
    case QSystemTrayIcon::Unknown: break;
  }
  return 0;
}

bool STrayIcon::IsAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void STrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  const qintptr action = MouseActionFor(reason);
  // Reasons without a mouse action map to 0 and are dropped. The QPointer turns null once the
  // window is destroyed, so late activations end here too.
  if (action == 0 || !m_owner) return;
  m_owner->SendMessage(kMsgTrayNotify, m_iconId, action);
}

}  // namespace velmora::ui
