#pragma once
// How a toolkit window is placed inside its parent and how a container places its
// children. The attribute formats are written down in docs/layout-format.md.

#include <QMargins>
#include <QSize>
#include <QString>

namespace velmora::ui {

/// One coordinate of "pos": a distance from the near edge (left/top), or, when
/// written with a leading minus, from the far edge (right/bottom).
struct SPosCoord {
  int value = 0;
  bool fromFar = false;
};

/// One extent of "pos" or "size".
struct SExtent {
  enum class Mode {
    kAuto,     // not given: preferred size, but a box's cross axis fills
    kContent,  // -2: the control's preferred size
    kFixed,    // a number of pixels
    kFill,    // -1: fill the space the parent gives
    kToEdge,  // in "pos" only, "-n": stretch to n pixels before the parent's far edge
  };
  Mode mode = Mode::kAuto;
  int value = 0;
};

enum class SChildLayout { kAbsolute, kHBox, kVBox };
enum class SGravity { kStart, kCenter, kEnd };

struct SLayoutParams {
  // Placement of this window in its parent.
  bool hasPos = false;
  SPosCoord x;
  SPosCoord y;
  SExtent width;
  SExtent height;
  double weight = 0.0;
  QMargins margin;

  // Placement of this window's children (containers).
  SChildLayout childLayout = SChildLayout::kAbsolute;
  QMargins padding;
  int interval = 0;
  SGravity gravity = SGravity::kStart;

  /// Parsers for the attribute values; each returns false (and leaves the params as
  /// they were) for a malformed value.
  bool ParsePos(const QString& value);
  bool ParseSize(const QString& value);
  bool ParseLayout(const QString& value);
  bool ParseGravity(const QString& value);
  static bool ParseMargins(const QString& value, QMargins& out);
};

}  // namespace velmora::ui
