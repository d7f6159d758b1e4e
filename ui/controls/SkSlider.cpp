/*
 * Turns mouse, wheel and key input into an integer within a range and draws it as a rail, a filled
 * part and a thumb. The geometry is derived from the value and the widget's size on each call, so
 * painting and hit testing share the same rectangles. User input ends in RaisePos, while SetRange
 * and SetValue only store and repaint. A drag is anchored at the press and lasts until the left
 * button is released. The value tip is shared by all sliders, and an owner pointer decides which
 * one may hide it.
 */
#include "ui/controls/SkSlider.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>

#include "ui/controls/ControlSupport.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {
namespace {

constexpr int kDefaultThumbLength = 14;
constexpr int kDefaultThumbCross = 24;
constexpr int kDefaultRailCross = 6;

// One value tip serves every slider: only one thumb can be dragged or hovered at a
// time, and a tooltip window per gain slider (more than forty in the main window) would
// be wasted. It is created on first use and released with the last slider.
QPointer<QLabel> g_valueTip;
// The slider the tip currently speaks for, or null. It is only compared, never dereferenced.
const SkSlider* g_valueTipOwner = nullptr;
int g_sliderCount = 0;

// The tip: the value on the control face colour in a one-pixel accent frame, 4 px of
// room beside the text and 1 px above and below it, in the 11-pixel font.
class SValueTip final : public QLabel {
 public:
  SValueTip() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    // Without this, showing the tip could take the activation from the window being worked in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAlignment(Qt::AlignCenter);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, panel::Panel());
    colours.setColor(QPalette::WindowText, panel::Text());
    setPalette(colours);
    setAutoFillBackground(true);
    // The frame is painted inside the label, so the margins include it: 5 px at each side and 2 px
    // above and below the text.
    setContentsMargins(kFrame + kPadX, kFrame + kPadY, kFrame + kPadX, kFrame + kPadY);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(panel::Accent(), kFrame));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel pen on pixel centres, inside the label's edge.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  static constexpr int kFrame = 1;
  static constexpr int kPadX = 4;
  static constexpr int kPadY = 1;
};

QLabel* SharedValueTip() {
  // QPointer turns null when the label is deleted, so a slider made after the last one has gone
  // gets a fresh tip.
  if (g_valueTip.isNull()) g_valueTip = new SValueTip;
  return g_valueTip.data();
}

}  // namespace

