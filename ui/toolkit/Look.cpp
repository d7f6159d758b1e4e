#include "ui/toolkit/Look.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <pugixml.hpp>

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
    if (const SEdit* field = AsField(widget)) {
      if (element == PE_PanelLineEdit) {
        PaintFieldFrame(*painter, option->rect, LookOf(field, *option));
        return;
      }
      if (element == PE_FrameLineEdit) return;  // drawn with the panel
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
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
    if (metric == PM_DefaultFrameWidth && (AsField(widget) != nullptr || AsCombo(widget) != nullptr)) return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  static constexpr int kComboTextMargin = 3;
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

void InstallLookStyle() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (dynamic_cast<SLookStyle*>(QApplication::style()) != nullptr) return;
  QApplication::setStyle(new SLookStyle(QStyleFactory::create(QApplication::style()->name())));
}

}  // namespace velmora::ui
