/*
 * Shows a tip whose bottom edge stays on the anchor while its size changes. ShowTip stores the
 * anchor, fits the window to the text and starts the timer; the resize and move handlers restore
 * the position through PlaceAtAnchor. When the timer fires the window deletes itself, while
 * HideTip stops the timer and leaves the window alive.
 */
#include "app/TipWnd.h"

#include <QLayout>

#include "ui/toolkit/Application.h"

namespace velmora::app {

namespace {

// The given name wins, then the tooltip layout of app or, without app, of the running application.
QString TipLayout(const QString& layoutName, ui::SApplication* app) {
  if (!layoutName.isEmpty()) return layoutName;
  ui::SApplication* live = app ? app : ui::SApplication::Instance();
  if (live && !live->ToolTipLayout().isEmpty()) return live->ToolTipLayout();
  return QStringLiteral("LAYOUT:XML_TOOLTIP");
}

}  // namespace

CTipWnd::CTipWnd(const QString& layoutName, ui::SApplication* app)
    : ui::SHostWnd(TipLayout(layoutName, app), nullptr, app) {
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

QString CTipWnd::Text() const {
  const ui::SWindow* text = FindChildByName(QString::fromLatin1(kTextName));
  return text ? text->GetWindowText() : QString();
}

void CTipWnd::ShowTip(const QPoint& anchor, const QString& text, int milliseconds) {
  KillTimer(kHideTimerId);
  m_anchor = anchor;
  if (ui::SWindow* label = FindChildByName2<ui::SWindow>(QString::fromLatin1(kTextName))) {
    label->SetWindowText(text);
    label->Widget()->updateGeometry();
  }
  if (layout()) {
    layout()->invalidate();
    resize(layout()->sizeHint().expandedTo(QSize(1, 1)));
  }
  PlaceAtAnchor();
  ShowNoActivate();
  SetTopmost(true);
  SetTimer(kHideTimerId, std::max(0, milliseconds));
}

void CTipWnd::HideTip() {
  KillTimer(kHideTimerId);
  hide();
}

void CTipWnd::OnTimer(int id) {
  if (id != kHideTimerId) return;
  KillTimer(kHideTimerId);
  hide();
  // Deferred, because this object is still running its own timer handler.
  deleteLater();
}

void CTipWnd::PlaceAtAnchor() {
  // move() can call moveEvent before it returns, which would enter here again.
  if (m_placing) return;
  m_placing = true;
  // Anchor y 500 and height 40 put the top at 460.
  move(m_anchor.x(), m_anchor.y() - height());
  m_placing = false;
}

void CTipWnd::resizeEvent(QResizeEvent* event) {
  ui::SHostWnd::resizeEvent(event);
  PlaceAtAnchor();
}

void CTipWnd::moveEvent(QMoveEvent* event) {
  ui::SHostWnd::moveEvent(event);
  if (pos() != QPoint(m_anchor.x(), m_anchor.y() - height())) PlaceAtAnchor();
}

}  // namespace velmora::app
