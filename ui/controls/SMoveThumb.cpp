/*
 * Paints and drags a round marker whose position is handled in host client coordinates. A press
 * stores where the pointer took hold of the thumb, each later move fires a proposed centre as an
 * event, and the thumb itself stays put until SetCenter is called. SetCenter also records the
 * top-left corner as fractions of the parent, which OnRelayout turns back into pixels when the
 * parent's rectangle changes.
 */
#include "ui/controls/SMoveThumb.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include "ui/controls/ControlSupport.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

// The search starts at the parent, so a widget that is itself an event host is its own answer only
// when the fallback to window() returns it.
QWidget* EqHostOf(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (dynamic_cast<IEventHost*>(w) != nullptr) return w;
  }
  return widget->window();
}

EqRect EqHostRectOf(const QWidget* widget) {
  QWidget* host = EqHostOf(widget);
  const QPoint topLeft =
      host == widget || host == nullptr ? QPoint(0, 0) : widget->mapTo(host, QPoint(0, 0));
  // Right and bottom are exclusive edges: a widget 15 wide at x 10 spans 10 to 25.
  return EqRect{topLeft.x(), topLeft.y(), topLeft.x() + widget->width(),
                topLeft.y() + widget->height()};
}

namespace {

// The rim of the thumb's disc: 57 added to each colour channel, wrapping at 256.
QColor RimColor(const QColor& centre) {
  // A channel of 200 gives 257 % 256 = 1, so a light centre can get an almost black rim.
  return QColor((centre.red() + 57) % 256, (centre.green() + 57) % 256,
                (centre.blue() + 57) % 256, centre.alpha());
}

}  // namespace

SMoveThumb::SMoveThumb(QWidget* parent) : QWidget(parent), SWindow(this) {
  setAttribute(Qt::WA_TranslucentBackground);
}

SMoveThumb::~SMoveThumb() = default;

bool SMoveThumb::SetAttribute(const QString& name, const QString& value) {
  // The fractions are only stored here; the thumb moves to them at the next OnRelayout.
  if (name == QLatin1String("xFloat")) return ParsePositionFraction(value, m_xFloat);
  if (name == QLatin1String("yFloat")) return ParsePositionFraction(value, m_yFloat);
  if (name == QLatin1String("canXMove")) return ParseIntAttribute(value, m_canXMove);
  if (name == QLatin1String("canYMove")) return ParseIntAttribute(value, m_canYMove);
  if (name == QLatin1String("canOutsize")) return ParseIntAttribute(value, m_canOutsize);
  if (name == QLatin1String("centerColor")) {
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    m_centerColor = color;
    update();
    return true;
  }
  return SWindow::SetAttribute(name, value);
}

QPoint SMoveThumb::ToHost(QPoint local) const {
  QWidget* host = EqHostOf(this);
  return host == nullptr ? local : mapTo(host, local);
}

EqRect SMoveThumb::HostRect() const { return EqHostRectOf(this); }

