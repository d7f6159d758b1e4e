#pragma once
// Small helpers the panels share for reading and writing their controls. Every one
// accepts a null control and then does nothing (or reads as empty).

#include <string>

class QAbstractButton;
class QWidget;

namespace velmora::ui {

class SComboBox;
class SEdit;
class SFieldGrid;
class SkSlider;
class SWindow;

/// The edit's text with surrounding blanks removed, in UTF-8; empty without an edit.
[[nodiscard]] std::string EditString(const SEdit* edit);
/// The edit's leading number (a unit after it ignored); 0 when the text has none.
[[nodiscard]] double EditNumber(const SEdit* edit);
/// The leading number of a field grid's cell id (as EditNumber of a field).
[[nodiscard]] double EditNumber(const SFieldGrid* grid, int id);
/// Sets the text of any toolkit control from UTF-8.
void SetText(SWindow* window, const std::string& text);
/// Sets the text of a field grid's cell id from UTF-8.
void SetText(SFieldGrid* grid, int id, const std::string& text);
void SetChecked(QAbstractButton* button, bool checked);
[[nodiscard]] bool IsChecked(const QAbstractButton* button);
void SetSliderValue(SkSlider* slider, int value);
void SetComboSel(SComboBox* combo, int index);
void SetEnabled(QWidget* widget, bool enabled);
void SetEnabled(SFieldGrid* grid, int id, bool enabled);
void SetVisible(QWidget* widget, bool visible);
/// printf-style formatting into a std::string (the display formats of the panels).
[[nodiscard]] std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velmora::ui
