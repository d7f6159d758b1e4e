#pragma once
// The program's look, built once: the colours come from the uidef ("uidef:xml_init";
// where the program's uidef lacks one, the toolkit's own), and one application style
// draws the frames of the edit fields and combo boxes from them. No widget carries a
// style sheet: a sheet per field was the dearest part of building the main window.

#include <QColor>
#include <QPalette>

class QMenu;
class QPainter;
class QRect;
class QWidget;

namespace velmora::ui {

/// A colour of the look by its uidef name: the program's uidef, else the toolkit's
/// own uidef; invalid for a name neither knows.
[[nodiscard]] QColor ThemeColor(const char* name);

/// The palette of an edit field or a combo box: its text (ownText, else the uidef
/// "text"), the disabled text, the placeholder, the selection and the list of a combo
/// box's pop-up (the uidef "panel" colour).
[[nodiscard]] QPalette FieldPalette(const QColor& ownText = QColor());

/// Paints the frame and background of an edit field as the application style draws a
/// field's panel: for controls that paint fields of their own. ownBkgnd: the field's
/// colorBkgnd, invalid for the uidef "field" colour.
void PaintFieldPanel(QPainter& painter, const QRect& rect, const QColor& ownBkgnd, bool focused);

/// The look of a pop-up menu: the item height in pixels (0: the text line and 4 px above
/// and below) and the colours; an invalid colour stands for the uidef's own: "text",
/// "panel", "accent" (the highlighted item), "grid" (the frame and the separators) and
/// "text_disabled".
struct MenuLook {
  int itemHeight = 0;
  QColor text;
  QColor bkgnd;
  QColor selBkgnd;
  QColor border;
  QColor disabled;
};

/// Gives menu that look: the colours go into its palette and the application style
/// paints the frame, the items and the separators from it. Sub-menus take theirs on their own.
void ApplyMenuLook(QMenu& menu, const MenuLook& look);

/// Installs the program's application style (once; later calls do nothing). Without a
/// QApplication it does nothing.
void InstallLookStyle();

}  // namespace velmora::ui
