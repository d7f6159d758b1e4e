/*
 * Adds mutual exclusion to the checkable base button. A click or the arrival of focus checks the
 * button, and the toggled signal that follows unchecks the other radio buttons under the same
 * parent. The group is searched for at that moment, so no list of members has to be maintained.
 */
#include "ui/controls/SkRadioButton.h"

#include <QPainter>

#include "ui/controls/ControlSupport.h"

namespace velmora::ui {

SkRadioButton::SkRadioButton(QWidget* parent) : SkStateButton(parent) {
  // The base constructor connected its own toggled handler first, so this button's state event
  // goes out before the siblings are unchecked.
  connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
    if (checked) UncheckSiblings();
  });
}

SkRadioButton::~SkRadioButton() = default;

bool SkRadioButton::IsClass(const QString& className) const {
  return className.compare(QLatin1String("radio"), Qt::CaseInsensitive) == 0 ||
         SkStateButton::IsClass(className);
}

void SkRadioButton::nextCheckState() {
  if (IsAutoCheck() && !isChecked()) setChecked(true);
}

void SkRadioButton::focusInEvent(QFocusEvent* event) {
  if (IsAutoCheck() && !isChecked()) setChecked(true);
  SkStateButton::focusInEvent(event);
}

void SkRadioButton::UncheckSiblings() {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return;
  for (QObject* child : parent->children()) {
    auto* sibling = qobject_cast<SkRadioButton*>(child);
    // This emits toggled(false) on the sibling, which its handler ignores, so the unchecking
    // doesn't cascade.
    if (sibling != nullptr && sibling != this && sibling->isChecked()) sibling->setChecked(false);
  }
}

void SkRadioButton::PaintWithoutSkin(QPainter& painter) {
  // A round indicator at the left, the text centred in the rest.
  const int diameter = std::min(14, height() - 4);
  // At a height of 22 the diameter is 14 and the ring starts at y = 4.5.
  const QRectF ring(3.5, (height() - diameter) / 2.0 + 0.5, diameter - 1.0, diameter - 1.0);
  painter.setPen(QPen(isChecked() ? panel::AccentHot() : panel::TextDim(), 1.2));
  painter.setBrush(underMouse() && isEnabled() ? panel::PanelRaised() : panel::Background());
  painter.drawEllipse(ring);
  if (isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? panel::Accent() : panel::TextDim());
    painter.drawEllipse(ring.adjusted(3.0, 3.0, -3.0, -3.0));
  }
  PaintText(painter, rect().adjusted(diameter + 6, 0, 0, 0));
}

}  // namespace velmora::ui
