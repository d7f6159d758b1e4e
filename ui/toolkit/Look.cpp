#include "ui/toolkit/Look.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <pugixml.hpp>

#include <algorithm>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

namespace {

// The colours of the toolkit's own uidef, read once: they stand in for a colour the
// program's uidef does not name (and for every colour before a uidef is loaded).
const QHash<QString, QColor>& ToolkitColors() {
  static const QHash<QString, QColor> colors = [] {
    QHash<QString, QColor> out;
    QFile file(QStringLiteral(":/res/toolkit/uidef/xml_init.xml"));
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QByteArray data = file.readAll();
    pugi::xml_document doc;
    if (!doc.load_buffer(data.constData(), static_cast<size_t>(data.size()))) return out;
    for (pugi::xml_node c : doc.document_element().child("colors").children("color")) {
      const QColor color = ParseColor(QString::fromUtf8(c.attribute("value").value()));
      if (color.isValid()) out.insert(QString::fromUtf8(c.attribute("name").value()), color);
    }
    return out;
  }();
  return colors;
}

constexpr qreal kFieldRadius = 2;    // corner radius of a field's frame
constexpr qreal kInnerRadius = 1;    // and of the background inside the border
constexpr int kDropDownWidth = 16;  // the arrow button of a combo box

struct FieldLook {
  QColor bkgnd;
  QColor border;
};

// The frame colours of a field: its own background (colorBkgnd) or the uidef "field";
// the border in the accent colour while the field has the focus.
FieldLook LookOf(const QColor& ownBkgnd, bool focused) {
  FieldLook look;
  look.bkgnd = ownBkgnd.isValid() ? ownBkgnd : ThemeColor("field");
  look.border = focused ? ThemeColor("accent") : ThemeColor("border");
  return look;
}

FieldLook LookOf(const SWindow* field, const QStyleOption& option) {
  return LookOf(field->GetBkgndColor(), (option.state & QStyle::State_HasFocus) != 0);
}

void PaintFieldFrame(QPainter& painter, const QRect& rect, const FieldLook& look) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath outer;
  outer.addRoundedRect(QRectF(rect), kFieldRadius, kFieldRadius);
  QPainterPath inner;
  inner.addRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), kInnerRadius, kInnerRadius);
  painter.fillPath(inner, look.bkgnd);
  painter.fillPath(outer.subtracted(inner), look.border);
  painter.restore();
}

// The arrow button of a combo box: a raised bevel in shades of the field colour.
void PaintDropDown(QPainter& painter, const QRect& r, const QColor& bkgnd) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(r, bkgnd);
  const QColor innerLight = bkgnd.lighter(115);
  const QColor innerDark = bkgnd.darker(150);
  const QColor outerDark = bkgnd.darker(300);
  // outer: top and left in the field colour, bottom and right the darkest shade
  painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), outerDark);
  painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), outerDark);
  // inner: one pixel in
  const QRect in = r.adjusted(1, 1, -1, -1);
  painter.fillRect(QRect(in.left(), in.top(), in.width() - 1, 1), innerLight);
  painter.fillRect(QRect(in.left(), in.top(), 1, in.height() - 1), innerLight);
  painter.fillRect(QRect(in.left(), in.bottom(), in.width(), 1), innerDark);
  painter.fillRect(QRect(in.right(), in.top(), 1, in.height()), innerDark);
  painter.restore();
}

// A pop-up menu in the program's look carries its item height in this property; the
// colours are in its palette (frame and separators: QPalette::Mid).
constexpr const char* kMenuItemHeightProperty = "velmoraMenuItemHeight";
constexpr int kMenuFrameWidth = 1;        // the frame around the items
constexpr int kMenuMargin = 2;            // between the frame and the items
constexpr int kMenuItemPaddingX = 24;     // left and right of an item's text
constexpr int kMenuItemPaddingY = 4;      // above and below it, without an item height
constexpr int kMenuCheckSpacing = 4;      // after the check column
constexpr int kMenuSeparatorMarginX = 6;  // the separator line's ends
constexpr int kMenuSeparatorMarginY = 3;  // above and below the line
constexpr int kMenuArrowWidth = 13;       // a sub-menu's arrow, at the right end
constexpr int kMenuTabSpacing = 12;       // between an item's text and its shortcut

bool IsLookMenu(const QWidget* widget) {
  return qobject_cast<const QMenu*>(widget) != nullptr && widget->property(kMenuItemHeightProperty).isValid();
}

const SEdit* AsField(const QWidget* widget) { return dynamic_cast<const SEdit*>(widget); }
const SComboBox* AsCombo(const QWidget* widget) { return dynamic_cast<const SComboBox*>(widget); }

