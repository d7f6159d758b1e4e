// The EQ graph as real widgets: thumb placement, the Q handles, the crossover thumbs,
// drags from real mouse input, what gets painted, and relayout.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <cmath>

#include "effect/Conversions.h"
#include "tests/controls/EqGraphFixture.h"
#include "ui/controls/Controls.h"
#include "ui/controls/EqGraphSkins.h"
#include "ui/controls/SSkinGif.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/LayoutBuilder.h"

namespace velmora::ui {
namespace {

using testing::EqGraphFixture;
using testing::TestApplication;
using testing::ThumbEvent;

constexpr int kCh1 = 2;  // the channel the main window starts on

int ColourDistance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

TEST(EqGraph, LaysOutTheMainWindowsGraphInHostCoordinates) {
  EqGraphFixture f;
  f.Attach();
  const EqLayout& lay = f.eq->Layout();
  EXPECT_EQ(lay.rect, (EqRect{10, 100, 850, 305}));
  EXPECT_EQ(lay.rowHeight, 22);
  EXPECT_EQ(lay.bottomMargin, 16);
  EXPECT_EQ(lay.plotHeight, 176);
  EXPECT_EQ(lay.plotWidth, 799);
  EXPECT_EQ(f.eq->YAtGain(0), 100 + 13 + 88);
  EXPECT_EQ(f.eq->XAtFrequency(17), 10 + 36);
}

TEST(EqGraph, ThumbsSitWhereTheStoredValuesPutThem) {
  EqGraphFixture f;
  f.SetBand(kCh1, 5, 600, 141);
  f.SetBand(kCh1, 17, -450, 300, 1100);
  f.Attach();
  for (int b : {0, 5, 17, 30}) {
    SMoveThumb* thumb = f.eq->BandThumb(b);
    ASSERT_NE(thumb, nullptr);
    EXPECT_TRUE(thumb->isVisible()) << b;
    const FilterSection& band = f.records[kCh1].sections[b];
    EXPECT_EQ(thumb->Center(), QPoint(f.eq->XAtFrequency(band.frequency),
                                      f.eq->YAtGain(band.gain)))
        << b;
  }
  EXPECT_EQ(f.eq->BandThumb(17)->Center().x(), f.eq->XAtFrequency(1100));
  EXPECT_EQ(f.eq->BandThumb(5)->Center().y(), f.eq->YAtGain(6.0));
  // Crossover thumbs ride on the -15 dB line.
  EXPECT_EQ(f.eq->HighPassThumb()->Center(), QPoint(f.eq->XAtFrequency(40), f.eq->YAtGain(-15)));
  EXPECT_EQ(f.eq->LowPassThumb()->Center(), QPoint(f.eq->XAtFrequency(18000), f.eq->YAtGain(-15)));
  // The thumb remembers its place as a fraction of the graph.
  SMoveThumb* t = f.eq->BandThumb(5);
  EXPECT_NEAR(t->XFloat(), (t->HostRect().left - 10) / 840.0, 1e-6);
  EXPECT_NEAR(t->YFloat(), (t->HostRect().top - 100) / 205.0, 1e-6);
}

TEST(EqGraph, ChannelWithoutCrossoversOrBandsShowsNoSuchThumbs) {
  EqGraphFixture f;
  f.records[0] = ChannelResponse{};  // a record the controller never initialised
  (void)InitChannelResponse(f.records[1], testing::FlatBands());  // bands, no crossovers
  f.records[1].highPassIndex = -1;
  f.records[1].lowPassIndex = -1;
  f.Attach(1);
  EXPECT_TRUE(f.eq->BandThumb(30)->isVisible());
  EXPECT_FALSE(f.eq->HighPassThumb()->isVisible());
  EXPECT_FALSE(f.eq->LowPassThumb()->isVisible());

  f.eq->SelectChannel(0);
  EXPECT_FALSE(f.eq->BandThumb(0)->isVisible());
  EXPECT_FALSE(f.eq->HighPassThumb()->isVisible());

  // An index outside the six records shows nothing and reads nothing.
  for (int index : {-1, 6, 99}) {
    f.eq->SelectChannel(index);
    EXPECT_FALSE(f.eq->BandThumb(0)->isVisible()) << index;
    (void)f.Render();
  }
  f.eq->SelectChannel(kCh1);
  EXPECT_TRUE(f.eq->BandThumb(0)->isVisible());
}

struct QHandleCase {
  int qWord;
  int tableIndex;
};

class EqGraphQHandles : public ::testing::TestWithParam<QHandleCase> {};

TEST_P(EqGraphQHandles, SitOneTableStepPerPixelFromTheBand) {
  const QHandleCase& c = GetParam();
  EqGraphFixture f;
  f.SetBand(kCh1, 12, 500, c.qWord);
  f.Attach();
  f.eq->ShowQHandles(true);
  SMoveThumb* left = f.eq->LeftQHandle();
  SMoveThumb* right = f.eq->RightQHandle();
  ASSERT_TRUE(left->isVisible());
  ASSERT_TRUE(right->isVisible());
  EXPECT_EQ(left->BandIndex(), 12);
  EXPECT_EQ(right->BandIndex(), 12);

  // Switching on places them from truncated pixels; the next refresh from the thumb's.
  f.eq->RefreshThumbs();
  const QPoint band = f.eq->BandThumb(12)->Center();
  const int distance = 120 - c.tableIndex;
  EXPECT_EQ(left->Center(), QPoint(band.x() - distance, band.y()));
  EXPECT_EQ(right->Center(), QPoint(band.x() + distance, band.y()));
}

INSTANTIATE_TEST_SUITE_P(QWords, EqGraphQHandles,
                         ::testing::Values(QHandleCase{40, 0},       // Q 0.40: 120 px
                                           QHandleCase{141, 22},     // nearest entry 140
                                           QHandleCase{200, 28},
                                           QHandleCase{1375, 61},
                                           QHandleCase{12800, 100}));  // Q 128: 20 px

TEST(EqGraph, TheQHandlesOfTheEndBandsStayInsideThePlot) {
  // Q 0.40 puts each handle 120 px from its band: past both ends for bands 1 and 31.
  for (int band : {0, 30}) {
    SCOPED_TRACE(band);
    EqGraphFixture f;
    f.SetBand(kCh1, band, 300, 40);
    f.Attach();
    f.eq->ShowQHandles(true);
    f.eq->RefreshThumbs();
    const QRect left = f.eq->LeftQHandle()->geometry();
    const QRect right = f.eq->RightQHandle()->geometry();
    ASSERT_TRUE(f.eq->LeftQHandle()->isVisible());
    EXPECT_GE(left.left(), 36) << "left of the plot (ldist 36)";
    EXPECT_LE(right.right(), f.eq->width() - 5) << "right of the plot (rdist 5)";
    // The handle on the open side keeps its distance.
    const QPoint centre = f.eq->BandThumb(band)->Center();
    if (band == 0) {
      EXPECT_EQ(f.eq->RightQHandle()->Center().x(), centre.x() + 120);
    } else {
      EXPECT_EQ(f.eq->LeftQHandle()->Center().x(), centre.x() - 120);
    }
  }
}

TEST(EqGraph, TheSelectedBandIsDrawnOverABandItCovers) {
  EqGraphFixture f;
  f.Attach();
  // Band 17 moved onto band 16's frequency: the two thumbs overlap.
  f.SetBand(kCh1, 15, 0, 141);
  f.SetBand(kCh1, 16, 0, 141, testing::kBandHz[15] * 1.02);
  f.eq->RefreshThumbs();
  SMoveThumb* lower = f.eq->BandThumb(15);
  SMoveThumb* edited = f.eq->BandThumb(16);
  ASSERT_TRUE(lower->geometry().intersects(edited->geometry()));
  const QPoint shared = lower->geometry().intersected(edited->geometry()).center();
  EXPECT_EQ(f.eq->childAt(shared), edited) << "the edited band is under the other";

  f.SetBand(kCh1, 15, 100, 141);  // now band 16 is edited
  f.eq->RefreshThumbs();
  const QPoint again = lower->geometry().intersected(edited->geometry()).center();
  EXPECT_EQ(f.eq->childAt(again), lower);
}

TEST(EqGraph, QHandlesFollowOnlyASelectedBand) {
  EqGraphFixture f;
  f.Attach();
  // After start-up the low-pass, the last crossover set, is selected: no band.
  ASSERT_EQ(f.records[kCh1].selected, kLowPassSection);
  f.eq->ShowQHandles(true);
  EXPECT_FALSE(f.eq->LeftQHandle()->isVisible());
  EXPECT_EQ(f.eq->LeftQHandle()->BandIndex(), -1);

  f.SetBand(kCh1, 8, 300, 141);
  f.eq->RefreshThumbs();
  EXPECT_TRUE(f.eq->LeftQHandle()->isVisible());
  EXPECT_EQ(f.eq->RightQHandle()->BandIndex(), 8);

  // Setting the selected band to 0 dB clears the selection: the next repositioning
  // hides the handles although they stay enabled.
  f.SetBand(kCh1, 8, 0, 141);
  ASSERT_EQ(f.records[kCh1].selected, -1);
  f.eq->RefreshThumbs();
  EXPECT_TRUE(f.eq->QHandlesEnabled());
  EXPECT_FALSE(f.eq->LeftQHandle()->isVisible());
  EXPECT_FALSE(f.eq->RightQHandle()->isVisible());
  EXPECT_EQ(f.eq->LeftQHandle()->BandIndex(), -1);

  // Switched off, a selected band shows no handles either.
  f.SetBand(kCh1, 8, 300, 141);
  f.eq->ShowQHandles(false);
  f.eq->RefreshThumbs();
  EXPECT_FALSE(f.eq->LeftQHandle()->isVisible());
}

TEST(EqGraph, QHandlesWorkOnlyAsAPair) {
  EqGraphFixture f(/*withQHandles=*/false);
  f.AddThumb(933, QStringLiteral("-5"), QString(), "20,17");
  f.eq->OnInitFinished();
  f.SetBand(kCh1, 8, 300, 141);
  f.Attach();
  f.eq->ShowQHandles(true);
  EXPECT_EQ(f.eq->LeftQHandle(), nullptr);
  EXPECT_EQ(f.eq->RightQHandle(), nullptr);
  EXPECT_TRUE(f.eq->BandThumb(8)->isVisible());
}

// A drag of real mouse input: press inside the thumb (off its centre), then move the
// mouse by each delta and release. The mouse moves over the host: the thumb may be put
// elsewhere between two moves, so each position is given relative to where it is now.
std::vector<ThumbEvent> Drag(EqGraphFixture& f, SMoveThumb* thumb, QPoint pressAt,
                             std::initializer_list<QPoint> moves) {
  f.host->thumbEvents.clear();
  QTest::mousePress(thumb, Qt::LeftButton, Qt::NoModifier, pressAt);
  QPoint mouse = thumb->mapTo(f.host.get(), pressAt);
  for (QPoint delta : moves) {
    mouse += delta;
    QTest::mouseMove(thumb, thumb->mapFrom(f.host.get(), mouse));
  }
  QTest::mouseRelease(thumb, Qt::LeftButton, Qt::NoModifier, thumb->mapFrom(f.host.get(), mouse));
  return f.host->thumbEvents;
}

TEST(EqGraph, DraggingABandThumbProposesAPositionAndMovesNothing) {
  EqGraphFixture f;
  f.Attach();
  SMoveThumb* thumb = f.eq->BandThumb(5);
  const QPoint before = thumb->Center();
  // Pressed 4 px right of and 3 px above the centre (12, 12) of the 25 x 25 thumb.
  const std::vector<ThumbEvent> events = Drag(f, thumb, QPoint(16, 9), {QPoint(30, -20)});
  ASSERT_EQ(events.size(), 1u);
  const ThumbEvent& e = events[0];
  EXPECT_EQ(e.id, EventThumbMoving);
  EXPECT_EQ(e.idFrom, 905);
  EXPECT_EQ(e.nameFrom, QStringLiteral("thumb905"));
  EXPECT_EQ(e.sender, static_cast<SWindow*>(thumb));
  EXPECT_EQ(e.bandIndex, -1);
  EXPECT_EQ(e.oldCenter, before);
  EXPECT_EQ(e.newCenter, before + QPoint(30, -20));
  EXPECT_EQ(thumb->Center(), before);  // nobody stored a value: it stays
  EXPECT_FALSE(thumb->IsDragging());
}

TEST(EqGraph, CrossoverThumbDragKeepsItsHeight) {
  EqGraphFixture f;
  f.Attach();
  SMoveThumb* hp = f.eq->HighPassThumb();
  const QPoint before = hp->Center();
  const std::vector<ThumbEvent> events = Drag(f, hp, QPoint(12, 12), {QPoint(15, 40)});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].idFrom, 931);
  EXPECT_EQ(events[0].newCenter, QPoint(before.x() + 15, before.y()));
  EXPECT_EQ(events[0].oldCenter, before);
}

