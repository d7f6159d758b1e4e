/*
 * Paints the car body, the sound circle and the speaker lines from the pixel values in CarLayout,
 * and draws nothing until a layout is set. SetAttribute changes a colour or the line width and
 * rebuilds the pens through UpdatePens, which also asks for a repaint; paintEvent then uses those
 * pens as they are.
 */
#include "ui/controls/SkCarCurve.h"

#include <QPainter>

#include <algorithm>

#include "ui/controls/CarLayout.h"
#include "ui/controls/ControlSupport.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

SkCarCurve::SkCarCurve(QWidget* parent) : SkCarLayer(parent) {
  UpdatePens();
}

SkCarCurve::~SkCarCurve() = default;

void SkCarCurve::UpdatePens() {
  m_carPen = QPen(m_colorCar, m_lineWidth);
  m_circlePen = QPen(m_colorSoundSpace, m_lineWidth, Qt::DotLine);
  m_virtualPen = QPen(m_colorVirt, m_lineWidth, Qt::DotLine);
  m_speakerPen = QPen(m_colorSpeaker, m_lineWidth, Qt::SolidLine, Qt::RoundCap);
  update();
}

bool SkCarCurve::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "lineWidth")) {
    int width = 0;
    // Width 0 is accepted: Qt draws such a pen as a one-pixel line, not as nothing.
    if (!ParseIntAttribute(value, width) || width < 0) return false;
    m_lineWidth = width;
    UpdatePens();
    return true;
  }
  QColor* slot = nullptr;
  if (IsAttr(name, "colorCar")) slot = &m_colorCar;
  if (IsAttr(name, "colorVirt")) slot = &m_colorVirt;
  if (IsAttr(name, "colorSoundSpace")) slot = &m_colorSoundSpace;
  if (IsAttr(name, "colorSpeakser")) slot = &m_colorSpeaker;
  if (slot != nullptr) {
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    *slot = color;
    UpdatePens();
    return true;
  }
  return SWindow::SetAttribute(name, value);
}

void SkCarCurve::paintEvent(QPaintEvent* /*event*/) {
  if (Layout() == nullptr) return;
  const CarLayout& layout = *Layout();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(-OffsetInCar());
  painter.setBrush(Qt::NoBrush);

  const CarRect& body = layout.bodyRect;
  painter.setPen(m_carPen);
  // The outline is inset by 10 pixels at top and bottom: a body from 0 to 300 is drawn from 10 to
  // 290.
  painter.drawRect(QRectF(body.left, body.top + 10, body.right - body.left,
                          body.bottom - body.top - 20));

  const CarRect& circle = layout.soundCircle;
  // Halving and doubling rounds an odd width down to even, so 101 gives a diameter of 100.
  const int diameter = ((circle.right - circle.left) / 2) * 2;
  painter.setPen(m_circlePen);
  painter.drawEllipse(circle.left, circle.top, diameter, diameter);

  const QPoint listener(layout.listenerPx.x, layout.listenerPx.y);
  const int count = std::clamp(layout.speakerCount, 0, kMaxCarSpeakers);
  for (int n = 1; n <= count; ++n) {
    // speakerPx is indexed from 1 and virtualPos from 0, so speaker 1 pairs speakerPx[1] with
    // virtualPos[0].
    const CarPoint& px = layout.speakerPx[static_cast<size_t>(n)];
    const CarPoint& virt = layout.virtualPos[static_cast<size_t>(n - 1)];
    painter.setPen(m_virtualPen);
    painter.drawLine(virt.x, virt.y, px.x, px.y);
    painter.setPen(m_speakerPen);
    painter.drawLine(listener, QPoint(px.x, px.y));
  }
}

}  // namespace velmora::ui
