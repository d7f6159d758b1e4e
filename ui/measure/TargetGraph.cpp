/*
 * Draws and edits a curve of level over log frequency. At turns (Hz, dB) into widget pixels and
 * ValueAt turns pixels back; painting, hit tests and mouse edits all go through these two, so they
 * have to stay each other's inverse. A press picks a point through PointNear, moves hand it to
 * MovePoint, and the release lets go of it. The edits keep the points in rising frequency with a
 * least ratio between neighbours and never remove the last one. An edit that changes the points
 * repaints and emits Changed.
 */
#include "ui/measure/TargetGraph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora::ui {
namespace {

// Wider than the 4 pixel radius of the drawn dots, so a press just beside a dot still takes it.
constexpr double kReachPx = 8.0;
// Two points stay at least this far apart (a target file's frequencies must rise).
constexpr double kMinRatio = 1.02;

}  // namespace

// Starts as a flat line at 0 dB. Changed is not emitted, as nothing can be connected yet.
CTargetGraph::CTargetGraph(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("target_graph"));
  setMinimumHeight(110);
  m_points = {{kLowHz, 0.0}, {1000.0, 0.0}, {kHighHz, 0.0}};
}

// Sorting comes first because the spacing test looks only at the last point kept. Clamping keeps
// the order, so 5 Hz and 10 Hz both become 20 Hz and only the first of them stays. Changed is
// emitted even when the points are the same as before, so a slot on Changed that calls this again
// would loop.
void CTargetGraph::SetPoints(std::vector<Point> points) {
  std::sort(points.begin(), points.end());
  std::vector<Point> kept;
  for (Point p : points) {
    if (!std::isfinite(p.first) || !std::isfinite(p.second)) continue;
    p.first = std::clamp(p.first, kLowHz, kHighHz);
    p.second = std::clamp(p.second, -kRangeDb, kRangeDb);
    // With 1000 Hz kept, 1015 Hz is dropped (less than 1020), and 1030 Hz is then compared with
    // 1000, not with 1015, and stays.
    if (!kept.empty() && p.first < kept.back().first * kMinRatio) continue;
    kept.push_back(p);
  }
  // Painting reads the first and last point, so an empty list is replaced by one point, which
  // draws a flat 0 dB line.
  if (kept.empty()) kept.push_back({1000.0, 0.0});
  m_points = std::move(kept);
  update();
  Q_EMIT Changed();
}

MeasuredResponse CTargetGraph::Response() const {
  MeasuredResponse r;
  for (const Point& p : m_points) {
    r.frequencyHz.push_back(p.first);
    r.magnitudeDb.push_back(p.second);
  }
  return r;
}

// Two decimals cannot make neighbours equal: the smallest gap, at 20 Hz, is about 0.4 Hz. The
// longest line, "20000.00 -12.00", fits the buffer easily.
std::string CTargetGraph::FileText() const {
  std::string text = "* target drawn in Measure: frequency (Hz), level (dB)\n";
  char line[64];
  for (const Point& p : m_points) {
    std::snprintf(line, sizeof line, "%.2f %.2f\n", p.first, p.second);
    text += line;
  }
  return text;
}

// The margin leaves room for a dot and its outline when a point sits on the plot's edge.
QRectF CTargetGraph::Plot() const { return QRectF(rect()).adjusted(6, 6, -6, -6); }

// The range spans three decades, so 200 Hz lies at a third of the width and 2000 Hz at two thirds.
// Pixels grow downwards: +12 dB is the top, 6 dB a quarter of the way down, -12 dB the bottom.
QPointF CTargetGraph::At(double hz, double db) const {
  const QRectF plot = Plot();
  const double x = std::log(hz / kLowHz) / std::log(kHighHz / kLowHz);
  const double y = (kRangeDb - db) / (2.0 * kRangeDb);
  return {plot.left() + x * plot.width(), plot.top() + y * plot.height()};
}

// Positions outside the plot are held at its edge, so a drag may leave the widget. Levels snap to
// 0.1 dB while the frequency is not rounded: the middle of the plot gives about 632.5 Hz and 0 dB.
CTargetGraph::Point CTargetGraph::ValueAt(QPointF position) const {
  const QRectF plot = Plot();
  const double x = std::clamp((position.x() - plot.left()) / plot.width(), 0.0, 1.0);
  const double y = std::clamp((position.y() - plot.top()) / plot.height(), 0.0, 1.0);
  const double hz = kLowHz * std::pow(kHighHz / kLowHz, x);
  const double db = std::round((kRangeDb - y * 2.0 * kRangeDb) * 10.0) / 10.0;
  return {hz, db};
}

