// The car view as the delay settings dialog uses it: built from layout XML, given the
// dialog's geometry and default positions, and dragged with the mouse.

#include <gtest/gtest.h>

#include <QImage>
#include <QResizeEvent>

#include <cstdlib>
#include <QTimerEvent>

#include "tests/controls/ControlsTestSupport.h"
#include "ui/controls/SkCar.h"
#include "ui/controls/SkCarCurve.h"
#include "ui/controls/SkCarGrid.h"
#include "ui/controls/SkCarThumb.h"

namespace velmora::ui {
namespace {

using testing::SeenEvent;

// The dialog's car view: margins, scale and car of the delay settings layout.
QByteArray CarXml(int mmPerPx = 10) {
  // The scale is a parameter so that a test can ask for 1 mm per pixel and get distances free of
  // truncation. The tips and markers start hidden or unplaced; positions arrive later through
  // SetSpeakers.
  QByteArray xml =
      "<skcar id=\"3000\" name=\"car_delay\" pos=\"0,0,650,750\" ldist=\"45\" tdist=\"20\" "
      "rdist=\"20\" bdist=\"40\" xStart=\"-2000\" yStart=\"-2000\" carWidth=\"1825\" "
      "zhouJu=\"2680\" mmPerScale=\"1000\" mmPerPx=\"" +
      QByteArray::number(mmPerPx) +
      "\">"
      "<img name=\"car_pic\"/>"
      "<window name=\"car_overlay\">"
      "<text name=\"car_pos_tip\" font=\"bold:1\" visible=\"0\"/>";
  for (int n = 1; n <= 6; ++n) xml += "<text name=\"ch" + QByteArray::number(n) + "_tip\" visible=\"0\"/>";
  xml +=
      "</window>"
      "<skcargrid font=\"size:12,bold:0\" colorText=\"#aaaaaaff\" colorCoords=\"#aaaaaaff\" "
      "colorGuidLine=\"#555555ff\"/>"
      "<skcarcurve lineWidth=\"2\" colorVirt=\"#ffaaaaff\" colorSoundSpace=\"#ffaaaaff\" "
      "colorSpeakser=\"#ff8888ff\" colorCar=\"#00888811\"/>"
      "<skcarthumb data=\"0\" size=\"50,50\"/>";
  // The data value ties a marker to its role: 0 is the listener and 1 to 6 are the speakers,
  // matching the numbers that SpeakerThumb takes.
  for (int n = 1; n <= 6; ++n) {
    xml += "<skcarthumb data=\"" + QByteArray::number(n) + "\" size=\"50,50\" text=\"CH" +
           QByteArray::number(n) + "\"/>";
  }
  return xml + "</skcar>";
}

// The delay settings dialog's default positions for a 1825 x 2680 mm car.
std::array<CarPoint, 6> DefaultSpeakers() {
  // Index i holds speaker i + 1. The order is front left, front right, rear left, rear right, then
  // two points along the rear edge at 608 and 1216 mm.
  const int w = 1825;
  const int h = 2680;
  return {CarPoint{0, h}, CarPoint{w, h}, CarPoint{0, 0}, CarPoint{w, 0}, CarPoint{w / 3, 0},
          CarPoint{2 * w / 3, 0}};
}

// The result of FromWidget is used directly, so the widget must be a toolkit window and not null.
QString TextOf(const QWidget* widget) { return SWindow::FromWidget(widget)->GetWindowText(); }

class CarViewTest : public testing::ToolkitFixture {
 protected:
  SkCar* MakeCar(int mmPerPx = 10) {
    Build(CarXml(mmPerPx));
    SkCar* car = Named<SkCar>("car_delay");
    // Replaces the 1000 from the XML after the build, so the tests run with a grid step of 500 mm
    // and also use the attribute path on a finished view.
    if (car != nullptr) car->SetAttribute(QStringLiteral("mmPerScale"), QStringLiteral("500"));
    return car;
  }
  SkCar* MakeDialogCar() {
    SkCar* car = MakeCar();
    // The listener is passed as separate x and y in millimetres, after the speakers.
    car->SetSpeakers(DefaultSpeakers(), 530, 1580);
    return car;
  }
  // Drags thumb by its centre to a point of the car view (without releasing).
  static void DragTo(SkCar* car, SkCarThumb* thumb, QPoint target, bool press = true) {
    // Grabbing at the centre means the marker's centre should follow the pointer exactly, so
    // target is also the expected centre before clamping.
    const QPoint grab(thumb->width() / 2, thumb->height() / 2);
    if (press) QTest::mousePress(thumb, Qt::LeftButton, {}, grab);
    // The target is converted with the marker's current place. Because the marker moves during a
    // drag, a second call must convert again; passing press as false continues the drag already
    // begun.
    QTest::mouseMove(thumb, thumb->mapFrom(car, target));
  }
  static void Release(SkCarThumb* thumb) {
    // The release happens at the marker's own centre, so it adds no movement to the drag.
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(thumb->width() / 2, thumb->height() / 2));
  }
  // Delivers the timer's own event at once instead of waiting three seconds. It must be running,
  // since timerId() is -1 otherwise. The const_cast is needed because sendEvent takes a non-const
  // receiver and the accessor gives a const one.
  static void FireGuideTimer(SkCar* car) {
    QTimerEvent expiry(car->GuideTimer().timerId());
    QCoreApplication::sendEvent(const_cast<QTimer*>(&car->GuideTimer()), &expiry);
  }
};

// isVisibleTo asks whether a child would show if the car view did, so the checks hold even when
// the top window is not on screen.
TEST_F(CarViewTest, InitialisationFindsItsPartsAndShowsNothingYet) {
  SkCar* car = MakeCar();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(car->ListenerThumb(), nullptr);
  EXPECT_EQ(car->ListenerThumb()->Owner(), car);
  for (int n = 1; n <= 6; ++n) {
    ASSERT_NE(car->SpeakerThumb(n), nullptr) << n;
    EXPECT_EQ(car->SpeakerThumb(n)->GetUserData(), n);
    EXPECT_EQ(car->SpeakerThumb(n)->size(), QSize(50, 50));
    ASSERT_NE(car->DelayLabel(n), nullptr) << n;
    EXPECT_FALSE(car->SpeakerThumb(n)->isVisibleTo(car));
  }
  // Speaker numbers beyond the XML's six give null rather than another marker.
  EXPECT_EQ(car->SpeakerThumb(7), nullptr);
  EXPECT_EQ(car->DelayLabel(7), nullptr);
  EXPECT_FALSE(car->ListenerThumb()->isVisibleTo(car));
  ASSERT_NE(car->Grid(), nullptr);
  ASSERT_NE(car->Curve(), nullptr);
  EXPECT_FALSE(car->Grid()->isVisibleTo(car));
  EXPECT_FALSE(car->Curve()->isVisibleTo(car));
  ASSERT_NE(car->PositionTip(), nullptr);
  ASSERT_NE(car->CarPicture(), nullptr);
  EXPECT_EQ(car->Layout().initialised, 1);
  std::array<double, 6> delays{};
  // The return value is the number of speakers written, which stays 0 until positions are set.
  EXPECT_EQ(car->GetDelays(delays), 0);
  // The grid and curve fill the car view.
  EXPECT_EQ(car->Grid()->geometry(), car->rect());
  EXPECT_EQ(car->Curve()->geometry(), car->rect());
}

// Runs positions through the whole chain: millimetres to pixels, delays, marker places, tooltips
// and labels. The numbers are those of the plain layout tests.
TEST_F(CarViewTest, DefaultDialogPositions) {
  SkCar* car = MakeDialogCar();
  const CarLayout& layout = car->Layout();
  EXPECT_EQ(layout.carBox, (CarRect{245, 242, 427, 510}));
  EXPECT_EQ(layout.carBox.Width(), 182);
  EXPECT_EQ(layout.carBox.Height(), 268);

  std::array<double, 6> delays{};
  ASSERT_EQ(car->GetDelays(delays), 6);
  EXPECT_DOUBLE_EQ(delays[3], 0.0);  // (1825, 0) is the farthest
  for (int i = 0; i < 6; ++i) {
    if (i != 3) {
      // The smallest nonzero delay belongs to speaker 6, at about 319.6 mm, so 300 separates the
      // farthest speaker from the rest.
      EXPECT_GT(delays[static_cast<size_t>(i)], 300.0) << i;
    }
  }
  std::array<CarPoint, 6> speakers{};
  ASSERT_EQ(car->GetSpeakerPositions(speakers), 6);
  // The stored millimetres come back unchanged, including 608 and 1216, although their markers are
  // drawn on whole pixels.
  EXPECT_EQ(speakers, DefaultSpeakers());
  EXPECT_EQ(car->GetListener(), (CarPoint{530, 1580}));

  EXPECT_EQ(car->ListenerThumb()->Center(), QPoint(298, 352));
  EXPECT_EQ(car->SpeakerThumb(4)->Center(), QPoint(427, 510));
  EXPECT_EQ(car->SpeakerThumb(1)->Center(), QPoint(245, 242));
  EXPECT_EQ(car->ListenerThumb()->toolTip(), QStringLiteral("(0.530m,1.580m)"));
  EXPECT_EQ(car->SpeakerThumb(4)->toolTip(),
            QStringLiteral("(1.825m,0.000m)\nDelay:0.00mm\nDelay:0.000ms"));
  EXPECT_EQ(TextOf(car->DelayLabel(4)), QStringLiteral("0.000ms"));
  EXPECT_EQ(TextOf(car->DelayLabel(1)), QStringLiteral("2.366ms"));  // 818.71 mm

  // Labels sit beside markers outside the inner part of the car, below or above inside.
  const QRect label1 = car->DelayLabel(1)->geometry();
  // QRect::right() is one less than left plus width, hence the + 1 to get the outer edge. The
  // label ends at 215, 5 px before the marker that starts at 220.
  EXPECT_EQ(label1.right() + 1, 245 - 25 - 5);
  EXPECT_EQ(label1.top(), 242 - car->DelayLabel(1)->sizeHint().height() / 2);
  const QRect label5 = car->DelayLabel(5)->geometry();  // (305, 510), inside horizontally
  // x = 305 lies within the inner range of 290 to 382, so the label goes below the rear edge and
  // is centred on the marker.
  EXPECT_EQ(label5.top(), 510 + 25 + 5);
  EXPECT_EQ(label5.left(), 305 - car->DelayLabel(5)->sizeHint().width() / 2);

  // The picture's edges (225, 151, 447, 601) appear here as a position and size: 447 - 225 = 222
  // and 601 - 151 = 450.
  EXPECT_EQ(car->CarPicture()->geometry(), QRect(225, 151, 222, 450));
  EXPECT_TRUE(car->ListenerThumb()->isVisibleTo(car));
  for (int n = 1; n <= 6; ++n) {
    EXPECT_TRUE(car->SpeakerThumb(n)->isVisibleTo(car)) << n;
    EXPECT_TRUE(car->DelayLabel(n)->isVisibleTo(car)) << n;
  }
  // Placing the positions is not a user change: nothing is raised.
  EXPECT_EQ(host->Count(EventCarDelayChanged), 0);
  EXPECT_FALSE(car->Grid()->isVisibleTo(car));
}

// Follows a full drag: the move clamps the marker, updates the position, shows the guides and
// raises one event; the release hides the tip and starts the timer that later hides the guides.
TEST_F(CarViewTest, ListenerDraggedBeyondTheCarStopsAtTheEdge) {
  SkCar* car = MakeDialogCar();
  SkCarThumb* listener = car->ListenerThumb();
  DragTo(car, listener, QPoint(100, 100));  // far beyond the front left corner
  EXPECT_EQ(listener->Center(), QPoint(245, 242));
  // Going back from the clamped pixel, (245 - 45) * 10 - 2000 = 0 and (710 - 242) * 10 - 2000 =
  // 2680.
  EXPECT_EQ(car->GetListener(), (CarPoint{0, 2680}));
  QWidget* tip = car->PositionTip();
  EXPECT_TRUE(tip->isVisibleTo(car));
  EXPECT_EQ(TextOf(tip), QStringLiteral("0.000m,2.680m"));
  EXPECT_EQ(tip->geometry().topLeft(), QPoint(245 + 30, 242 + 25));
  EXPECT_TRUE(car->Grid()->isVisibleTo(car));
  EXPECT_TRUE(car->Curve()->isVisibleTo(car));
  // The press raises no event of its own; the count follows the moves.
  ASSERT_EQ(host->Count(EventCarDelayChanged), 1);
  const SeenEvent* e = host->Last(EventCarDelayChanged);
  EXPECT_EQ(e->sender, static_cast<SWindow*>(car));
  EXPECT_EQ(e->idFrom, 3000);
  EXPECT_EQ(e->nameFrom, QStringLiteral("car_delay"));

  // The drag goes on without a new press. The right edge reads 1820 and not 1825 mm because a
  // dragged position comes from whole pixels: (427 - 45) * 10 - 2000.
  DragTo(car, listener, QPoint(640, 745), false);  // beyond the rear right corner
  EXPECT_EQ(listener->Center(), QPoint(427, 510));
  EXPECT_EQ(car->GetListener(), (CarPoint{1820, 0}));
  EXPECT_EQ(TextOf(tip), QStringLiteral("1.820m,0.000m"));
  EXPECT_EQ(host->Count(EventCarDelayChanged), 2);
  std::array<double, 6> delays{};
  car->GetDelays(delays);
  EXPECT_DOUBLE_EQ(delays[0], 0.0);  // now the front left speaker is the farthest
  // The timer must not run during a drag, or the guides could vanish under the pointer.
  EXPECT_FALSE(car->GuideTimer().isActive());

  Release(listener);
  EXPECT_FALSE(tip->isVisibleTo(car));
  EXPECT_TRUE(car->GuideTimer().isActive());
  EXPECT_EQ(car->GuideTimer().interval(), 3000);
  EXPECT_TRUE(car->Grid()->isVisibleTo(car));
  // Expiry hides the grid and the curve and leaves the timer stopped. Neither this nor the release
  // counts as a change, so the event count stays at 2.
  FireGuideTimer(car);
  EXPECT_FALSE(car->Grid()->isVisibleTo(car));
  EXPECT_FALSE(car->Curve()->isVisibleTo(car));
  EXPECT_FALSE(car->GuideTimer().isActive());
  EXPECT_EQ(host->Count(EventCarDelayChanged), 2);
}

TEST_F(CarViewTest, PaintingDrawsTheLinesAndChangesNothing) {
  SkCar* car = MakeDialogCar();
  SkCarThumb* listener = car->ListenerThumb();
  DragTo(car, listener, QPoint(300, 400));
  const int events = host->Count(EventCarDelayChanged);
  // A copy is taken, since Layout() would otherwise be compared with itself after painting.
  // Painting several times would reveal state that drifts from one paint to the next.
  const CarLayout before = car->Layout();
  QImage image;
  for (int i = 0; i < 3; ++i) image = car->grab().toImage();
  EXPECT_EQ(host->Count(EventCarDelayChanged), events);
  EXPECT_TRUE(before == car->Layout());

  // Halfway between the listener (300, 400) and speaker 4 (427, 510) runs a solid line
  // in the speaker colour (#ff8888); the car view's own background is dark.
  const QColor line = image.pixelColor(363, 455);
  // The limits leave room for blending at the line's edges: red must stay high and green near
  // 0x88, which the dark background would fail.
  EXPECT_GT(line.red(), 0xc0);
  EXPECT_LT(std::abs(line.green() - 0x88), 0x40);
  const QColor empty = image.pixelColor(600, 100);
  EXPECT_LT(empty.red(), 0x40);
  Release(listener);
}

TEST_F(CarViewTest, ANewDragBeforeTheHideKeepsTheGuides) {
  SkCar* car = MakeDialogCar();
  SkCarThumb* speaker = car->SpeakerThumb(2);
  DragTo(car, speaker, QPoint(400, 260));
  Release(speaker);
  ASSERT_TRUE(car->GuideTimer().isActive());
  // The second drag starts while the hide is still pending. It has to cancel the timer, and its
  // own release starts a fresh wait.
  DragTo(car, speaker, QPoint(380, 280));
  EXPECT_FALSE(car->GuideTimer().isActive());
  EXPECT_TRUE(car->Grid()->isVisibleTo(car));
  EXPECT_TRUE(car->Curve()->isVisibleTo(car));
  Release(speaker);
  EXPECT_TRUE(car->GuideTimer().isActive());
}

// A drag is not stored as a pixel alone: the position goes to millimetres, delays are recomputed,
// and the label follows.
TEST_F(CarViewTest, DraggingASpeakerMovesItAndItsDelay) {
  SkCar* car = MakeDialogCar();
  const QString before = TextOf(car->DelayLabel(2));
  SkCarThumb* speaker = car->SpeakerThumb(2);
  DragTo(car, speaker, QPoint(350, 300));
  EXPECT_EQ(speaker->Center(), QPoint(350, 300));
  std::array<CarPoint, 6> speakers{};
  car->GetSpeakerPositions(speakers);
  EXPECT_EQ(speakers[1], (CarPoint{1050, 2100}));  // (350 - 45) * 10 - 2000, (750 - 40 - 300) * 10 - 2000
  EXPECT_NE(TextOf(car->DelayLabel(2)), before);
  std::array<double, 6> delays{};
  car->GetDelays(delays);
  // The label must show the same delay that GetDelays reports. Speaker 2 is delays[1] here but
  // speakerPx[2] in the layout.
  EXPECT_EQ(TextOf(car->DelayLabel(2)), QString::fromStdString(CarDelayLabelText(delays[1])));
  EXPECT_EQ(car->Layout().speakerPx[2], (CarPoint{350, 300}));
  EXPECT_EQ(host->Count(EventCarDelayChanged), 1);
  Release(speaker);
}

// At 1 mm per pixel these points lie far outside the 650 x 750 view. SetSpeakers does not pull
// them into the car box, as a drag would, so the delay remains exactly 446 - 100 = 346 mm.
TEST_F(CarViewTest, DelayTipReads346MillimetresAsOneMillisecond) {
  SkCar* car = MakeCar(1);
  std::array<CarPoint, 6> speakers;
  speakers.fill(CarPoint{1446, 1000});  // 446 px from the listener: the farthest
  speakers[1] = CarPoint{1060, 1080};   // 100 px from the listener
  car->SetSpeakers(speakers, 1000, 1000);
  EXPECT_EQ(car->SpeakerThumb(2)->toolTip(),
            QStringLiteral("(1.060m,1.080m)\nDelay:346.00mm\nDelay:1.000ms"));
  EXPECT_EQ(TextOf(car->DelayLabel(2)), QStringLiteral("1.000ms"));
  EXPECT_EQ(TextOf(car->DelayLabel(1)), QStringLiteral("0.000ms"));
}

// The plot is anchored to the bottom margin, so 100 px of extra height moves the car, the markers
// and the picture down by 100 and leaves x and the sizes alone.
TEST_F(CarViewTest, ResizeKeepsTheMarkersOnTheirPositions) {
  SkCar* car = MakeDialogCar();
  car->SetPos(QStringLiteral("0,0,650,850"));
  ASSERT_EQ(car->height(), 850);
  EXPECT_EQ(car->Layout().carBox, (CarRect{245, 342, 427, 610}));
  EXPECT_EQ(car->SpeakerThumb(4)->Center(), QPoint(427, 610));
  EXPECT_EQ(car->ListenerThumb()->Center(), QPoint(298, 452));
  EXPECT_EQ(car->CarPicture()->geometry(), QRect(225, 251, 222, 450));
  EXPECT_EQ(car->Grid()->geometry(), car->rect());
}

// The point is passed by reference and clamped in place even though no marker has this number.
// Nothing else may happen: no event, no tip and no moved position.
TEST_F(CarViewTest, IndexBeyondTheSpeakersOnlyClamps) {
  SkCar* car = MakeDialogCar();
  QPoint point(10, 10);
  car->SetPointFromPixel(point, 7);
  EXPECT_EQ(point, QPoint(245, 242));
  EXPECT_EQ(host->Count(EventCarDelayChanged), 0);
  EXPECT_EQ(car->GetListener(), (CarPoint{530, 1580}));
  EXPECT_FALSE(car->PositionTip()->isVisibleTo(car));
}

// SetAttribute reports a refusal through its return value and keeps the old number. A zero or
// negative scale is refused here, before it could reach a division.
TEST_F(CarViewTest, GeometryAttributesParseAndRefuseABadScale) {
  SkCar* car = MakeCar();
  EXPECT_TRUE(car->SetAttribute(QStringLiteral("carWidth"), QStringLiteral("0x730")));  // 1840
  EXPECT_EQ(car->Layout().carWidth, 1840);
  EXPECT_FALSE(car->SetAttribute(QStringLiteral("mmPerPx"), QStringLiteral("0")));
  EXPECT_FALSE(car->SetAttribute(QStringLiteral("mmPerScale"), QStringLiteral("-5")));
  EXPECT_FALSE(car->SetAttribute(QStringLiteral("zhouJu"), QStringLiteral("long")));
  EXPECT_EQ(car->Layout().mmPerPx, 10);
  EXPECT_EQ(car->Layout().mmPerScale, 500);
  EXPECT_EQ(car->Layout().zhouJu, 2680);
  // A changed scale re-lays out the positions at once.
  car->SetSpeakers(DefaultSpeakers(), 530, 1580);
  ASSERT_TRUE(car->SetAttribute(QStringLiteral("mmPerPx"), QStringLiteral("5")));
  // The width is the 1840 mm set above, so 1840 / 5 = 368 px. The 2000 mm before the origin now
  // take 400 px instead of 200.
  EXPECT_EQ(car->Layout().carBox.Width(), 368);
  EXPECT_EQ(car->SpeakerThumb(3)->Center(), QPoint(45 + 400, 750 - 40 - 400));
  EXPECT_EQ(host->Count(EventCarDelayChanged), 0);
}

TEST(CarThumbRelayout, KeepsItsPlaceByFractionOrByDistanceFromTheBottom) {
  QWidget parent;
  parent.resize(200, 100);
  parent.show();  // a hidden window gets its resize events only when shown
  SkCarThumb byOffset(&parent);
  SkCarThumb byFraction(&parent);
  // A marker remembers its top left corner with y measured from the parent's bottom: 100 - 55 =
  // 45. The fractions come from the same values, 25 / 200 = 0.125 and 45 / 100 = 0.45.
  byOffset.SetCenter(QPoint(50, 80));  // 50 x 50: left 25, top 55
  EXPECT_EQ(byOffset.pos(), QPoint(25, 55));
  EXPECT_EQ(byOffset.Offset(), QPoint(25, 45));
  EXPECT_FLOAT_EQ(byOffset.XFloat(), 0.125f);
  EXPECT_FLOAT_EQ(byOffset.YFloat(), 0.45f);
  // Switches this marker from fixed distances to fractions of the parent's size; the fractions
  // also describe the top left corner, not the centre.
  ASSERT_TRUE(byFraction.SetAttribute(QStringLiteral("percentFloat"), QStringLiteral("1")));
  ASSERT_TRUE(byFraction.SetAttribute(QStringLiteral("xFloat"), QStringLiteral("0.5")));
  ASSERT_TRUE(byFraction.SetAttribute(QStringLiteral("yFloat"), QStringLiteral("0.25")));

  parent.resize(400, 300);
  // The first keeps its 45 px from the bottom, giving y = 255. The second lands at 0.5 * 400 = 200
  // and 300 - 0.25 * 300 = 225. The marker's own size does not scale.
  EXPECT_EQ(byOffset.pos(), QPoint(25, 300 - 45));
  EXPECT_EQ(byFraction.pos(), QPoint(200, 300 - 75));
  EXPECT_EQ(byFraction.size(), QSize(50, 50));
}

// Numbers from a layout or the stored car record that no plan of a car has are refused
// (the previous value stays); stored positions beyond the plan stop at its edge.
TEST_F(CarViewTest, GeometryOutsideThePlanIsRefusedAndPositionsStopAtItsEdge) {
  SkCar* car = MakeDialogCar();
  ASSERT_NE(car, nullptr);
  const struct {
    const char* name;
    const char* value;
  } refused[] = {{"xStart", "-2147483648"}, {"yStart", "2147483647"}, {"ldist", "2000000000"},
                 {"bdist", "-10001"},       {"carWidth", "-1"},       {"zhouJu", "1000001"},
                 {"mmPerPx", "0"},          {"mmPerPx", "2147483647"}, {"mmPerScale", "0x7fffffff"}};
  const CarLayout before = car->Layout();
  for (const auto& r : refused)
    EXPECT_FALSE(car->SetAttribute(QString::fromLatin1(r.name), QString::fromLatin1(r.value))) << r.name;
  // Comparing the whole layout shows that a refused value leaves no trace in any other field
  // either.
  EXPECT_EQ(car->Layout(), before);
  // -1000000 is still accepted, so the range reaches at least this far.
  EXPECT_TRUE(car->SetAttribute(QStringLiteral("xStart"), QStringLiteral("-1000000")));

  std::array<CarPoint, 6> far = DefaultSpeakers();
  far[0] = {INT32_MAX, INT32_MIN};
  car->SetSpeakers(far, INT32_MIN, INT32_MAX);
  // Positions are handled differently from attributes: they are limited on each axis separately
  // instead of being refused, and the speaker count stays 6.
  EXPECT_EQ(car->GetListener(), (CarPoint{-SkCar::kMaxPlanMm, SkCar::kMaxPlanMm}));
  std::array<CarPoint, 6> placed{};
  ASSERT_EQ(car->GetSpeakerPositions(placed), 6);
  EXPECT_EQ(placed[0], (CarPoint{SkCar::kMaxPlanMm, -SkCar::kMaxPlanMm}));
  std::array<double, 6> delays{};
  ASSERT_EQ(car->GetDelays(delays), 6);
  for (double d : delays) EXPECT_TRUE(std::isfinite(d));
  // The guides are hidden without a drag, and grab() skips hidden children, so they are shown by
  // hand to have their painting run.
  car->Grid()->show();
  car->Curve()->show();
  car->grab();  // paints the grid and the curve with the far-off geometry
}

TEST(CarThumbRelayout, PositionFractionsThatAreNoNumberOrFarOffAreRefused) {
  QWidget parent;
  parent.resize(200, 100);
  SkCarThumb thumb(&parent);
  ASSERT_TRUE(thumb.SetAttribute(QStringLiteral("percentFloat"), QStringLiteral("1")));
  ASSERT_TRUE(thumb.SetAttribute(QStringLiteral("xFloat"), QStringLiteral("0.5")));
  // The list mixes values that are not finite, finite ones beyond 10 in size, and 1e39, which fits
  // a double but exceeds the largest float. nan needs its own care because comparisons with it are
  // false, so a plain "too small or too large" test lets it through.
  for (const char* value : {"1e30", "nan", "inf", "-inf", "10.5", "-11", "1e39"}) {
    EXPECT_FALSE(thumb.SetAttribute(QStringLiteral("xFloat"), QString::fromLatin1(value))) << value;
    EXPECT_FALSE(thumb.SetAttribute(QStringLiteral("yFloat"), QString::fromLatin1(value))) << value;
  }
  EXPECT_FLOAT_EQ(thumb.XFloat(), 0.5f);
  // Exactly 10 is still allowed. Relayout applies it without waiting for a resize: 10 * 200 = 2000
  // px, well outside the parent.
  EXPECT_TRUE(thumb.SetAttribute(QStringLiteral("xFloat"), QStringLiteral("10")));
  thumb.Relayout();
  EXPECT_EQ(thumb.pos().x(), 2000);
}
}  // namespace
}  // namespace velmora::ui