// The application style: the platform's style, with the frames of the toolkit's edit
// fields and combo boxes drawn in the program's colours. Other widgets (the plain Qt
// dialogs) keep the platform's look.
class SLookStyle final : public QProxyStyle {
 public:
  explicit SLookStyle(QStyle* base) : QProxyStyle(base) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (IsLookMenu(widget) && (element == PE_PanelMenu || element == PE_FrameMenu)) {
      if (element == PE_PanelMenu) painter->fillRect(option->rect, option->palette.color(QPalette::Window));
      PaintMenuFrame(*painter, option->rect, option->palette.color(QPalette::Mid));
      return;
    }
    if (const SEdit* field = AsField(widget)) {
      if (element == PE_PanelLineEdit) {
        PaintFieldFrame(*painter, option->rect, LookOf(field, *option));
        return;
      }
      if (element == PE_FrameLineEdit) return;  // drawn with the panel
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (IsLookMenu(widget)) {
      if (element == CE_MenuEmptyArea) {
        painter->fillRect(option->rect, option->palette.color(QPalette::Window));
        return;
      }
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
          item != nullptr && element == CE_MenuItem) {
        PaintMenuItem(*item, *painter, widget);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || item == nullptr || !IsLookMenu(widget)) {
      return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
      return QSize(size.width(), 1 + 2 * kMenuSeparatorMarginY);
    }
    int width = size.width() + 2 * kMenuItemPaddingX;
    if (item->text.contains(QLatin1Char('\t'))) width += kMenuTabSpacing;
    if (!item->icon.isNull()) {
      const int small = pixelMetric(PM_SmallIconSize, option, widget);
      width += std::max(item->maxIconWidth, item->icon.actualSize(QSize(small, small)).width()) + kMenuCheckSpacing;
    } else if (item->menuHasCheckableItems) {
      width += std::max(item->maxIconWidth, CheckWidth(option, widget)) + kMenuCheckSpacing;
    } else {
      width += item->maxIconWidth;
    }
    const int itemHeight = widget->property(kMenuItemHeightProperty).toInt();
    return QSize(width, itemHeight > 0 ? itemHeight : size.height() + 2 * kMenuItemPaddingY);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const SComboBox* combo = AsCombo(widget);
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || combo == nullptr || box == nullptr) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const FieldLook look = LookOf(combo, *option);
    PaintFieldFrame(*painter, option->rect, look);
    const QRect drop = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    PaintDropDown(*painter, drop, look.bkgnd);
    QStyleOption arrow(*option);
    arrow.rect = drop;
    arrow.state &= ~(State_Sunken | State_MouseOver | State_HasFocus);
    QProxyStyle::drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    if (control == CC_ComboBox && AsCombo(widget) != nullptr) {
      const QRect inside = option->rect.adjusted(1, 1, -1, -1);
      switch (sub) {
        case SC_ComboBoxFrame:
          return option->rect;
        case SC_ComboBoxArrow:
          return QRect(inside.right() - kDropDownWidth + 1, inside.top(), kDropDownWidth, inside.height());
        case SC_ComboBoxEditField:
          // The platform style adds one more pixel on the left.
          return inside.adjusted(kComboTextMargin - 1, 0, -kComboTextMargin - kDropDownWidth, 0);
        case SC_ComboBoxListBoxPopup:
          return option->rect;
        default:
          break;
      }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
  }

  QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
    if (element == SE_LineEditContents) {
      if (const SEdit* field = AsField(widget)) {
        const int m = 1 + field->TextMargin();
        return option->rect.adjusted(m, 1, -m, -1);
      }
    }
    return QProxyStyle::subElementRect(element, option, widget);
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (IsLookMenu(widget)) {
      if (metric == PM_MenuPanelWidth) return kMenuFrameWidth;
      if (metric == PM_MenuHMargin || metric == PM_MenuVMargin) return kMenuMargin;
    }
    if (metric == PM_DefaultFrameWidth && (AsField(widget) != nullptr || AsCombo(widget) != nullptr)) return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  static constexpr int kComboTextMargin = 3;

  int CheckWidth(const QStyleOption* option, const QWidget* widget) const {
    return pixelMetric(PM_IndicatorWidth, option, widget);
  }

  static void PaintMenuFrame(QPainter& painter, const QRect& r, const QColor& color) {
    painter.fillRect(QRect(r.left(), r.top(), r.width(), kMenuFrameWidth), color);
    painter.fillRect(QRect(r.left(), r.bottom() - kMenuFrameWidth + 1, r.width(), kMenuFrameWidth), color);
    painter.fillRect(QRect(r.left(), r.top(), kMenuFrameWidth, r.height()), color);
    painter.fillRect(QRect(r.right() - kMenuFrameWidth + 1, r.top(), kMenuFrameWidth, r.height()), color);
  }

