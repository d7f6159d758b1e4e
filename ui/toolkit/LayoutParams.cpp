/*
 * Turns the text of layout attributes into the fields of SLayoutParams. ParseNumber splits a
 * number into magnitude and sign, and the helpers above the class methods give the sign its
 * meaning, which differs between "pos" and "size". The public parsers work on local copies and
 * assign only once every part is valid, so a refused value changes nothing.
 */
#include "ui/toolkit/LayoutParams.h"

#include <QStringList>

namespace velmora::ui {

namespace {

// Layout values stay well inside what a screen can show; larger numbers are typing
// errors, not positions.
constexpr int kMaxCoord = 100000;

// Returns the sign apart from the magnitude so that "-0" stays distinct from "0": in "pos" it
// means exactly at the far edge. Spaces around the sign are accepted, a leading plus is not.
bool ParseNumber(const QString& text, int& magnitude, bool& negative) {
  QString t = text.trimmed();
  negative = t.startsWith(QLatin1Char('-'));
  if (negative) t = t.mid(1).trimmed();
  if (t.isEmpty()) return false;
  for (const QChar c : t) {
    if (!c.isDigit()) return false;
  }
  bool ok = false;
  const int value = t.toInt(&ok);
  // toInt reports overflow through ok; 100000 still passes and 100001 is refused.
  if (!ok || value > kMaxCoord) return false;
  magnitude = value;
  return true;
}

bool ParseCoord(const QString& text, SPosCoord& out) {
  int magnitude = 0;
  bool negative = false;
  if (!ParseNumber(text, magnitude, negative)) return false;
  out.value = magnitude;
  out.fromFar = negative;
  return true;
}

// An extent of "pos": a pixel count or "-n" (to n pixels before the far edge).
bool ParsePosExtent(const QString& text, SExtent& out) {
  int magnitude = 0;
  bool negative = false;
  if (!ParseNumber(text, magnitude, negative)) return false;
  // Here "-1" means up to 1 pixel before the far edge, not fill as it does in "size".
  out.mode = negative ? SExtent::Mode::kToEdge : SExtent::Mode::kFixed;
  out.value = magnitude;
  return true;
}

// An extent of "size": a pixel count, -1 (fill) or -2 (preferred size).
bool ParseSizeExtent(const QString& text, SExtent& out) {
  int magnitude = 0;
  bool negative = false;
  if (!ParseNumber(text, magnitude, negative)) return false;
  if (!negative) {
    out.mode = SExtent::Mode::kFixed;
    out.value = magnitude;
    return true;
  }
  if (magnitude == 1) {
    out.mode = SExtent::Mode::kFill;
    out.value = 0;
    return true;
  }
  if (magnitude == 2) {
    out.mode = SExtent::Mode::kContent;
    out.value = 0;
    return true;
  }
  // Other negative values have no meaning as a size, so "-3" and also "-0" are refused.
  return false;
}

}  // namespace

bool SLayoutParams::ParsePos(const QString& value) {
  const QStringList parts = value.split(QLatin1Char(','));
  if (parts.size() != 2 && parts.size() != 4) return false;
  SPosCoord px;
  SPosCoord py;
  if (!ParseCoord(parts[0], px) || !ParseCoord(parts[1], py)) return false;
  // Starting from the current extents lets a two-part "pos" keep a size set earlier. With four
  // parts both are replaced: "10,-20,100,-5" gives x 10 from the left, y 20 from the bottom, width
  // 100 and a height reaching to 5 pixels before the bottom.
  SExtent w = width;
  SExtent h = height;
  if (parts.size() == 4) {
    if (!ParsePosExtent(parts[2], w) || !ParsePosExtent(parts[3], h)) return false;
  }
  hasPos = true;
  x = px;
  y = py;
  width = w;
  height = h;
  return true;
}

bool SLayoutParams::ParseSize(const QString& value) {
  const QStringList parts = value.split(QLatin1Char(','));
  if (parts.size() != 2) return false;
  SExtent w;
  SExtent h;
  if (!ParseSizeExtent(parts[0], w) || !ParseSizeExtent(parts[1], h)) return false;
  width = w;
  height = h;
  return true;
}

bool SLayoutParams::ParseLayout(const QString& value) {
  const QString v = value.trimmed().toLower();
  if (v == QLatin1String("hbox")) {
    childLayout = SChildLayout::kHBox;
  } else if (v == QLatin1String("vbox")) {
    childLayout = SChildLayout::kVBox;
  } else if (v == QLatin1String("absolute") || v.isEmpty()) {
    // An empty value selects absolute placement, whereas ParseGravity refuses an empty value.
    childLayout = SChildLayout::kAbsolute;
  } else {
    return false;
  }
  return true;
}

bool SLayoutParams::ParseGravity(const QString& value) {
  const QString v = value.trimmed().toLower();
  // One gravity value serves both axes, so "left" and "top" are the same setting.
  if (v == QLatin1String("left") || v == QLatin1String("top") || v == QLatin1String("start")) {
    gravity = SGravity::kStart;
  } else if (v == QLatin1String("center")) {
    gravity = SGravity::kCenter;
  } else if (v == QLatin1String("right") || v == QLatin1String("bottom") ||
             v == QLatin1String("end")) {
    gravity = SGravity::kEnd;
  } else {
    return false;
  }
  return true;
}

bool SLayoutParams::ParseMargins(const QString& value, QMargins& out) {
  const QStringList parts = value.split(QLatin1Char(','));
  if (parts.size() != 1 && parts.size() != 2 && parts.size() != 4) return false;
  int v[4] = {0, 0, 0, 0};
  for (int i = 0; i < parts.size(); ++i) {
    bool negative = false;
    // Margins cannot be negative, and even "-0" is refused because the sign alone decides.
    if (!ParseNumber(parts[i], v[i], negative) || negative) return false;
  }
  if (parts.size() == 1) {
    out = QMargins(v[0], v[0], v[0], v[0]);
  } else if (parts.size() == 2) {
    // Two values are horizontal, then vertical: "4,8" gives left 4, top 8, right 4, bottom 8.
    out = QMargins(v[0], v[1], v[0], v[1]);
  } else {
    out = QMargins(v[0], v[1], v[2], v[3]);
  }
  return true;
}

}  // namespace velmora::ui
