#include "ui/controls/Polyline.h"

namespace velmora::ui {
namespace {

// At most this many points in a row are dropped, which bounds the work per point.
constexpr int kMaxRun = 32;

// True when p lies farther than tolerance from the line through a and b.
bool OffLine(const QPointF& p, const QPointF& a, const QPointF& b, double tolerance2) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  const double cross = dy * (p.x() - a.x()) - dx * (p.y() - a.y());
  const double length2 = dx * dx + dy * dy;
  if (length2 == 0.0) {
    const double ex = p.x() - a.x();
    const double ey = p.y() - a.y();
    return ex * ex + ey * ey > tolerance2;
  }
  return cross * cross > tolerance2 * length2;
}

}  // namespace

int SimplifyPolyline(QPointF* points, int count, double tolerance) {
  if (points == nullptr || count <= 2) return count < 0 ? 0 : count;
  const double tolerance2 = tolerance * tolerance;
  int kept = 1;    // points[0] stays
  int anchor = 0;  // original index of the last kept point, stored at points[kept - 1]
  for (int i = 1; i + 1 < count; ++i) {
    const QPointF last = points[kept - 1];
    const QPointF& next = points[i + 1];
    // Kept when it, or any point dropped since the last kept one, would stray from the
    // straight line to the next point.
    bool keep = i - anchor > kMaxRun || OffLine(points[i], last, next, tolerance2);
    for (int j = anchor + 1; !keep && j < i; ++j) keep = OffLine(points[j], last, next, tolerance2);
    if (keep) {
      points[kept++] = points[i];
      anchor = i;
    }
  }
  points[kept++] = points[count - 1];
  return kept;
}

}  // namespace velmora::ui