struct PinCase {
  const char* canXMove;
  const char* canYMove;
  QPoint expectedShift;  // of newCenter for a move of (+9, -6)
};

class EqGraphPinnedAxes : public ::testing::TestWithParam<PinCase> {};

TEST_P(EqGraphPinnedAxes, DisabledAxisStaysAtTheCurrentCentre) {
  const PinCase& c = GetParam();
  EqGraphFixture f;
  f.Attach();
  SMoveThumb* thumb = f.eq->BandThumb(22);
  ASSERT_TRUE(thumb->SetAttribute(QStringLiteral("canXMove"), QLatin1String(c.canXMove)));
  ASSERT_TRUE(thumb->SetAttribute(QStringLiteral("canYMove"), QLatin1String(c.canYMove)));
  const QPoint before = thumb->Center();
  const std::vector<ThumbEvent> events = Drag(f, thumb, QPoint(12, 12), {QPoint(9, -6)});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].newCenter, before + c.expectedShift);
  EXPECT_EQ(events[0].oldCenter, before);
}

INSTANTIATE_TEST_SUITE_P(Axes, EqGraphPinnedAxes,
                         ::testing::Values(PinCase{"1", "1", QPoint(9, -6)},
                                           PinCase{"0", "1", QPoint(0, -6)},
                                           PinCase{"1", "0", QPoint(9, 0)},
                                           PinCase{"0", "0", QPoint(0, 0)}));

