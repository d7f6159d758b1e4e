// The field grid: cells painted as the fields they stand for, one editor laid over the
// cell that takes the focus, the events of each cell under the cell's id, and the Tab
// order through the cells and the windows that follow their columns.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <vector>

#include "ui/controls/Controls.h"
#include "ui/controls/SEdit2.h"
#include "ui/controls/SFieldGrid.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

struct Seen {
  int id;
  int idFrom;
  int step;
};

// Two rows of three cells (ids 100.. and 200..), each column followed in the Tab order
// by a button (300 + column); a field beside them stands before the grid.
constexpr const char* kLayout =
    "<SOUI size=\"400,200\"><root>"
    "<edit2 id=\"50\" pos=\"0,0,60,20\" text=\"x\"/>"
    "<fieldgrid name=\"grid\" pos=\"0,30,92,42\" columns=\"3\" cellSize=\"30,20\" pitch=\"31,22\""
    " columnFocusNext=\"300\">"
    "<row id=\"100\" text=\"20\" font=\"size:9\" textMargin=\"0\" align=\"center\"/>"
    "<row id=\"200\" text=\"0.0\" font=\"size:10\" textMargin=\"0\" align=\"center\"/>"
    "</fieldgrid>"
    "<button id=\"300\" pos=\"0,80,30,20\" text=\"a\"/>"
    "<button id=\"301\" pos=\"31,80,30,20\" text=\"b\"/>"
    "<button id=\"302\" pos=\"62,80,30,20\" text=\"c\"/>"
    "</root></SOUI>";

class FieldGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_app = std::make_unique<SApplication>();
    RegisterCustomControls(m_app->Factory());
    host = std::make_unique<SHostWnd>(QString());
    ASSERT_TRUE(host->CreateFromXml(kLayout)) << host->LastError().toStdString();
    host->SetEventHandler([this](EventArgs& e) {
      const auto* step = dynamic_cast<EventEditValueChangingArgs*>(&e);
      seen.push_back({e.id, e.idFrom, step != nullptr ? step->step : 0});
      return true;
    });
    host->show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    grid = host->FindChildByName2<SFieldGrid>(QStringLiteral("grid"));
    ASSERT_NE(grid, nullptr);
    // Nothing has the focus at the start.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    seen.clear();
  }
  void TearDown() override {
    host.reset();
    m_app.reset();
  }

  /// What widget paints in rect, over black.
  static QImage Render(QWidget* widget, const QRect& rect) {
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget->render(&image, QPoint(), QRegion(rect), QWidget::DrawChildren);
    return image;
  }
  [[nodiscard]] QWidget* Id(int id) const { return host->FindChildByID(id)->Widget(); }
  [[nodiscard]] QPoint CellCentre(int id) const { return grid->CellRect(id).center(); }
  /// The events seen since the last call, as (event, sender id).
  std::vector<std::pair<int, int>> Take() {
    std::vector<std::pair<int, int>> out;
    for (const Seen& s : seen) out.emplace_back(s.id, s.idFrom);
    seen.clear();
    return out;
  }
  /// The id of what has the focus: the editor's cell, or a window's id.
  [[nodiscard]] int FocusId() const {
    const SWindow* w = SWindow::FromWidget(QApplication::focusWidget());
    return w != nullptr ? w->GetID() : -1;
  }

  std::unique_ptr<SApplication> m_app;
  std::unique_ptr<SHostWnd> host;
  SFieldGrid* grid = nullptr;
  std::vector<Seen> seen;
};

TEST_F(FieldGridTest, NoEditorUntilACellTakesTheFocus) {
  EXPECT_EQ(grid->Editor(), nullptr);
  EXPECT_TRUE(grid->findChildren<QWidget*>().isEmpty());
  QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(201));
  ASSERT_NE(grid->Editor(), nullptr);
  EXPECT_EQ(grid->findChildren<QWidget*>().size(), 1);
  EXPECT_EQ(FocusId(), 201);
  EXPECT_EQ(grid->Editor()->geometry(), grid->CellRect(201));
  EXPECT_EQ(grid->Editor()->text(), QStringLiteral("0.0"));
  // A click in the gap between cells is no cell's.
  QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(30, 5));
  EXPECT_EQ(FocusId(), 201);
}

// Moving from cell to cell is what moving from field to field was: the cell left commits
// (EventKillFocus under its id) before the next one takes the focus.
TEST_F(FieldGridTest, EachCellRaisesItsEventsUnderItsOwnId) {
  QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(200));
  EXPECT_EQ(Take(), (std::vector<std::pair<int, int>>{{EventSetFocus, 200}}));
  SEdit2* editor = grid->Editor();
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("4"));
  EXPECT_EQ(grid->CellText(200), QStringLiteral("4")) << "the typed text is the cell's";
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClick(editor, Qt::Key_Up);
  EXPECT_EQ(Take(), (std::vector<std::pair<int, int>>{{EventKillFocus, 200}, {EventEditValueChanging, 200}}));
  QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(202));
  EXPECT_EQ(Take(), (std::vector<std::pair<int, int>>{{EventKillFocus, 200}, {EventSetFocus, 202}}));
  EXPECT_EQ(grid->CellText(200), QStringLiteral("4")) << "the cell left shows what was typed";
  // The program writes the cells; the editor's cell through the editor.
  grid->SetCellText(202, QStringLiteral("1.5"));
  grid->SetCellText(200, QStringLiteral("2.0"));
  EXPECT_EQ(editor->text(), QStringLiteral("1.5"));
  EXPECT_EQ(grid->CellText(200), QStringLiteral("2.0"));
  EXPECT_TRUE(Take().empty()) << "writing a cell raises nothing";
}

