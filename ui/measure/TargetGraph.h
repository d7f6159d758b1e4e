#pragma once
// CTargetGraph: the drawn target of the auto-tune, a small graph of level over frequency
// (20 Hz to 20 kHz on a log scale, -12 to +12 dB). A press on empty ground adds a point
// there, a point is dragged with the left button and removed with the right one (one
// point always stays). Between the points the target runs straight in log frequency
// and is held beyond the first and the last, as a target file is read.

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "measure/MeasuredResponse.h"

namespace velmora::ui {

class CTargetGraph final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kLowHz = 20.0;
  static constexpr double kHighHz = 20000.0;
  static constexpr double kRangeDb = 12.0;

  explicit CTargetGraph(QWidget* parent = nullptr);

  using Point = std::pair<double, double>;  ///< (Hz, dB), in rising frequency
  [[nodiscard]] const std::vector<Point>& Points() const { return m_points; }
  void SetPoints(std::vector<Point> points);
  /// The target the points draw.
  [[nodiscard]] MeasuredResponse Response() const;
  /// The points as a target file ("frequency dB" lines, a comment first).
  [[nodiscard]] std::string FileText() const;

  /// Where (Hz, dB) is drawn, and back.
  [[nodiscard]] QPointF At(double hz, double db) const;
  [[nodiscard]] Point ValueAt(QPointF position) const;

  [[nodiscard]] QSize sizeHint() const override { return {360, 130}; }

 Q_SIGNALS:
  /// A point was added, moved or removed.
  void Changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] QRectF Plot() const;
  /// The point within reach of position; -1 when none.
  [[nodiscard]] int PointNear(QPointF position) const;
  /// Moves point i to value, kept between its neighbours.
  void MovePoint(int i, Point value);

  std::vector<Point> m_points;
  int m_dragged = -1;
};

}  // namespace velmora::ui
