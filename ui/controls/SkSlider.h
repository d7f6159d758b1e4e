#pragma once
// SkSlider ("skslider"): the gain slider. A click on the rail jumps the value to the
// clicked place, a drag moves it by the distance dragged, the wheel and the arrow keys
// step it; every change it makes is reported as EventSliderPos. With showPercent the
// value is shown in a small tip beside the thumb while it is dragged or hovered.

#include <QRect>
#include <QWidget>

#include "ui/toolkit/SWindow.h"

class QLabel;

namespace velmora::ui {

class ISkinObj;

class SkSlider : public QWidget, public SWindow {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "skslider";

  /// What lies under a point: the thumb, the filled part of the rail, the rest of the
  /// rail, or nothing of the slider.
  enum Part : int { kPartNone = -1, kPartRail = 0, kPartFilled = 1, kPartThumb = 2 };

  explicit SkSlider(QWidget* parent = nullptr);
  ~SkSlider() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  [[nodiscard]] bool IsClass(const QString& className) const override;
  /// min, max, value, vertical, showPercent, thumbInRail, bkgndSkin, posSkin,
  /// thumbSkin, focusSkin; the rest goes to SWindow.
  bool SetAttribute(const QString& name, const QString& value) override;

  /// The program's calls: no event is raised.
  void SetRange(int minimum, int maximum);
  void SetValue(int value);
  [[nodiscard]] int GetValue() const { return m_value; }
  [[nodiscard]] int GetMin() const { return m_min; }
  [[nodiscard]] int GetMax() const { return m_max; }
  [[nodiscard]] bool IsVertical() const { return m_vertical; }
  void SetVertical(bool vertical);
  [[nodiscard]] bool IsDragging() const { return m_dragging; }

  /// The rail (the thumb's path), the thumb and the filled part from the minimum end
  /// of the rail to the thumb's centre, in widget coordinates.
  [[nodiscard]] QRect RailRect() const;
  [[nodiscard]] QRect ThumbRect() const;
  [[nodiscard]] QRect FilledRect() const;
  [[nodiscard]] Part HitTest(QPoint point) const;

  /// The shared value tip while it is shown for this slider, else null.
  [[nodiscard]] const QLabel* ValueTip() const;

  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  [[nodiscard]] QSize ThumbSize() const;
  [[nodiscard]] int RailCross() const;
  [[nodiscard]] int Clamp(long long value) const;
  [[nodiscard]] int SkinFrame(const ISkinObj* skin) const;
  /// Stores a value the user made and reports it; false when nothing changed.
  void ChangeByUser(int value, bool report);
  void RaisePos();
  void SetHoverPart(Part part);
  void ShowValueTip();
  void HideValueTip();

  int m_min = 0;
  int m_max = 100;
  int m_value = 0;
  bool m_vertical = false;
  bool m_showPercent = false;
  bool m_thumbInRail = false;
  ISkinObj* m_railSkin = nullptr;
  ISkinObj* m_posSkin = nullptr;
  ISkinObj* m_thumbSkin = nullptr;
  ISkinObj* m_focusSkin = nullptr;

  Part m_hoverPart = kPartNone;
  bool m_dragging = false;
  QPoint m_dragStartPoint;
  int m_dragStartValue = 0;
};

}  // namespace velmora::ui
