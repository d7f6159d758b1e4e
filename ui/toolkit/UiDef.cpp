/*
 * Fills the look's tables of fonts, colours, strings and styles from a "uidef" element, and passes
 * finished skins to the application. Load walks the sections in document order and logs and skips
 * bad fonts, colours and skins instead of failing. Font elements are rewritten into the attribute
 * form that ParseFont reads, so both notations follow the same rules.
 */
#include "ui/toolkit/UiDef.h"

#include <pugixml.hpp>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

namespace {

// Ignores case, unlike the children("font") style lookups in Load, which need the exact element
// name.
bool IsNamed(const pugi::xml_node& node, const char* name) {
  return QString::fromUtf8(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString Attr(const pugi::xml_node& node, const char* name) {
  return QString::fromUtf8(node.attribute(name).value());
}

// A font element: face, size (pixels) and bold/italic flags as attributes, or one
// "value" in the font attribute form.
bool ReadFontElement(const pugi::xml_node& node, const QFont& base, QFont& out) {
  // A "value" attribute takes over completely: the element's other attributes are not read.
  if (pugi::xml_attribute value = node.attribute("value")) {
    return ParseFont(QString::fromUtf8(value.value()), base, out);
  }
  QStringList parts;
  for (pugi::xml_attribute attr : node.attributes()) {
    const QString name = QString::fromUtf8(attr.name());
    // The name is the table key, not a font property, and ParseFont would reject the whole font
    // over an unknown key. For example, name="title" face="Sans" size="14" becomes
    // "face:Sans,size:14".
    if (name == QLatin1String("name")) continue;
    parts << name + QLatin1Char(':') + QString::fromUtf8(attr.value());
  }
  return ParseFont(parts.join(QLatin1Char(',')), base, out);
}

}  // namespace

// Properties not mentioned come from base, so "bold:1" keeps its face and size. One bad part
// rejects the whole value, and out is written only on success.
bool ParseFont(const QString& value, const QFont& base, QFont& out) {
  const QString v = value.trimmed();
  if (v.startsWith(QLatin1Char('@'))) {
    SApplication* app = SApplication::Instance();
    // Font() answers an unknown name with the default font, so HasFont has to be asked first for
    // "@title" to fail when no "title" exists. A reference ignores base.
    if (!app || !app->UiDef().HasFont(v.mid(1))) return false;
    out = app->UiDef().Font(v.mid(1));
    return true;
  }
  QFont font = base;
  for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const int colon = part.indexOf(QLatin1Char(':'));
    // Rejects a part with no colon (-1) as well as one with nothing before it (0).
    if (colon <= 0) return false;
    const QString key = part.left(colon).trimmed().toLower();
    const QString val = part.mid(colon + 1).trimmed();
    bool ok = true;
    if (key == QLatin1String("face")) {
      if (val.isEmpty()) return false;
      font.setFamilies({val});
    } else if (key == QLatin1String("size")) {
      // Layouts are designed in pixels, so a font size is a pixel size, not points.
      const int size = val.toInt(&ok);
      if (!ok || size < 1 || size > 200) return false;
      font.setPixelSize(size);
    } else if (key == QLatin1String("px")) {
      const int size = val.toInt(&ok);
      if (!ok || size < 1 || size > 400) return false;
      font.setPixelSize(size);
    } else if (key == QLatin1String("bold")) {
      // Any value other than "1" switches the flag off, which also lets a font undo a bold base.
      font.setBold(val == QLatin1String("1"));
    } else if (key == QLatin1String("italic")) {
      font.setItalic(val == QLatin1String("1"));
    } else if (key == QLatin1String("underline")) {
      font.setUnderline(val == QLatin1String("1"));
    } else if (key == QLatin1String("strike")) {
      font.setStrikeOut(val == QLatin1String("1"));
    } else {
      return false;
    }
  }
  out = font;
  return true;
}

QFont SUiDef::Font(const QString& name) const { return m_fonts.value(name, m_defaultFont); }

// The pointer refers into m_styles, so don't hold it across another Load; null means no such
// style.
const SUiDef::AttributeList* SUiDef::Style(const QString& name) const {
  auto it = m_styles.constFind(name);
  return it == m_styles.constEnd() ? nullptr : &*it;
}

// Nothing is cleared first: a second Load adds to the tables and replaces fonts, colours, strings
// and styles of the same name. The answer is false only for a wrong root element, so true does not
// mean that each entry was accepted.
bool SUiDef::Load(const pugi::xml_node& uidef, SApplication& app) {
  if (!uidef || !IsNamed(uidef, "uidef")) {
    ToolkitLog("SUiDef::Load", QStringLiteral("not a \"uidef\" element"));
    return false;
  }
  for (pugi::xml_node section : uidef.children()) {
    if (section.type() != pugi::node_element) continue;
    if (IsNamed(section, "font")) {
      QFont font;
      // On failure the previous default font stays in force.
      if (ReadFontElement(section, m_defaultFont, font)) {
        m_defaultFont = font;
        m_hasDefaultFont = true;
      } else {
        ToolkitLog("SUiDef::Load", QStringLiteral("bad default font"));
      }
    } else if (IsNamed(section, "fonts")) {
      for (pugi::xml_node f : section.children("font")) {
        QFont font;
        const QString name = Attr(f, "name");
        // The default font is copied in as it stands now. A "font" section placed after "fonts"
        // therefore does not change the named fonts already read.
        if (name.isEmpty() || !ReadFontElement(f, m_defaultFont, font)) {
          ToolkitLog("SUiDef::Load", QStringLiteral("bad font \"%1\"").arg(name));
          continue;
        }
        m_fonts.insert(name, font);
      }
    } else if (IsNamed(section, "colors")) {
      for (pugi::xml_node c : section.children("color")) {
        const QString name = Attr(c, "name");
        const QColor color = ParseColor(Attr(c, "value"));
        if (name.isEmpty() || !color.isValid()) {
          ToolkitLog("SUiDef::Load", QStringLiteral("bad colour \"%1\"").arg(name));
          continue;
        }
        m_colors.insert(name, color);
      }
    } else if (IsNamed(section, "strings")) {
      for (pugi::xml_node s : section.children("string")) {
        m_strings.insert(Attr(s, "name"), Attr(s, "value"));
      }
    } else if (IsNamed(section, "skins")) {
      for (pugi::xml_node s : section.children()) {
        if (s.type() != pugi::node_element) continue;
        const QString tag = QString::fromUtf8(s.name());
        std::unique_ptr<ISkinObj> skin = app.Factory().CreateSkin(tag);
        if (!skin) {
          ToolkitLog("SUiDef::Load", QStringLiteral("unknown skin class <%1>").arg(tag));
          continue;
        }
        for (pugi::xml_attribute a : s.attributes()) {
          const QString name = QString::fromUtf8(a.name());
          const QString value = QString::fromUtf8(a.value());
          // A refused attribute is only logged; the skin is still created with the rest.
          if (!skin->SetAttribute(name, value)) {
            ToolkitLog("SUiDef::Load", QStringLiteral("skin <%1 name=\"%2\">: attribute %3=\"%4\" not applied")
                                           .arg(tag, Attr(s, "name"), name, value));
          }
        }
        // Runs once the attributes are all in, and before the skin is handed over.
        skin->OnInitFinished();
        if (skin->GetName().isEmpty()) {
          ToolkitLog("SUiDef::Load", QStringLiteral("skin <%1> without a name").arg(tag));
          // The skin is still owned by the local pointer here, so skipping it destroys it.
          continue;
        }
        app.Skins().Add(std::move(skin));
      }
    } else if (IsNamed(section, "styles")) {
      for (pugi::xml_node c : section.children("class")) {
        const QString name = Attr(c, "name");
        if (name.isEmpty()) continue;
        AttributeList attributes;
        for (pugi::xml_attribute a : c.attributes()) {
          if (std::strcmp(a.name(), "name") == 0) continue;
          attributes.push_back({QString::fromUtf8(a.name()), QString::fromUtf8(a.value())});
        }
        // The list keeps the attributes in document order. A repeated class name replaces the
        // earlier list as a whole; the two are not combined.
        m_styles.insert(name, std::move(attributes));
      }
    } else {
      ToolkitLog("SUiDef::Load",
                 QStringLiteral("unknown section <%1>").arg(QString::fromUtf8(section.name())));
    }
  }
  return true;
}

}  // namespace velmora::ui