  // An item: the highlight while it is selected, the check mark in the column at the
  // left, the text after the padding (a shortcut after a tab at the right end) and a
  // sub-menu's arrow. A separator is a line in the frame colour.
  void PaintMenuItem(const QStyleOptionMenuItem& item, QPainter& painter, const QWidget* widget) const {
    const QRect& r = item.rect;
    const QPalette& palette = item.palette;
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
      painter.fillRect(r.adjusted(kMenuSeparatorMarginX, kMenuSeparatorMarginY, -kMenuSeparatorMarginX,
                                  -kMenuSeparatorMarginY),
                       palette.color(QPalette::Mid));
      return;
    }
    const bool enabled = (item.state & State_Enabled) != 0;
    if ((item.state & State_Selected) != 0) painter.fillRect(r, palette.color(QPalette::Highlight));
    const QColor text = palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    QStyleOptionMenuItem part(item);
    part.palette.setColor(QPalette::WindowText, text);
    part.palette.setColor(QPalette::ButtonText, text);
    part.palette.setColor(QPalette::Text, text);
    part.state &= ~(State_Selected | State_MouseOver | State_Sunken);
    const QRect contents = r.adjusted(kMenuItemPaddingX, 0, -kMenuItemPaddingX, 0);
    int textOffset = item.maxIconWidth;
    if (item.menuHasCheckableItems && item.icon.isNull()) {
      const int check = CheckWidth(&item, widget);
      textOffset = std::max(item.maxIconWidth, check);
      if (item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked) {
        part.rect = QRect(r.left(), r.top() + (r.height() - check) / 2, check, check);
        part.state |= State_On;
        QProxyStyle::drawPrimitive(PE_IndicatorMenuCheckMark, &part, &painter, widget);
      }
    }
    QRect textRect = contents.adjusted(textOffset, 0, 0, 0);
    painter.save();
    painter.setPen(text);
    painter.setFont(item.font);
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    if (styleHint(SH_UnderlineShortcut, &item, widget) == 0) flags |= Qt::TextHideMnemonic;
    const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) {
      painter.drawText(textRect, (flags & ~Qt::AlignLeft) | Qt::AlignRight, item.text.mid(tab + 1));
    }
    painter.drawText(textRect, flags, item.text.left(tab));
    painter.restore();
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
      part.rect = QRect(r.right() - kMenuArrowWidth + 1, r.top(), kMenuArrowWidth, r.height());
      QProxyStyle::drawPrimitive(item.direction == Qt::RightToLeft ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight,
                                 &part, &painter, widget);
    }
  }
};

}  // namespace

QColor ThemeColor(const char* name) {
  const QString key = QString::fromUtf8(name);
  if (SApplication* app = SApplication::Instance()) {
    const QColor c = app->UiDef().Color(key);
    if (c.isValid()) return c;
  }
  return ToolkitColors().value(key);
}

QPalette FieldPalette(const QColor& ownText) {
  QPalette palette = QApplication::palette();
  const QColor text = ownText.isValid() ? ownText : ThemeColor("text");
  const QColor disabled = ThemeColor("text_disabled");
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(role, text);
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  QColor placeholder = text;
  placeholder.setAlpha(128);
  palette.setColor(QPalette::PlaceholderText, placeholder);
  // The pop-up list of a combo box.
  const QColor popup = ThemeColor("panel");
  palette.setColor(QPalette::Base, popup);
  palette.setColor(QPalette::Window, popup);
  palette.setColor(QPalette::Button, ThemeColor("field"));
  palette.setColor(QPalette::Highlight, ThemeColor("accent"));
  return palette;
}

void PaintFieldPanel(QPainter& painter, const QRect& rect, const QColor& ownBkgnd, bool focused) {
  PaintFieldFrame(painter, rect, LookOf(ownBkgnd, focused));
}

void ApplyMenuLook(QMenu& menu, const MenuLook& look) {
  auto pick = [](const QColor& own, const char* name) { return own.isValid() ? own : ThemeColor(name); };
  const QColor text = pick(look.text, "text");
  const QColor bkgnd = pick(look.bkgnd, "panel");
  QPalette palette = QApplication::palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
    palette.setColor(role, text);
    palette.setColor(QPalette::Disabled, role, pick(look.disabled, "text_disabled"));
  }
  palette.setColor(QPalette::Window, bkgnd);
  palette.setColor(QPalette::Base, bkgnd);
  palette.setColor(QPalette::Highlight, pick(look.selBkgnd, "accent"));
  palette.setColor(QPalette::Mid, pick(look.border, "grid"));
  menu.setPalette(palette);
  menu.setProperty(kMenuItemHeightProperty, look.itemHeight);
  // The item sizes depend on the height: let the menu lay its items out again.
  QEvent changed(QEvent::StyleChange);
  QCoreApplication::sendEvent(&menu, &changed);
}

void InstallLookStyle() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (dynamic_cast<SLookStyle*>(QApplication::style()) != nullptr) return;
  QApplication::setStyle(new SLookStyle(QStyleFactory::create(QApplication::style()->name())));
}

}  // namespace velmora::ui
