#pragma once
// Parsing of attribute values as layouts, skins and the uidef write them. Every parser
// returns false for a malformed value and then leaves its output alone, so a caller can
// report the attribute and keep the value it had.

#include <QColor>
#include <QString>

namespace velmora::ui {

/// Attribute names are matched without regard to case.
[[nodiscard]] inline bool IsAttr(const QString& name, const char* key) {
  return name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0;
}

/// "1"/"true" or "0"/"false" (any case, surrounding blanks allowed).
[[nodiscard]] bool ParseFlag(const QString& value, bool& out);
/// Exactly "0" or "1", nothing else (the top-level window and menu item switches).
[[nodiscard]] bool ParseZeroOne(const QString& value, bool& out);

/// A decimal integer ("12", " -3 ").
[[nodiscard]] bool ParseDecimal(const QString& value, int& out);
/// A decimal integer in 0 … max.
[[nodiscard]] bool ParseNonNegative(const QString& value, int& out, int max);
/// An integer with base detection as C writes it: "0x1F" hex, "017" octal, "-2000".
[[nodiscard]] bool ParseIntAttribute(const QString& value, int& out);
/// A finite floating-point number ("0.5", "-1e3"); "nan", "inf" and numbers beyond
/// float are refused (out unchanged).
[[nodiscard]] bool ParseFloatAttribute(const QString& value, float& out);

/// Parses a colour as the layouts write it: "#RRGGBBAA" (alpha last), "#RRGGBB",
/// "rgb(r,g,b)", "rgba(r,g,b,a)", or "@name" / "@color/name" from the uidef colour
/// table. Returns an invalid colour for a malformed value.
[[nodiscard]] QColor ParseColor(const QString& value);

}  // namespace velmora::ui
