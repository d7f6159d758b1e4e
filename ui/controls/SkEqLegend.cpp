/*
 * Shows a small box in the plot's top right corner with one row per available overlay, and lets a
 * click switch a row on or off. SetRow and PlaceIn both end in Rearrange, which sizes the box or
 * hides it when no row is left. Painting and hit testing share RowRect, so a click lands on the
 * row that is seen. The check state here is the legend's own; whoever handles the fired event has
 * to apply it to the curve.
 */
#include "ui/controls/SkEqLegend.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/toolkit/EventArgs.h"

namespace velmora::ui {
namespace {

constexpr int kBox = 10;        // the check's square
constexpr int kLine = 22;       // the sample of the curve's pen
constexpr int kGap = 5;
constexpr int kPadding = 4;

bool Valid(int overlay) { return overlay >= 0 && overlay < kEqOverlayCount; }

}  // namespace

SkEqLegend::SkEqLegend(QWidget* parent) : QWidget(parent), SWindow(this) {
  setCursor(Qt::PointingHandCursor);
  // Stays hidden until Rearrange finds an available row.
  hide();
}

SkEqLegend::~SkEqLegend() = default;

void SkEqLegend::SetRow(int overlay, const QString& text, bool available) {
  if (!Valid(overlay)) return;
  Row& row = m_rows[static_cast<size_t>(overlay)];
  if (row.text == text && row.available == available) return;
  row.text = text;
  row.available = available;
  Rearrange();
}

// Fires no event, unlike a click, so a handler can call it without setting off another round.
void SkEqLegend::SetShown(int overlay, bool shown) {
  if (!Valid(overlay) || m_rows[static_cast<size_t>(overlay)].shown == shown) return;
  m_rows[static_cast<size_t>(overlay)].shown = shown;
  update();
}

bool SkEqLegend::IsShown(int overlay) const { return Valid(overlay) && m_rows[static_cast<size_t>(overlay)].shown; }

bool SkEqLegend::IsAvailable(int overlay) const {
  return Valid(overlay) && m_rows[static_cast<size_t>(overlay)].available;
}

QString SkEqLegend::RowText(int overlay) const {
  return Valid(overlay) ? m_rows[static_cast<size_t>(overlay)].text : QString();
}

// Available rows close up: with overlays 0 and 2 available, row 2 starts at kPadding + kRowHeight.
// An unavailable row gives an empty rectangle, which paints nothing and contains no click.
QRect SkEqLegend::RowRect(int overlay) const {
  if (!IsAvailable(overlay)) return {};
  int top = kPadding;
  for (int k = 0; k < overlay; ++k) {
    if (m_rows[static_cast<size_t>(k)].available) top += kRowHeight;
  }
  return {0, top, width(), kRowHeight};
}

void SkEqLegend::PlaceIn(const QRect& plot) {
  if (plot == m_plot) return;
  m_plot = plot;
  Rearrange();
}

void SkEqLegend::Rearrange() {
  int rows = 0;
  int textWidth = 0;
  const QFontMetrics metrics(font());
  for (const Row& row : m_rows) {
    if (!row.available) continue;
    ++rows;
    textWidth = std::max(textWidth, metrics.horizontalAdvance(row.text));
  }
  if (rows == 0) {
    hide();
    return;
  }
  // At the plot's top right: the legend grows to the left, into the plot.
  const int w = kPadding + kBox + kGap + kLine + kGap + textWidth + kPadding;
  const int h = 2 * kPadding + rows * kRowHeight;
  // QRect::right() is the last column inside the plot, hence the + 1. For a plot of columns 0 to
  // 399 and a text 60 wide, w is 110 and x is 286; the legend ends at column 395, kPadding short
  // of the edge.
  setGeometry(m_plot.right() - kPadding - w + 1, m_plot.top() + kPadding, w, h);
  show();
  raise();
  update();
}

void SkEqLegend::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor text = GetTextColor().isValid() ? GetTextColor() : palette().color(QPalette::WindowText);
  const QColor back = GetBkgndColor();
  if (back.isValid()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    painter.drawRoundedRect(rect(), 3, 3);
  }
  for (int k = 0; k < kEqOverlayCount; ++k) {
    const QRect row = RowRect(k);
    if (row.isEmpty()) continue;
    const QColor color = EqOverlayColor(k);
    const int cy = row.center().y();
    // The half-pixel offset centres the one-pixel outline on pixels, so antialiasing does not blur
    // it.
    const QRectF box(kPadding + 0.5, cy - kBox / 2 + 0.5, kBox - 1, kBox - 1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(text, 1));
    painter.drawRect(box);
    if (IsShown(k)) painter.fillRect(box.adjusted(2, 2, -2, -2), color);
    const int lineLeft = kPadding + kBox + kGap;
    painter.setPen(QPen(color, 2, EqOverlayPenStyle(k)));
    painter.drawLine(QPointF(lineLeft, cy + 0.5), QPointF(lineLeft + kLine, cy + 0.5));
    painter.setPen(IsShown(k) ? text : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QRect(lineLeft + kLine + kGap, row.top(), width(), row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_rows[static_cast<size_t>(k)].text);
  }
}

void SkEqLegend::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int k = 0; k < kEqOverlayCount; ++k) {
    if (!RowRect(k).contains(event->position().toPoint())) continue;
    // Toggled before the event is fired, so that a handler asking IsShown gets the new state.
    m_rows[static_cast<size_t>(k)].shown = !m_rows[static_cast<size_t>(k)].shown;
    update();
    EventArgs args(EventCmd, this);
    // The overlay's index is added to the control's ID, which tells the handler which row was
    // clicked.
    args.idFrom = GetID() + k;
    FireEvent(args);
    // Leaves at once, since a handler may have changed the rows the loop would go on testing.
    return;
  }
}

}  // namespace velmora::ui
