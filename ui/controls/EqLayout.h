#pragma once
// EqLayout: the geometry of the EQ graph. The graph container owns one; its grid and
// curve layers read it. Everything here maps values to pixels and back; nothing here
// computes a filter response.

#include <QPointF>

#include <array>
#include <cstdint>

#include "ui/controls/Geometry.h"

namespace velmora {
struct ChannelResponse;
}

namespace velmora::ui {

/// A window rectangle in host client coordinates.
using EqRect = SRect;

/// Highest frequency of the plot's right edge, Hz.
inline constexpr double kEqTopFrequency = 24000.0;
/// Points of a channel curve and of a section response.
inline constexpr int kEqCurvePoints = 1024;
/// Points of a fill polygon: the curve plus one base point at each end.
inline constexpr int kEqFillPoints = kEqCurvePoints + 2;

/// One labelled vertical line of the frequency grid (label may be null).
struct EqFrequencyLine {
  int32_t hz;
  const char* label;
};

/// The fixed lines of the frequency grid; the plot's left edge (zeroXFreq) comes first
/// and is not part of this table.
inline constexpr std::array<EqFrequencyLine, 28> kEqFrequencyLines{{
    {20, "20Hz"},     {30, nullptr},    {40, nullptr},    {50, "50Hz"},
    {60, nullptr},    {70, nullptr},    {80, nullptr},    {90, nullptr},
    {100, "100Hz"},   {200, "200Hz"},   {300, nullptr},   {400, nullptr},
    {500, "500Hz"},   {600, nullptr},   {700, nullptr},   {800, nullptr},
    {900, nullptr},   {1000, "1kHz"},   {2000, "2kHz"},   {3000, nullptr},
    {4000, nullptr},  {5000, "5kHz"},   {6000, nullptr},  {7000, nullptr},
    {8000, nullptr},  {9000, nullptr},  {10000, "10kHz"}, {20000, "20kHz"},
}};

/// Pixel positions stay this far inside the int range, so that an absurd scale can
/// misplace a mark but never overflow the arithmetic that follows.
inline constexpr double kEqPixelLimit = 1.0e8;

/// v + 0.5 truncated toward zero: the graph's rounding of pixel positions, limited to
/// +-kEqPixelLimit (0 for a value that is not a number).
[[nodiscard]] inline int32_t NearestPixel(double v) {
  if (!(v == v)) return 0;
  const double rounded = v + 0.5;
  return static_cast<int32_t>(rounded < -kEqPixelLimit ? -kEqPixelLimit
                                                       : (rounded > kEqPixelLimit ? kEqPixelLimit : rounded));
}

struct EqLayout {
  /// Most grid rows drawn: more would be thinner than the lines between them on any
  /// screen, and the grid keeps one label per row.
  static constexpr int32_t kMaxRows = 200;

  int32_t ldist = 36;
  int32_t tdist = 18;
  int32_t bdist = 16;
  int32_t rdist = 0;
  int32_t bottomMargin = 0;
  int32_t rowHeight = 0;
  double pxPerPoint = 0.0;
  double pxPerDecade = 0.0;
  double pxPerDb = 0.0;
  int32_t plotWidth = 0;
  int32_t plotHeight = 0;
  int32_t dbMax = 12;
  int32_t dbMin = -24;
  int32_t nKedu = 12;
  int32_t dbKeduVal = 6;
  int32_t zeroXFreq = 10;
  double log10ZeroXFreq = 1.0;
  int32_t current = 0;
  EqRect rect;
  const ChannelResponse* data = nullptr;
  int32_t count = 0;

  /// Recomputes log10(zeroXFreq) after the attributes changed. A zeroXFreq below 1 Hz
  /// has no logarithm worth drawing; the axis then starts at 1 Hz.
  void ApplyAttributes();

  /// Divides the window rectangle into the plot area, the dB rows and the scales.
  /// A row count below 1 or an empty dB range leaves the scales at 0 instead of
  /// dividing by zero.
  void Update(const EqRect& windowRect);

  [[nodiscard]] int32_t XAtFrequency(double hz) const;
  [[nodiscard]] int32_t YAtGain(double db) const;
  /// Inverse of XAtFrequency; zeroXFreq while the plot has no width.
  [[nodiscard]] double FrequencyAtX(int32_t x) const;
  /// Inverse of YAtGain; dbMax while the plot has no height.
  [[nodiscard]] double GainAtY(int32_t y) const;

  /// The same two mappings with the pixel offset truncated instead of rounded (where
  /// the Q handles are first put when they are switched on).
  [[nodiscard]] int32_t XAtFrequencyTruncated(double hz) const;
  [[nodiscard]] int32_t YAtGainTruncated(double db) const;

  /// The point of (hz, db) in host coordinates, unrounded: where XAtFrequency and
  /// YAtGain put them before rounding (hz > 0).
  [[nodiscard]] QPointF PointAt(double hz, double db) const;

  /// Height of the crossover thumbs: the -15 dB level.
  [[nodiscard]] int32_t CrossoverThumbY() const;

  /// Grid rows: nKedu limited to 0..kMaxRows.
  [[nodiscard]] int32_t Rows() const;
  /// dB step between grid rows (integer division, 0 without rows).
  [[nodiscard]] int32_t DbStep() const;
  /// True when the grid row of this value carries a label. Without a label interval
  /// only the 0 dB row is labelled.
  [[nodiscard]] bool IsDbLabelled(int32_t value) const;
  /// x of a frequency grid line (truncated, not rounded).
  [[nodiscard]] int32_t GridLineX(double hz) const;

  /// The 0 dB line of the curves, in a layer whose rectangle starts at (left, top).
  [[nodiscard]] double CurveZeroY(int32_t layerTop) const;
  /// Fills kEqCurvePoints points of a curve. curve may be null (a flat 0 dB line).
  void BuildCurve(const double* curve, int32_t layerLeft, int32_t layerTop,
                  QPointF* points) const;
  /// Fills kEqFillPoints points of the fill polygon of one section response: the
  /// response limited to the plot bottom, closed to the 0 dB line for a band
  /// (toZeroLine) or to the plot bottom for a crossover.
  void BuildFill(const double* response, bool toZeroLine, int32_t layerLeft,
                 int32_t layerTop, QPointF* points) const;
};

/// Distance in pixels of each Q handle from its band thumb for a stored-Q table index.
[[nodiscard]] inline int32_t QHandleDistance(int qIndex) { return 120 - qIndex; }

}  // namespace velmora::ui
