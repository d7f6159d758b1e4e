/*
 * Draws one round marker and lets the user drag it with the left button. Points are exchanged in
 * the coordinates of Reference(), while the widget moves in its parent's coordinates, so Center
 * and SetCenter convert between the two. A drag runs from the press, which stores the grip offset,
 * through moves that pass the point to the owner and then to SetCenter, to the release, which
 * informs the owner. SetCenter also records the place as an offset and as fractions, from which
 * Relayout restores it when an event filter sees the parent resized.
 */
#include "ui/controls/SkCarThumb.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "ui/controls/ControlSupport.h"
#include "ui/controls/SkCar.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {
namespace {

constexpr int kDefaultSide = 50;

// The rim of the marker's disc: 57 added to each colour channel, wrapping at 256.
QColor RimColor(const QColor& centre) {
  // A channel of 100 gives 157, but 200 gives 257 % 256 = 1, so a light centre can get a nearly
  // black rim.
  return QColor((centre.red() + 57) % 256, (centre.green() + 57) % 256, (centre.blue() + 57) % 256,
                centre.alpha());
}

// value + 0.5 truncated, kept far inside the int range (0 for a value that is no number).
int Nearest(double value) {
  constexpr double kLimit = 1.0e8;
  // NaN is the one value unequal to itself. It has to leave here, because converting it to int is
  // undefined.
  if (!(value == value)) return 0;
  return static_cast<int>(std::clamp(value + 0.5, -kLimit, kLimit));
}

}  // namespace

SkCarThumb::SkCarThumb(QWidget* parent) : QWidget(parent), SWindow(this) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Makes Qt repaint the marker when the mouse enters or leaves, which the hover look in
  // paintEvent relies on.
  setAttribute(Qt::WA_Hover);
  resize(kDefaultSide, kDefaultSide);
  // No ParentChange event can reach this class's event() while its base is being constructed, so
  // the first parent is watched from here.
  WatchParent();
}

SkCarThumb::~SkCarThumb() = default;

bool SkCarThumb::SetAttribute(const QString& name, const QString& value) {
  // These three values are stored without moving the marker; the next Relayout uses them, and a
  // later SetCenter overwrites the fractions.
  if (IsAttr(name, "percentFloat")) return ParseIntAttribute(value, m_percentFloat);
  if (IsAttr(name, "xFloat")) return ParsePositionFraction(value, m_xFloat);
  if (IsAttr(name, "yFloat")) return ParsePositionFraction(value, m_yFloat);
  if (IsAttr(name, "centerColor")) {
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    m_centerColor = color;
    update();
    return true;
  }
  // SWindow takes the value first, because ApplyLayoutSize reads the result back from
  // LayoutParams().
  const bool known = SWindow::SetAttribute(name, value);
  if (IsAttr(name, "size") || IsAttr(name, "width") || IsAttr(name, "height") ||
      IsAttr(name, "pos")) {
    ApplyLayoutSize();
  }
  return known;
}

void SkCarThumb::SetOwner(SkCar* owner) { m_owner = owner; }

SkCar* SkCarThumb::Owner() const { return m_owner; }

// An owner must be an ancestor of the marker, as mapTo and mapFrom require. Without owner and
// parent the result is null, and callers then use the marker's own position.
QWidget* SkCarThumb::Reference() const {
  if (m_owner != nullptr) return m_owner;
  return parentWidget();
}

QSize SkCarThumb::sizeHint() const {
  if (ISkinObj* skin = GetSkin(); skin != nullptr && !skin->Size().isEmpty()) return skin->Size();
  return {kDefaultSide, kDefaultSide};
}

void SkCarThumb::ApplyLayoutSize() {
  const SLayoutParams& p = LayoutParams();
  const QSize hint = sizeHint();
  // Width and height are decided separately: a fixed width of 40 with no fixed height and no skin
  // image gives 40 by 50.
  const int w = p.width.mode == SExtent::Mode::kFixed ? p.width.value : hint.width();
  const int h = p.height.mode == SExtent::Mode::kFixed ? p.height.value : hint.height();
  resize(std::max(1, w), std::max(1, h));
}

QPoint SkCarThumb::Center() const {
  QWidget* reference = Reference();
  const QPoint topLeft = reference == nullptr || reference == parentWidget()
                             ? pos()
                             : parentWidget()->mapTo(reference, pos());
  const int left = topLeft.x();
  const int top = topLeft.y();
  // Undoes the halving in SetCenter: a width of 25 centred on 100 gives left 88, and (88 + 88 +
  // 25) / 2 is 100 again.
  return {(left + left + width()) / 2, (top + top + height()) / 2};
}

void SkCarThumb::SetCenter(QPoint point) {
  QWidget* parent = parentWidget();
  QWidget* reference = Reference();
  QPoint inParent = point;
  if (parent != nullptr && reference != nullptr && reference != parent) {
    inParent = parent->mapFrom(reference, point);
  }
  const int left = inParent.x() - width() / 2;
  const int top = inParent.y() - height() / 2;
  move(left, top);
  if (parent == nullptr) return;
  // Measured from the parent's left and bottom edges, so the marker keeps its place
  // relative to the car's floor when the view grows or shrinks.
  const int parentBottom = parent->height();
  // The second number runs from the parent's bottom up to the marker's top edge: top 100 in a
  // height of 400 stores 300, and the fraction 0.75 below.
  m_offset = {left, parentBottom - top};
  // A parent without width or height leaves the old fraction in place, as there is nothing to
  // divide by.
  if (parent->width() > 0) m_xFloat = static_cast<float>(left) / static_cast<float>(parent->width());
  if (parent->height() > 0) {
    m_yFloat = static_cast<float>(parentBottom - top) / static_cast<float>(parent->height());
  }
}

