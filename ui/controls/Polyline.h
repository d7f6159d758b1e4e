#pragma once
// Thinning of the drawn curves. A response curve has 1024 points across about as many
// pixels; drawing a wide antialiased line through every one of them is what made a
// repaint of the EQ graph slow. Points that add nothing visible are dropped first.

#include <QPointF>

namespace velmora::ui {

/// Drops, in place, every point that lies within tolerance pixels of the line from the
/// last kept point to the point after it; the first and last points always stay.
/// Answers the number of points kept (at most count).
int SimplifyPolyline(QPointF* points, int count, double tolerance);

}  // namespace velmora::ui
