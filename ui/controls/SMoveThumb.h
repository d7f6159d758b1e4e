#pragma once
// SMoveThumb ("moveThumb"): a small draggable marker of the EQ graph. While it is
// dragged it only proposes a new centre (EventThumbMoving); whoever handles the event
// decides the value and places the thumb back with SetCenter.

#include <QColor>
#include <QPoint>
#include <QWidget>

#include "ui/controls/EqLayout.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

/// The window whose client space the graph's coordinates are in: the nearest
/// ancestor that receives the controls' events (the host window), else the top-level.
[[nodiscard]] QWidget* EqHostOf(const QWidget* widget);
/// A widget's rectangle in its host's client coordinates.
[[nodiscard]] EqRect EqHostRectOf(const QWidget* widget);

class SMoveThumb : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "moveThumb";

  explicit SMoveThumb(QWidget* parent = nullptr);
  ~SMoveThumb() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  bool SetAttribute(const QString& name, const QString& value) override;

  /// Centres the thumb on (x, y) in host client coordinates, keeping its size, and
  /// remembers where it sits as a fraction of its parent.
  void SetCenter(int x, int y);
  /// The thumb's centre in host client coordinates (integer midpoint of its edges).
  [[nodiscard]] QPoint Center() const;
  /// The thumb's rectangle in host client coordinates.
  [[nodiscard]] EqRect HostRect() const;

  /// The parent was laid out anew: keep the thumb's relative place inside it.
  void OnRelayout(const EqRect& parentRect);

  [[nodiscard]] float XFloat() const { return m_xFloat; }
  [[nodiscard]] float YFloat() const { return m_yFloat; }
  [[nodiscard]] bool CanXMove() const { return m_canXMove != 0; }
  [[nodiscard]] bool CanYMove() const { return m_canYMove != 0; }
  [[nodiscard]] QColor CenterColor() const { return m_centerColor; }
  [[nodiscard]] bool IsDragging() const { return m_dragging != 0; }
  [[nodiscard]] int BandIndex() const { return m_bandIndex; }
  void SetBandIndex(int band) { m_bandIndex = band; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  [[nodiscard]] QPoint ToHost(QPoint local) const;

  float m_xFloat = 0.0f;
  float m_yFloat = 0.0f;
  int32_t m_canXMove = 1;
  int32_t m_canYMove = 1;
  int32_t m_canOutsize = 0;
  QColor m_centerColor{0xc8, 0xc8, 0xc8, 0x00};
  EqRect m_parentRect;
  int32_t m_dragging = 0;
  QPoint m_clickOffset;
  int32_t m_bandIndex = -1;
};

}  // namespace velmora::ui
