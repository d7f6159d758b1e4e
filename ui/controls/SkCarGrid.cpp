#include "ui/controls/SkCarGrid.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

#include "ui/controls/CarLayout.h"
#include "ui/controls/ControlSupport.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {
namespace {

// Labels per axis at most: far more than any screen shows, and a bound on the paint
// whatever the geometry.
constexpr int kMaxAxisLabels = 10000;

// A label value the int32 millimetre text takes.
int32_t AxisValue(int64_t mm) { return static_cast<int32_t>(std::clamp<int64_t>(mm, INT32_MIN, INT32_MAX)); }

}  // namespace

SkCarGrid::SkCarGrid(QWidget* parent) : SkCarLayer(parent) {
  UpdatePens();
}

SkCarGrid::~SkCarGrid() = default;

void SkCarGrid::UpdatePens() {
  m_coordsPen = QPen(m_colorCoords, m_widthCoords, Qt::SolidLine, Qt::FlatCap);
  m_guidePen = QPen(m_colorGuide, m_widthGuide, Qt::DotLine);
  update();
}

bool SkCarGrid::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "widthCoords") || IsAttr(name, "widthGuidLine")) {
    int width = 0;
    if (!ParseIntAttribute(value, width) || width < 0) return false;
    (IsAttr(name, "widthCoords") ? m_widthCoords : m_widthGuide) = width;
    UpdatePens();
    return true;
  }
  if (IsAttr(name, "colorCoords") || IsAttr(name, "colorGuidLine")) {
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    (IsAttr(name, "colorCoords") ? m_colorCoords : m_colorGuide) = color;
    UpdatePens();
    return true;
  }
  return SWindow::SetAttribute(name, value);
}

void SkCarGrid::paintEvent(QPaintEvent* /*event*/) {
  if (Layout() == nullptr) return;
  const CarLayout& layout = *Layout();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // Paint in the car view's coordinates, where the layout's pixels are.
  const QPoint offset = OffsetInCar();
  painter.translate(-offset);
  const CarRect gridRect{offset.x(), offset.y(), offset.x() + width(), offset.y() + height()};
  const CarGridGeometry g = CarGridFor(layout, gridRect);

  painter.setPen(m_coordsPen);
  painter.drawLine(g.x0, g.yA, g.x1, g.yA);
  painter.drawLine(g.x0, g.y0, g.x0, g.yA);

  const QColor textColor = GetTextColor().isValid() ? GetTextColor() : panel::TextDim();
  const int textFlags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
  painter.setFont(font());

  // Labels up the y axis, one per mmPerScale, while they stay inside the plot.
  // The values run in 64 bits: many labels of a large scale pass the int range.
  int64_t value = layout.yStart;
  QRect label(gridRect.left + 2, g.yA - 15, layout.ldist - 2, 30);
  for (int y = g.yA, n = 0; label.top() >= g.y0 && n < kMaxAxisLabels;
       y -= g.step, value += layout.mmPerScale, ++n) {
    painter.setPen(m_coordsPen);
    painter.drawLine(g.x0, y, g.x0 + 5, y);
    painter.setPen(textColor);
    painter.drawText(label, textFlags, QString::fromStdString(CarAxisLabelText(AxisValue(value))));
    label.translate(0, -g.step);
  }

  // Labels along the x axis.
  value = layout.xStart;
  label = QRect(g.x0 - layout.ldist / 2 - 8, g.yA, layout.ldist - 2, 30);
  for (int x = g.x0, n = 0; label.left() + label.width() <= g.x1 && n < kMaxAxisLabels;
       x += g.step, value += layout.mmPerScale, ++n) {
    painter.setPen(m_coordsPen);
    painter.drawLine(x, g.yA, x, g.yA - 5);
    painter.setPen(textColor);
    painter.drawText(label, textFlags, QString::fromStdString(CarAxisLabelText(AxisValue(value))));
    label.translate(g.step, 0);
  }

  painter.setPen(m_guidePen);
  painter.drawLine(g.x0, layout.originY, g.x1, layout.originY);
  painter.drawLine(layout.originX, g.y0, layout.originX, g.yA);
}

}  // namespace velmora::ui
