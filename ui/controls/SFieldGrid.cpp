#include "ui/controls/SFieldGrid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

#include <pugixml.hpp>

#include "ui/controls/SEdit2.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/UiDef.h"

namespace velmora::ui {
namespace {

// A grid of more cells than this is no layout of fields.
constexpr int kMaxColumns = 256;
constexpr int kMaxRows = 64;
// What QLineEdit keeps between its contents rectangle and the text.
constexpr int kLineHorizontalMargin = 2;

bool ParsePair(const QString& value, int& a, int& b) {
  const QStringList parts = value.split(QLatin1Char(','));
  int x = 0;
  int y = 0;
  if (parts.size() != 2 || !ParseNonNegative(parts[0], x, 4096) || !ParseNonNegative(parts[1], y, 4096)) return false;
  a = x;
  b = y;
  return true;
}

bool ParseHAlign(const QString& value, Qt::Alignment& align) {
  const QString v = value.trimmed().toLower();
  if (v == QLatin1String("left")) {
    align = Qt::AlignLeft | Qt::AlignVCenter;
  } else if (v == QLatin1String("center")) {
    align = Qt::AlignCenter;
  } else if (v == QLatin1String("right")) {
    align = Qt::AlignRight | Qt::AlignVCenter;
  } else {
    return false;
  }
  return true;
}

bool TakesTabFocus(const QWidget* w, const QWidget* window) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(window) &&
         w->window() == window;
}

}  // namespace

SFieldGrid::SFieldGrid(QWidget* parent) : QWidget(parent), SWindow(this) {
  // The grid is a stop of the Tab order only when its columns have no followers.
  setFocusPolicy(Qt::TabFocus);
  setMouseTracking(true);
}

SFieldGrid::~SFieldGrid() = default;

bool SFieldGrid::SetAttribute(const QString& name, const QString& value) {
  if (IsAttr(name, "columns")) {
    int columns = 0;
    if (!ParseNonNegative(value, columns, kMaxColumns) || columns == 0 || !m_rows.empty()) return false;
    m_columns = columns;
    return true;
  }
  if (IsAttr(name, "cellSize")) {
    int w = 0;
    int h = 0;
    if (!ParsePair(value, w, h)) return false;
    m_cellSize = QSize(w, h);
    update();
    return true;
  }
  if (IsAttr(name, "pitch")) {
    int x = 0;
    int y = 0;
    if (!ParsePair(value, x, y)) return false;
    m_pitch = QSize(x, y);
    update();
    return true;
  }
  if (IsAttr(name, "columnFocusNext")) {
    int id = 0;
    if (!ParseDecimal(value, id) || id <= 0) return false;
    m_columnFocusNext = id;
    // The cells are reached at their columns' places, the grid itself is no stop.
    setFocusPolicy(Qt::NoFocus);
    return true;
  }
  return SWindow::SetAttribute(name, value);
}

bool SFieldGrid::OnXmlChild(const pugi::xml_node& child) {
  if (std::strcmp(child.name(), "row") != 0) return false;
  if (static_cast<int>(m_rows.size()) >= kMaxRows) {
    ToolkitLog("SFieldGrid", QStringLiteral("more than %1 rows, row skipped").arg(kMaxRows));
    return true;
  }
  Row row;
  row.font = font();
  for (const pugi::xml_attribute& attr : child.attributes()) {
    const QString name = QString::fromUtf8(attr.name());
    const QString value = QString::fromUtf8(attr.value());
    bool ok = true;
    if (IsAttr(name, "id")) {
      ok = ParseDecimal(value, row.firstId) && row.firstId > 0;
    } else if (IsAttr(name, "text")) {
      row.text = value;
    } else if (IsAttr(name, "enable")) {
      ok = ParseFlag(value, row.enabled);
    } else if (IsAttr(name, "font")) {
      QFont parsed;
      ok = ParseFont(value, font(), parsed);
      if (ok) row.font = parsed;
    } else if (IsAttr(name, "textMargin")) {
      ok = ParseNonNegative(value, row.textMargin, 32);
    } else if (IsAttr(name, "align")) {
      ok = ParseHAlign(value, row.align);
    } else if (IsAttr(name, "focusSkin")) {
      row.focusSkin = value;
    } else if (IsAttr(name, "skin")) {
      row.skin = value;
    } else {
      ok = false;
    }
    if (!ok) {
      ToolkitLog("SFieldGrid", QStringLiteral("<row> attribute %1=\"%2\" unknown or malformed, ignored").arg(name, value));
    }
  }
  if (row.firstId <= 0) {
    ToolkitLog("SFieldGrid", QStringLiteral("<row> without an id, skipped"));
    return true;
  }
  row.cells.assign(static_cast<std::size_t>(m_columns), Cell{row.text, row.enabled});
  m_rows.push_back(std::move(row));
  update();
  return true;
}

