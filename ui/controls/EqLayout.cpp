/*
 * Converts between frequency or gain and pixels for the EQ graph, and builds the point lists of
 * its curves and fills. ApplyAttributes has to run before Update, which uses the stored logarithm
 * to derive the scales from the window rectangle; the mappings then read those scales, so they are
 * stale until Update has run again. Thumb and grid positions are host coordinates taken from rect,
 * whereas curves and fills start from the layer corner the caller passes.
 */
#include "ui/controls/EqLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora::ui {

namespace {

// Pixel values are kept far inside the int range before they are truncated, so that
// an absurd scale can misplace a thumb but never overflow the conversion. Sums of
// attributes (margins, the rectangle) are taken in 64 bits and limited the same way.
constexpr double kPixelLimit = kEqPixelLimit;

int32_t TruncatePixel(double v) {
  // NaN passes through clamp unchanged, and converting it to an integer is undefined, so it is
  // caught first.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// NearestPixel adds 0.5 and truncates toward zero, so 2.6 gives 3 but -2.6 gives -2.
int32_t RoundPixel(double v) {
  if (std::isnan(v)) return 0;
  return NearestPixel(std::clamp(v, -kPixelLimit, kPixelLimit));
}

int32_t LimitPixel(int64_t v) {
  constexpr auto limit = static_cast<int64_t>(kPixelLimit);
  return static_cast<int32_t>(std::clamp<int64_t>(v, -limit, limit));
}

// The plot's left edge and top in 64 bits.
int64_t PlotLeft(const EqLayout& l) { return int64_t{l.rect.left} + l.ldist; }
int64_t PlotTop(const EqLayout& l) { return int64_t{l.rect.top} + l.tdist; }

}  // namespace

void EqLayout::ApplyAttributes() {
  log10ZeroXFreq = std::log10(static_cast<double>(std::max<int32_t>(zeroXFreq, 1)));
}

void EqLayout::Update(const EqRect& windowRect) {
  rect = windowRect;
  const int64_t height = int64_t{rect.bottom} - rect.top;
  const int64_t rows = Rows();
  const int64_t rowsRoom = height - tdist - bdist;
  // A window lower than its margins gives rows of height 0, not negative ones.
  rowHeight = rows > 0 ? LimitPixel(std::max<int64_t>(rowsRoom / rows, 0)) : 0;
  // The pixels left over by the row division go to the bottom margin, so the plot is a whole
  // number of rows high. With the default margins and 12 rows, a height of 300 leaves 266, rows of
  // 22, a bottom margin of 18 and a plot height of 264.
  bottomMargin = LimitPixel(height - tdist - rows * rowHeight);
  plotWidth = LimitPixel(std::max<int64_t>(int64_t{rect.right} - rect.left - ldist - rdist, 0));
  plotHeight = LimitPixel(height - tdist - bottomMargin);

  const double decades = std::log10(kEqTopFrequency) - log10ZeroXFreq;
  pxPerDecade = decades > 0.0 ? plotWidth / decades : 0.0;
  // The factor is 1/1024, one step per curve point, so the last point lies one step short of the
  // right edge.
  pxPerPoint = plotWidth * 0.0009765625;
  const double dbRange = static_cast<double>(dbMax) - dbMin;
  pxPerDb = dbRange != 0.0 ? plotHeight / dbRange : 0.0;
}

int32_t EqLayout::XAtFrequency(double hz) const {
  // A corner of 0 Hz is a switched-off high-pass: its thumb waits at the plot's left
  // edge, where the user can grab it again.
  if (!(hz > 0.0)) return LimitPixel(PlotLeft(*this));
  // The offset is rounded before the left edge is added, so moving the window shifts a mark
  // without changing its rounding.
  return LimitPixel(PlotLeft(*this) + RoundPixel((std::log10(hz) - log10ZeroXFreq) * pxPerDecade));
}

int32_t EqLayout::YAtGain(double db) const {
  return LimitPixel(PlotTop(*this) + RoundPixel((dbMax - db) * pxPerDb));
}

QPointF EqLayout::PointAt(double hz, double db) const {
  const double x = static_cast<double>(PlotLeft(*this)) +
                   std::clamp((std::log10(hz) - log10ZeroXFreq) * pxPerDecade, -kPixelLimit, kPixelLimit);
  const double y = static_cast<double>(PlotTop(*this)) + std::clamp((dbMax - db) * pxPerDb, -kPixelLimit, kPixelLimit);
  return {x, y};
}

int32_t EqLayout::XAtFrequencyTruncated(double hz) const {
  if (!(hz > 0.0)) return LimitPixel(PlotLeft(*this));
  return LimitPixel(PlotLeft(*this) + TruncatePixel((std::log10(hz) - log10ZeroXFreq) * pxPerDecade));
}

int32_t EqLayout::YAtGainTruncated(double db) const {
  return LimitPixel(PlotTop(*this) + TruncatePixel((dbMax - db) * pxPerDb));
}

double EqLayout::FrequencyAtX(int32_t x) const {
  if (pxPerDecade <= 0.0) return std::pow(10.0, log10ZeroXFreq);
  // The result is not limited to the plot: an x left of the edge gives less than the starting
  // frequency. From a 10 Hz start, one pxPerDecade to the right gives 100 Hz.
  return std::pow(10.0, (x - static_cast<double>(PlotLeft(*this))) / pxPerDecade + log10ZeroXFreq);
}

double EqLayout::GainAtY(int32_t y) const {
  if (pxPerDb == 0.0) return dbMax;
  return dbMax - (y - static_cast<double>(PlotTop(*this))) / pxPerDb;
}

int32_t EqLayout::CrossoverThumbY() const {
  // The -15 dB level lies dbMax + 15 below the top, 27 dB with the default dbMax of 12.
  return LimitPixel(PlotTop(*this) + RoundPixel((dbMax + 15.0) * pxPerDb));
}

int32_t EqLayout::Rows() const { return std::clamp<int32_t>(nKedu, 0, kMaxRows); }

int32_t EqLayout::DbStep() const {
  const int32_t rows = Rows();
  if (rows == 0) return 0;
  // A range of more than 2^31 dB still has a step that fits, once divided by the rows.
  const int64_t step = (int64_t{dbMax} - dbMin) / rows;
  return static_cast<int32_t>(std::clamp<int64_t>(step, INT32_MIN, INT32_MAX));
}

bool EqLayout::IsDbLabelled(int32_t value) const {
  if (dbKeduVal == 0) return value == 0;
  // The 64-bit remainder avoids the overflow of INT32_MIN % -1. With the default range, rows 3 dB
  // apart and an interval of 6 label every second row.
  return int64_t{value} % dbKeduVal == 0;
}

int32_t EqLayout::GridLineX(double hz) const {
  const double decades = std::log10(kEqTopFrequency) - log10ZeroXFreq;
  if (decades <= 0.0 || !(hz > 0.0)) return LimitPixel(PlotLeft(*this));
  // Multiplies by the width before dividing, independent of pxPerDecade.
  return LimitPixel(PlotLeft(*this) +
                    TruncatePixel((std::log10(hz) - log10ZeroXFreq) * plotWidth / decades));
}

double EqLayout::CurveZeroY(int32_t layerTop) const {
  // Only the zero line's offset is truncated; BuildCurve then leaves its points fractional.
  return std::trunc(dbMax * pxPerDb) + tdist + static_cast<double>(layerTop);
}

void EqLayout::BuildCurve(const double* curve, int32_t layerLeft, int32_t layerTop,
                          QPointF* points) const {
  const double x0 = static_cast<double>(layerLeft) + ldist;
  const double y0 = CurveZeroY(layerTop);
  for (int j = 0; j < kEqCurvePoints; ++j) {
    const double db = curve != nullptr ? curve[j] : 0.0;
    points[j] = QPointF(x0 + j * pxPerPoint, y0 - pxPerDb * db);
  }
}

// response must hold kEqCurvePoints values and, unlike BuildCurve's curve, may not be null.
void EqLayout::BuildFill(const double* response, bool toZeroLine, int32_t layerLeft,
                         int32_t layerTop, QPointF* points) const {
  const double x0 = static_cast<double>(layerLeft) + ldist;
  const double y0 = CurveZeroY(layerTop);
  const double yBottom = static_cast<double>(plotHeight) + tdist + layerTop;
  const double base = toZeroLine ? dbMax * pxPerDb + tdist + layerTop : yBottom;
  points[0] = QPointF(x0, base);
  for (int j = 0; j < kEqCurvePoints; ++j) {
    const double y = std::trunc(y0 - pxPerDb * response[j]);
    // Larger y is lower on screen, so min stops the fill at the plot bottom. With a plot height of
    // 264, tdist 18 and a 36 dB range, -30 dB would fall near 326 and is held at 282.
    points[j + 1] = QPointF(x0 + j * pxPerPoint, std::min(y, yBottom));
  }
  // Curve points are shifted by one index, so points[kEqCurvePoints] is the last of them and the
  // closing edge drops vertically from it.
  points[kEqFillPoints - 1] = QPointF(points[kEqCurvePoints].x(), base);
}

}  // namespace velmora::ui
