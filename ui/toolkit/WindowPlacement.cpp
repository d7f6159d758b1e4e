#include "ui/toolkit/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace velmora::ui {

QPoint PlaceInside(QSize size, const QRect& anchor, const QRect& available) {
  const QRect over = anchor.isValid() ? anchor : available;
  QPoint topLeft = over.isValid() ? over.center() - QRect(QPoint(0, 0), size).center() : QPoint(0, 0);
  if (!available.isValid()) return topLeft;
  // Right and bottom first, then left and top, so that an oversized window is cut at
  // its bottom and right edges, never at its caption.
  topLeft.setX(std::min(topLeft.x(), available.right() + 1 - size.width()));
  topLeft.setY(std::min(topLeft.y(), available.bottom() + 1 - size.height()));
  topLeft.setX(std::max(topLeft.x(), available.left()));
  topLeft.setY(std::max(topLeft.y(), available.top()));
  return topLeft;
}

QRect AvailableAreaFor(const QWidget* owner) {
  QScreen* screen = nullptr;
  if (owner != nullptr) {
    screen = QGuiApplication::screenAt(owner->window()->frameGeometry().center());
    if (screen == nullptr) screen = owner->window()->screen();
  }
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

void PlaceDialog(QWidget& window, const QWidget* owner) {
  const QRect anchor = owner != nullptr ? owner->window()->frameGeometry() : QRect();
  // move() places a top level by its frame (the window manager's decoration included,
  // once it is known).
  QSize size = window.frameGeometry().size();
  if (size.isEmpty()) size = window.size();
  window.move(PlaceInside(size, anchor, AvailableAreaFor(owner)));
}

}  // namespace velmora::ui