SkSlider::SkSlider(QWidget* parent) : QWidget(parent), SWindow(this) {
  ++g_sliderCount;
  // Without tracking, Qt sends move events only while a button is held, and the thumb's hover
  // would go unnoticed.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

// Ownership is given up first so that no pointer to a dead slider remains; the last slider then
// deletes the tip, which has no parent to do so.
SkSlider::~SkSlider() {
  if (g_valueTipOwner == this) g_valueTipOwner = nullptr;
  if (--g_sliderCount == 0 && !g_valueTip.isNull()) delete g_valueTip.data();
}

bool SkSlider::IsClass(const QString& className) const {
  return className == QLatin1String("sliderbar") || SWindow::IsClass(className);
}

bool SkSlider::SetAttribute(const QString& name, const QString& value) {
  int number = 0;
  if (IsAttr(name, "min") || IsAttr(name, "max")) {
    if (!ParseIntAttribute(value, number)) return false;
    // The bound being set wins and the other follows if needed: max -5 with a min of 0 gives
    // -5..-5, and the value is clamped to -5 with it.
    if (IsAttr(name, "min")) {
      SetRange(number, std::max(number, m_max));
    } else {
      SetRange(std::min(number, m_min), number);
    }
    return true;
  }
  if (IsAttr(name, "value")) {
    if (!ParseIntAttribute(value, number)) return false;
    SetValue(number);
    return true;
  }
  if (IsAttr(name, "vertical") || IsAttr(name, "showPercent") ||
      IsAttr(name, "thumbInRail")) {
    if (!ParseIntAttribute(value, number)) return false;
    if (IsAttr(name, "vertical")) {
      SetVertical(number != 0);
    } else if (IsAttr(name, "showPercent")) {
      m_showPercent = number != 0;
    } else {
      m_thumbInRail = number != 0;
      update();
    }
    return true;
  }
  ISkinObj** skinSlot = nullptr;
  if (IsAttr(name, "bkgndSkin")) skinSlot = &m_railSkin;
  if (IsAttr(name, "posSkin")) skinSlot = &m_posSkin;
  if (IsAttr(name, "thumbSkin")) skinSlot = &m_thumbSkin;
  if (IsAttr(name, "focusSkin")) skinSlot = &m_focusSkin;
  // A name that finds no skin stores null, which brings back the built-in drawing, and returns
  // false. The thumb skin also determines the size hint, hence updateGeometry.
  if (skinSlot != nullptr) {
    *skinSlot = FindNamedSkin(value);
    updateGeometry();
    update();
    return *skinSlot != nullptr;
  }
  return SWindow::SetAttribute(name, value);
}

void SkSlider::SetRange(int minimum, int maximum) {
  m_min = minimum;
  // An inverted range collapses onto its minimum: 10..5 becomes 10..10.
  m_max = std::max(minimum, maximum);
  m_value = Clamp(m_value);
  update();
}

void SkSlider::SetValue(int value) {
  m_value = Clamp(value);
  update();
}

void SkSlider::SetVertical(bool vertical) {
  m_vertical = vertical;
  updateGeometry();
  update();
}

// Takes a 64-bit value so that callers can add steps and drag distances near the int limits and
// have the result limited before it is narrowed.
int SkSlider::Clamp(long long value) const {
  return static_cast<int>(std::clamp<long long>(value, m_min, m_max));
}

// A skin with a size dictates the thumb's size; the built-in thumb shrinks across the rail to fit
// a narrow control.
QSize SkSlider::ThumbSize() const {
  if (m_thumbSkin != nullptr && !m_thumbSkin->Size().isEmpty()) return m_thumbSkin->Size();
  if (m_vertical) return {std::min(width(), kDefaultThumbCross), kDefaultThumbLength};
  return {kDefaultThumbLength, std::min(height(), kDefaultThumbCross)};
}

int SkSlider::RailCross() const {
  if (m_railSkin != nullptr && !m_railSkin->Size().isEmpty()) {
    return m_vertical ? m_railSkin->Size().width() : m_railSkin->Size().height();
  }
  return kDefaultRailCross;
}

// Normally the rail is inset by half a thumb at each end, so the thumb's centre can reach both
// ends without leaving the widget: a vertical height of 160 and a thumb of 14 give an inset of 7
// and a length of 146. With m_thumbInRail the rail takes the whole length and ThumbRect shortens
// the travel instead.
QRect SkSlider::RailRect() const {
  const QSize thumb = ThumbSize();
  const int cross = RailCross();
  if (m_vertical) {
    const int inset = m_thumbInRail ? 0 : thumb.height() / 2;
    return {(width() - cross) / 2, inset, cross, std::max(0, height() - 2 * inset)};
  }
  const int inset = m_thumbInRail ? 0 : thumb.width() / 2;
  return {inset, (height() - cross) / 2, std::max(0, width() - 2 * inset), cross};
}

// Places the thumb in proportion to the value, with the vertical minimum at the bottom. For 25 of
// 0..100 on a rail from 7 with length 146, the offset is 36, the centre 7 + 146 - 36 = 117 and the
// top of a 14 px thumb 110. An empty range puts the thumb at the minimum end.
QRect SkSlider::ThumbRect() const {
  const QRect rail = RailRect();
  const QSize thumb = ThumbSize();
  const long long range = static_cast<long long>(m_max) - m_min;
  const long long offsetValue = static_cast<long long>(m_value) - m_min;
  if (m_vertical) {
    const int length = m_thumbInRail ? rail.height() - thumb.height() : rail.height();
    const int offset = range > 0 ? static_cast<int>(offsetValue * length / range) : 0;
    const int left = (width() - thumb.width()) / 2;
    if (m_thumbInRail) {
      return {left, rail.top() + rail.height() - thumb.height() - offset, thumb.width(), thumb.height()};
    }
    const int centre = rail.top() + rail.height() - offset;
    return {left, centre - thumb.height() / 2, thumb.width(), thumb.height()};
  }
  const int length = m_thumbInRail ? rail.width() - thumb.width() : rail.width();
  const int offset = range > 0 ? static_cast<int>(offsetValue * length / range) : 0;
  const int top = (height() - thumb.height()) / 2;
  if (m_thumbInRail) return {rail.left() + offset, top, thumb.width(), thumb.height()};
  const int centre = rail.left() + offset;
  return {centre - thumb.width() / 2, top, thumb.width(), thumb.height()};
}

// Derived from the thumb's rectangle rather than from the value, so the fill meets the thumb's
// centre in both rail modes.
QRect SkSlider::FilledRect() const {
  const QRect rail = RailRect();
  const QRect thumb = ThumbRect();
  if (m_vertical) {
    const int centre = thumb.top() + thumb.height() / 2;
    const int bottom = rail.top() + rail.height();
    return {rail.left(), centre, rail.width(), std::max(0, bottom - centre)};
  }
  const int centre = thumb.left() + thumb.width() / 2;
  return {rail.left(), rail.top(), std::max(0, centre - rail.left()), rail.height()};
}

// The thumb lies over the filled part, and that over the rail, so the topmost must be tested
// first.
SkSlider::Part SkSlider::HitTest(QPoint point) const {
  if (ThumbRect().contains(point)) return kPartThumb;
  if (FilledRect().contains(point)) return kPartFilled;
  if (RailRect().contains(point)) return kPartRail;
  return kPartNone;
}

QSize SkSlider::sizeHint() const {
  // ThumbSize is not used here because its built-in size depends on the widget's current size,
  // which the hint must not.
  const QSize thumb = m_thumbSkin != nullptr && !m_thumbSkin->Size().isEmpty()
                          ? m_thumbSkin->Size()
                          : QSize(kDefaultThumbCross, kDefaultThumbCross);
  return m_vertical ? QSize(thumb.width(), 160) : QSize(160, thumb.height());
}

// Picks one look by priority (disabled, dragging, hover, focused, normal) and maps it to the
// frames the skin has. Dragging and focus share the pressed frame. With three frames, disabled
// falls back to frame 0; with two, hover does as well. The rail, fill and thumb skins all go
// through this mapping.
int SkSlider::SkinFrame(const ISkinObj* skin) const {
  enum class Look { kDisabled, kDragging, kHover, kFocused, kNormal };
  Look look = Look::kNormal;
  if (!isEnabled()) {
    look = Look::kDisabled;
  } else if (m_dragging) {
    look = Look::kDragging;
  } else if (m_hoverPart == kPartThumb) {
    look = Look::kHover;
  } else if (hasFocus()) {
    look = Look::kFocused;
  }
  const int frames = skin->StateCount();
  const bool pressedLook = look == Look::kDragging || look == Look::kFocused;
  if (frames >= 4) {
    if (look == Look::kDisabled) return 3;
    if (pressedLook) return 2;
    return look == Look::kHover ? 1 : 0;
  }
  if (frames == 3) {
    if (pressedLook) return 2;
    return look == Look::kHover ? 1 : 0;
  }
  if (frames == 2) return pressedLook ? 1 : 0;
  return 0;
}

void SkSlider::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect rail = RailRect();
  const QRect thumb = ThumbRect();
  const bool enabled = isEnabled();

  if (m_railSkin != nullptr) {
    m_railSkin->Draw(painter, rail, SkinFrame(m_railSkin));
  } else {
    painter.setPen(QPen(panel::Grid(), 1.0));
    painter.setBrush(panel::Background());
    painter.drawRoundedRect(QRectF(rail).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
  }

  // With m_thumbInRail the filled rectangle still reaches the thumb's centre at the minimum, half
  // a thumb long, so emptiness has to be judged by the value.
  if (m_value != m_min) {
    const QRect filled = FilledRect();
    if (m_posSkin != nullptr) {
      m_posSkin->Draw(painter, filled, SkinFrame(m_posSkin));
    } else if (!filled.isEmpty()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(enabled ? panel::Accent() : panel::TextDim());
      painter.drawRoundedRect(QRectF(filled).adjusted(1, 1, -1, -1), 2.0, 2.0);
    }
  }

  if (m_thumbSkin != nullptr) {
    m_thumbSkin->Draw(painter, thumb, SkinFrame(m_thumbSkin));
  } else {
    QColor face = panel::Thumb();
    if (!enabled) {
      face = panel::TextDim();
    } else if (m_dragging) {
      face = panel::AccentHot();
    } else if (m_hoverPart == kPartThumb) {
      face = ThemeColor("control_bright");
    }
    const QRectF body = QRectF(thumb).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(panel::Background(), 1.0));
    painter.setBrush(face);
    painter.drawRoundedRect(body, 3.0, 3.0);
    // A groove across the thumb, like the cap of a mixing-desk fader.
    painter.setPen(QPen(panel::Panel(), 1.5));
    if (m_vertical) {
      const double y = body.center().y();
      painter.drawLine(QPointF(body.left() + 3, y), QPointF(body.right() - 3, y));
    } else {
      const double x = body.center().x();
      painter.drawLine(QPointF(x, body.top() + 3), QPointF(x, body.bottom() - 3));
    }
  }

  if (hasFocus()) {
    if (m_focusSkin != nullptr) {
      m_focusSkin->Draw(painter, rect(), kSkinNormal);
    } else if (m_thumbSkin == nullptr) {
      painter.setPen(QPen(panel::Accent(), 1.0));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    }
  }
}

