#pragma once
// The user-interface definitions shared by all layouts ("uidef:xml_init"): the default
// font, named fonts, colours and strings, the skins and the style classes.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

namespace pugi {
class xml_node;
}

namespace velmora::ui {

class SApplication;

class SUiDef {
 public:
  using AttributeList = QVector<QPair<QString, QString>>;

  /// Reads a "uidef" element; skins go to the application's skin pool, created
  /// through its factory. Unknown sections and skin classes are logged and skipped.
  /// False when the element is not a "uidef" element.
  bool Load(const pugi::xml_node& uidef, SApplication& app);

  [[nodiscard]] const QFont& DefaultFont() const { return m_defaultFont; }
  [[nodiscard]] bool HasDefaultFont() const { return m_hasDefaultFont; }
  /// A named font; the default font when unknown.
  [[nodiscard]] QFont Font(const QString& name) const;
  [[nodiscard]] bool HasFont(const QString& name) const { return m_fonts.contains(name); }
  /// A named colour; invalid when unknown.
  [[nodiscard]] QColor Color(const QString& name) const { return m_colors.value(name); }
  void SetColor(const QString& name, const QColor& color) { m_colors.insert(name, color); }
  /// A named string ("title", "ver"); empty when unknown.
  [[nodiscard]] QString String(const QString& name) const { return m_strings.value(name); }
  [[nodiscard]] bool HasString(const QString& name) const { return m_strings.contains(name); }
  /// The attributes of a style class in document order; null when unknown.
  [[nodiscard]] const AttributeList* Style(const QString& name) const;
  void AddStyle(const QString& name, AttributeList attributes) { m_styles.insert(name, std::move(attributes)); }

 private:
  QFont m_defaultFont;
  bool m_hasDefaultFont = false;
  QHash<QString, QFont> m_fonts;
  QHash<QString, QColor> m_colors;
  QHash<QString, QString> m_strings;
  QHash<QString, AttributeList> m_styles;
};

/// Parses a font attribute: "face:NAME,size:N,bold:1,italic:1,underline:1,strike:1"
/// (any subset; size in pixels, "px:N" is the same) or "@name" for a uidef font.
/// Starts from base. False for a malformed value.
bool ParseFont(const QString& value, const QFont& base, QFont& out);

}  // namespace velmora::ui
