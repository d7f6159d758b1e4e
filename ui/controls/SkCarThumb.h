#pragma once
// SkCarThumb ("skcarthumb"): a draggable marker of the car view: data 0 is the
// listener, data 1 … 31 speaker n. While dragged it hands the point to its car view,
// which clamps it into the car and recomputes the delays, and then follows the clamped
// point itself.

#include <QColor>
#include <QPoint>
#include <QWidget>

#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

class SkCar;

class SkCarThumb : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skcarthumb";

  explicit SkCarThumb(QWidget* parent = nullptr);
  ~SkCarThumb() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// percentFloat, xFloat, yFloat, centerColor; the rest goes to SWindow.
  bool SetAttribute(const QString& name, const QString& value) override;

  void SetOwner(SkCar* owner);
  [[nodiscard]] SkCar* Owner() const;

  /// Centres the thumb on point, given in the car view's coordinates (the parent's
  /// while it has no car view), keeping its size; remembers where it sits in the parent
  /// for the next relayout.
  void SetCenter(QPoint point);
  /// The centre in the car view's coordinates (integer midpoint of the edges).
  [[nodiscard]] QPoint Center() const;
  /// The parent changed its size: keep the thumb's place, by fractions with
  /// percentFloat 1, else by its distance from the parent's left and bottom edges.
  void Relayout();
  /// Takes the size the layout gave ("size" or "pos" width and height).
  void ApplyLayoutSize();

  [[nodiscard]] bool IsDragging() const { return m_dragging; }
  [[nodiscard]] int PercentFloat() const { return m_percentFloat; }
  [[nodiscard]] float XFloat() const { return m_xFloat; }
  [[nodiscard]] float YFloat() const { return m_yFloat; }
  [[nodiscard]] QPoint Offset() const { return m_offset; }
  [[nodiscard]] QColor CenterColor() const { return m_centerColor; }

  [[nodiscard]] QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  /// The widget whose coordinates the thumb's points are in.
  [[nodiscard]] QWidget* Reference() const;
  void WatchParent();
  void PaintWithoutSkin(QPainter& painter);

  int m_percentFloat = 0;
  float m_xFloat = 0.0f;
  float m_yFloat = 0.0f;
  QColor m_centerColor{0xc8, 0xc8, 0xc8, 0x00};
  SkCar* m_owner = nullptr;
  QPoint m_offset;
  QWidget* m_watchedParent = nullptr;
  bool m_dragging = false;
  QPoint m_clickOffset;
};

}  // namespace velmora::ui
