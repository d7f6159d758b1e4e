/*
 * Reads and writes the toolkit controls for the panels, converting between UTF-8 std::string and
 * Qt strings. The text readers trim what they find and can take a leading number from it, the
 * writers pass a value on to the control, and Format builds the texts to show. Nothing here keeps
 * state between calls.
 */
#include "ui/mainwnd/ControlText.h"

#include <QAbstractButton>

#include <cstdarg>
#include <cstdio>

#include "effect/Conversions.h"
#include "ui/controls/SFieldGrid.h"
#include "ui/controls/SkSlider.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {

std::string EditString(const SEdit* edit) {
  if (edit == nullptr) return {};
  return edit->text().trimmed().toStdString();
}

// No edit, an empty text and a text without a number all give 0.0, so a caller cannot tell them
// from a typed 0.
double EditNumber(const SEdit* edit) { return ParseLeadingNumber(EditString(edit)).value_or(0.0); }

double EditNumber(const SFieldGrid* grid, int id) {
  if (grid == nullptr) return 0.0;
  return ParseLeadingNumber(grid->CellText(id).trimmed().toStdString()).value_or(0.0);
}

void SetText(SWindow* window, const std::string& text) {
  if (window != nullptr) window->SetWindowText(QString::fromStdString(text));
}

void SetText(SFieldGrid* grid, int id, const std::string& text) {
  if (grid != nullptr) grid->SetCellText(id, QString::fromStdString(text));
}

void SetChecked(QAbstractButton* button, bool checked) {
  if (button != nullptr && button->isChecked() != checked) button->setChecked(checked);
}

bool IsChecked(const QAbstractButton* button) { return button != nullptr && button->isChecked(); }

void SetSliderValue(SkSlider* slider, int value) {
  if (slider != nullptr) slider->SetValue(value);
}

void SetComboSel(SComboBox* combo, int index) {
  if (combo != nullptr) combo->SetCurSel(index);
}

void SetEnabled(QWidget* widget, bool enabled) {
  if (widget != nullptr) widget->setEnabled(enabled);
}

void SetEnabled(SFieldGrid* grid, int id, bool enabled) {
  if (grid != nullptr) grid->SetCellEnabled(id, enabled);
}

void SetVisible(QWidget* widget, bool visible) {
  if (widget != nullptr) widget->setVisible(visible);
}

std::string Format(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length the whole text needs, not what fitted: for 200 characters n is
  // 200 and the first 127 are returned. A negative n is a formatting error and gives an empty
  // string.
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return {};
  return std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

}  // namespace velmora::ui