TEST(EqGraph, QHandleDragCarriesItsBand) {
  EqGraphFixture f;
  f.SetBand(kCh1, 20, 400, 500);
  f.Attach();
  f.eq->ShowQHandles(true);
  SMoveThumb* right = f.eq->RightQHandle();
  const QPoint before = right->Center();
  const std::vector<ThumbEvent> events = Drag(f, right, QPoint(10, 8), {QPoint(-7, 9)});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].idFrom, 934);
  EXPECT_EQ(events[0].bandIndex, 20);
  EXPECT_EQ(events[0].newCenter, QPoint(before.x() - 7, before.y()));
}

TEST(EqGraph, OnlyAPressedLeftButtonDrags) {
  EqGraphFixture f;
  f.Attach();
  SMoveThumb* thumb = f.eq->BandThumb(3);
  f.host->thumbEvents.clear();
  QTest::mouseMove(thumb, QPoint(5, 5));
  QTest::mouseMove(thumb, QPoint(9, 2));
  QTest::mousePress(thumb, Qt::RightButton, Qt::NoModifier, QPoint(12, 12));
  QTest::mouseMove(thumb, QPoint(20, 20));
  QTest::mouseRelease(thumb, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_TRUE(f.host->thumbEvents.empty());
  EXPECT_FALSE(thumb->IsDragging());
}

// The main window's band-thumb handling in short: position to values, store, replace.
TEST(EqGraph, ThumbFollowsTheMouseThroughTheStoredValues) {
  EqGraphFixture f;
  f.Attach();
  f.host->handler = [&f](EventArgs& event) {
    if (event.id != EventThumbMoving) return false;
    auto& e = static_cast<EventThumbMovingArgs&>(event);
    const int band = event.idFrom - 900;
    const double hz = std::clamp(f.eq->FrequencyAtX(e.newCenter.x()), 20.0, 20000.0);
    const double db = std::clamp(f.eq->GainAtY(e.newCenter.y()), -20.0, 20.0);
    f.SetBand(kCh1, band, static_cast<int>(db * 100), 141, std::trunc(hz));
    f.eq->SelectChannel(kCh1);
    return true;
  };
  SMoveThumb* thumb = f.eq->BandThumb(14);  // 500 Hz
  const QPoint start = thumb->Center();
  const std::vector<ThumbEvent> events =
      Drag(f, thumb, QPoint(12, 12), {QPoint(10, -10), QPoint(10, -10), QPoint(20, -15)});
  ASSERT_EQ(events.size(), 3u);
  // Every move is proposed relative to where the thumb was put back.
  const QPoint end = thumb->Center();
  EXPECT_NEAR(end.x(), start.x() + 40, 1);
  EXPECT_NEAR(end.y(), start.y() - 35, 1);
  EXPECT_EQ(f.records[kCh1].selected, 14);
  EXPECT_GT(f.records[kCh1].sections[14].frequency, 500.0);
  EXPECT_NEAR(f.records[kCh1].sections[14].gain, f.eq->GainAtY(start.y() - 35), 0.15);
}

TEST(EqGraph, ResizeKeepsThumbsOnTheirValues) {
  EqGraphFixture f;
  f.SetBand(kCh1, 10, -800, 141);
  f.Attach();
  f.eq->setGeometry(20, 60, 600, 260);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.eq->Layout().rect, (EqRect{20, 60, 620, 320}));
  EXPECT_EQ(f.eq->BandThumb(10)->Center(), QPoint(f.eq->XAtFrequency(200), f.eq->YAtGain(-8)));
  EXPECT_EQ(f.eq->LowPassThumb()->Center().y(), f.eq->YAtGain(-15));
}