void SkSlider::RaisePos() {
  EventSliderPosArgs args(this, m_value, m_dragging);
  FireEvent(args);
}

// Doesn't compare with the old value: a wheel step at the maximum still raises an event, with the
// value unchanged. mouseMoveEvent makes that comparison itself.
void SkSlider::ChangeByUser(int value, bool report) {
  m_value = Clamp(value);
  update();
  if (report) RaisePos();
}

void SkSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  if (HitTest(point) == kPartThumb) {
    // Grabbing the thumb leaves the value alone and raises nothing; it only anchors the drag.
    m_dragging = true;
    m_dragStartPoint = point;
    m_dragStartValue = m_value;
    update();
    if (m_showPercent) ShowValueTip();
    event->accept();
    return;
  }
  // A click beside the thumb jumps there and goes on as a drag from the new value.
  const QRect rail = RailRect();
  const int length = m_vertical ? rail.height() : rail.width();
  if (length > 0) {
    const long long offset =
        m_vertical ? rail.top() + rail.height() - point.y() : point.x() - rail.left();
    // Counting both ends gives the values equal stretches of rail. For 0..100 on 146 px the span
    // is 101: offset 73 gives 50, offset 145 gives 100, and offset 146 gives 101, which Clamp
    // brings back to 100.
    const long long span = static_cast<long long>(m_max) - m_min + 1;
    m_value = Clamp(m_min + span * offset / length);
  }
  // Set before RaisePos so that the jump's event already carries the dragging flag.
  m_dragging = true;
  m_dragStartPoint = point;
  m_dragStartValue = m_value;
  update();
  if (m_showPercent) ShowValueTip();
  RaisePos();
  event->accept();
}

