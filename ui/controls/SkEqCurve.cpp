/*
 * Paints the EQ graph's curves from borrowed data: the layout, the current-channel index and the
 * records stay with their owner and are read afresh at every paint. The setters store their input
 * and ask for a repaint; the conversion from dB to points happens in paintEvent, into buffers that
 * SetRecords and SetOverlay have sized beforehand. Measured and target overlays go through a
 * cached image, and whatever alters their look must raise m_stillVersion, or the old image stays
 * on screen. Nothing is painted until SetLayout has supplied a layout.
 */
#include "ui/controls/SkEqCurve.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

#include "effect/FilterResponse.h"
#include "ui/controls/Polyline.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/Skin.h"

namespace velmora::ui {

namespace {

constexpr int kCurvePenWidth = 2;
// Points closer than this to the line through their neighbours are not drawn: a wide
// antialiased line through all 1024 points made every repaint of a drag slow.
constexpr double kCurveTolerancePx = 0.1;

// A record with too few values yields null, which BuildCurve also gets when there are no records
// at all.
const double* CurveOf(const ChannelResponse& record) {
  return record.curve.size() >= static_cast<size_t>(kEqCurvePoints) ? record.curve.data()
                                                                     : nullptr;
}

// The section to fill, or null when the channel has none (or it has no response yet).
const FilterSection* SelectedSection(const ChannelResponse& record) {
  const int s = record.selected;
  if (s < 0 || s >= static_cast<int>(record.sections.size())) return nullptr;
  const FilterSection& section = record.sections[static_cast<size_t>(s)];
  // BuildFill receives a bare pointer without a length, so a short response has to be turned away
  // here.
  if (section.response.size() < static_cast<size_t>(kEqCurvePoints)) return nullptr;
  return &section;
}

// Both name tables and the pen widths are indexed by EqOverlay, so their order must follow that
// enum.
constexpr std::array<const char*, kEqOverlayCount> kOverlayColorNames = {"eq_measured", "eq_predicted", "eq_target"};
constexpr std::array<const char*, kEqOverlayCount> kOverlayColorAttributes = {"colorMeasured", "colorPredicted",
                                                                             "colorTarget"};
// The prediction is redrawn at every frame of a drag: a cosmetic 1 px pen, the raster
// engine's fast path (its colour sets it apart). The other two are drawn once.
constexpr std::array<double, kEqOverlayCount> kOverlayPenWidths = {1.5, 1.0, 1.5};

bool ValidOverlay(int overlay) { return overlay >= 0 && overlay < kEqOverlayCount; }

}  // namespace

QColor EqOverlayColor(int overlay) {
  if (!ValidOverlay(overlay)) return {};
  // Without an application object or a valid uidef colour the palette decides, so an invalid
  // colour comes back just for an index out of range.
  if (SApplication* app = SApplication::Instance()) {
    const QColor named = app->UiDef().Color(QLatin1String(kOverlayColorNames[static_cast<size_t>(overlay)]));
    if (named.isValid()) return named;
  }
  return QApplication::palette().color(QPalette::WindowText);
}

Qt::PenStyle EqOverlayPenStyle(int overlay) { return overlay == kEqTarget ? Qt::DashLine : Qt::SolidLine; }

// m_flat is allocated up front because paintEvent dereferences it without a test when there are no
// records.
SkEqCurve::SkEqCurve(QWidget* parent)
    : QWidget(parent), SWindow(this), m_flat(std::make_unique<CurvePoints>()) {
  // The layer lies over the graph, so mouse events have to pass through it to what is underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Until the layout sets them: the uidef's eq_curve0..eq_curve11.
  for (int i = 0; i < kColorCount; ++i) {
    m_colors[static_cast<size_t>(i)] = ThemeColor(QStringLiteral("eq_curve%1").arg(i).toUtf8().constData());
  }
}

SkEqCurve::~SkEqCurve() = default;

// A value that does not parse returns false and leaves the previous setting in place.
bool SkEqCurve::SetAttribute(const QString& name, const QString& value) {
  int colorIndex = -1;
  if (name == QLatin1String("lineWidth")) {
    int width = 0;
    // This width is for the selected section's outline; channel curves use kCurvePenWidth. Zero is
    // accepted and gives Qt's cosmetic one-pixel pen.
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
  for (int k = 0; k < kEqOverlayCount; ++k) {
    if (name != QLatin1String(kOverlayColorAttributes[static_cast<size_t>(k)])) continue;
    const QColor color = ParseColor(value);
    if (!color.isValid()) return false;
    m_overlays[static_cast<size_t>(k)].color = color;
    // The colour is baked into the image of the still overlays, so that image has to be redrawn.
    ++m_stillVersion;
    update();
    return true;
  }
  if (name == QLatin1String("colorLine")) {
    colorIndex = 0;
  } else if (name == QLatin1String("colorCurrLine")) {
    colorIndex = 1;
  } else if (name.startsWith(QLatin1String("colorCurrLine"))) {
    bool ok = false;
    // 13 is the length of "colorCurrLine". The plain name has index 1, so a suffix n goes to n +
    // 1: "colorCurrLine1" sets entry 2 and "colorCurrLine10" entry 11, the last. "colorCurrLine11"
    // keeps -1 and falls through to the toolkit.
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

// Both pointers are kept, so their targets must outlive this use. A later change of the values
// behind them is not noticed here; the caller has to trigger the repaint.
void SkEqCurve::SetLayout(const EqLayout* layout, const int32_t* current) {
  m_layout = layout;
  m_current = current;
  update();
}

void SkEqCurve::SetRecords(const ChannelResponse* records, int count) {
  m_records = records;
  m_count = records != nullptr ? std::max(count, 0) : 0;
  // One curve and one fill buffer per channel, because paintEvent indexes both by channel. The
  // lists grow but never shrink, so going from six records to two and back allocates nothing.
  while (static_cast<int>(m_curves.size()) < m_count) {
    m_curves.push_back(std::make_unique<CurvePoints>());
    m_fills.push_back(std::make_unique<FillPoints>());
  }
  update();
}

QColor SkEqCurve::ChannelColor(int channel) const {
  if (channel < 0 || channel >= kColorCount) return QColor(0, 0, 0);
  QColor color = m_colors[static_cast<size_t>(channel)];
  // Entry 1 also serves as the fallback for the selection fill and may be translucent; a curve
  // must not inherit that alpha.
  color.setAlpha(255);
  return color;
}

void SkEqCurve::SetOverlay(int overlay, const std::vector<double>& hz, const std::vector<double>& db) {
  if (!ValidOverlay(overlay)) return;
  Overlay& o = m_overlays[static_cast<size_t>(overlay)];
  // Lists of unequal length are cut to the shorter one, so hz and db can share an index everywhere
  // else.
  const std::size_t n = std::min(hz.size(), db.size());
  o.hz.assign(hz.begin(), hz.begin() + static_cast<std::ptrdiff_t>(n));
  o.db.assign(db.begin(), db.begin() + static_cast<std::ptrdiff_t>(n));
  // One run without gaps may span the whole list, so the paint buffer needs room for all n points.
  if (o.points.size() < n) o.points.resize(n);
  // The prediction is not part of the still image; leaving the version alone is what keeps a drag
  // from redrawing that image.
  if (overlay != kEqPredicted) ++m_stillVersion;
  update();
}

void SkEqCurve::ShowOverlay(int overlay, bool shown) {
  if (!ValidOverlay(overlay) || m_overlays[static_cast<size_t>(overlay)].shown == shown) return;
  m_overlays[static_cast<size_t>(overlay)].shown = shown;
  ++m_stillVersion;
  update();
}

// A list made up of gaps counts as no overlay, and a hidden overlay with a finite value still
// counts as one.
bool SkEqCurve::HasOverlay(int overlay) const {
  if (!ValidOverlay(overlay)) return false;
  const Overlay& o = m_overlays[static_cast<size_t>(overlay)];
  return std::any_of(o.db.begin(), o.db.end(), [](double v) { return std::isfinite(v); });
}

bool SkEqCurve::OverlayShown(int overlay) const {
  return ValidOverlay(overlay) && m_overlays[static_cast<size_t>(overlay)].shown;
}

QColor SkEqCurve::OverlayColor(int overlay) const {
  if (!ValidOverlay(overlay)) return {};
  const QColor own = m_overlays[static_cast<size_t>(overlay)].color;
  return own.isValid() ? own : EqOverlayColor(overlay);
}

std::optional<QPointF> SkEqCurve::OverlayPoint(int overlay, int i) const {
  if (!ValidOverlay(overlay) || m_layout == nullptr || i < 0) return std::nullopt;
  const Overlay& o = m_overlays[static_cast<size_t>(overlay)];
  if (static_cast<std::size_t>(i) >= o.db.size()) return std::nullopt;
  const double hz = o.hz[static_cast<size_t>(i)], db = o.db[static_cast<size_t>(i)];
  // The same test splits the runs in PaintOverlay. Written as !(hz > 0.0) it also rejects a NaN
  // frequency.
  if (!std::isfinite(db) || !(hz > 0.0)) return std::nullopt;
  return m_layout->PointAt(hz, db);
}

// Expects a painter already translated to host coordinates. Each run is simplified in place and
// drawn before the next one reuses the buffer. With dB values 1, 2, NaN, 3 the first two points
// become a line, and the lone last one draws nothing.
void SkEqCurve::PaintOverlay(QPainter& painter, const EqLayout& lay, int k) {
  Overlay& o = m_overlays[static_cast<size_t>(k)];
  if (!o.shown || o.db.empty()) return;
  painter.setPen(QPen(OverlayColor(k), kOverlayPenWidths[static_cast<size_t>(k)], EqOverlayPenStyle(k)));
  const std::size_t n = o.db.size();
  std::size_t i = 0;
  while (i < n) {
    // One run of points between gaps.
    int run = 0;
    for (; i < n && std::isfinite(o.db[i]) && o.hz[i] > 0.0; ++i) {
      o.points[static_cast<size_t>(run++)] = lay.PointAt(o.hz[i], o.db[i]);
    }
    if (run >= 2) painter.drawPolyline(o.points.data(), SimplifyPolyline(o.points.data(), run, kCurveTolerancePx));
    // Steps over the gap so that the outer loop advances even when a run was empty.
    for (; i < n && !(std::isfinite(o.db[i]) && o.hz[i] > 0.0); ++i) {
    }
  }
}

void SkEqCurve::PaintOverlays(QPainter& painter, const EqLayout& lay, const EqRect& own) {
  // Inside the plot only: a measurement far above or below the dB range leaves it.
  const QRectF plot(lay.rect.left + lay.ldist, lay.rect.top + lay.tdist, lay.plotWidth, lay.plotHeight);
  // The measured and target curves stay while the tune is edited: they are drawn once
  // into an image that every frame of a drag only copies.
  const auto drawn = [this](int k) {
    const Overlay& o = m_overlays[static_cast<size_t>(k)];
    return o.shown && !o.db.empty();
  };
  const bool anyStill = drawn(kEqMeasured) || drawn(kEqTarget);
  // Frees the image's memory; the null pixmap also forces a redraw once a still curve returns,
  // even if the key is unchanged.
  if (!anyStill && !m_still.isNull()) m_still = QPixmap();
  const qreal dpr = devicePixelRatioF();
  // Holds the inputs whose change makes the image stale. The default key has version -1 while
  // m_stillVersion starts at 0, so the first comparison fails.
  const StillKey key{m_stillVersion, own.left, own.top, width(), height(), lay.pxPerDecade, lay.pxPerDb,
                     lay.dbMax, lay.ldist, lay.tdist, dpr};
  // Nothing still to draw (no measurement, no target): no image either.
  if (anyStill && (!(key == m_stillKey) || m_still.isNull())) {
    // The size is in device pixels: a 400 by 200 layer at ratio 1.5 needs 600 by 300. The minimum
    // of 1 avoids a null pixmap, which would count as missing at each paint.
    m_still = QPixmap(QSize(std::max(width(), 1), std::max(height(), 1)) * dpr);
    m_still.setDevicePixelRatio(dpr);
    m_still.fill(Qt::transparent);
    QPainter still(&m_still);
    still.setRenderHint(QPainter::Antialiasing);
    // The same shift as in paintEvent, made before the clip is set because plot is in host
    // coordinates.
    still.translate(-own.left, -own.top);
    still.setClipRect(plot);
    PaintOverlay(still, lay, kEqMeasured);
    PaintOverlay(still, lay, kEqTarget);
    m_stillKey = key;
  }
  if (anyStill) painter.drawPixmap(QPointF(own.left, own.top), m_still);
  // The clip must not outlast the prediction, since the channel curves are painted afterwards with
  // the same painter.
  painter.save();
  painter.setClipRect(plot);
  PaintOverlay(painter, lay, kEqPredicted);
  painter.restore();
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

  PaintOverlays(painter, lay, own);

  if (m_records == nullptr || m_count == 0) {
    lay.BuildCurve(nullptr, own.left, own.top, m_flat->data());
    painter.setPen(QPen(ChannelColor(current), kCurvePenWidth));
    painter.drawPolyline(m_flat->data(), kEqCurvePoints);
    return;
  }

  // With six channels and current 2 the order is curves 0 and 1, the fill of 2, curves 3 to 5,
  // then curve 2 on top. Other channels need their visible flag.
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
        // Filled without a pen, because stroking the polygon would also draw its closing edge.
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

  // The current curve ignores the visible flag. An index outside the records gets neither a fill
  // nor a curve.
  if (current >= 0 && current < m_count) {
    CurvePoints& points = *m_curves[static_cast<size_t>(current)];
    lay.BuildCurve(CurveOf(m_records[current]), own.left, own.top, points.data());
    painter.setPen(QPen(ChannelColor(current), kCurvePenWidth));
    painter.drawPolyline(points.data(), SimplifyPolyline(points.data(), kEqCurvePoints, kCurveTolerancePx));
  }
}

}  // namespace velmora::ui