TEST(EqGraph, RelayoutKeepsTheThumbsRelativePlace) {
  EqGraphFixture f;
  f.Attach();
  SMoveThumb* thumb = f.eq->BandThumb(20);
  const float xf = thumb->XFloat();
  const float yf = thumb->YFloat();
  thumb->OnRelayout(EqRect{100, 50, 500, 250});
  EXPECT_EQ(thumb->HostRect().left, 100 + NearestPixel(400 * static_cast<double>(xf)));
  EXPECT_EQ(thumb->HostRect().top, 50 + NearestPixel(200 * static_cast<double>(yf)));
  EXPECT_EQ(thumb->width(), 25);
}

TEST(EqGraph, FirstRecordsAreComputedOnTheGraphsGrid) {
  EqGraphFixture f;
  f.SetBand(kCh1, 17, 600, 300);
  // Before the graph has them, the records hold parameters only.
  EXPECT_LT(SharedResponseGrid().startFrequency, 0.0);
  f.Attach();
  EXPECT_DOUBLE_EQ(SharedResponseGrid().startFrequency, 17.0);
  const auto& curve = f.records[kCh1].curve;
  const double peak = *std::max_element(curve.begin(), curve.end());
  EXPECT_NEAR(peak, 6.0, 0.2);
}

// ---- Painting ----------------------------------------------------------------------

class EqGraphPaint : public ::testing::Test {
 protected:
  // Host pixel of a graph coordinate.
  QColor At(const QImage& image, int x, int y) const { return image.pixelColor(x, y); }
};

