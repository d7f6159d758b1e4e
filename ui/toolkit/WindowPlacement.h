#pragma once
// Where a dialog opens: centred over its owner (or the screen), then moved so that it
// lies inside the screen's available area (the part not taken by panels and docks),
// caption first: a dialog taller or wider than the area keeps its top-left corner, and
// with it the caption and the close button, on the screen.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora::ui {

/// The top-left corner for a window of size centred over anchor (an invalid anchor:
/// over available) and kept inside available. An invalid available area leaves the
/// centred position as it is.
[[nodiscard]] QPoint PlaceInside(QSize size, const QRect& anchor, const QRect& available);

/// The available area of the screen that shows the centre of anchor (the owner's
/// screen, or the primary screen when no screen shows it or owner is null).
[[nodiscard]] QRect AvailableAreaFor(const QWidget* owner);

/// Moves window (a top level, before it is shown) to PlaceInside over owner's window.
void PlaceDialog(QWidget& window, const QWidget* owner);

}  // namespace velmora::ui
