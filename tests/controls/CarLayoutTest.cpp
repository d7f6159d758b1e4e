// The car view's geometry without widgets: layout, mm <-> px, clamping, delays, labels.

#include <gtest/gtest.h>

#include <cmath>

#include "ui/controls/CarLayout.h"

namespace velmora::ui {
namespace {

// The delay settings dialog's car view: 650 x 750 px with the dialog layout's margins.
CarLayout DialogLayout() {
  // The four distances are pixel margins around the plot, while the start position, car size and
  // mmPerPx keep their defaults, so the expected numbers in these tests depend on those defaults
  // too.
  CarLayout layout;
  layout.ldist = 45;
  layout.tdist = 20;
  layout.rdist = 20;
  layout.bdist = 40;
  layout.mmPerScale = 500;
  // Runs last because the origin and the car box are derived from the margins and scale set above.
  LayOutCar(layout, {0, 0, 650, 750});
  return layout;
}

// The default positions of the delay settings dialog for a 1825 x 2680 mm car.
void PlaceDefaultPositions(CarLayout& layout) {
  // Slots are filled from index 1, so speakerMm[n] is speaker n. y grows towards the front: h is
  // the front edge and 0 the rear. The integer divisions give 608 and 1216 mm for a width of 1825,
  // both off the 10 mm grid on purpose of the truncation cases below.
  const int w = layout.carWidth;
  const int h = layout.zhouJu;
  layout.listenerMm = {530, 1580};
  layout.speakerCount = 6;
  layout.speakerMm[1] = {0, h};
  layout.speakerMm[2] = {w, h};
  layout.speakerMm[3] = {0, 0};
  layout.speakerMm[4] = {w, 0};
  layout.speakerMm[5] = {w / 3, 0};
  layout.speakerMm[6] = {2 * w / 3, 0};
}

// With 10 mm per pixel the car's origin lies 2000 / 10 = 200 px inside the margins: x is 45 + 200
// = 245 and y is 750 - 40 - 200 = 510. The box then spans 1825 / 10 = 182 px to the right and 268
// px upwards, since pixel y grows downwards.
TEST(CarLayout, DefaultGeometryGivesA182By268CarBox) {
  const CarLayout layout = DialogLayout();
  EXPECT_EQ(layout.originX, 245);
  EXPECT_EQ(layout.originY, 510);
  EXPECT_EQ(layout.carBox, (CarRect{245, 242, 427, 510}));
  EXPECT_EQ(layout.carBox.Width(), 182);
  EXPECT_EQ(layout.carBox.Height(), 268);
  // The body reaches half a car width beyond each axle line.
  EXPECT_EQ(layout.bodyRect, (CarRect{245, 151, 427, 601}));
  // The picture is 20 px wider than the body on both sides and exactly as tall.
  EXPECT_EQ(CarPictureRect(layout), (CarRect{225, 151, 447, 601}));
}

// The car box and converted points carry the window's offset of (100, 30), but the picture
// rectangle stays relative to the window, so its numbers equal those for a window at (0, 0).
// Mixing the two would shift the picture twice.
TEST(CarLayout, LayoutFollowsTheWindowOrigin) {
  CarLayout layout = DialogLayout();
  LayOutCar(layout, {100, 30, 750, 780});
  EXPECT_EQ(layout.carBox, (CarRect{345, 272, 527, 540}));
  EXPECT_EQ(CarMmToPx(layout, {0, 0}), (CarPoint{345, 540}));
  EXPECT_EQ(CarPictureRect(layout), (CarRect{225, 151, 447, 601}));
}

struct MmPxCase {
  CarPoint mm;
  CarPoint px;
};

class CarMmToPxTest : public ::testing::TestWithParam<MmPxCase> {};

// The division is applied to the distance from the plot's start, not to the millimetre value
// itself: 608 mm is (608 + 2000) / 10 = 260 px, plus the margin of 45 makes 305.
TEST_P(CarMmToPxTest, ConvertsWithTruncationTowardZero) {
  const CarLayout layout = DialogLayout();
  EXPECT_EQ(CarMmToPx(layout, GetParam().mm), GetParam().px);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CarMmToPxTest,
    ::testing::Values(MmPxCase{{0, 0}, {245, 510}},            // the origin is the car's rear left
                      MmPxCase{{1825, 2680}, {427, 242}},      // front right corner
                      MmPxCase{{530, 1580}, {298, 352}},       // default listener
                      MmPxCase{{608, 0}, {305, 510}},          // 260.8 px becomes 260
                      MmPxCase{{609, 9}, {305, 510}},          // still the same pixel
                      MmPxCase{{610, 10}, {306, 509}},         // the next pixel
                      MmPxCase{{-2000, -2000}, {45, 710}},     // plot corner
                      MmPxCase{{-2009, -2009}, {45, 710}}));   // -0.9 px truncates to 0, not -1

// The inverse multiplies whole pixels by the scale, so it can return no finer position than one
// pixel. For 1216 mm, 3216 / 10 gives 321 px, and 321 * 10 - 2000 gives 1210.
TEST(CarLayout, PixelsBackToMillimetres) {
  const CarLayout layout = DialogLayout();
  EXPECT_EQ(CarPxToMm(layout, {245, 510}), (CarPoint{0, 0}));
  EXPECT_EQ(CarPxToMm(layout, {298, 352}), (CarPoint{530, 1580}));
  // A position off the 10 mm grid comes back on the grid.
  EXPECT_EQ(CarPxToMm(layout, CarMmToPx(layout, {608, 1216})), (CarPoint{600, 1210}));
}

struct ClampCase {
  const char* where;
  CarPoint in;
  CarPoint out;
};

class CarClampTest : public ::testing::TestWithParam<ClampCase> {};

// x and y are clamped independently, and the right and bottom edges count as inside, so a marker
// can sit exactly on a corner.
TEST_P(CarClampTest, StopsAtTheCarBoxEdge) {
  const CarLayout layout = DialogLayout();
  EXPECT_EQ(ClampToCarBox(layout, GetParam().in), GetParam().out) << GetParam().where;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CarClampTest,
    ::testing::Values(ClampCase{"inside", {300, 400}, {300, 400}},
                      ClampCase{"left", {10, 400}, {245, 400}},
                      ClampCase{"right", {640, 400}, {427, 400}},
                      ClampCase{"above", {300, 5}, {300, 242}},
                      ClampCase{"below", {300, 740}, {300, 510}},
                      ClampCase{"far corner", {-500, -500}, {245, 242}},
                      ClampCase{"on the edge", {427, 510}, {427, 510}}));

TEST(CarDelays, FarthestDefaultSpeakerGetsZero) {
  CarLayout layout = DialogLayout();
  PlaceDefaultPositions(layout);
  ComputeCarDelays(layout);

  // ComputeCarDelays also fills the pixel positions. These and speakerMm count from 1, whereas
  // delayMm and virtualPos count from 0, so speaker 4 is speakerPx[4] but delayMm[3].
  EXPECT_EQ(layout.listenerPx, (CarPoint{298, 352}));
  EXPECT_EQ(layout.speakerPx[4], (CarPoint{427, 510}));
  // Speaker 4 (1825, 0) mm is the farthest: 203.97 px from the listener.
  EXPECT_DOUBLE_EQ(layout.delayMm[3], 0.0);
  const double expected[6] = {818.7062140535988, 344.41329485182365, 373.20704716925604, 0.0,
                              458.18050158731637, 319.61409919916434};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(layout.delayMm[i], expected[i], 1e-9) << "speaker " << i + 1;
    EXPECT_GE(layout.delayMm[i], 0.0);
  }
  // Every speaker projects onto the circle through the farthest one.
  EXPECT_EQ(layout.virtualPos[3], layout.speakerPx[4]);
  // Speaker 1's offset is stretched by 203.97 / 122.10, about 1.67, which gives (209.46, 168.24).
  // Fractions are dropped, not rounded: speaker 5 comes to y = 555.77 and is stored as 555.
  EXPECT_EQ(layout.virtualPos[0], (CarPoint{209, 168}));
  EXPECT_EQ(layout.virtualPos[4], (CarPoint{307, 555}));
  EXPECT_EQ(layout.soundCircle, (CarRect{94, 148, 501, 555}));
}

// Distances are taken between truncated pixel positions. 539 mm and 530 mm both become 253 px from
// the plot's left edge, but 540 mm becomes 254 and changes the delay.
TEST(CarDelays, MillimetresOffThePixelGridDoNotChangeTheDelay) {
  CarLayout a = DialogLayout();
  PlaceDefaultPositions(a);
  CarLayout b = a;
  b.listenerMm = {539, 1589};
  CarLayout c = a;
  c.listenerMm = {540, 1580};
  ComputeCarDelays(a);
  ComputeCarDelays(b);
  ComputeCarDelays(c);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(a.delayMm[i], b.delayMm[i]) << i;
  EXPECT_NE(a.delayMm[0], c.delayMm[0]);
}

// At this scale no truncation occurs, so the difference is exactly 446 - 100 = 346 mm. That is 1
// ms because the conversion uses 346 mm per millisecond as the speed of sound.
TEST(CarDelays, OneMillimetrePerPixelGivesExactDelays) {
  CarLayout layout;
  layout.mmPerPx = 1;
  LayOutCar(layout, {0, 0, 4000, 4000});
  layout.listenerMm = {1000, 1000};
  layout.speakerCount = 2;
  layout.speakerMm[1] = {1446, 1000};  // 446 px away
  layout.speakerMm[2] = {1060, 1080};  // 100 px away (60, 80)
  ComputeCarDelays(layout);
  EXPECT_DOUBLE_EQ(layout.delayMm[0], 0.0);
  EXPECT_DOUBLE_EQ(layout.delayMm[1], 346.0);
  EXPECT_DOUBLE_EQ(CarDelayMs(layout.delayMm[1]), 1.0);
}

// The speaker's distance is 0, so its delay is the full radius of 50 px, or 500 mm. With no
// direction to project along, its virtual position stays where the speaker is.
TEST(CarDelays, SpeakerOnTheListenerIsDelayedByTheWholeRadius) {
  CarLayout layout = DialogLayout();
  layout.listenerMm = {500, 500};
  layout.speakerCount = 2;
  layout.speakerMm[1] = {500, 500};
  layout.speakerMm[2] = {800, 900};  // 30, 40 px: 50 px away
  ComputeCarDelays(layout);
  EXPECT_DOUBLE_EQ(layout.delayMm[0], 500.0);
  EXPECT_DOUBLE_EQ(layout.delayMm[1], 0.0);
  EXPECT_EQ(layout.virtualPos[0], layout.speakerPx[1]);
}

// The radius is 0 here, so the circle collapses to the listener's point and no division by a
// distance may take place.
TEST(CarDelays, AllSpeakersOnTheListenerGiveZeroDelays) {
  CarLayout layout = DialogLayout();
  layout.listenerMm = {500, 500};
  layout.speakerCount = 3;
  for (int n = 1; n <= 3; ++n) layout.speakerMm[n] = {500, 500};
  ComputeCarDelays(layout);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(layout.delayMm[i], 0.0);
  EXPECT_EQ(layout.soundCircle, (CarRect{layout.listenerPx.x, layout.listenerPx.y,
                                         layout.listenerPx.x, layout.listenerPx.y}));
}

// A scale of 0 is treated as 1 mm per pixel, so the 2000 mm before the origin become 2000 px,
// which puts it far outside the 100 px window. The grid step is likewise held at 1 px or more.
TEST(CarDelays, ScaleBelowOneMillimetrePerPixelDoesNotDivideByZero) {
  CarLayout layout;
  layout.mmPerPx = 0;
  layout.mmPerScale = 0;
  LayOutCar(layout, {0, 0, 100, 100});
  layout.speakerCount = 1;
  layout.speakerMm[1] = {3, 4};
  ComputeCarDelays(layout);
  EXPECT_EQ(CarMmToPx(layout, {0, 0}), (CarPoint{2040, -1920}));
  EXPECT_EQ(CarGridFor(layout, layout.window).step, 1);
  EXPECT_DOUBLE_EQ(layout.delayMm[0], 0.0);
}

// The count is capped at the array size before any slot is read. The last slot is 40 px away and
// the others 10 px, so speaker 1 gets 30 px * 10 = 300 mm.
TEST(CarDelays, SpeakerCountBeyondTheSlotsUsesThe31Slots) {
  CarLayout layout = DialogLayout();
  layout.listenerMm = {500, 500};
  for (int n = 1; n <= kMaxCarSpeakers; ++n) layout.speakerMm[n] = {600, 500};
  layout.speakerMm[kMaxCarSpeakers] = {900, 500};  // the farthest is in the last slot
  layout.speakerCount = 1000;
  ComputeCarDelays(layout);
  EXPECT_DOUBLE_EQ(layout.delayMm[kMaxCarSpeakers - 1], 0.0);
  EXPECT_DOUBLE_EQ(layout.delayMm[0], 300.0);
}

struct LabelCase {
  const char* where;
  CarPoint px;
  CarPoint topLeft;
};

class DelayLabelTest : public ::testing::TestWithParam<LabelCase> {};

// Outside the inner rectangle's horizontal range the label goes beside the marker, centred
// vertically; within it, above or below. The 40 x 14 label clears half the 50 px marker plus a 5
// px gap.
TEST_P(DelayLabelTest, SitsBesideOrAboveOrBelowTheMarker) {
  const CarLayout layout = DialogLayout();
  const CarRect inner = CarInnerRect(layout);
  ASSERT_EQ(inner, (CarRect{290, 331, 382, 421}));
  EXPECT_EQ(DelayLabelTopLeft(inner, GetParam().px, {40, 14}, {50, 50}), GetParam().topLeft)
      << GetParam().where;
}

// The last case has x equal to the inner left edge, which already counts as inside, so its label
// goes below instead of to the left.
INSTANTIATE_TEST_SUITE_P(
    Places, DelayLabelTest,
    ::testing::Values(LabelCase{"left of the car", {245, 242}, {245 - 25 - 40 - 5, 242 - 7}},
                      LabelCase{"right of the car", {427, 510}, {427 + 25 + 5, 510 - 7}},
                      LabelCase{"front middle", {330, 242}, {330 - 20, 242 - 25 - 14 - 5}},
                      LabelCase{"rear middle", {330, 510}, {330 - 20, 510 + 25 + 5}},
                      LabelCase{"inner left edge", {290, 500}, {290 - 20, 500 + 25 + 5}}));

// The plot runs from the left and top margins to 650 - 20 = 630 and 750 - 40 = 710. Unlike
// positions, the step is rounded to the nearest pixel.
TEST(CarGrid, StepAndAxesFromTheMargins) {
  const CarLayout layout = DialogLayout();
  const CarGridGeometry g = CarGridFor(layout, layout.window);
  EXPECT_EQ(g.x0, 45);
  EXPECT_EQ(g.y0, 20);
  EXPECT_EQ(g.x1, 630);
  EXPECT_EQ(g.yA, 710);
  EXPECT_EQ(g.step, 50);
  CarLayout coarse = layout;
  coarse.mmPerScale = 1000;
  coarse.mmPerPx = 3;  // 333.3 px rounds to 333
  EXPECT_EQ(CarGridFor(coarse, coarse.window).step, 333);
  coarse.mmPerPx = 6;  // 166.67 rounds up to 167
  EXPECT_EQ(CarGridFor(coarse, coarse.window).step, 167);
}

// The text is produced while the parameters are generated, so the test body just compares two
// finished strings.
struct TextCase {
  std::string actual;
  std::string expected;
};

class CarTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CarTextTest, FormatsLikeTheTips) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// Positions print as metres with three decimals and axis labels with one. The -5 mm case checks
// that the sign survives when the whole metres are 0. 818.71 / 346 gives the 2.366 ms.
INSTANTIATE_TEST_SUITE_P(
    Texts, CarTextTest,
    ::testing::Values(
        TextCase{CarSpeakerTipText({0, 2680}, 346.0),
                 "(0.000m,2.680m)\nDelay:346.00mm\nDelay:1.000ms"},
        TextCase{CarDelayLabelText(346.0), "1.000ms"},
        TextCase{CarDelayLabelText(0.0), "0.000ms"},
        TextCase{CarSpeakerTipText({1825, 0}, 818.7062140535988),
                 "(1.825m,0.000m)\nDelay:818.71mm\nDelay:2.366ms"},
        TextCase{CarPositionTipText({530, 1580}), "0.530m,1.580m"},
        TextCase{CarPositionTipText({-5, 2680}), "-0.005m,2.680m"},
        TextCase{CarListenerTipText({530, 1580}), "(0.530m,1.580m)"},
        TextCase{CarAxisLabelText(-2000), "-2.0"},
        TextCase{CarAxisLabelText(500), "0.5"},
        TextCase{CarAxisLabelText(0), "0.0"}));

