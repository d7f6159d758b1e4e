#include "ui/controls/SkEqGrid.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdint>

#include "ui/controls/EqLayout.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

namespace {

// Label colour when the layout gives none: the panel's light text.
const QColor kDefaultLabelColor(0xcc, 0xcc, 0xcc);
// Width of the rectangle a frequency label is drawn into; labels are left-aligned.
constexpr int kFrequencyLabelWidth = 48;
// The labels never shrink below this pixel size.
constexpr int kMinLabelPixels = 7;

}  // namespace

SkEqGrid::SkEqGrid(QWidget* parent) : QWidget(parent), SWindow(this) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

SkEqGrid::~SkEqGrid() = default;

bool SkEqGrid::SetAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("colorBorder")) {
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    m_colorBorder = color;
    update();
    return true;
  }
  return SWindow::SetAttribute(name, value);
}

void SkEqGrid::RefreshLabels() {
  const EqLayout& lay = *m_layout;
  const std::array<int32_t, 5> key{lay.dbMax, lay.dbMin, lay.Rows(), lay.dbKeduVal, lay.ldist};
  if (m_labelsValid && key == m_labelsKey && font() == m_labelsFor) return;
  m_labelsKey = key;
  m_labelsValid = true;
  m_labelsFor = font();

  // One line and label per row boundary; the row count is bounded by the layout, and
  // the values run in 64 bits so that a far-off dB range cannot overflow them.
  m_dbLabels.clear();
  const int32_t lines = lay.Rows() + 1;
  m_dbLabels.reserve(static_cast<size_t>(lines));
  int64_t value = lay.dbMax;
  for (int32_t line = 0; line < lines; ++line, value -= lay.DbStep()) {
    const bool fits = value >= INT32_MIN && value <= INT32_MAX;
    const auto shown = static_cast<int32_t>(fits ? value : 0);
    m_dbLabels.push_back(fits && lay.IsDbLabelled(shown) ? QString::asprintf("%ddB", shown) : QString());
  }

  m_labelFont = font();
  const int room = lay.ldist - 4;
  int pixels = QFontInfo(m_labelFont).pixelSize();
  for (;;) {
    const QFontMetrics metrics(m_labelFont);
    int widest = 0;
    for (const QString& label : m_dbLabels) widest = std::max(widest, metrics.horizontalAdvance(label));
    if (widest <= room || pixels <= kMinLabelPixels) break;
    m_labelFont.setPixelSize(--pixels);
  }
}

QFont SkEqGrid::LabelFont() {
  if (m_layout == nullptr) return font();
  RefreshLabels();
  return m_labelFont;
}

void SkEqGrid::paintEvent(QPaintEvent* /*event*/) {
  if (m_layout == nullptr) return;
  const EqLayout& lay = *m_layout;
  const EqRect& r = lay.rect;

  QPainter painter(this);
  // The layout is in host coordinates; this layer covers the graph.
  const EqRect own = EqHostRectOf(this);
  painter.translate(-own.left, -own.top);

  const QPen linePen(m_colorBorder, 1.0, Qt::SolidLine);
  const QColor textColor = GetTextColor().isValid() ? GetTextColor() : kDefaultLabelColor;
  RefreshLabels();
  painter.setFont(m_labelFont);

  // dB rows, top to bottom. Margins come from the layout and are summed in 64 bits,
  // then limited to what the painter can take.
  const auto px = [](int64_t v) {
    constexpr auto limit = static_cast<int64_t>(kEqPixelLimit);
    return static_cast<int>(std::clamp<int64_t>(v, -limit, limit));
  };
  const int plotLeft = px(int64_t{r.left} + lay.ldist);
  const int plotRight = px(int64_t{r.right} - lay.rdist);
  const int labelWidth = px(int64_t{lay.ldist} - 4);
  const int labelHeight = px(int64_t{lay.rowHeight} + 2);
  int64_t y = int64_t{r.top} + lay.tdist;
  for (const QString& label : m_dbLabels) {
    painter.setPen(linePen);
    painter.drawLine(plotLeft, px(y), plotRight, px(y));
    if (!label.isEmpty()) {
      painter.setPen(textColor);
      const QRect box(r.left + 2, px(y - 7), labelWidth, labelHeight);
      painter.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                       label);
    }
    y += lay.rowHeight;
  }

  // Frequency lines: the plot's left edge, then the fixed decades. Their labels stand
  // on the graph's bottom edge, so that a margin below the plot keeps the thumbs at
  // the lowest gain clear of them.
  const int top = px(int64_t{r.top} + lay.tdist);
  const int bottom = px(int64_t{r.bottom} - lay.bottomMargin);
  const int labelTop = std::max(bottom + 2, px(int64_t{r.bottom} - QFontMetrics(m_labelFont).height() - 1));
  painter.setPen(linePen);
  const int32_t leftEdge = lay.GridLineX(lay.zeroXFreq);
  painter.drawLine(leftEdge, top, leftEdge, bottom);
  for (const EqFrequencyLine& line : kEqFrequencyLines) {
    const int32_t x = lay.GridLineX(line.hz);
    painter.setPen(linePen);
    painter.drawLine(x, top, x, bottom);
    if (line.label != nullptr) {
      painter.setPen(textColor);
      const QRect box(x - 12, labelTop, kFrequencyLabelWidth, px(lay.bottomMargin));
      painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                       QLatin1String(line.label));
    }
  }
}

}  // namespace velmora::ui
