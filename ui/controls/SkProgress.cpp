/*
 * Draws a level bar whose filled part is worked out afresh from the value at each paint.
 * Attributes and the setters change the range, value, direction or skins and then ask for a
 * repaint; paintEvent draws the background, gets the filled part from PositionRect and draws it on
 * top. The setters keep m_min <= m_value <= m_max, and PositionRect relies on that.
 */
#include "ui/controls/SkProgress.h"

#include <QPainter>

#include <algorithm>

#include "ui/controls/ControlSupport.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

SkProgress::SkProgress(QWidget* parent) : QWidget(parent), SWindow(this) {}

SkProgress::~SkProgress() = default;

bool SkProgress::IsClass(const QString& className) const {
  return className.compare(QLatin1String("progress"), Qt::CaseInsensitive) == 0 ||
         SWindow::IsClass(className);
}

bool SkProgress::SetAttribute(const QString& name, const QString& value) {
  int number = 0;
  if (IsAttr(name, "min") || IsAttr(name, "max") || IsAttr(name, "value") ||
      IsAttr(name, "vertical")) {
    if (!ParseIntAttribute(value, number)) return false;
    // The other bound gives way so the range never inverts: min 150 against the default max 100
    // gives 150..150, and a later max 200 gives 150..200. The value is clamped at once, so set it
    // after the bounds.
    if (IsAttr(name, "min")) SetRange(number, std::max(number, m_max));
    if (IsAttr(name, "max")) SetRange(std::min(number, m_min), number);
    if (IsAttr(name, "value")) SetValue(number);
    if (IsAttr(name, "vertical")) {
      m_vertical = number != 0;
      update();
    }
    return true;
  }
  if (IsAttr(name, "bkgndSkin") || IsAttr(name, "posSkin")) {
    ISkinObj* skin = FindNamedSkin(value);
    (IsAttr(name, "posSkin") ? m_posSkin : m_bkgndSkin) = skin;
    update();
    return skin != nullptr;
  }
  return SWindow::SetAttribute(name, value);
}

void SkProgress::SetRange(int minimum, int maximum) {
  m_min = minimum;
  m_max = std::max(minimum, maximum);
  m_value = std::clamp(m_value, m_min, m_max);
  update();
}

void SkProgress::SetValue(int value) {
  m_value = std::clamp(value, m_min, m_max);
  update();
}

QRect SkProgress::PositionRect() const {
  const long long range = static_cast<long long>(m_max) - m_min;
  // An empty range has no position to show (and must not divide by zero).
  if (m_value <= m_min || range <= 0) return {};
  const long long part = static_cast<long long>(m_value) - m_min;
  if (m_vertical) {
    // Qt's y grows downwards, so the top edge is height() - h: value 25 of 0..100 in a height of
    // 120 gives h = 30 and a top of 90.
    const int h = static_cast<int>(part * height() / range);
    return {0, height() - h, width(), h};
  }
  return {0, 0, static_cast<int>(part * width() / range), height()};
}

QSize SkProgress::sizeHint() const { return m_vertical ? QSize(12, 120) : QSize(120, 12); }

void SkProgress::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (m_bkgndSkin != nullptr) {
    m_bkgndSkin->Draw(painter, rect(), kSkinNormal);
  } else {
    painter.fillRect(rect(), panel::Background());
    painter.setPen(panel::Grid());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  const QRect position = PositionRect();
  if (position.isEmpty()) return;
  if (m_posSkin != nullptr) {
    m_posSkin->Draw(painter, position, kSkinNormal);
  } else {
    painter.fillRect(position.adjusted(1, 1, -1, -1), panel::Accent());
  }
}

}  // namespace velmora::ui