// Geometry from a damaged settings record or layout: every int32 can arrive. The
// arithmetic must not overflow (UBSan sees it); marks may land far off the plot, but
// within the pixel limit, and delays stay finite.
TEST(CarLayout, ExtremeGeometryStaysInsideThePixelLimit) {
  constexpr int32_t kLimit = 100'000'000;
  const auto inLimit = [&](const CarRect& r) {
    return std::abs(r.left) <= kLimit && std::abs(r.top) <= kLimit && std::abs(r.right) <= kLimit &&
           std::abs(r.bottom) <= kLimit;
  };
  struct Case {
    int32_t xStart, yStart, mmPerPx, carWidth, zhouJu;
    CarPoint listener, speaker;
  };
  // The cases pair opposite int32 extremes, so that differences such as position minus start would
  // leave the int32 range. The third has an enormous scale, and the last puts an ordinary car
  // against a far-off speaker.
  const Case cases[] = {
      {INT32_MIN, INT32_MIN, 1, INT32_MAX, INT32_MAX, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}},
      {INT32_MAX, INT32_MAX, 1, INT32_MIN, INT32_MIN, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX - 1}},
      {-2000, -2000, INT32_MAX, 1825, 2680, {INT32_MAX, INT32_MIN}, {0, 0}},
      {-2000, -2000, 10, 1825, 2680, {530, 1580}, {INT32_MAX - 5, INT32_MAX - 5}},
  };
  for (const Case& c : cases) {
    CarLayout layout;
    layout.xStart = c.xStart;
    layout.yStart = c.yStart;
    layout.mmPerPx = c.mmPerPx;
    layout.carWidth = c.carWidth;
    layout.zhouJu = c.zhouJu;
    LayOutCar(layout, {0, 0, 650, 750});
    EXPECT_TRUE(inLimit(layout.carBox));
    EXPECT_TRUE(inLimit(layout.bodyRect));
    layout.listenerMm = c.listener;
    layout.speakerCount = 2;
    layout.speakerMm[1] = c.speaker;
    // An ordinary second speaker makes the delay the difference between an extreme distance and a
    // moderate one.
    layout.speakerMm[2] = {0, 0};
    ComputeCarDelays(layout);
    EXPECT_TRUE(inLimit(layout.soundCircle));
    for (int n = 0; n < 2; ++n) {
      EXPECT_TRUE(std::isfinite(layout.delayMm[static_cast<size_t>(n)]));
      EXPECT_GE(layout.delayMm[static_cast<size_t>(n)], 0.0);
      EXPECT_LE(std::abs(layout.virtualPos[static_cast<size_t>(n)].x), kLimit);
    }
    // With the third case's scale the product is about 2.1e17, far beyond int32, so it has to be
    // limited before it is stored. The calls that follow have no expectations and run for their
    // arithmetic alone.
    const CarPoint back = CarPxToMm(layout, {kLimit, -kLimit});
    EXPECT_NE(back.x, 0) << "saturates instead of wrapping";
    (void)CarInnerRect(layout);
    (void)CarPictureRect(layout);
    (void)DelayLabelTopLeft(CarInnerRect(layout), layout.speakerPx[1], {INT32_MAX, INT32_MAX}, {50, 50});
    (void)CarGridFor(layout, {0, 0, 650, 750});
  }
}
}  // namespace
}  // namespace velmora::ui