TEST_F(EqGraphPaint, GridLinesInTheBorderColour) {
  EqGraphFixture f;
  f.Attach();
  const QImage image = f.Render();
  const QColor grid(0x2a, 0x3b, 0x49);
  const int x1k = f.eq->Layout().GridLineX(1000);
  // The 1 kHz line between the +20 dB and +15 dB rows, far from any curve.
  EXPECT_LE(ColourDistance(At(image, x1k, 100 + 13 + 10), grid), 6);
  // The 10 dB row away from any vertical line.
  const int y10 = 100 + 13 + 2 * 22;
  EXPECT_LE(ColourDistance(At(image, (f.eq->Layout().GridLineX(300) + f.eq->Layout().GridLineX(400)) / 2, y10), grid), 6);
  // Between lines: the host's background.
  EXPECT_LE(ColourDistance(At(image, x1k + 5, 100 + 13 + 10), testing::EqTestHost::kBackground), 6);
}

TEST_F(EqGraphPaint, LabelsAreDrawnInTheLightTextColour) {
  EqGraphFixture f;
  f.Attach();
  const QImage image = f.Render();
  auto brightestIn = [&image](QRect box) {
    int best = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) best = std::max(best, image.pixelColor(x, y).lightness());
    }
    return best;
  };
  // "20dB" left of the top row, "1kHz" below the plot; nothing left of a row that has
  // no label (+15 dB).
  EXPECT_GT(brightestIn(QRect(12, 100 + 13 - 6, 32, 12)), 150);
  const int x1k = f.eq->Layout().GridLineX(1000);
  EXPECT_GT(brightestIn(QRect(x1k - 12, 305 - 16 + 2, 24, 12)), 150);
  EXPECT_LT(brightestIn(QRect(12, 100 + 13 + 22 - 4, 32, 8)), 60);
}

TEST_F(EqGraphPaint, SelectedBandIsFilledDownToTheZeroLine) {
  EqGraphFixture f;
  f.SetBand(kCh1, 17, 1200, 300);  // +12 dB at 1 kHz, selected
  f.Attach();
  const QImage image = f.Render();
  const int x = f.eq->XAtFrequency(1000);
  const int zero = f.eq->YAtGain(0);
  const int peak = f.eq->YAtGain(12);
  const QColor background = At(image, x, zero + 30);
  // Between the 0 dB line and the curve's peak: the fill (grey over the background).
  const QColor inside = At(image, x + 3, (zero + peak) / 2);
  EXPECT_GT(inside.lightness(), background.lightness() + 15);
  // Far from the band the fill is gone.
  const int xFar = f.eq->XAtFrequency(100);
  EXPECT_LE(ColourDistance(At(image, xFar + 3, (zero + peak) / 2), background), 6);

  // Back to 0 dB the selection is cleared: the next repaint draws no fill.
  f.SetBand(kCh1, 17, 0, 300);
  f.eq->RefreshThumbs();
  const QImage cleared = f.Render();
  EXPECT_LE(ColourDistance(At(cleared, x + 3, (zero + peak) / 2), background), 6);
}

TEST_F(EqGraphPaint, CurrentChannelsCurveIsDrawnOpaqueInItsColour) {
  EqGraphFixture f;
  f.SetBand(kCh1, 17, 1200, 300);
  f.Attach();
  const QImage image = f.Render();
  const int x = f.eq->XAtFrequency(1000);
  // CH1 (record 2) draws with colorCurrLine1, made opaque.
  const QColor colour = f.curve->ChannelColor(kCh1);
  EXPECT_EQ(colour.alpha(), 255);
  int best = 1000;
  for (int y = f.eq->YAtGain(12) - 3; y <= f.eq->YAtGain(12) + 3; ++y) {
    best = std::min(best, ColourDistance(At(image, x, y), colour));
  }
  EXPECT_LE(best, 40);
}

TEST_F(EqGraphPaint, CrossoverFillStopsAtThePlotBottom) {
  EqGraphFixture f;
  // A steep high-pass at 300 Hz, selected: far below -20 dB at the low end.
  UpdateHighPass(f.records[kCh1], ResponseShape::Butterworth, 300.0, -48.0, 1.0);
  f.Attach();
  ASSERT_EQ(f.records[kCh1].selected, kHighPassSection);
  const QImage image = f.Render();
  const EqLayout& lay = f.eq->Layout();
  const int plotBottom = 100 + 13 + lay.plotHeight;
  const QColor background = testing::EqTestHost::kBackground;
  // Near the corner the response is a few dB down: filled from it to the plot bottom,
  // and not a pixel further.
  const int xCorner = f.eq->XAtFrequency(330);
  EXPECT_GT(At(image, xCorner, plotBottom - 3).lightness(), background.lightness() + 15);
  EXPECT_GT(At(image, xCorner, f.eq->YAtGain(-12)).lightness(), background.lightness() + 15);
  EXPECT_LE(ColourDistance(At(image, xCorner, plotBottom + 3), background), 6);
  // Between 30 and 40 Hz the response lies far below the plot: the fill polygon is
  // pressed onto the bottom line there instead of reaching down into the labels.
  const int xLow = (lay.GridLineX(30) + lay.GridLineX(40)) / 2;
  EXPECT_LE(ColourDistance(At(image, xLow, plotBottom - 3), background), 6);
  EXPECT_LE(ColourDistance(At(image, xLow, plotBottom + 3), background), 6);
  EXPECT_LE(ColourDistance(At(image, xLow, plotBottom + 12), background), 6);
}

