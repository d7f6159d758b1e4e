// The main window's look: one application style and the uidef colours, no style sheet
// on any widget, and no combo box list built before it is opened.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/toolkit/Look.h"

namespace velmora::ui::testing {
namespace {

constexpr int kHpTypeCombo = 8002;
constexpr int kBandGainField = 5204;

[[nodiscard]] bool HasComboPopup(const QWidget& combo) {
  for (const QObject* child : combo.children()) {
    if (child->inherits("QComboBoxPrivateContainer")) return true;
  }
  return false;
}

TEST_F(MainWindowTest, NoWidgetCarriesAStyleSheetAtFirstPaint) {
  QList<QWidget*> widgets = m_window->findChildren<QWidget*>();
  widgets.append(m_window.get());
  for (const QWidget* w : widgets) {
    EXPECT_TRUE(w->styleSheet().isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
  }
}

TEST_F(MainWindowTest, ComboBoxListsAreBuiltWhenFirstOpened) {
  for (const QComboBox* combo : m_window->findChildren<QComboBox*>()) {
    EXPECT_FALSE(HasComboPopup(*combo)) << combo->objectName().toStdString();
  }
  auto* combo = qobject_cast<QComboBox*>(Widget(kHpTypeCombo));
  ASSERT_NE(combo, nullptr);
  combo->showPopup();
  EXPECT_TRUE(HasComboPopup(*combo));
  EXPECT_EQ(combo->view()->palette().color(QPalette::Base), ThemeColor("panel")) << "the list keeps the dark look";
  EXPECT_EQ(combo->view()->palette().color(QPalette::Text), ThemeColor("text"));
  combo->hidePopup();
}

// The frame of a field: the uidef border and field colours at rest; while the field has
// the focus its focus skin draws the frame in its own colour all round.
TEST_F(MainWindowTest, FieldFramesFollowTheFocusInTheUidefColours) {
  QWidget* field = Widget(kBandGainField);
  ASSERT_NE(field, nullptr);
  const auto pixelAt = [field](int x, int y) { return field->grab().toImage().pixelColor(x, y); };
  const int middle = field->width() / 2;
  field->clearFocus();
  EXPECT_EQ(pixelAt(middle, 0), ThemeColor("border"));
  EXPECT_EQ(pixelAt(1, field->height() / 2), ThemeColor("field")) << "the background inside the border";
  field->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(field->hasFocus());
  const QColor focused = pixelAt(middle, 0);
  EXPECT_NE(focused, ThemeColor("border"));
  EXPECT_EQ(pixelAt(middle, field->height() - 1), focused);
}

}  // namespace
}  // namespace velmora::ui::testing
