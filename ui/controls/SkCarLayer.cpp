/*
 * Keeps plain pointers to the layout and the car view without owning them, so both must stay valid
 * until SetLayout replaces them.
 */
#include "ui/controls/SkCarLayer.h"

namespace velmora::ui {

SkCarLayer::SkCarLayer(QWidget* parent) : QWidget(parent), SWindow(this) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
}

SkCarLayer::~SkCarLayer() = default;

void SkCarLayer::SetLayout(const CarLayout* layout, const QWidget* car) {
  m_layout = layout;
  m_car = car;
  update();
}

QPoint SkCarLayer::OffsetInCar() const {
  // mapTo needs m_car to be an ancestor of this widget.
  return m_car != nullptr && m_car != this ? mapTo(m_car, QPoint(0, 0)) : QPoint(0, 0);
}

}  // namespace velmora::ui