TEST_F(EqGraphPaint, VisibleChannelsAreDrawnAndHiddenOnesNot) {
  EqGraphFixture f;
  (void)UpdateBand(f.records[0], 24, testing::Band(5000, 1500, 300));
  f.records[0].selected = -1;
  f.Attach();
  const int x = f.eq->XAtFrequency(5000);
  const int y = f.eq->YAtGain(15);
  auto nearest = [&](const QImage& image) {
    int best = 1000;
    for (int yy = y - 3; yy <= y + 3; ++yy) best = std::min(best, ColourDistance(image.pixelColor(x, yy), f.curve->ChannelColor(0)));
    return best;
  };
  EXPECT_GT(nearest(f.Render()), 100);
  f.records[0].visible = 1;
  f.eq->RefreshThumbs();
  EXPECT_LE(nearest(f.Render()), 40);
}

TEST_F(EqGraphPaint, PaintingLeavesTheRecordsAlone) {
  EqGraphFixture f;
  f.SetBand(kCh1, 9, 700, 200);
  f.Attach();
  const auto before = f.records[kCh1].curve;
  const int selected = f.records[kCh1].selected;
  const QPoint thumb = f.eq->BandThumb(9)->Center();
  const int events = f.host->eventCount;
  for (int i = 0; i < 3; ++i) (void)f.Render();
  EXPECT_EQ(f.records[kCh1].curve, before);
  EXPECT_EQ(f.records[kCh1].selected, selected);
  EXPECT_EQ(f.eq->BandThumb(9)->Center(), thumb);
  EXPECT_EQ(f.host->eventCount, events);
}

TEST_F(EqGraphPaint, ThumbDiscHasTheCentreColourAndALighterRim) {
  SMoveThumb thumb;
  thumb.resize(25, 25);
  ASSERT_TRUE(thumb.SetAttribute(QStringLiteral("centerColor"), QStringLiteral("#305070ff")));
  EXPECT_FALSE(thumb.SetAttribute(QStringLiteral("centerColor"), QStringLiteral("#zz")));
  QImage image(thumb.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  thumb.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  const QColor centre = image.pixelColor(12, 12);
  const QColor nearRim = image.pixelColor(12, 3);
  EXPECT_LE(ColourDistance(centre, QColor(0x30, 0x50, 0x70)), 12);
  // The rim is the centre plus 57 per channel.
  EXPECT_GT(nearRim.red(), centre.red() + 20);
  EXPECT_GT(nearRim.blue(), centre.blue() + 20);
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // outside the ellipse

  // The default centre colour is transparent: no disc at all.
  SMoveThumb plain;
  plain.resize(25, 25);
  image.fill(Qt::transparent);
  plain.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(image.pixelColor(12, 12).alpha(), 0);
}

TEST(EqGraphCurve, ChannelColoursAreOpaqueAndBlackBeyondTheLast) {
  SkEqCurve curve;
  ASSERT_TRUE(curve.SetAttribute(QStringLiteral("colorCurrLine10"), QStringLiteral("#60106650")));
  EXPECT_EQ(curve.ChannelColor(11), QColor(0x60, 0x10, 0x66));
  EXPECT_EQ(curve.ChannelColor(12), QColor(0, 0, 0));
  EXPECT_FALSE(curve.SetAttribute(QStringLiteral("colorCurrLine11"), QStringLiteral("#ffffff")));
  ASSERT_TRUE(curve.SetAttribute(QStringLiteral("colorCurrLine"), QStringLiteral("#80808050")));
  EXPECT_EQ(curve.SelectionColor().alpha(), 0x50);
  EXPECT_EQ(curve.ChannelColor(1), QColor(0x80, 0x80, 0x80));
}

// ---- Built from a layout ---------------------------------------------------------------

// The graph element as the main window's layout writes it.
QByteArray MainWindowGraphXml() {
  QString xml = QStringLiteral(
      "<window pos=\"0,0,900,300\">"
      "<skeq name=\"eq_curve\" pos=\"10,50,880,205\" ldist=\"36\" tdist=\"13\" rdist=\"5\""
      " bdist=\"15\" dbMax=\"20\" dbMin=\"-20\" nKedu=\"8\" dbKeduVal=\"10\" zeroXFreq=\"0x11\">"
      "<img skin=\"skin_watermark_png\" pos=\"-170,-40\"/>"
      "<text id=\"801\" pos=\"44,16\" text=\"CH 1\"/>"
      "<skeqgrid colorBorder=\"#2A3B49\" font=\"size:11,bold:0,face:Arial\" colorText=\"#ccccccff\"/>"
      "<skeqcurve colorLine=\"#c027c0\" colorCurrLine=\"#80808050\" lineWidth=\"1\"/>");
  for (int b = 0; b < 31; ++b) {
    xml += QStringLiteral("<moveThumb id=\"%1\" data=\"%2\" size=\"25,25\" text=\"%3\""
                          " skin=\"skin_eq_thumb\"/>")
               .arg(900 + b)
               .arg(b)
               .arg(b + 1);
  }
  xml += QStringLiteral(
      "<moveThumb id=\"931\" data=\"-1\" size=\"25,25\" text=\"H\" canYMove=\"0\" tip=\"HPF\"/>"
      "<moveThumb id=\"932\" data=\"-2\" size=\"25,25\" text=\"L\" canYMove=\"0\" tip=\"LPF\"/>"
      "<moveThumb id=\"933\" data=\"-5\" size=\"20,17\" skin=\"skin_eq_qleft\" canYMove=\"0\"/>"
      "<moveThumb id=\"934\" data=\"-6\" size=\"20,17\" skin=\"skin_eq_qright\" canYMove=\"0\"/>"
      "</skeq></window>");
  return xml.toUtf8();
}

class EqGraphXml : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCustomControls(app->Factory()); }
  const TestApplication testApp;
  SApplication* app = &testApp.App();
};

