/*
 * Paints a car from above with six numbered speaker circles, one for each block channel.
 * SetSpeaker stores a channel's state in m_state and asks for a repaint; paintEvent then works out
 * each circle's size and colours from that array alone. Sounding searches the same array, so no
 * second record of the current channel can fall out of step.
 */
#include "ui/measure/MeasureCarView.h"

#include <QPainter>

#include <algorithm>
#include <QPainterPath>

#include "effect/Channels.h"

namespace velmora::ui {
namespace {

// Where each block channel's speaker sits, as fractions of the car's width and length
// (front at the top).
struct Place {
  double x, y;
};
// Indexed by block channel, not by CH number.
constexpr std::array<Place, 6> kPlaces = {{
    {0.30, 0.88},  // block 0: CH5
    {0.70, 0.88},  // block 1: CH6
    {0.08, 0.30},  // block 2: CH1 front left
    {0.92, 0.30},  // block 3: CH2 front right
    {0.08, 0.68},  // block 4: CH3 rear left
    {0.92, 0.68},  // block 5: CH4 rear right
}};

}  // namespace

CMeasureCarView::CMeasureCarView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("measure_car"));
  setMinimumSize(150, 230);
  m_state.fill(Speaker::Skipped);
}

// Ignores channels outside 0..5; an unchanged state causes no repaint.
void CMeasureCarView::SetSpeaker(int channel, Speaker state) {
  if (channel < 0 || channel >= 6) return;
  if (m_state[static_cast<std::size_t>(channel)] == state) return;
  m_state[static_cast<std::size_t>(channel)] = state;
  update();
}

// If several channels were marked, the lowest block channel is returned.
int CMeasureCarView::Sounding() const {
  for (int c = 0; c < 6; ++c) {
    if (m_state[static_cast<std::size_t>(c)] == Speaker::Sounding) return c;
  }
  return -1;
}

void CMeasureCarView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  // The side margins leave room for the door speakers: in a view 150 wide the body is 106 wide, so
  // the left ones sit at 22 + 0.08 * 106 = 30.5 and a radius of 13 stays inside.
  const QRectF body = QRectF(rect()).adjusted(22, 10, -22, -10);
  QPainterPath car;
  car.addRoundedRect(body, body.width() * 0.35, body.width() * 0.35);
  p.setPen(QPen(pal.color(QPalette::Mid), 2));
  p.setBrush(pal.color(QPalette::Base));
  p.drawPath(car);
  // Windscreen and rear window.
  p.setPen(QPen(pal.color(QPalette::Mid), 1));
  p.drawLine(QPointF(body.left() + body.width() * 0.18, body.top() + body.height() * 0.2),
             QPointF(body.right() - body.width() * 0.18, body.top() + body.height() * 0.2));
  p.drawLine(QPointF(body.left() + body.width() * 0.18, body.top() + body.height() * 0.8),
             QPointF(body.right() - body.width() * 0.18, body.top() + body.height() * 0.8));
  QFont small = font();
  // pixelSize() is -1 for a font set in points, which is scaled in points instead. A 12 pixel font
  // gives 12 * 85 / 100 = 10.
  if (small.pixelSize() > 0) {
    small.setPixelSize(std::max(8, small.pixelSize() * 85 / 100));
  } else {
    small.setPointSizeF(small.pointSizeF() * 0.85);
  }
  p.setFont(small);
  for (int c = 0; c < 6; ++c) {
    const Place place = kPlaces[static_cast<std::size_t>(c)];
    const QPointF at(body.left() + place.x * body.width(), body.top() + place.y * body.height());
    const Speaker state = m_state[static_cast<std::size_t>(c)];
    const double radius = state == Speaker::Sounding ? 13.0 : 10.0;
    QColor fill = pal.color(QPalette::Button);
    QColor line = pal.color(QPalette::Mid);
    QColor text = pal.color(QPalette::ButtonText);
    switch (state) {
      case Speaker::Skipped:
        text = pal.color(QPalette::Disabled, QPalette::ButtonText);
        break;
      case Speaker::Waiting:
        line = pal.color(QPalette::ButtonText);
        break;
      case Speaker::Sounding:
        fill = pal.color(QPalette::Highlight);
        line = pal.color(QPalette::Highlight);
        text = pal.color(QPalette::HighlightedText);
        break;
      case Speaker::Done:
        fill = pal.color(QPalette::Link);
        line = pal.color(QPalette::Link);
        text = pal.color(QPalette::HighlightedText);
        break;
    }
    p.setPen(QPen(line, 2));
    p.setBrush(fill);
    p.drawEllipse(at, radius, radius);
    p.setPen(text);
    const QString label = QString::number(ChannelLabelNumber(c));
    p.drawText(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter, label);
  }
}

}  // namespace velmora::ui