// ---- cells --------------------------------------------------------------------

SFieldGrid::Place SFieldGrid::PlaceOf(int id) const {
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    const int column = id - m_rows[r].firstId;
    if (column >= 0 && column < m_columns) return Place{static_cast<int>(r), column};
  }
  return {};
}

SFieldGrid::Place SFieldGrid::PlaceAt(const QPoint& point) const {
  if (point.x() < 0 || point.y() < 0 || m_pitch.width() <= 0 || m_pitch.height() <= 0) return {};
  const int column = point.x() / m_pitch.width();
  const int row = point.y() / m_pitch.height();
  if (column >= m_columns || row >= static_cast<int>(m_rows.size())) return {};
  // The gaps between the cells belong to no cell.
  if (!RectOf(Place{row, column}).contains(point)) return {};
  return Place{row, column};
}

int SFieldGrid::IdOf(Place place) const { return m_rows[static_cast<std::size_t>(place.row)].firstId + place.column; }

QRect SFieldGrid::RectOf(Place place) const {
  return QRect(QPoint(place.column * m_pitch.width(), place.row * m_pitch.height()), m_cellSize);
}

const SFieldGrid::Cell& SFieldGrid::CellOf(Place place) const {
  return m_rows[static_cast<std::size_t>(place.row)].cells[static_cast<std::size_t>(place.column)];
}

SFieldGrid::Cell& SFieldGrid::CellOf(Place place) {
  return m_rows[static_cast<std::size_t>(place.row)].cells[static_cast<std::size_t>(place.column)];
}

SFieldGrid::Place SFieldGrid::EditorPlace() const { return m_editor != nullptr ? m_editorPlace : Place{}; }

bool SFieldGrid::HasCell(int id) const { return PlaceOf(id).Valid(); }

QString SFieldGrid::CellText(int id) const {
  const Place place = PlaceOf(id);
  if (!place.Valid()) return {};
  if (place == EditorPlace()) return m_editor->text();
  return CellOf(place).text;
}

void SFieldGrid::SetCellText(int id, const QString& text) {
  const Place place = PlaceOf(id);
  if (!place.Valid()) return;
  if (place == EditorPlace()) {
    CellOf(place).text = text;
    m_editor->SetWindowText(text);
    return;
  }
  // A refresh writes every cell: only a changed one is painted again.
  if (CellOf(place).text == text) return;
  CellOf(place).text = text;
  update(RectOf(place));
}

bool SFieldGrid::IsCellEnabled(int id) const {
  const Place place = PlaceOf(id);
  return place.Valid() && CellOf(place).enabled;
}

void SFieldGrid::SetCellEnabled(int id, bool enabled) {
  const Place place = PlaceOf(id);
  if (!place.Valid() || CellOf(place).enabled == enabled) return;
  if (!enabled && place == EditorPlace() && m_editor->hasFocus()) {
    // As Qt does for a field that is disabled while it has the focus: the focus goes on
    // to the next control first.
    (void)MoveFieldFocus(m_editor, true);
  }
  CellOf(place).enabled = enabled;
  if (place == EditorPlace()) {
    m_editor->setEnabled(enabled);
  } else {
    update(RectOf(place));
  }
}

QRect SFieldGrid::CellRect(int id) const {
  const Place place = PlaceOf(id);
  return place.Valid() ? RectOf(place) : QRect();
}

SEdit2* SFieldGrid::EditCell(int id) {
  const Place place = PlaceOf(id);
  if (!place.Valid()) return nullptr;
  PlaceEditor(place, Qt::NoFocusReason);
  return m_editor;
}

// ---- the editor ---------------------------------------------------------------

void SFieldGrid::ApplyRowLook(const Row& row) {
  m_editor->setFont(row.font);
  (void)m_editor->SetAttribute(QStringLiteral("textMargin"), QString::number(row.textMargin));
  m_editor->setAlignment(row.align);
  if (!row.focusSkin.isEmpty()) (void)m_editor->SetAttribute(QStringLiteral("focusSkin"), row.focusSkin);
  if (!row.skin.isEmpty()) (void)m_editor->SetAttribute(QStringLiteral("skin"), row.skin);
}