TEST_F(EqGraphXml, ControlsAndSkinsAreRegisteredUnderTheirTags) {
  const SObjectFactory& factory = app->Factory();
  for (const char* tag : {"skeq", "skeqgrid", "skeqcurve", "moveThumb", "gifplayer"}) {
    EXPECT_TRUE(factory.HasWindowClass(QLatin1String(tag))) << tag;
  }
  EXPECT_TRUE(factory.HasSkinClass(QStringLiteral("gif")));
  ASSERT_TRUE(LoadEqGraphSkins(*app));
  for (const char* name : {"skin_eq_thumb", "skin_eq_xover", "skin_eq_qleft", "skin_eq_qright",
                           "skin_watermark_png"}) {
    EXPECT_NE(app->Skins().Get(QLatin1String(name)), nullptr) << name;
  }
  const auto* loading = dynamic_cast<const SSkinGif*>(app->Skins().Get(QStringLiteral("GIF_LOADING")));
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(loading->FrameCount(), 12);
  EXPECT_EQ(app->Skins().Get(QStringLiteral("skin_eq_qleft"))->Size(), QSize(20, 17));
}

TEST_F(EqGraphXml, MainWindowDeclarationBuildsAWorkingGraph) {
  ASSERT_TRUE(LoadEqGraphSkins(*app));
  testing::EqTestHost host;
  host.resize(900, 300);
  SLayoutBuilder builder(*app);
  QString error;
  ASSERT_NE(builder.BuildFromXml(MainWindowGraphXml(), &host, &error), nullptr) << qPrintable(error);
  EXPECT_TRUE(builder.Diagnostics().isEmpty()) << qPrintable(builder.Diagnostics().join(QLatin1Char('\n')));
  auto* eq = host.findChild<SkEQ*>();
  ASSERT_NE(eq, nullptr);
  host.show();
  QCoreApplication::processEvents();

  // The attributes, the thumb table and the hidden thumbs.
  EXPECT_EQ(eq->Layout().zeroXFreq, 17);
  EXPECT_EQ(eq->Layout().rowHeight, 22);
  EXPECT_EQ(eq->Layout().bottomMargin, 16);
  for (int b = 0; b < 31; ++b) {
    ASSERT_NE(eq->BandThumb(b), nullptr) << b;
    EXPECT_EQ(eq->BandThumb(b)->GetID(), 900 + b);
    EXPECT_FALSE(eq->BandThumb(b)->isVisible()) << b;
    EXPECT_EQ(eq->BandThumb(b)->size(), QSize(25, 25));
  }
  EXPECT_EQ(eq->BandThumb(31), nullptr);
  ASSERT_NE(eq->HighPassThumb(), nullptr);
  EXPECT_EQ(eq->HighPassThumb()->GetID(), 931);
  EXPECT_FALSE(eq->HighPassThumb()->CanYMove());
  EXPECT_EQ(eq->LowPassThumb()->GetID(), 932);
  ASSERT_NE(eq->LeftQHandle(), nullptr);
  EXPECT_EQ(eq->RightQHandle()->GetID(), 934);
  EXPECT_EQ(eq->LeftQHandle()->size(), QSize(20, 17));

  // The layers cover the graph; the caption keeps its own place.
  EXPECT_EQ(eq->Grid()->geometry(), QRect(0, 0, 880, 205));
  EXPECT_EQ(eq->Curve()->geometry(), QRect(0, 0, 880, 205));
  SWindow* caption = nullptr;
  for (QWidget* w : eq->findChildren<QWidget*>()) {
    if (SWindow* sw = SWindow::FromWidget(w); sw != nullptr && sw->GetID() == 801) caption = sw;
  }
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Widget()->pos(), QPoint(44, 16));

  // Given the records, the current channel's thumbs appear where the values put them.
  ClearResponseGrid();
  std::array<ChannelResponse, 6> records;
  for (ChannelResponse& r : records) {
    (void)InitChannelResponse(r, testing::FlatBands());
    UpdateHighPass(r, ResponseShape::Butterworth, 40.0, -12.0, 1.0);
    UpdateLowPass(r, ResponseShape::Linkwitz, 18000.0, -24.0, 1.0);
  }
  eq->SetResponseData(6, records.data());
  eq->SelectChannel(kCh1);
  EXPECT_TRUE(eq->BandThumb(30)->isVisible());
  EXPECT_TRUE(eq->HighPassThumb()->isVisible());
  EXPECT_EQ(eq->BandThumb(17)->Center(), QPoint(eq->XAtFrequency(1000), eq->YAtGain(0)));
  EXPECT_EQ(eq->Layout().rect, (EqRect{10, 50, 890, 255}));
  (void)host.grab();
  delete eq;
  ClearResponseGrid();
}

