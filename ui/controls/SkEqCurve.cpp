#include "ui/controls/SkEqCurve.h"

#include <QPainter>

#include "effect/FilterResponse.h"
#include "ui/controls/Polyline.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

namespace {

// Defaults of the channel colours when the layout gives none (#RRGGBBAA).
constexpr std::array<const char*, SkEqCurve::kColorCount> kDefaultColors = {
    "#00ff0000", "#3c3c3c32", "#80008050", "#80808000", "#80806050", "#80000050",
    "#80601110", "#80502310", "#80402150", "#80309650", "#70200000", "#60106650",
};

constexpr int kCurvePenWidth = 2;
// Points closer than this to the line through their neighbours are not drawn: a wide
// antialiased line through all 1024 points made every repaint of a drag slow.
constexpr double kCurveTolerancePx = 0.1;

const double* CurveOf(const ChannelResponse& record) {
  return record.curve.size() >= static_cast<size_t>(kEqCurvePoints) ? record.curve.data()
                                                                     : nullptr;
}

// The section to fill, or null when the channel has none (or it has no response yet).
const FilterSection* SelectedSection(const ChannelResponse& record) {
  const int s = record.selected;
  if (s < 0 || s >= static_cast<int>(record.sections.size())) return nullptr;
  const FilterSection& section = record.sections[static_cast<size_t>(s)];
  if (section.response.size() < static_cast<size_t>(kEqCurvePoints)) return nullptr;
  return &section;
}

}  // namespace

SkEqCurve::SkEqCurve(QWidget* parent)
    : QWidget(parent), SWindow(this), m_flat(std::make_unique<CurvePoints>()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  for (int i = 0; i < kColorCount; ++i) {
    m_colors[static_cast<size_t>(i)] = ParseColor(QLatin1String(kDefaultColors[static_cast<size_t>(i)]));
  }
}

SkEqCurve::~SkEqCurve() = default;

bool SkEqCurve::SetAttribute(const QString& name, const QString& value) {
  int colorIndex = -1;
  if (name == QLatin1String("lineWidth")) {
    int width = 0;
    if (!ParseIntAttribute(value, width) || width < 0) return false;
    m_lineWidth = width;
    update();
    return true;
  }
  if (name == QLatin1String("colorSelection")) {
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    m_selection = color;
    update();
    return true;
  }
  if (name == QLatin1String("colorLine")) {
    colorIndex = 0;
  } else if (name == QLatin1String("colorCurrLine")) {
    colorIndex = 1;
  } else if (name.startsWith(QLatin1String("colorCurrLine"))) {
    bool ok = false;
    const int n = name.mid(13).toInt(&ok, 10);
    if (ok && n >= 1 && n <= kColorCount - 2) colorIndex = n + 1;
  }
  if (colorIndex < 0) return SWindow::SetAttribute(name, value);
  const QColor color = ParseColor(value);
  if (!color.isValid()) return false;
  m_colors[static_cast<size_t>(colorIndex)] = color;
  update();
  return true;
}

void SkEqCurve::SetLayout(const EqLayout* layout, const int32_t* current) {
  m_layout = layout;
  m_current = current;
  update();
}

void SkEqCurve::SetRecords(const ChannelResponse* records, int count) {
  m_records = records;
  m_count = records != nullptr ? std::max(count, 0) : 0;
  while (static_cast<int>(m_curves.size()) < m_count) {
    m_curves.push_back(std::make_unique<CurvePoints>());
    m_fills.push_back(std::make_unique<FillPoints>());
  }
  update();
}

QColor SkEqCurve::ChannelColor(int channel) const {
  if (channel < 0 || channel >= kColorCount) return QColor(0, 0, 0);
  QColor color = m_colors[static_cast<size_t>(channel)];
  color.setAlpha(255);
  return color;
}

void SkEqCurve::paintEvent(QPaintEvent* /*event*/) {
  if (m_layout == nullptr) return;
  const EqLayout& lay = *m_layout;
  const int32_t current = m_current != nullptr ? *m_current : 0;

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The layout is in host coordinates; so are this layer's own left and top.
  const EqRect own = EqHostRectOf(this);
  painter.translate(-own.left, -own.top);

  if (m_records == nullptr || m_count == 0) {
    lay.BuildCurve(nullptr, own.left, own.top, m_flat->data());
    painter.setPen(QPen(ChannelColor(current), kCurvePenWidth));
    painter.drawPolyline(m_flat->data(), kEqCurvePoints);
    return;
  }

  for (int i = 0; i < m_count; ++i) {
    const ChannelResponse& record = m_records[i];
    const bool isCurrent = i == current;
    if (isCurrent) {
      if (const FilterSection* section = SelectedSection(record)) {
        FillPoints& fill = *m_fills[static_cast<size_t>(i)];
        lay.BuildFill(section->response.data(), section->kind == SectionKind::Band, own.left,
                      own.top, fill.data());
        // From the base up, along the section's curve and down to the base again; the
        // outline leaves out the closing point.
        const int n = SimplifyPolyline(fill.data(), kEqFillPoints, kCurveTolerancePx);
        const QColor selection = SelectionColor();
        painter.setPen(Qt::NoPen);
        painter.setBrush(selection);
        painter.drawPolygon(fill.data(), n, Qt::OddEvenFill);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(selection, m_lineWidth));
        painter.drawPolyline(fill.data(), n - 1);
      }
    } else if (record.visible != 0) {
      CurvePoints& points = *m_curves[static_cast<size_t>(i)];
      lay.BuildCurve(CurveOf(record), own.left, own.top, points.data());
      painter.setPen(QPen(ChannelColor(i), kCurvePenWidth));
      painter.drawPolyline(points.data(), SimplifyPolyline(points.data(), kEqCurvePoints, kCurveTolerancePx));
    }
  }

  if (current >= 0 && current < m_count) {
    CurvePoints& points = *m_curves[static_cast<size_t>(current)];
    lay.BuildCurve(CurveOf(m_records[current]), own.left, own.top, points.data());
    painter.setPen(QPen(ChannelColor(current), kCurvePenWidth));
    painter.drawPolyline(points.data(), SimplifyPolyline(points.data(), kEqCurvePoints, kCurveTolerancePx));
  }
}

}  // namespace velmora::ui
