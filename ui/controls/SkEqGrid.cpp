#include "ui/controls/SkEqGrid.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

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
  std::vector<int32_t> key{lay.dbMax, lay.dbMin, lay.nKedu, lay.dbKeduVal, lay.ldist};
  if (key == m_labelsKey && font() == m_labelsFor) return;
  m_labelsKey = std::move(key);
  m_labelsFor = font();

  m_dbLabels.clear();
  const int32_t rows = std::max<int32_t>(lay.nKedu, 0) + 1;
  m_dbLabels.reserve(static_cast<size_t>(rows));
  int32_t value = lay.dbMax;
  for (int32_t row = 0; row < rows; ++row, value -= lay.DbStep()) {
    m_dbLabels.push_back(lay.IsDbLabelled(value) ? QString::asprintf("%ddB", value) : QString());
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

  // dB rows, top to bottom.
  int32_t y = r.top + lay.tdist;
  for (const QString& label : m_dbLabels) {
    painter.setPen(linePen);
    painter.drawLine(r.left + lay.ldist, y, r.right - lay.rdist, y);
    if (!label.isEmpty()) {
      painter.setPen(textColor);
      const QRect box(r.left + 2, y - 7, lay.ldist - 4, lay.rowHeight + 2);
      painter.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                       label);
    }
    y += lay.rowHeight;
  }

  // Frequency lines: the plot's left edge, then the fixed decades.
  const int32_t top = r.top + lay.tdist;
  const int32_t bottom = r.bottom - lay.bottomMargin;
  painter.setPen(linePen);
  const int32_t leftEdge = lay.GridLineX(lay.zeroXFreq);
  painter.drawLine(leftEdge, top, leftEdge, bottom);
  for (const EqFrequencyLine& line : kEqFrequencyLines) {
    const int32_t x = lay.GridLineX(line.hz);
    painter.setPen(linePen);
    painter.drawLine(x, top, x, bottom);
    if (line.label != nullptr) {
      painter.setPen(textColor);
      const QRect box(x - 12, bottom + 2, kFrequencyLabelWidth, lay.bottomMargin);
      painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                       QLatin1String(line.label));
    }
  }
}

}  // namespace velmora::ui
