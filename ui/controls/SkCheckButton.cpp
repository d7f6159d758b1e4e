/*
 * Adds the class name "check" to those of the state button and makes the toggle on a click depend
 * on IsAutoCheck().
 */
#include "ui/controls/SkCheckButton.h"

namespace velmora::ui {

SkCheckButton::SkCheckButton(QWidget* parent) : SkStateButton(parent) {}

SkCheckButton::~SkCheckButton() = default;

bool SkCheckButton::IsClass(const QString& className) const {
  return className.compare(QLatin1String("check"), Qt::CaseInsensitive) == 0 ||
         SkStateButton::IsClass(className);
}

void SkCheckButton::nextCheckState() {
  // Without autoCheck the checked state stays as it was.
  if (IsAutoCheck()) setChecked(!isChecked());
}

}  // namespace velmora::ui
