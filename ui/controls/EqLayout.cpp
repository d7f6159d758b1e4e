#include "ui/controls/EqLayout.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui {

namespace {

// Pixel values are kept far inside the int range before they are truncated, so that
// an absurd scale can misplace a thumb but never overflow the conversion.
constexpr double kPixelLimit = 1.0e8;

int32_t TruncatePixel(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

int32_t RoundPixel(double v) {
  if (std::isnan(v)) return 0;
  return NearestPixel(std::clamp(v, -kPixelLimit, kPixelLimit));
}

}  // namespace

void EqLayout::ApplyAttributes() {
  log10ZeroXFreq = std::log10(static_cast<double>(std::max<int32_t>(zeroXFreq, 1)));
}

void EqLayout::Update(const EqRect& windowRect) {
  rect = windowRect;
  const int32_t height = rect.Height();
  rowHeight = nKedu > 0 ? std::max<int32_t>((height - tdist - bdist) / nKedu, 0) : 0;
  bottomMargin = height - tdist - nKedu * rowHeight;
  plotWidth = std::max<int32_t>(rect.Width() - ldist - rdist, 0);
  plotHeight = height - tdist - bottomMargin;

  const double decades = std::log10(kEqTopFrequency) - log10ZeroXFreq;
  pxPerDecade = decades > 0.0 ? plotWidth / decades : 0.0;
  pxPerPoint = plotWidth * 0.0009765625;
  pxPerDb = dbMax != dbMin ? plotHeight / static_cast<double>(dbMax - dbMin) : 0.0;
}

int32_t EqLayout::XAtFrequency(double hz) const {
  // A corner of 0 Hz is a switched-off high-pass: its thumb waits at the plot's left
  // edge, where the user can grab it again.
  if (!(hz > 0.0)) return rect.left + ldist;
  return rect.left + ldist + RoundPixel((std::log10(hz) - log10ZeroXFreq) * pxPerDecade);
}

int32_t EqLayout::YAtGain(double db) const {
  return rect.top + tdist + RoundPixel((dbMax - db) * pxPerDb);
}

int32_t EqLayout::XAtFrequencyTruncated(double hz) const {
  if (!(hz > 0.0)) return rect.left + ldist;
  return rect.left + ldist + TruncatePixel((std::log10(hz) - log10ZeroXFreq) * pxPerDecade);
}

int32_t EqLayout::YAtGainTruncated(double db) const {
  return rect.top + tdist + TruncatePixel((dbMax - db) * pxPerDb);
}

double EqLayout::FrequencyAtX(int32_t x) const {
  if (pxPerDecade <= 0.0) return std::pow(10.0, log10ZeroXFreq);
  return std::pow(10.0, (x - rect.left - ldist) / pxPerDecade + log10ZeroXFreq);
}

double EqLayout::GainAtY(int32_t y) const {
  if (pxPerDb == 0.0) return dbMax;
  return dbMax - (y - rect.top - tdist) / pxPerDb;
}

int32_t EqLayout::CrossoverThumbY() const {
  return rect.top + tdist + RoundPixel((dbMax + 15) * pxPerDb);
}

int32_t EqLayout::DbStep() const { return nKedu > 0 ? (dbMax - dbMin) / nKedu : 0; }

bool EqLayout::IsDbLabelled(int32_t value) const {
  if (dbKeduVal == 0) return value == 0;
  return value % dbKeduVal == 0;
}

int32_t EqLayout::GridLineX(double hz) const {
  const double decades = std::log10(kEqTopFrequency) - log10ZeroXFreq;
  if (decades <= 0.0 || !(hz > 0.0)) return rect.left + ldist;
  return rect.left + ldist +
         TruncatePixel((std::log10(hz) - log10ZeroXFreq) * plotWidth / decades);
}

double EqLayout::CurveZeroY(int32_t layerTop) const {
  return std::trunc(dbMax * pxPerDb) + tdist + layerTop;
}

void EqLayout::BuildCurve(const double* curve, int32_t layerLeft, int32_t layerTop,
                          QPointF* points) const {
  const double x0 = layerLeft + ldist;
  const double y0 = CurveZeroY(layerTop);
  for (int j = 0; j < kEqCurvePoints; ++j) {
    const double db = curve != nullptr ? curve[j] : 0.0;
    points[j] = QPointF(x0 + j * pxPerPoint, y0 - pxPerDb * db);
  }
}

void EqLayout::BuildFill(const double* response, bool toZeroLine, int32_t layerLeft,
                         int32_t layerTop, QPointF* points) const {
  const double x0 = layerLeft + ldist;
  const double y0 = CurveZeroY(layerTop);
  const double yBottom = static_cast<double>(plotHeight) + tdist + layerTop;
  const double base = toZeroLine ? dbMax * pxPerDb + tdist + layerTop : yBottom;
  points[0] = QPointF(x0, base);
  for (int j = 0; j < kEqCurvePoints; ++j) {
    const double y = std::trunc(y0 - pxPerDb * response[j]);
    points[j + 1] = QPointF(x0 + j * pxPerPoint, std::min(y, yBottom));
  }
  points[kEqFillPoints - 1] = QPointF(points[kEqCurvePoints].x(), base);
}

}  // namespace velmora::ui