void SkCarThumb::Relayout() {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return;
  int left = 0;
  int top = 0;
  // With 300 and 0.75 stored, a parent growing from 400 to 500 puts the top at 500 - 375 = 125 by
  // fraction, or at 500 - 300 = 200 by distance. The stored values are not rewritten, so repeated
  // resizes add up no rounding error.
  if (m_percentFloat == 1) {
    left = Nearest(parent->width() * static_cast<double>(m_xFloat));
    top = parent->height() - Nearest(parent->height() * static_cast<double>(m_yFloat));
  } else {
    left = m_offset.x();
    top = parent->height() - m_offset.y();
  }
  move(left, top);
}

void SkCarThumb::WatchParent() {
  if (m_watchedParent == parentWidget()) return;
  // The filter moves along with the marker; otherwise resizes of the former parent would still be
  // delivered here.
  if (m_watchedParent != nullptr) m_watchedParent->removeEventFilter(this);
  m_watchedParent = parentWidget();
  if (m_watchedParent != nullptr) m_watchedParent->installEventFilter(this);
}

bool SkCarThumb::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) WatchParent();
  return QWidget::event(event);
}

bool SkCarThumb::eventFilter(QObject* watched, QEvent* event) {
  // The parent already has its new size when its Resize event arrives.
  if (watched == m_watchedParent && event->type() == QEvent::Resize) Relayout();
  return QWidget::eventFilter(watched, event);
}

void SkCarThumb::PaintWithoutSkin(QPainter& painter) {
  // Without a skin the marker is a ring with its text: listener warm, speakers cool.
  const bool listener = GetUserData() == 0;
  const QColor ring = listener ? ThemeColor("car_listener") : panel::Accent();
  const double side = std::min(width(), height()) * 0.56;
  const QRectF disc(width() / 2.0 - side / 2.0, height() / 2.0 - side / 2.0, side, side);
  painter.setPen(QPen(underMouse() || m_dragging ? ring.lighter(130) : ring, 2.0));
  painter.setBrush(ThemeColor("car_label_bkgnd"));
  painter.drawEllipse(disc);
}

void SkCarThumb::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side keeps the 1-pixel outline inside the widget.
  const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Alpha 0, the default, means no disc. Otherwise the skin or the ring is drawn on top of it.
  if (m_centerColor.alpha() != 0) {
    QRadialGradient gradient(disc.center(), std::min(disc.width(), disc.height()) / 2.0);
    gradient.setColorAt(0.0, m_centerColor);
    gradient.setColorAt(1.0, RimColor(m_centerColor));
    painter.setPen(QPen(m_centerColor, 1.0));
    painter.setBrush(gradient);
    painter.drawEllipse(disc);
  }
  if (ISkinObj* skin = GetSkin()) {
    // Disabled outranks dragging, and dragging outranks hover.
    int state = kSkinNormal;
    if (!isEnabled()) {
      state = kSkinDisabled;
    } else if (m_dragging) {
      state = kSkinPushDown;
    } else if (underMouse()) {
      state = kSkinHover;
    }
    skin->Draw(painter, rect(), state);
  } else {
    PaintWithoutSkin(painter);
  }
  const QString& text = GetWindowText();
  if (!text.isEmpty()) {
    const QColor color = GetTextColor();
    painter.setPen(color.isValid() ? color : panel::Text());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
  }
}

void SkCarThumb::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  QWidget* reference = Reference();
  const QPoint mouse = reference == nullptr ? event->position().toPoint()
                                            : mapTo(reference, event->position().toPoint());
  m_dragging = true;
  // Kept for the whole drag so that the marker does not jump: gripped 4 pixels right of its
  // centre, it stays centred 4 pixels left of the mouse.
  m_clickOffset = mouse - Center();
  setCursor(Qt::SizeAllCursor);
  update();
  event->accept();
}

void SkCarThumb::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  QWidget* reference = Reference();
  const QPoint mouse = reference == nullptr ? event->position().toPoint()
                                            : mapTo(reference, event->position().toPoint());
  QPoint point = mouse - m_clickOffset;
  // The owner comes first, so that the marker is placed on the point as the owner left it.
  if (m_owner != nullptr) m_owner->SetPointFromPixel(point, static_cast<int>(GetUserData()));
  SetCenter(point);
  event->accept();
}

void SkCarThumb::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Releasing another button leaves the drag running. The flag is cleared before the owner is
  // told, so IsDragging() is already false in OnThumbReleased.
  if (event->button() != Qt::LeftButton || !m_dragging) return;
  m_dragging = false;
  unsetCursor();
  update();
  if (m_owner != nullptr) m_owner->OnThumbReleased();
}

}  // namespace velmora::ui