QPoint SMoveThumb::Center() const {
  const EqRect r = HostRect();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Matches the rounding of Center: for width 15 and x 17 the left edge is 17 - 7 = 10, and the
// midpoint of 10 and 25 is 17 again.
void SMoveThumb::SetCenter(int x, int y) {
  const int left = x - width() / 2;
  const int top = y - height() / 2;
  QWidget* owner = parentWidget();
  QWidget* host = EqHostOf(this);
  if (owner == nullptr || host == nullptr) {
    move(left, top);
    return;
  }
  // move() expects parent coordinates, while left and top are the host's.
  move(owner == host ? QPoint(left, top) : owner->mapFrom(host, QPoint(left, top)));
  m_parentRect = owner == host ? EqRect{0, 0, owner->width(), owner->height()}
                               : EqHostRectOf(owner);
  // The fraction belongs to the left edge, not the centre: left 200 in a parent at 100 that is 400
  // wide gives 0.25. A parent without width keeps the old fraction and avoids a division by zero.
  if (m_parentRect.Width() > 0) {
    m_xFloat = static_cast<float>(left - m_parentRect.left) / m_parentRect.Width();
  }
  if (m_parentRect.Height() > 0) {
    m_yFloat = static_cast<float>(top - m_parentRect.top) / m_parentRect.Height();
  }
}

void SMoveThumb::OnRelayout(const EqRect& parentRect) {
  m_parentRect = parentRect;
  // With 0.25 stored, a parent at 100 that is now 800 wide puts the left edge at 300.
  const int left = parentRect.left + NearestPixel(parentRect.Width() * static_cast<double>(m_xFloat));
  const int top = parentRect.top + NearestPixel(parentRect.Height() * static_cast<double>(m_yFloat));
  QWidget* owner = parentWidget();
  QWidget* host = EqHostOf(this);
  if (owner == nullptr || host == nullptr || owner == host) {
    move(left, top);
  } else {
    move(owner->mapFrom(host, QPoint(left, top)));
  }
}

void SMoveThumb::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the one-pixel outline inside the widget.
  const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The default colour has alpha 0, so without a centerColor only the skin and the text are drawn.
  if (m_centerColor.alpha() != 0) {
    QRadialGradient gradient(disc.center(), disc.width() / 2.0);
    gradient.setColorAt(0.0, m_centerColor);
    gradient.setColorAt(1.0, RimColor(m_centerColor));
    painter.save();
    // Stretch the circular gradient over the thumb's ellipse.
    painter.translate(disc.center());
    // A disc 20 wide and 10 high gives a factor of 0.5, which squeezes the circle of diameter 20
    // drawn below to the right height.
    painter.scale(1.0, disc.height() / disc.width());
    painter.translate(-disc.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QRectF(disc.left(), disc.center().y() - disc.width() / 2.0,
                               disc.width(), disc.width()));
    painter.restore();
    // The outline is drawn after restore() because the scaling would also distort the pen's width.
    painter.setPen(QPen(m_centerColor, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc);
  }

  if (ISkinObj* skin = GetSkin()) {
    // Disabled wins over dragging, and dragging over hover.
    int state = kSkinNormal;
    if (!isEnabled()) {
      state = kSkinDisabled;
    } else if (m_dragging != 0) {
      state = kSkinPushDown;
    } else if (underMouse()) {
      state = kSkinHover;
    }
    skin->Draw(painter, rect(), state);
  }
  const QString& text = GetWindowText();
  if (!text.isEmpty()) {
    const QColor color = GetTextColor();
    painter.setPen(color.isValid() ? color : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
  }
}

void SMoveThumb::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_dragging = 1;
  // Pressing at (103, 52) on a thumb centred at (100, 50) stores (3, 2); without this offset the
  // centre would jump to the pointer at the first move.
  m_clickOffset = ToHost(event->position().toPoint()) - Center();
  setCursor(Qt::SizeAllCursor);
  event->accept();
  update();
}

void SMoveThumb::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragging == 0) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint current = Center();
  QPoint proposed = ToHost(event->position().toPoint()) - m_clickOffset;
  // A locked axis proposes the present centre, so the handler sees no change on it.
  if (m_canXMove == 0) proposed.setX(current.x());
  if (m_canYMove == 0) proposed.setY(current.y());
  EventThumbMovingArgs args(this, m_bandIndex, proposed, current);
  FireEvent(args);
  event->accept();
}

void SMoveThumb::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  m_dragging = 0;
  unsetCursor();
  event->accept();
  update();
}

void SMoveThumb::enterEvent(QEnterEvent* event) {
  // The hover state is read only while painting, so entering and leaving must each ask for a
  // repaint.
  update();
  QWidget::enterEvent(event);
}

void SMoveThumb::leaveEvent(QEvent* event) {
  update();
  QWidget::leaveEvent(event);
}

}  // namespace velmora::ui
