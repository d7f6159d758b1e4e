#pragma once
// SFieldGrid ("fieldgrid"): rows of numeric entry fields painted as one widget. Each
// cell stands for the edit2 field of its id (its row's first id + its column) and looks
// as that field did; when a cell takes the keyboard focus (a click, Tab, the arrow
// keys) the grid lays its one editor, an SEdit2 made when first needed, over the cell.
// The editor takes the cell's id, so what a cell raises (EventSetFocus, EventKillFocus
// on leaving it and on Return, EventEditValueChanging for the wheel and Up and Down)
// carries the ids the fields did. The wheel over a cell the editor is not on steps
// that cell without the focus, as it stepped the field.
//
//   <fieldgrid columns="31" cellSize="30,20" pitch="31,22" columnFocusNext="2100">
//     <row id="5000" text="20" font="size:9" textMargin="0" focusSkin="skin_edit_focus"
//          enable="0"/>
//   </fieldgrid>
//
// A row takes the attributes of the field its cells stand for (id, text, enable, font,
// textMargin, align, focusSkin, skin); the grid's colorText and colorBkgnd are its
// cells'. With columnFocusNext, Tab visits the cells of column c, top to bottom, just
// before the window with id columnFocusNext + c (and Shift+Tab from that window goes
// back into them); without it the grid is one stop of the Tab order where it stands,
// visited column by column.

#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

class ISkinObj;
class SEdit2;

class SFieldGrid : public QWidget, public SWindow, public IFocusFields {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "fieldgrid";

  explicit SFieldGrid(QWidget* parent = nullptr);
  ~SFieldGrid() override;

  [[nodiscard]] QString GetClassName() const override { return kClassName; }
  /// columns, cellSize ("w,h"), pitch ("x,y": from one cell's corner to the next's),
  /// columnFocusNext; the rest goes to SWindow.
  bool SetAttribute(const QString& name, const QString& value) override;
  /// Takes each <row> element.
  bool OnXmlChild(const pugi::xml_node& child) override;
  [[nodiscard]] bool LaysOutChildren() const override { return true; }

  [[nodiscard]] bool HasCell(int id) const;
  /// What the cell shows; on the editor's cell, what is typed there.
  [[nodiscard]] QString CellText(int id) const;
  /// Sets the cell's text as written (a cell's text is content, not translated).
  void SetCellText(int id, const QString& text);
  [[nodiscard]] bool IsCellEnabled(int id) const;
  void SetCellEnabled(int id, bool enabled);
  /// The cell's place in the grid; empty for an unknown id.
  [[nodiscard]] QRect CellRect(int id) const;

  /// Lays the editor over the cell without giving it the focus and answers it (null
  /// for an unknown id). A cell the editor leaves with the focus is committed as when
  /// the focus leaves a field.
  SEdit2* EditCell(int id);
  /// The editor, or null before any cell took the focus; its id is its cell's.
  [[nodiscard]] SEdit2* Editor() const { return m_editor; }

  bool MoveFieldFocus(QWidget* from, bool next) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  struct Cell {
    QString text;
    bool enabled = true;
  };
  struct Row {
    int firstId = 0;
    QString text;
    bool enabled = true;
    QFont font;
    int textMargin = 3;  // as SEdit's default
    Qt::Alignment align = Qt::AlignCenter;
    QString focusSkin;
    QString skin;
    std::vector<Cell> cells;
  };
  struct Place {
    int row = -1;
    int column = -1;
    [[nodiscard]] bool Valid() const { return row >= 0; }
    bool operator==(const Place&) const = default;
  };

  [[nodiscard]] Place PlaceOf(int id) const;
  [[nodiscard]] Place PlaceAt(const QPoint& point) const;
  [[nodiscard]] int IdOf(Place place) const;
  [[nodiscard]] QRect RectOf(Place place) const;
  [[nodiscard]] const Cell& CellOf(Place place) const;
  [[nodiscard]] Cell& CellOf(Place place);
  [[nodiscard]] Place EditorPlace() const;
  /// The first (or last) enabled cell of a column; of the whole grid for column -1.
  [[nodiscard]] Place EdgeCell(int column, bool first) const;
  /// The enabled cell after (or before) place in the Tab order: within its column
  /// when the columns have followers, else through the whole grid.
  [[nodiscard]] Place StepFrom(Place place, bool next) const;
  /// The window that follows column's cells in the Tab order; null without followers.
  [[nodiscard]] QWidget* Follower(int column) const;
  [[nodiscard]] int ColumnFollowedBy(const QWidget* widget) const;
  /// The next (or previous) widget of the Tab order after from, as Qt's own Tab would
  /// find it, passing over the editor (and the grid itself unless withGrid).
  [[nodiscard]] QWidget* TabNeighbour(QWidget* from, bool next, bool withGrid) const;
  /// The first (forward) or last cell of the first column with enabled cells whose
  /// follower lies on the focus chain from start to natural (forward: natural
  /// included; back: natural excluded).
  [[nodiscard]] Place EntryOnTheWay(QWidget* start, QWidget* natural, bool next) const;
  /// Lays the editor over the cell (making it first), and gives it the focus for
  /// reason unless reason is Qt::NoFocusReason.
  void PlaceEditor(Place place, Qt::FocusReason reason);
  void ApplyRowLook(const Row& row);
  void PaintCell(QPainter& painter, const Row& row, Place place) const;
  void ForwardMouse(QMouseEvent* event);

  int m_columns = 1;
  QSize m_cellSize{30, 20};
  QSize m_pitch{31, 22};
  int m_columnFocusNext = 0;
  std::vector<Row> m_rows;
  SEdit2* m_editor = nullptr;
  Place m_editorPlace;
  int m_editorLookRow = -1;   // the row whose attributes the editor carries
  bool m_mouseToEditor = false;  // a press on a cell went to the editor: so do its moves
  bool m_ibeam = false;
};

/// For what addresses fields by id (tests, the screenshots): the control with the id
/// below host, or, for a cell of a field grid, the grid's editor laid over that cell
/// (SFieldGrid::EditCell). Null when there is neither.
[[nodiscard]] SWindow* FindFieldByID(const SHostWnd& host, int id);
/// The text the control or grid cell with the id shows (the editor stays where it is);
/// nothing when there is neither.
[[nodiscard]] std::optional<QString> FieldText(const SHostWnd& host, int id);

}  // namespace velmora::ui