void SFieldGrid::PlaceEditor(Place place, Qt::FocusReason reason) {
  if (m_editor == nullptr) {
    m_editor = new SEdit2(this);
    // Tab reaches the cells through the grid; Qt's own Tab order passes the editor by.
    m_editor->setFocusPolicy(Qt::ClickFocus);
    // The grid's colours are its cells'; the row's look (ApplyRowLook) applies them.
    if (GetTextColor().isValid()) m_editor->SetTextColor(GetTextColor());
    if (GetBkgndColor().isValid()) m_editor->SetBkgndColor(GetBkgndColor());
  }
  if (m_editorPlace != place) {
    if (m_editorPlace.Valid()) {
      // Leaving a cell with the focus commits it, as leaving the field did.
      if (m_editor->hasFocus()) m_editor->clearFocus();
      CellOf(m_editorPlace).text = m_editor->text();
      update(RectOf(m_editorPlace));
    }
    const Row& row = m_rows[static_cast<std::size_t>(place.row)];
    if (m_editorLookRow != place.row) {
      ApplyRowLook(row);
      m_editorLookRow = place.row;
    }
    m_editorPlace = place;
    m_editor->SetID(IdOf(place));
    m_editor->setEnabled(CellOf(place).enabled);
    m_editor->SetWindowText(CellOf(place).text);
    m_editor->setGeometry(RectOf(place));
    m_editor->show();
  }
  if (reason != Qt::NoFocusReason && !m_editor->hasFocus()) m_editor->setFocus(reason);
}

// ---- the Tab order ------------------------------------------------------------

QWidget* SFieldGrid::Follower(int column) const {
  if (m_columnFocusNext <= 0) return nullptr;
  const QWidget* top = window();
  const auto* host = dynamic_cast<const SHostWnd*>(top);
  SWindow* follower = host != nullptr ? host->FindChildByID(m_columnFocusNext + column) : nullptr;
  return follower != nullptr ? follower->Widget() : nullptr;
}

int SFieldGrid::ColumnFollowedBy(const QWidget* widget) const {
  const SWindow* w = widget != nullptr ? SWindow::FromWidget(widget) : nullptr;
  if (m_columnFocusNext <= 0 || w == nullptr) return -1;
  const int column = w->GetID() - m_columnFocusNext;
  if (column < 0 || column >= m_columns || Follower(column) != widget) return -1;
  return column;
}

QWidget* SFieldGrid::TabNeighbour(QWidget* from, bool next, bool withGrid) const {
  QWidget* top = window();
  QWidget* w = from;
  for (;;) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w == nullptr || w == from) return nullptr;
    if (w == m_editor || (w == this && !withGrid)) continue;
    if (TakesTabFocus(w, top)) return w;
  }
}

SFieldGrid::Place SFieldGrid::EdgeCell(int column, bool first) const {
  const int rows = static_cast<int>(m_rows.size());
  const int firstColumn = column >= 0 ? column : 0;
  const int lastColumn = column >= 0 ? column : m_columns - 1;
  for (int i = 0; i < (lastColumn - firstColumn + 1) * rows; ++i) {
    const int k = first ? i : (lastColumn - firstColumn + 1) * rows - 1 - i;
    const Place place{k % rows, firstColumn + k / rows};
    if (CellOf(place).enabled) return place;
  }
  return {};
}

SFieldGrid::Place SFieldGrid::StepFrom(Place place, bool next) const {
  const int rows = static_cast<int>(m_rows.size());
  const bool withinColumn = m_columnFocusNext > 0;
  int k = place.column * rows + place.row;
  const int lastK = withinColumn ? place.column * rows + rows - 1 : m_columns * rows - 1;
  const int firstK = withinColumn ? place.column * rows : 0;
  for (k += next ? 1 : -1; k >= firstK && k <= lastK; k += next ? 1 : -1) {
    const Place candidate{k % rows, k / rows};
    if (CellOf(candidate).enabled) return candidate;
  }
  return {};
}

