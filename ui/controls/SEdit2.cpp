#include "ui/controls/SEdit2.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/controls/ControlSupport.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

SEdit2::SEdit2(QWidget* parent) : SEdit(parent) { setAlignment(Qt::AlignCenter); }

SEdit2::~SEdit2() = default;

bool SEdit2::IsClass(const QString& className) const {
  return className.compare(QLatin1String(SEdit::kClassName), Qt::CaseInsensitive) == 0 ||
         SEdit::IsClass(className);
}

bool SEdit2::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "focusSkin")) {
    m_focusSkin = FindNamedSkin(value);
    update();
    return m_focusSkin != nullptr;
  }
  return SEdit::SetAttribute(name, value);
}

void SEdit2::RaiseStep(int step) {
  EventEditValueChangingArgs args(this, step);
  FireEvent(args);
}

void SEdit2::wheelEvent(QWheelEvent* event) {
  int delta = event->angleDelta().y();
  if (delta == 0) delta = event->angleDelta().x();
  // Touchpads send wheel events without movement at the start and end of a gesture;
  // they are no step.
  if (delta != 0) RaiseStep(delta > 0 ? 1 : -1);
  SEdit::wheelEvent(event);
  // The step is the field's answer to the wheel: nothing behind it scrolls as well.
  event->accept();
}

void SEdit2::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
    // Return and the keypad's Enter commit the typed value here and now, with the focus
    // staying in the field. Leaving the field commits it as well, but the focus moves
    // only inside the active window, and the window manager decides which one that is.
    EventArgs commit(EventKillFocus, this);
    FireEvent(commit);
    event->accept();
    return;
  }
  SEdit::keyPressEvent(event);
  if (event->key() == Qt::Key_Up) {
    RaiseStep(1);
    event->accept();
  } else if (event->key() == Qt::Key_Down) {
    RaiseStep(-1);
    event->accept();
  }
}

void SEdit2::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    SEdit::mouseDoubleClickEvent(event);
    return;
  }
  selectAll();
  event->accept();
}

void SEdit2::paintEvent(QPaintEvent* event) {
  SEdit::paintEvent(event);
  // The field itself is opaque, so the focus skin goes over it (a frame or a tint).
  if (m_focusSkin == nullptr || !hasFocus()) return;
  QPainter painter(this);
  m_focusSkin->Draw(painter, rect(), kSkinNormal);
}

}  // namespace velmora::ui
