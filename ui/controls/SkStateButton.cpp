/*
 * A checkable button that can hold separate tips, texts and text colours for its unchecked and
 * checked states. Attributes fill two-element arrays indexed by the state, and ApplyStateLook
 * copies the current entries to the window when a mode is switched on or the check changes. A
 * toggle raises the state event and a click raises EventCmd. Painting uses the skin if there is
 * one, otherwise PaintWithoutSkin, which subclasses may replace.
 */
#include "ui/controls/SkStateButton.h"

#include <QPainter>

#include "ui/controls/ControlSupport.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

SkStateButton::SkStateButton(QWidget* parent) : QAbstractButton(parent), SWindow(this) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::toggled, this, &SkStateButton::OnToggled);
  // Qt emits clicked after the check has changed, so the state event precedes the command. A
  // setChecked call from the program raises only the state event.
  connect(this, &QAbstractButton::clicked, this, [this] {
    EventArgs args(EventCmd, this);
    FireEvent(args);
  });
}

SkStateButton::~SkStateButton() = default;

bool SkStateButton::SetAttribute(const QString& name, const QString& value) {
  // The mode switches: any value other than "0" turns the mode on.
  const bool on = value.trimmed() != QLatin1String("0");
  if (IsAttr(name, "autoCheck")) {
    int flag = 0;
    if (!ParseIntAttribute(value, flag)) return false;
    m_autoCheck = flag != 0;
    return true;
  }
  if (IsAttr(name, "multitip") || IsAttr(name, "multitext") || IsAttr(name, "multicolor")) {
    if (IsAttr(name, "multitip")) m_multiTip = on;
    if (IsAttr(name, "multitext")) m_multiText = on;
    if (IsAttr(name, "multicolor")) m_multiColor = on;
    ApplyStateLook();
    return true;
  }
  // Slot 0 is the unchecked state and slot 1 the checked one, so "text2" fills m_text[1]. The
  // result matters only for the numbered names below.
  const int state = name.endsWith(QLatin1Char('2')) ? 1 : 0;
  if (IsAttr(name, "tip1") || IsAttr(name, "tip2")) {
    m_tip[state] = value;
    // Shown at once only if its mode is on and the slot is the current one. Otherwise it waits for
    // ApplyStateLook, so the attributes may come in any order.
    if (m_multiTip && state == (isChecked() ? 1 : 0)) SetToolTipText(value);
    return true;
  }
  if (IsAttr(name, "text1") || IsAttr(name, "text2")) {
    m_text[state] = value;
    if (m_multiText && state == (isChecked() ? 1 : 0)) SetWindowText(value);
    return true;
  }
  if (IsAttr(name, "colortext1") || IsAttr(name, "colortext2")) {
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    m_color[state] = color;
    if (m_multiColor && state == (isChecked() ? 1 : 0)) SetTextColor(color);
    update();
    return true;
  }
  if (IsAttr(name, "checked")) {
    int flag = 0;
    if (!ParseIntAttribute(value, flag)) return false;
    // If this changes the state, toggled fires and the state event is raised here too.
    setChecked(flag != 0);
    return true;
  }
  if (IsAttr(name, "focusSkin")) {
    m_focusSkin = FindNamedSkin(value);
    update();
    return m_focusSkin != nullptr;
  }
  const bool known = SWindow::SetAttribute(name, value);
  // The skin's size is the preferred size, so the layout has to ask again.
  if (IsAttr(name, "skin")) updateGeometry();
  return known;
}

void SkStateButton::OnToggled(bool checked) {
  // The look is updated before the event, so a handler already finds the new text and tip. As
  // toggled fires only on a change, the old state is simply !checked.
  ApplyStateLook();
  EventSwndStateChangedArgs args(this, !checked, checked);
  FireEvent(args);
}

void SkStateButton::ApplyStateLook() {
  const int state = isChecked() ? 1 : 0;
  if (m_multiTip) SetToolTipText(m_tip[state]);
  if (m_multiText) SetWindowText(m_text[state]);
  // A state without a colour of its own leaves the present text colour in place.
  if (m_multiColor && m_color[state].isValid()) SetTextColor(m_color[state]);
  update();
}

void SkStateButton::OnTextChanged(const QString& shownText) {
  // sizeHint and PaintText read the Qt button's text, so it must follow the shown text.
  setText(shownText);
  updateGeometry();
  update();
}

QSize SkStateButton::sizeHint() const {
  if (ISkinObj* skin = GetSkin(); skin != nullptr && !skin->Size().isEmpty()) return skin->Size();
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 20, std::max(22, metrics.height() + 8)};
}

// Maps the state to the frames available. With eight or more, the checked looks follow at
// kSkinCheckedNormal. With four to seven, the check adds 2 and hover or press adds 1, so checked
// and hovered is frame 3, and a disabled button keeps its unlit frame. With two or three, only the
// check counts.
int SkStateButton::SkinFrame(const ISkinObj* skin) const {
  const bool checked = isChecked();
  const bool lit = underMouse() || isDown();
  const int frames = skin->StateCount();
  if (frames >= 8) {
    int state = kSkinNormal;
    if (!isEnabled()) {
      state = kSkinDisabled;
    } else if (isDown()) {
      state = kSkinPushDown;
    } else if (underMouse()) {
      state = kSkinHover;
    }
    return checked ? state + kSkinCheckedNormal : state;
  }
  if (frames >= 4) return (checked ? 2 : 0) + (lit && isEnabled() ? 1 : 0);
  if (frames >= 2) return checked ? 1 : 0;
  return 0;
}

void SkStateButton::PaintText(QPainter& painter, const QRect& area) {
  if (text().isEmpty()) return;
  QColor color = GetTextColor();
  if (!color.isValid()) color = isChecked() && GetSkin() == nullptr ? ThemeColor("control_bright") : panel::Text();
  // Comes last so that the disabled colour overrides even an explicitly set one.
  if (!isEnabled()) color = panel::TextDim();
  painter.setPen(color);
  painter.setFont(font());
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void SkStateButton::PaintWithoutSkin(QPainter& painter) {
  const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = isChecked() ? panel::Accent() : panel::PanelRaised();
  // Hover and press combine, so a pressed button under the mouse is lightened and then darkened;
  // disabled replaces both.
  if (underMouse() && isEnabled()) fill = fill.lighter(115);
  if (isDown()) fill = fill.darker(115);
  if (!isEnabled()) fill = panel::Panel();
  painter.setPen(QPen(isChecked() ? panel::AccentHot() : panel::Grid(), 1.0));
  painter.setBrush(fill);
  painter.drawRoundedRect(body, 3.0, 3.0);
  PaintText(painter, rect());
}

void SkStateButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (ISkinObj* skin = GetSkin()) {
    skin->Draw(painter, rect(), SkinFrame(skin));
    PaintText(painter, rect());
  } else {
    PaintWithoutSkin(painter);
  }
  if (hasFocus()) {
    if (m_focusSkin != nullptr) {
      m_focusSkin->Draw(painter, rect(), kSkinNormal);
    } else if (GetSkin() == nullptr) {
      painter.setPen(QPen(panel::AccentHot(), 1.0, Qt::DotLine));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 2.0, 2.0);
    }
  }
}

}  // namespace velmora::ui