SFieldGrid::Place SFieldGrid::EntryOnTheWay(QWidget* start, QWidget* natural, bool next) const {
  QWidget* w = start;
  while (w != nullptr) {
    if (!next && w == natural) break;
    const int column = ColumnFollowedBy(w);
    if (const Place entry = column >= 0 ? EdgeCell(column, next) : Place{}; entry.Valid()) return entry;
    if (w == natural) break;
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w == start) break;
  }
  return {};
}

bool SFieldGrid::MoveFieldFocus(QWidget* from, bool next) {
  if (from == nullptr || m_rows.empty() || !isVisibleTo(window())) return false;
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  const bool followers = m_columnFocusNext > 0;
  Place entry;
  QWidget* target = nullptr;
  if (from == m_editor && m_editorPlace.Valid()) {
    entry = StepFrom(m_editorPlace, next);
    QWidget* follower = followers ? Follower(m_editorPlace.column) : nullptr;
    if (entry.Valid()) {
      // Within the grid.
    } else if (follower == nullptr) {
      // Out of the grid, to what stands before or after it.
      target = TabNeighbour(this, next, false);
    } else if (next && TakesTabFocus(follower, window())) {
      target = follower;
    } else {
      // Past a follower that takes no focus, or back before the column: another
      // column's cells may lie on the way.
      target = TabNeighbour(follower, next, false);
      entry = EntryOnTheWay(next ? follower->nextInFocusChain() : follower->previousInFocusChain(), target, next);
    }
  } else if (followers) {
    // The cells of a column come just before its follower: a step that passes a
    // follower forward (or starts at one going back) goes into that column's cells.
    target = TabNeighbour(from, next, false);
    entry = EntryOnTheWay(next ? from->nextInFocusChain() : from, target, next);
    if (!entry.Valid()) return false;
  } else {
    if (TabNeighbour(from, next, true) != this) return false;
    entry = EdgeCell(-1, next);
    if (!entry.Valid()) return false;
  }
  if (entry.Valid()) {
    PlaceEditor(entry, reason);
    return true;
  }
  if (target == nullptr) return false;
  target->setFocus(reason);
  return true;
}

void SFieldGrid::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The grid itself holds no focus: it hands it to a cell.
  const bool back = event->reason() == Qt::BacktabFocusReason;
  const Place entry = EdgeCell(-1, !back);
  if (entry.Valid()) PlaceEditor(entry, back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

// ---- mouse --------------------------------------------------------------------

void SFieldGrid::ForwardMouse(QMouseEvent* event) {
  QMouseEvent forwarded(event->type(), m_editor->mapFrom(this, event->position()), event->scenePosition(),
                        event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                        event->pointingDevice());
  QCoreApplication::sendEvent(m_editor, &forwarded);
  event->setAccepted(forwarded.isAccepted());
}

void SFieldGrid::mousePressEvent(QMouseEvent* event) {
  const Place place = PlaceAt(event->position().toPoint());
  if (!place.Valid() || !CellOf(place).enabled) {
    event->ignore();
    return;
  }
  // The press takes the focus into the cell and goes on to the editor, which places the
  // caret (or starts a selection) where it was pressed.
  PlaceEditor(place, Qt::MouseFocusReason);
  m_mouseToEditor = true;
  ForwardMouse(event);
}

void SFieldGrid::mouseMoveEvent(QMouseEvent* event) {
  if (m_mouseToEditor && m_editor != nullptr) {
    ForwardMouse(event);
    return;
  }
  const Place place = PlaceAt(event->position().toPoint());
  const bool ibeam = place.Valid() && CellOf(place).enabled;
  if (ibeam != m_ibeam) {
    m_ibeam = ibeam;
    if (ibeam) {
      setCursor(Qt::IBeamCursor);
    } else {
      unsetCursor();
    }
  }
  event->ignore();
}

void SFieldGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (m_mouseToEditor && m_editor != nullptr) {
    ForwardMouse(event);
    if (event->buttons() == Qt::NoButton) m_mouseToEditor = false;
    return;
  }
  event->ignore();
}

void SFieldGrid::contextMenuEvent(QContextMenuEvent* event) {
  // The right press put the editor on the cell: its own menu opens.
  const Place place = PlaceAt(event->pos());
  if (!place.Valid() || place != EditorPlace()) {
    event->ignore();
    return;
  }
  QContextMenuEvent forwarded(event->reason(), m_editor->mapFrom(this, event->pos()), event->globalPos(),
                              event->modifiers());
  QCoreApplication::sendEvent(m_editor, &forwarded);
}

