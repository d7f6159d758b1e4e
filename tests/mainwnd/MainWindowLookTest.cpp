// The main window's look: one application style and the uidef colours, no style sheet
// on any widget, and no combo box list built before it is opened.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/Skin.h"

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

// The pictures drawn from SVG files are PNGs made when the program was built: each skin
// holds a picture of its SVG's own size with something drawn on it.
struct SvgSkin {
  const char* skin;
  QSize size;
};

class SvgSkinTest : public MainWindowTest, public ::testing::WithParamInterface<SvgSkin> {};

TEST_P(SvgSkinTest, HoldsThePictureOfItsSvgAtItsOwnSize) {
  const auto* skin = dynamic_cast<const SSkinImgList*>(SApplication::Instance()->Skins().Get(GetParam().skin));
  ASSERT_NE(skin, nullptr);
  const QImage& image = skin->Image();
  EXPECT_EQ(image.size(), GetParam().size);
  int opaque = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
  }
  EXPECT_GT(opaque, image.width() * image.height() / 20) << "the picture is drawn, not empty";
}

INSTANTIATE_TEST_SUITE_P(Skins, SvgSkinTest,
                         ::testing::Values(SvgSkin{"skin_car_pic", QSize(222, 450)},
                                           SvgSkin{"skin_car_speaker", QSize(150, 50)},
                                           SvgSkin{"skin_logo_png", QSize(280, 36)},
                                           SvgSkin{"skin_logo_small", QSize(20, 20)}));

}  // namespace
}  // namespace velmora::ui::testing