void SkSlider::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (m_dragging) {
    const QRect rail = RailRect();
    const int length = m_vertical ? rail.height() : rail.width();
    if (length > 0) {
      // The distance is measured from the press, not from the previous move, so rounding doesn't
      // add up and returning to the start restores the value. From 50, dragging 10 px along 146 px
      // of a 0..100 slider gives 50 + 1010 / 146 = 56.
      const long long delta =
          m_vertical ? m_dragStartPoint.y() - point.y() : point.x() - m_dragStartPoint.x();
      const long long span = static_cast<long long>(m_max) - m_min + 1;
      const int value = Clamp(m_dragStartValue + delta * span / length);
      // Several pixels can map to one value; only a real change raises an event.
      if (value != m_value) {
        ChangeByUser(value, true);
        if (m_showPercent) ShowValueTip();
      }
    }
    event->accept();
    return;
  }
  SetHoverPart(HitTest(point));
  QWidget::mouseMoveEvent(event);
}

void SkSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_dragging) {
    // The release raises no event of its own, so the last one a drag sends still has the dragging
    // flag set.
    m_dragging = false;
    update();
    HideValueTip();
    // The hover state changes without the tip: it only returns on the next entry.
    m_hoverPart = HitTest(event->position().toPoint());
  }
  QWidget::mouseReleaseEvent(event);
}

