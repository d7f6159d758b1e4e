#pragma once
// The program's caption for the dialogs that are plain Qt dialogs (a table, a long
// report): the same bar as every layout dialog has, built from the same elements —
// the title on the caption colour, dragging it moves the dialog, and the close button
// rejects the dialog as Escape does. The window manager's decoration goes; a grip in
// the bottom right corner resizes the dialog.

#include <QString>

class QDialog;
class QVBoxLayout;

namespace velmora::ui {

/// Makes dialog frameless with the program's caption showing title and answers the
/// layout below it for the dialog's content. Without a toolkit application the dialog
/// keeps its native decoration and the layout is simply the dialog's.
QVBoxLayout* SetProgramCaption(QDialog& dialog, const QString& title);

}  // namespace velmora::ui
