#pragma once
// SkCarLayer: what the car view's painting children share. A layer is a transparent
// child the size of the car view that lets the mouse through, paints from the car
// view's CarLayout in the car view's coordinates and changes nothing.

#include <QPoint>
#include <QWidget>

#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

struct CarLayout;

class SkCarLayer : public QWidget, public SWindow {
  Q_OBJECT

 public:
  /// The layout to paint and the car view whose coordinates it is in (null: the
  /// layer's own coordinates are the car view's).
  void SetLayout(const CarLayout* layout, const QWidget* car = nullptr);

 protected:
  explicit SkCarLayer(QWidget* parent);
  ~SkCarLayer() override;

  /// The layout to paint; null until the car view hands it over.
  [[nodiscard]] const CarLayout* Layout() const { return m_layout; }
  /// Where the layer's top-left corner lies in the car view: a painter translated by
  /// minus this draws in the layout's pixels.
  [[nodiscard]] QPoint OffsetInCar() const;

 private:
  const CarLayout* m_layout = nullptr;
  const QWidget* m_car = nullptr;
};

}  // namespace velmora::ui