void SFieldGrid::wheelEvent(QWheelEvent* event) {
  const Place place = PlaceAt(event->position().toPoint());
  if (!place.Valid() || !CellOf(place).enabled) {
    event->ignore();
    return;
  }
  int delta = event->angleDelta().y();
  if (delta == 0) delta = event->angleDelta().x();
  // As the field: a wheel event without movement (touchpads) is no step.
  if (delta != 0) {
    EventEditValueChangingArgs step(this, delta > 0 ? 1 : -1);
    step.idFrom = IdOf(place);
    step.nameFrom.clear();
    FireEvent(step);
  }
  event->accept();
}

// ---- painting -----------------------------------------------------------------

// A cell is painted as QLineEdit paints the field: the panel from the application
// style, then the text laid out as the line edit lays it out, in the field's palette.
void SFieldGrid::PaintCell(QPainter& painter, const Row& row, Place place) const {
  const Cell& cell = CellOf(place);
  // In the cell's own coordinates, as the field painted itself: the antialiased corners
  // come out the same.
  painter.save();
  painter.translate(RectOf(place).topLeft());
  const QRect rect(QPoint(0, 0), m_cellSize);
  PaintFieldPanel(painter, rect, GetBkgndColor(), false);

  // The contents: inside the one-pixel frame and the text margin; a field without a
  // margin gives Qt's own two pixels to the text as well (SEdit).
  const int m = 1 + row.textMargin;
  const int extra = row.textMargin == 0 ? 1 : 0;
  const QRect r = rect.adjusted(m - extra, 1, -(m - extra), -1);
  const QFontMetrics fm(row.font);
  const int fmHeight = std::max(fm.boundingRect(cell.text).height(), fm.height());
  const int vscroll = r.y() + (r.height() - fmHeight + 1) / 2;
  const QRect lineRect(r.x() + kLineHorizontalMargin, vscroll, r.width() - 2 * kLineHorizontalMargin, fmHeight);

  QTextLayout layout(cell.text, row.font);
  QTextOption option = layout.textOption();
  option.setTextDirection(Qt::LeftToRight);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) {
    painter.restore();
    return;
  }

  const int widthUsed = qRound(line.naturalTextWidth()) + 1;
  const int cix = qRound(line.cursorToX(static_cast<int>(cell.text.size())));
  int hscroll = 0;
  if (widthUsed <= lineRect.width()) {
    const Qt::Alignment h = row.align & Qt::AlignHorizontal_Mask;
    if (h == Qt::AlignRight) {
      hscroll = widthUsed - lineRect.width() + 1;
    } else if (h == Qt::AlignHCenter) {
      hscroll = (widthUsed - lineRect.width()) / 2;
    }
  } else if (cix >= lineRect.width()) {
    // Too wide: the field shows the end, where its caret stands after the text was set.
    hscroll = cix - lineRect.width() + 1;
  }
  const QPoint topLeft = lineRect.topLeft() - QPoint(hscroll, qRound(line.ascent()) - fm.ascent());

  const QPalette palette = FieldPalette(GetTextColor());
  painter.setClipRect(r);
  painter.setPen(palette.color(cell.enabled && isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  layout.draw(&painter, topLeft);
  painter.restore();
}

void SFieldGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const Place editor = EditorPlace();
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    const Row& row = m_rows[r];
    for (int c = 0; c < m_columns; ++c) {
      const Place place{static_cast<int>(r), c};
      if (place == editor || !event->region().intersects(RectOf(place))) continue;
      PaintCell(painter, row, place);
    }
  }
}

namespace {

SFieldGrid* GridWithCell(const SHostWnd& host, int id) {
  for (SFieldGrid* grid : host.findChildren<SFieldGrid*>()) {
    if (grid->HasCell(id)) return grid;
  }
  return nullptr;
}

}  // namespace

SWindow* FindFieldByID(const SHostWnd& host, int id) {
  if (SFieldGrid* grid = GridWithCell(host, id)) return grid->EditCell(id);
  return host.FindChildByID(id);
}

std::optional<QString> FieldText(const SHostWnd& host, int id) {
  if (const SFieldGrid* grid = GridWithCell(host, id)) return grid->CellText(id);
  if (const SWindow* window = host.FindChildByID(id)) return window->GetWindowText();
  return std::nullopt;
}

}  // namespace velmora::ui
