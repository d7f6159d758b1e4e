// Geometry of the EQ graph: row division, the four mappings, grid lines and the point
// arrays the curve layer draws.

#include "ui/controls/EqLayout.h"
#include "ui/controls/Polyline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <vector>

namespace velmora::ui {
namespace {

// The graph of the main window: 205 px high, at (10, 100) in its host window.
EqLayout MainWindowLayout(int32_t width = 840, int32_t height = 205) {
  EqLayout layout;
  layout.ldist = 36;
  layout.tdist = 13;
  layout.rdist = 5;
  layout.bdist = 15;
  layout.dbMax = 20;
  layout.dbMin = -20;
  layout.nKedu = 8;
  layout.dbKeduVal = 10;
  layout.zeroXFreq = 17;
  layout.ApplyAttributes();
  layout.Update(EqRect{10, 100, 10 + width, 100 + height});
  return layout;
}

struct RowCase {
  int32_t height;
  int32_t tdist;
  int32_t bdist;
  int32_t nKedu;
  int32_t rowHeight;
  int32_t bottomMargin;
  int32_t plotHeight;
};

class EqLayoutRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(EqLayoutRows, DividesTheHeightIntoWholeRows) {
  const RowCase& c = GetParam();
  EqLayout layout;
  layout.tdist = c.tdist;
  layout.bdist = c.bdist;
  layout.nKedu = c.nKedu;
  layout.dbMax = 20;
  layout.dbMin = -20;
  layout.ApplyAttributes();
  layout.Update(EqRect{0, 50, 600, 50 + c.height});
  EXPECT_EQ(layout.rowHeight, c.rowHeight);
  EXPECT_EQ(layout.bottomMargin, c.bottomMargin);
  EXPECT_EQ(layout.plotHeight, c.plotHeight);
  EXPECT_EQ(layout.tdist + layout.plotHeight + layout.bottomMargin, c.height);
  if (c.rowHeight > 0) {
    EXPECT_GE(layout.bottomMargin, c.bdist);
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, EqLayoutRows,
                         ::testing::Values(
                             // The main window's graph: the remainder of 5 px goes below.
                             RowCase{205, 13, 15, 8, 22, 16, 176},
                             RowCase{204, 13, 15, 8, 22, 15, 176},
                             RowCase{212, 13, 15, 8, 23, 15, 184},
                             RowCase{200, 18, 16, 12, 13, 26, 156},
                             // Too small for any row: nothing negative, no division.
                             RowCase{20, 13, 15, 8, 0, 7, 0}));

TEST(EqLayout, MainWindowScales) {
  const EqLayout layout = MainWindowLayout();
  EXPECT_EQ(layout.plotWidth, 840 - 36 - 5);
  EXPECT_DOUBLE_EQ(layout.pxPerDb, 176.0 / 40.0);
  EXPECT_DOUBLE_EQ(layout.pxPerPoint, 799.0 / 1024.0);
  EXPECT_NEAR(layout.pxPerDecade, 799.0 / 3.1498, 0.05);
}

TEST(EqLayout, AxesEndsMapToThePlotEdges) {
  const EqLayout layout = MainWindowLayout();
  const int32_t left = 10 + 36;
  const int32_t top = 100 + 13;
  EXPECT_EQ(layout.XAtFrequency(17), left);
  EXPECT_EQ(layout.XAtFrequency(24000), left + layout.plotWidth);
  EXPECT_EQ(layout.YAtGain(20), top);
  EXPECT_EQ(layout.YAtGain(0), top + 88);
  EXPECT_EQ(layout.YAtGain(-20), top + 176);
  EXPECT_DOUBLE_EQ(layout.GainAtY(top), 20.0);
  EXPECT_DOUBLE_EQ(layout.GainAtY(top + 176), -20.0);
  EXPECT_NEAR(layout.FrequencyAtX(left), 17.0, 1e-9);
  EXPECT_NEAR(layout.FrequencyAtX(left + layout.plotWidth), 24000.0, 1e-6);
  // The crossover thumbs ride on the -15 dB level.
  EXPECT_EQ(layout.CrossoverThumbY(), layout.YAtGain(-15));
  EXPECT_EQ(layout.CrossoverThumbY(), top + 154);
}

TEST(EqLayout, MappingsRoundTripWithinHalfAPixel) {
  const EqLayout layout = MainWindowLayout();
  const double pxPerDecade = layout.pxPerDecade;
  for (double hz : {20.0, 31.5, 63.0, 125.0, 1000.0, 4567.0, 19999.0}) {
    const double back = layout.FrequencyAtX(layout.XAtFrequency(hz));
    EXPECT_LE(std::abs(std::log10(back) - std::log10(hz)) * pxPerDecade, 0.5) << hz;
  }
  for (double db : {-20.0, -12.3, -0.2, 0.0, 0.3, 6.0, 19.9}) {
    const double back = layout.GainAtY(layout.YAtGain(db));
    EXPECT_LE(std::abs(back - db) * layout.pxPerDb, 0.5) << db;
  }
  // Rounding is half up: a value 0.4 px below a pixel boundary goes to it.
  EXPECT_EQ(layout.YAtGain(20.0 - 0.6 / layout.pxPerDb), 113 + 1);
  EXPECT_EQ(layout.YAtGain(20.0 - 0.4 / layout.pxPerDb), 113);
}

TEST(EqLayout, SwitchedOffHighPassSitsAtThePlotsLeftEdge) {
  const EqLayout layout = MainWindowLayout();
  EXPECT_EQ(layout.XAtFrequency(0.0), 10 + 36);
  EXPECT_EQ(layout.XAtFrequency(-5.0), 10 + 36);
  EXPECT_EQ(layout.XAtFrequency(std::nan("")), 10 + 36);
}

TEST(EqLayout, FrequencyGridStartsAtTheLeftEdge) {
  const EqLayout layout = MainWindowLayout();
  EXPECT_EQ(layout.GridLineX(17), 10 + 36);
  // 20 Hz lies 0.0706 decades right of 17 Hz: 2.24 % of the 3.1498-decade plot.
  const double share = (layout.GridLineX(20) - 46) / static_cast<double>(layout.plotWidth);
  EXPECT_NEAR(share, 0.0224, 0.0015);
  // Lines are truncated, thumbs rounded; both stay within one pixel of each other.
  for (const EqFrequencyLine& line : kEqFrequencyLines) {
    EXPECT_LE(std::abs(layout.GridLineX(line.hz) - layout.XAtFrequency(line.hz)), 1) << line.hz;
  }
  int32_t previous = layout.GridLineX(17);
  for (const EqFrequencyLine& line : kEqFrequencyLines) {
    EXPECT_GT(layout.GridLineX(line.hz), previous) << line.hz;
    previous = layout.GridLineX(line.hz);
  }
  EXPECT_LT(layout.GridLineX(20000), 10 + 36 + layout.plotWidth);
}

TEST(EqLayout, DbRowsAndLabels) {
  const EqLayout layout = MainWindowLayout();
  EXPECT_EQ(layout.DbStep(), 5);
  std::vector<int32_t> labelled;
  for (int32_t row = 0, value = layout.dbMax; row <= layout.nKedu; ++row, value -= layout.DbStep()) {
    if (layout.IsDbLabelled(value)) labelled.push_back(value);
  }
  EXPECT_EQ(labelled, (std::vector<int32_t>{20, 10, 0, -10, -20}));

  // A label interval of 0 (a maximum gain of 1 dB halves to 0) labels the 0 dB row
  // only instead of dividing by zero.
  EqLayout coarse = layout;
  coarse.dbKeduVal = 0;
  EXPECT_TRUE(coarse.IsDbLabelled(0));
  EXPECT_FALSE(coarse.IsDbLabelled(5));
}

TEST(EqLayout, DegenerateAttributesGiveFiniteMappings) {
  EqLayout layout = MainWindowLayout();
  layout.nKedu = 0;
  layout.dbMin = layout.dbMax;
  layout.zeroXFreq = 0;
  layout.ApplyAttributes();
  layout.Update(layout.rect);
  EXPECT_EQ(layout.rowHeight, 0);
  EXPECT_EQ(layout.DbStep(), 0);
  EXPECT_DOUBLE_EQ(layout.pxPerDb, 0.0);
  EXPECT_TRUE(std::isfinite(layout.GainAtY(150)));
  EXPECT_TRUE(std::isfinite(layout.FrequencyAtX(300)));
  EXPECT_TRUE(std::isfinite(layout.log10ZeroXFreq));

  // An axis that starts above the plot's top frequency has no width to map.
  EqLayout inverted = MainWindowLayout();
  inverted.zeroXFreq = 30000;
  inverted.ApplyAttributes();
  inverted.Update(inverted.rect);
  EXPECT_DOUBLE_EQ(inverted.pxPerDecade, 0.0);
  EXPECT_DOUBLE_EQ(inverted.FrequencyAtX(500), 30000.0);
}

TEST(EqLayout, CurveLineIsNotLimitedButTheFillIs) {
  const EqLayout layout = MainWindowLayout();
  const int32_t layerLeft = 10;
  const int32_t layerTop = 100;
  std::array<double, kEqCurvePoints> db{};
  db.fill(-30.0);  // 10 dB below the plot's bottom line
  db[0] = 6.0;

  std::array<QPointF, kEqCurvePoints> curve;
  layout.BuildCurve(db.data(), layerLeft, layerTop, curve.data());
  const double zeroLine = std::trunc(20 * layout.pxPerDb) + 13 + layerTop;
  const double plotBottom = 176 + 13 + layerTop;
  EXPECT_DOUBLE_EQ(curve[0].x(), 46.0);
  EXPECT_DOUBLE_EQ(curve[0].y(), zeroLine - 6.0 * layout.pxPerDb);
  EXPECT_DOUBLE_EQ(curve[500].y(), zeroLine + 30.0 * layout.pxPerDb);
  EXPECT_GT(curve[500].y(), plotBottom);
  EXPECT_DOUBLE_EQ(curve[1023].x(), 46.0 + 1023 * layout.pxPerPoint);

  std::array<QPointF, kEqFillPoints> fill;
  layout.BuildFill(db.data(), /*toZeroLine=*/true, layerLeft, layerTop, fill.data());
  EXPECT_DOUBLE_EQ(fill[0].y(), 20 * layout.pxPerDb + 13 + layerTop);
  EXPECT_DOUBLE_EQ(fill[1].y(), std::trunc(zeroLine - 6.0 * layout.pxPerDb));
  for (int j = 2; j <= kEqCurvePoints; ++j) {
    ASSERT_DOUBLE_EQ(fill[j].y(), plotBottom) << j;
  }
  EXPECT_DOUBLE_EQ(fill[1025].x(), fill[1024].x());
  EXPECT_DOUBLE_EQ(fill[1025].y(), fill[0].y());

  // Without records the curve is the flat 0 dB line.
  layout.BuildCurve(nullptr, layerLeft, layerTop, curve.data());
  EXPECT_DOUBLE_EQ(curve[0].y(), zeroLine);
  EXPECT_DOUBLE_EQ(curve[1023].y(), zeroLine);
}

TEST(EqLayout, CrossoverFillClosesAtThePlotBottom) {
  const EqLayout layout = MainWindowLayout();
  // A crossover whose slope is off: a flat response, selected. Its fill covers the
  // whole area between the 0 dB line and the plot bottom.
  std::array<double, kEqCurvePoints> flat{};
  std::array<QPointF, kEqFillPoints> fill;
  layout.BuildFill(flat.data(), /*toZeroLine=*/false, 0, 0, fill.data());
  const double plotBottom = 176 + 13;
  EXPECT_DOUBLE_EQ(fill[0].y(), plotBottom);
  EXPECT_DOUBLE_EQ(fill[1025].y(), plotBottom);
  EXPECT_DOUBLE_EQ(fill[512].y(), std::trunc(20 * layout.pxPerDb) + 13);
}

TEST(EqLayout, QHandleDistanceSpansTheQTable) {
  EXPECT_EQ(QHandleDistance(0), 120);    // Q 0.40
  EXPECT_EQ(QHandleDistance(100), 20);   // Q 128.00
}

// maxvol/minvol and the layout's attributes reach the dB range and the margins: at the
// ends of the int range the mappings stay inside the pixel limit and the grid keeps a
// bounded number of rows.
TEST(EqLayout, ExtremeRangesStayInsideThePixelLimit) {
  const struct {
    int32_t dbMax, dbMin, nKedu, dbKeduVal, ldist, tdist;
  } cases[] = {
      {INT32_MAX, INT32_MIN, 12, 6, 36, 18},
      {INT32_MIN, INT32_MAX, INT32_MAX, -1, INT32_MAX, INT32_MAX},
      {12, -24, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
      {INT32_MAX, INT32_MAX - 1, 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    EqLayout layout = MainWindowLayout();
    layout.dbMax = c.dbMax;
    layout.dbMin = c.dbMin;
    layout.nKedu = c.nKedu;
    layout.dbKeduVal = c.dbKeduVal;
    layout.ldist = c.ldist;
    layout.tdist = c.tdist;
    layout.ApplyAttributes();
    layout.Update(layout.rect);
    EXPECT_LE(layout.Rows(), EqLayout::kMaxRows);
    EXPECT_GE(layout.Rows(), 0);
    for (double db : {0.0, 1e300, -1e300, std::nan("")}) {
      EXPECT_LE(std::abs(layout.YAtGain(db)), kEqPixelLimit) << db;
      EXPECT_LE(std::abs(layout.YAtGainTruncated(db)), kEqPixelLimit) << db;
    }
    EXPECT_LE(std::abs(layout.XAtFrequency(20000)), kEqPixelLimit);
    EXPECT_LE(std::abs(layout.GridLineX(1000)), kEqPixelLimit);
    EXPECT_LE(std::abs(layout.CrossoverThumbY()), kEqPixelLimit);
    (void)layout.DbStep();
    (void)layout.IsDbLabelled(INT32_MIN);
    EXPECT_TRUE(std::isfinite(layout.CurveZeroY(0)));
  }
  EXPECT_EQ(NearestPixel(1e300), static_cast<int32_t>(kEqPixelLimit));
  EXPECT_EQ(NearestPixel(std::nan("")), 0);
}
}  // namespace
}  // namespace velmora::ui

namespace velmora::ui {
namespace {

// The largest distance of any original point from the thinned polyline.
double LargestStray(const std::vector<QPointF>& original, const QPointF* kept, int count) {
  double worst = 0.0;
  for (const QPointF& p : original) {
    double best = 1e9;
    for (int i = 0; i + 1 < count; ++i) {
      const QPointF a = kept[i];
      const QPointF b = kept[i + 1];
      const double dx = b.x() - a.x();
      const double dy = b.y() - a.y();
      const double len2 = dx * dx + dy * dy;
      double t = len2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy)));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

TEST(Polyline, ThinsStraightRunsAndKeepsTheShape) {
  struct Case {
    const char* what;
    std::function<double(int)> y;
    int mostKept;
  };
  const Case cases[] = {
      {"flat 0 dB line", [](int) { return 100.0; }, 40},
      {"peak", [](int i) { return 100.0 - 60.0 * std::exp(-std::pow((i - 500) / 40.0, 2)); }, 400},
      {"steps of whole pixels", [](int i) { return std::trunc(100.0 + 30.0 * std::sin(i / 50.0)); }, 1024},
  };
  for (const Case& c : cases) {
    std::vector<QPointF> original;
    for (int i = 0; i < 1024; ++i) original.emplace_back(10.0 + i * 0.98, c.y(i));
    std::vector<QPointF> points = original;
    const int kept = SimplifyPolyline(points.data(), static_cast<int>(points.size()), 0.1);
    EXPECT_LE(kept, c.mostKept) << c.what;
    EXPECT_GE(kept, 2) << c.what;
    EXPECT_EQ(points[0], original.front()) << c.what;
    EXPECT_EQ(points[static_cast<std::size_t>(kept - 1)], original.back()) << c.what;
    EXPECT_LE(LargestStray(original, points.data(), kept), 0.1 + 1e-9) << c.what;
  }
  std::vector<QPointF> two{{0, 0}, {5, 5}};
  EXPECT_EQ(SimplifyPolyline(two.data(), 2, 0.1), 2);
  EXPECT_EQ(SimplifyPolyline(nullptr, 0, 0.1), 0);
}

}  // namespace
}  // namespace velmora::ui
