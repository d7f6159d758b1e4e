/*
 * Converts the text of attributes into flags, numbers and colours. The parsers that return bool
 * write to out only after the last check has passed, while ParseColor reports failure through an
 * invalid QColor. Apart from the compiled rgb pattern nothing is kept between calls, and only
 * named colours depend on anything outside the text, as they are looked up through ThemeColor.
 */
#include "ui/toolkit/AttrParse.h"

#include <QRegularExpression>

#include <cmath>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Look.h"

namespace velmora::ui {

bool ParseFlag(const QString& value, bool& out) {
  const QString v = value.trimmed();
  if (v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
    out = true;
  } else if (v == QLatin1String("0") ||
             v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
    out = false;
  } else {
    return false;
  }
  return true;
}

// The value is not trimmed, so " 1" and "true" fail here although ParseFlag takes both.
bool ParseZeroOne(const QString& value, bool& out) {
  if (value == QLatin1String("1")) {
    out = true;
  } else if (value == QLatin1String("0")) {
    out = false;
  } else {
    return false;
  }
  return true;
}

bool ParseDecimal(const QString& value, int& out) {
  bool ok = false;
  const int v = value.trimmed().toInt(&ok, 10);
  if (ok) out = v;
  return ok;
}

bool ParseNonNegative(const QString& value, int& out, int max) {
  bool ok = false;
  const int v = value.trimmed().toInt(&ok, 10);
  if (!ok || v < 0 || v > max) return false;
  out = v;
  return true;
}

bool ParseIntAttribute(const QString& value, int& out) {
  bool ok = false;
  // Base 0 lets the prefix decide: "010" gives 8 here but 10 in ParseDecimal.
  const int v = value.trimmed().toInt(&ok, 0);
  if (ok) out = v;
  return ok;
}

bool ParseFloatAttribute(const QString& value, float& out) {
  bool ok = false;
  const float v = value.trimmed().toFloat(&ok);
  // "nan" and "inf" are numbers to Qt, but no attribute means them.
  if (!ok || !std::isfinite(v)) return false;
  out = v;
  return true;
}

QColor ParseColor(const QString& value) {
  const QString v = value.trimmed();
  if (v.startsWith(QLatin1Char('@'))) {
    QString name = v.mid(1);
    if (name.startsWith(QLatin1String("color/"))) name = name.mid(6);
    // The program's uidef, else the toolkit's own: a fragment loaded on its own (the
    // controls' skins in a test) finds the shared colours too.
    return ThemeColor(name.toUtf8().constData());
  }
  if (v.startsWith(QLatin1Char('#'))) {
    const QString hex = v.mid(1);
    bool ok = false;
    const uint rgba = hex.toUInt(&ok, 16);
    if (!ok) return {};
    // The digit count decides the form, as the number alone has lost its leading zeros.
    // "#11223380" gives red 0x11, green 0x22, blue 0x33 and alpha 0x80; "#FFF" converts as a
    // number but is refused for its length.
    if (hex.size() == 8) {
      return QColor((rgba >> 24) & 0xFF, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, rgba & 0xFF);
    }
    if (hex.size() == 6) return QColor((rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF, rgba & 0xFF);
    return {};
  }
  static const QRegularExpression kRgb(
      QStringLiteral(R"(^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*(\d+)\s*)?\)$)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = kRgb.match(v);
  if (!m.hasMatch()) return {};
  const bool isRgba = v.startsWith(QLatin1String("rgba"), Qt::CaseInsensitive);
  // The pattern takes three or four numbers after either prefix, so "rgb(1,2,3,4)" and
  // "rgba(1,2,3)" get this far and are refused here.
  if (isRgba != (m.capturedLength(4) > 0)) return {};
  int c[4] = {0, 0, 0, 255};
  for (int i = 0; i < (isRgba ? 4 : 3); ++i) {
    bool ok = false;
    c[i] = m.captured(i + 1).toInt(&ok);
    // The pattern admits digits without a sign, so no lower bound is needed; ok turns false for a
    // number too long for int.
    if (!ok || c[i] > 255) return {};
  }
  return QColor(c[0], c[1], c[2], c[3]);
}

}  // namespace velmora::ui
