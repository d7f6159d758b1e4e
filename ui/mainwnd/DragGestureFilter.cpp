/*
 * Turns a left-button drag on a watched widget into one begin and end pair. A press stores the
 * widget and opens the gesture, and a release, a hide, a new press or an outside call closes it
 * through EndDrag. The open flag is kept apart from the widget pointer, which becomes null when
 * the widget is destroyed, so the end callback still runs once.
 */
#include "ui/mainwnd/DragGestureFilter.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

namespace velmora::ui {

CDragGestureFilter::CDragGestureFilter(BeginFn begin, EndFn end)
    : m_begin(std::move(begin)), m_end(std::move(end)) {}

CDragGestureFilter::~CDragGestureFilter() { EndDrag(); }

void CDragGestureFilter::Watch(QWidget* control) {
  if (control != nullptr) control->installEventFilter(this);
}

void CDragGestureFilter::EndDrag() {
  // Both fields are cleared before the callback, so a nested EndDrag from inside it returns early.
  m_pressed = nullptr;
  if (!m_open) return;
  m_open = false;
  if (m_end) m_end();
}

void CDragGestureFilter::EndStaleDrag() {
  if (m_open && (QGuiApplication::mouseButtons() & Qt::LeftButton) == 0) EndDrag();
}

bool CDragGestureFilter::eventFilter(QObject* watched, QEvent* event) {
  auto* control = qobject_cast<QWidget*>(watched);
  if (control == nullptr) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        EndDrag();  // a release that never came closes the earlier drag first
        m_pressed = control;
        m_open = true;
        if (m_begin) m_begin(control);
      }
      break;
    case QEvent::MouseButtonRelease:
      // The control handles the release first (a slider's last position), then the
      // gesture closes.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && control == m_pressed) {
        (void)static_cast<QObject*>(control)->event(event);  // QObject::event is public
        EndDrag();
        // The release was already delivered by hand; returning true stops Qt from delivering it
        // twice.
        return true;
      }
      break;
    case QEvent::Hide:
      if (control == m_pressed) EndDrag();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace velmora::ui