// A dB range from caedata.dat and a row count from a layout at the ends of the int
// range: the graph paints (the grid with a bounded number of rows) without overflowing
// its pixel arithmetic, and the thumbs stay inside the pixel limit.
TEST(EqGraph, ExtremeRangeAndRowCountPaintWithinTheLimits) {
  EqGraphFixture f;
  f.Attach();
  for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"dbMax", "2147483647"}, {"dbMin", "-2147483648"}, {"nKedu", "2147483647"},
           {"dbKeduVal", "-1"}}) {
    ASSERT_TRUE(f.eq->SetAttribute(QString::fromLatin1(name), QString::fromLatin1(value))) << name;
  }
  EXPECT_EQ(f.eq->Layout().Rows(), EqLayout::kMaxRows);
  (void)f.host->grab();
  EXPECT_LE(std::abs(f.eq->YAtGain(0)), kEqPixelLimit);
  for (int b = 0; b < 31; ++b) {
    if (SMoveThumb* thumb = f.eq->BandThumb(b)) {
      EXPECT_LE(std::abs(thumb->y()), kEqPixelLimit);
    }
  }
}

TEST(EqGraph, ThumbPositionFractionsThatAreNoNumberOrFarOffAreRefused) {
  SMoveThumb thumb;
  ASSERT_TRUE(thumb.SetAttribute(QStringLiteral("xFloat"), QStringLiteral("0.25")));
  for (const char* value : {"1e30", "nan", "inf", "-inf", "11", "-1e9"}) {
    EXPECT_FALSE(thumb.SetAttribute(QStringLiteral("xFloat"), QString::fromLatin1(value))) << value;
    EXPECT_FALSE(thumb.SetAttribute(QStringLiteral("yFloat"), QString::fromLatin1(value))) << value;
  }
  EXPECT_FLOAT_EQ(thumb.XFloat(), 0.25f);
  ASSERT_TRUE(thumb.SetAttribute(QStringLiteral("yFloat"), QStringLiteral("-10")));
  thumb.OnRelayout({0, 0, 400, 200});
  EXPECT_EQ(thumb.pos(), QPoint(100, -1999)) << "-1999.5, rounded as the graph rounds";
}

}  // namespace
}  // namespace velmora::ui

namespace velmora::ui {
namespace {

// The graph inside a container that is laid out again: the thumbs, the mappings and the
// grid must all follow the graph's new place in the host, or a drag stores a frequency
// the thumb was never at.
TEST(EqGraph, MappingsFollowTheGraphWhenAContainerAroundItMoves) {
  EqGraphFixture f;
  auto* container = new QWidget(f.host.get());
  container->setGeometry(0, 0, 900, 400);
  f.eq->setParent(container);
  f.eq->setGeometry(EqGraphFixture::kLeft, EqGraphFixture::kTop, EqGraphFixture::kWidth,
                    EqGraphFixture::kHeight);
  container->show();
  f.eq->show();
  f.Attach();

  container->move(50, 0);
  SMoveThumb* thumb = f.eq->BandThumb(5);
  const QPoint graphInHost = f.eq->mapTo(f.host.get(), QPoint(0, 0));
  EXPECT_EQ(f.eq->Layout().rect.left, graphInHost.x());
  EXPECT_NEAR(f.eq->FrequencyAtX(thumb->Center().x()), 63.0, 63.0 * 0.03);

  // A straight-up drag proposes the thumb's own x: it reads back as the band's frequency.
  const std::vector<ThumbEvent> events = Drag(f, thumb, QPoint(12, 12), {QPoint(0, -20)});
  ASSERT_FALSE(events.empty());
  EXPECT_NEAR(f.eq->FrequencyAtX(events.back().newCenter.x()), 63.0, 63.0 * 0.03);

  // Re-parented once more, the graph watches its new ancestors.
  auto* outer = new QWidget(f.host.get());
  outer->setGeometry(0, 0, 900, 400);
  container->setParent(outer);
  container->move(0, 0);
  outer->show();
  container->show();
  outer->move(30, 0);
  EXPECT_EQ(f.eq->Layout().rect.left, f.eq->mapTo(f.host.get(), QPoint(0, 0)).x());
  EXPECT_NEAR(f.eq->FrequencyAtX(thumb->Center().x()), 63.0, 63.0 * 0.03);
}

}  // namespace
}  // namespace velmora::ui