int CTargetGraph::PointNear(QPointF position) const {
  int best = -1;
  double bestDistance = kReachPx;
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    const QPointF at = At(m_points[i].first, m_points[i].second);
    const double d = std::hypot(at.x() - position.x(), at.y() - position.y());
    // Exactly 8 pixels still counts, and of two points equally near the later one wins.
    if (d <= bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void CTargetGraph::MovePoint(int i, Point value) {
  const auto at = static_cast<std::size_t>(i);
  // Between neighbours at 500 and 1000 Hz the point may go from 510 to about 980.4 Hz, so it
  // cannot pass either one.
  const double low = at > 0 ? m_points[at - 1].first * kMinRatio : kLowHz;
  const double high = at + 1 < m_points.size() ? m_points[at + 1].first / kMinRatio : kHighHz;
  // A point with the least spacing on both sides gets bounds that differ only by rounding and may
  // come out swapped; std::clamp requires them in order.
  value.first = std::clamp(value.first, std::min(low, high), std::max(low, high));
  value.second = std::clamp(value.second, -kRangeDb, kRangeDb);
  m_points[at] = value;
  update();
  Q_EMIT Changed();
}

void CTargetGraph::mousePressEvent(QMouseEvent* event) {
  const QPointF position = event->position();
  const int near = PointNear(position);
  if (event->button() == Qt::RightButton) {
    if (near >= 0 && m_points.size() > 1) {
      m_points.erase(m_points.begin() + near);
      update();
      Q_EMIT Changed();
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (near >= 0) {
    m_dragged = near;
    return;
  }
  const Point value = ValueAt(position);
  // A new point where there is room between its neighbours.
  const auto after = std::lower_bound(m_points.begin(), m_points.end(), value);
  // Too close to a neighbour nothing is added: beside a point at 1000 Hz, a press at 990 Hz fails
  // because 990 * 1.02 is 1009.8.
  if (after != m_points.end() && after->first < value.first * kMinRatio) return;
  if (after != m_points.begin() && value.first < std::prev(after)->first * kMinRatio) return;
  m_dragged = static_cast<int>(m_points.insert(after, value) - m_points.begin());
  update();
  Q_EMIT Changed();
}

void CTargetGraph::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragged >= 0 && (event->buttons() & Qt::LeftButton) != 0) MovePoint(m_dragged, ValueAt(event->position()));
}

void CTargetGraph::mouseReleaseEvent(QMouseEvent*) { m_dragged = -1; }

void CTargetGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const QRectF plot = Plot();
  p.fillRect(plot, pal.color(QPalette::Base));
  p.setPen(QPen(pal.color(QPalette::Midlight), 1));
  for (double hz : {100.0, 1000.0, 10000.0}) p.drawLine(At(hz, kRangeDb), At(hz, -kRangeDb));
  for (double db : {-6.0, 6.0}) p.drawLine(At(kLowHz, db), At(kHighHz, db));
  p.setPen(QPen(pal.color(QPalette::Mid), 1));
  p.drawLine(At(kLowHz, 0.0), At(kHighHz, 0.0));
  p.drawRect(plot);
  // The scale: the decades and the dB lines, small, inside the plot.
  QFont small = font();
  // A QFont is sized in pixels or in points and reports -1 for the unit not in use, so the right
  // one has to be scaled. 12 pixels become 9; 9 would become 7 and is raised to 8.
  if (small.pixelSize() > 0) {
    small.setPixelSize(std::max(8, small.pixelSize() * 80 / 100));
  } else {
    small.setPointSizeF(small.pointSizeF() * 0.8);
  }
  p.setFont(small);
  p.setPen(pal.color(QPalette::Disabled, QPalette::Text));
  const struct {
    double hz;
    const char* text;
  } decades[] = {{100.0, "100"}, {1000.0, "1k"}, {10000.0, "10k"}};
  for (const auto& d : decades) {
    const QPointF at = At(d.hz, -kRangeDb);
    p.drawText(QPointF(at.x() + 2.0, at.y() - 3.0), QString::fromLatin1(d.text));
  }
  for (double db : {-6.0, 0.0, 6.0}) {
    const QPointF at = At(kLowHz, db);
    p.drawText(QPointF(at.x() + 2.0, at.y() - 2.0), QString::number(db, 'f', 0) + QStringLiteral(" dB"));
  }

  // Held beyond the ends, straight between the points.
  QPainterPath line;
  // The path begins at the left edge with the first point's level and ends at the right edge with
  // the last one's, which draws the held ends.
  line.moveTo(At(kLowHz, m_points.front().second));
  for (const Point& point : m_points) line.lineTo(At(point.first, point.second));
  line.lineTo(At(kHighHz, m_points.back().second));
  const QColor drawn = isEnabled() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Disabled, QPalette::Text);
  p.setPen(QPen(drawn, 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(line);
  // Set only after the path is drawn: with a brush, drawPath would also fill the area under the
  // curve.
  p.setBrush(drawn);
  for (const Point& point : m_points) p.drawEllipse(At(point.first, point.second), 4.0, 4.0);
}

}  // namespace velmora::ui