void SkSlider::leaveEvent(QEvent* event) {
  // The pointer may leave the widget during a drag; the tip has to stay until the release.
  if (!m_dragging) SetHoverPart(kPartNone);
  QWidget::leaveEvent(event);
}

void SkSlider::SetHoverPart(Part part) {
  const bool wasOnThumb = m_hoverPart == kPartThumb;
  m_hoverPart = part;
  const bool onThumb = part == kPartThumb;
  // Only crossing the thumb's edge changes the drawing or the tip; moves between rail, fill and
  // empty area are just recorded.
  if (onThumb == wasOnThumb) return;
  update();
  if (!m_showPercent) return;
  if (onThumb) {
    ShowValueTip();
  } else {
    HideValueTip();
  }
}

void SkSlider::wheelEvent(QWheelEvent* event) {
  int delta = event->angleDelta().y();
  if (delta == 0) delta = event->angleDelta().x();
  // Touchpads send wheel events without movement at the start and end of a gesture;
  // they are not a step.
  if (delta == 0) {
    event->accept();
    return;
  }
  if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  // Only the sign counts, so an event with a delta of 240 moves one step, just like one with 120.
  ChangeByUser(m_value + (delta > 0 ? 1 : -1), true);
  event->accept();
}

void SkSlider::keyPressEvent(QKeyEvent* event) {
  // A page is a fifth of the range, 20 for 0..100. The subtraction is done in 64 bits because the
  // difference of two ints can overflow.
  const int page = static_cast<int>((static_cast<long long>(m_max) - m_min) / 5);
  long long value = m_value;
  switch (event->key()) {
    case Qt::Key_PageUp:
      value += page;
      break;
    case Qt::Key_PageDown:
      value -= page;
      break;
    // End goes to the minimum and Home to the maximum, matching a vertical slider with its maximum
    // at the top.
    case Qt::Key_End:
      value = m_min;
      break;
    case Qt::Key_Home:
      value = m_max;
      break;
    case Qt::Key_Left:
    case Qt::Key_Down:
      value -= 1;
      break;
    case Qt::Key_Up:
    case Qt::Key_Right:
      value += 1;
      break;
    default:
      // The base class ignores keys it has no use for, which lets them travel on to the parent.
      QWidget::keyPressEvent(event);
      return;
  }
  // Clamped here because ChangeByUser takes an int and value may lie outside that range.
  ChangeByUser(Clamp(value), true);
  event->accept();
}

void SkSlider::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

const QLabel* SkSlider::ValueTip() const {
  if (g_valueTipOwner != this || g_valueTip.isNull() || !g_valueTip->isVisible()) return nullptr;
  return g_valueTip.data();
}

// Fills, places and claims the shared tip. The text must be set before adjustSize, and the
// position goes through mapToGlobal because the tip is a top-level window.
void SkSlider::ShowValueTip() {
  QLabel* tip = SharedValueTip();
  const QString text = QString::number(m_value);
  tip->setText(text);
  const QRect thumb = ThumbRect();
  const int chars = static_cast<int>(text.size());
  QPoint at;
  if (m_vertical) {
    // The text width is estimated at 6 px a character: "100" puts the tip 18 + 15 = 33 px left of
    // the thumb.
    at = {thumb.left() - 6 * chars - 15, thumb.top() + thumb.height() / 2 - 11};
  } else {
    at = {thumb.left() + (thumb.width() - 6 * chars - 10) / 2, thumb.top() + thumb.height() + 10};
  }
  tip->adjustSize();
  tip->move(mapToGlobal(at));
  // Taking ownership also disarms the previous owner, whose HideValueTip then does nothing.
  g_valueTipOwner = this;
  tip->show();
}

void SkSlider::HideValueTip() {
  // Another slider may have claimed the tip since; hiding it here would take it from under that
  // thumb.
  if (g_valueTipOwner != this) return;
  if (!g_valueTip.isNull()) g_valueTip->hide();
  g_valueTipOwner = nullptr;
}

}  // namespace velmora::ui