TEST_F(FieldGridTest, TheWheelStepsTheCellUnderItWithoutTheFocus) {
  const auto wheel = [this](QPoint at, int delta) {
    QWheelEvent event(at, grid->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid, &event);
  };
  grid->SetCellEnabled(101, false);
  wheel(CellCentre(201), -120);
  wheel(CellCentre(100), 120);
  wheel(CellCentre(201), 0);          // no movement: no step
  wheel(CellCentre(101), 120);        // a disabled cell takes no step
  wheel(QPoint(30, 5), 120);          // nor does the gap
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].idFrom, 201);
  EXPECT_EQ(seen[0].step, -1);
  EXPECT_EQ(seen[1].idFrom, 100);
  EXPECT_EQ(seen[1].step, 1);
  EXPECT_EQ(grid->Editor(), nullptr);
}

// Tab visits a column's enabled cells top to bottom just before the column's follower;
// Shift+Tab walks the same way back.
TEST_F(FieldGridTest, TabVisitsEachColumnBeforeItsFollower) {
  grid->SetCellEnabled(101, false);
  Id(50)->setFocus(Qt::OtherFocusReason);
  const std::vector<int> forward = {100, 200, 300, 201, 301, 102, 202, 302};
  for (const int expected : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusId(), expected);
  }
  for (auto it = forward.rbegin() + 1; it != forward.rend(); ++it) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusId(), *it);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusId(), 50);
  // MoveFocus (the window's Left and Right) takes the same steps.
  EXPECT_TRUE(host->MoveFocus(true));
  EXPECT_EQ(FocusId(), 100);
  EXPECT_TRUE(host->MoveFocus(true));
  EXPECT_EQ(FocusId(), 200);
  EXPECT_TRUE(grid->Editor()->hasSelectedText()) << "a cell reached by Tab has its text selected";
}

// A follower that takes no focus still marks where its column's cells stand.
TEST_F(FieldGridTest, AHiddenFollowerKeepsItsColumnInTheTabOrder) {
  Id(301)->hide();
  Id(300)->setFocus(Qt::OtherFocusReason);
  const std::vector<int> forward = {101, 201, 102, 202, 302};
  for (const int expected : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusId(), expected);
  }
  for (auto it = forward.rbegin() + 1; it != forward.rend(); ++it) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusId(), *it);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(FocusId(), 300);
}

TEST_F(FieldGridTest, ACellDisabledWithTheFocusHandsItOn) {
  QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(100));
  Take();
  grid->SetCellEnabled(100, false);
  EXPECT_EQ(FocusId(), 200);
  EXPECT_EQ(Take(), (std::vector<std::pair<int, int>>{{EventKillFocus, 100}, {EventSetFocus, 200}}));
  EXPECT_FALSE(grid->IsCellEnabled(100));
  QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(100));
  EXPECT_EQ(FocusId(), 200) << "a disabled cell takes no click";
  SEdit2* editor = grid->EditCell(100);
  EXPECT_FALSE(editor->isEnabled());
  EXPECT_EQ(Take(), (std::vector<std::pair<int, int>>{{EventKillFocus, 200}}));
}

// A cell looks exactly as the field it stands for: the same frame, font, margins,
// alignment and colours, enabled or not, short text or too long for the cell.
TEST_F(FieldGridTest, ACellIsPaintedPixelForPixelAsItsField) {
  struct Case {
    int id;
    const char* text;
    bool enabled;
  };
  const Case cases[] = {{100, "20", true},      {101, "20000", true},  {102, "12500", false},
                        {200, "-6.0", true},    {201, "7.60", false},  {202, "1234567890", true}};
  const char* attributes[] = {"font=\"size:9\" textMargin=\"0\" align=\"center\"",
                              "font=\"size:10\" textMargin=\"0\" align=\"center\""};
  for (const Case& c : cases) {
    grid->SetCellText(c.id, QString::fromLatin1(c.text));
    grid->SetCellEnabled(c.id, c.enabled);
    SHostWnd fieldHost{QString()};
    const QByteArray xml = QByteArray("<SOUI size=\"100,40\"><root><edit2 id=\"1\" pos=\"0,0,30,20\" text=\"") +
                           c.text + "\" enable=\"" + (c.enabled ? "1" : "0") + "\" " +
                           attributes[c.id / 100 - 1] + "/></root></SOUI>";
    ASSERT_TRUE(fieldHost.CreateFromXml(xml));
    fieldHost.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fieldHost));
    QWidget* field = fieldHost.FindChildByID(1)->Widget();
    field->clearFocus();
    const QImage expected = Render(field, field->rect());
    const QImage painted = Render(grid, grid->CellRect(c.id));
    EXPECT_EQ(painted, expected) << c.text << (c.enabled ? "" : " (disabled)");
  }
}

TEST_F(FieldGridTest, FieldsAreFoundByIdThroughTheGrid) {
  EXPECT_EQ(FieldText(*host, 201), QStringLiteral("0.0"));
  EXPECT_EQ(FieldText(*host, 50), QStringLiteral("x"));
  EXPECT_FALSE(FieldText(*host, 999).has_value());
  EXPECT_EQ(grid->Editor(), nullptr) << "reading a cell lays no editor on it";
  SWindow* field = FindFieldByID(*host, 102);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->Widget(), grid->Editor());
  EXPECT_EQ(field->GetID(), 102);
  EXPECT_EQ(FindFieldByID(*host, 50)->Widget(), Id(50));
  EXPECT_EQ(FindFieldByID(*host, 999), nullptr);
}

}  // namespace
}  // namespace velmora::ui
