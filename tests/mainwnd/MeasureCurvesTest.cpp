// The measurement curves of the EQ graph in the real window: where they are drawn, how
// the prediction follows an edit and its undo, the legend and its checks.

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

#include "measure/ResponseText.h"
#include "measure/TuneMeasurements.h"
#include "settings/SettingsStore.h"
#include "tests/mainwnd/MainWindowFixture.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkEqCurve.h"
#include "ui/controls/SkEqLegend.h"
#include "ui/mainwnd/MainIds.h"
#include "ui/toolkit/EventArgs.h"

namespace velmora::ui::testing {
namespace {

namespace pi = param_index;
using namespace ::velmora::ui::id;

// A room that rises 3 dB an octave above 2 kHz (80 dB SPL below it), measured at
// points 1/20 octave apart, one of them at the knee.
double RoomDb(double hz) { return 80.0 + (hz > 2000.0 ? 3.0 * std::log2(hz / 2000.0) : 0.0); }

MeasuredResponse Room() {
  MeasuredResponse r;
  for (int k = -140; k <= 60; ++k) {
    const double f = 2000.0 * std::pow(2.0, k / 20.0);
    if (f < 10.0 || f > 23000.0) continue;
    r.frequencyHz.push_back(f);
    r.magnitudeDb.push_back(RoomDb(f));
  }
  return r;
}

class MeasureCurvesTest : public MainWindowTest {
 protected:
  SkEQ& Graph() { return *m_window->Handler().Controls().graph; }
  SkEqCurve& Layer() { return *Graph().Curve(); }
  SkEqLegend& Legend() { return *Graph().Legend(); }
  CMeasureCurves& Curves() { return m_window->Handler().Curves(); }
  CTuneMeasurements& Measurements() { return m_window->Measurements(); }
  int Channel() const { return m_controller.currentChannel; }

  // The index of the graph point nearest hz.
  std::size_t At(double hz) {
    const std::vector<double>& grid = Curves().Prediction().Frequencies();
    std::size_t best = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      if (std::fabs(std::log(grid[i] / hz)) < std::fabs(std::log(grid[best] / hz))) best = i;
    }
    return best;
  }
  void MeasureCurrentChannel() {
    Measurements().SetMeasured(Channel(), {Room(), m_controller.Block(), "driver"});
    Measurements().SetTarget(Channel(), *BuiltInTarget("car"), "car");
    QCoreApplication::processEvents();
  }
  // The predicted curve's dB (relative to the measurement's level) at hz.
  double PredictedAt(double hz) {
    return Curves().Prediction().Predicted()[At(hz)] - Curves().LevelDb();
  }
};

// Points at known frequencies and levels land where the graph's own mapping puts those
// frequencies and gains, in the layer's points and in the painted pixels.
TEST_F(MeasureCurvesTest, TheCurvesAreDrawnWhereTheGraphsMappingPutsThem) {
  ASSERT_NE(Graph().Legend(), nullptr);
  EXPECT_FALSE(Legend().isVisible());  // nothing measured yet
  MeasureCurrentChannel();
  ASSERT_TRUE(Layer().HasOverlay(kEqMeasured));
  ASSERT_TRUE(Layer().HasOverlay(kEqPredicted));
  ASSERT_TRUE(Layer().HasOverlay(kEqTarget));
  EXPECT_NEAR(Curves().LevelDb(), 80.0, 1e-9);  // the mean from 200 Hz to 2 kHz

  const std::vector<double>& grid = Curves().Prediction().Frequencies();
  for (const double hz : {30.0, 60.0, 100.0, 1000.0, 4000.0, 8000.0}) {
    const std::size_t i = At(hz);
    const double f = grid[i];
    const auto measured = Layer().OverlayPoint(kEqMeasured, static_cast<int>(i));
    ASSERT_TRUE(measured.has_value()) << f;
    EXPECT_NEAR(measured->x(), Graph().XAtFrequency(f), 0.5) << f;
    EXPECT_NEAR(measured->y(), Graph().YAtGain(RoomDb(f) - 80.0), 0.5) << f;
    // Nothing edited since: the prediction is the measurement.
    const auto predicted = Layer().OverlayPoint(kEqPredicted, static_cast<int>(i));
    ASSERT_TRUE(predicted.has_value());
    EXPECT_NEAR(predicted->y(), measured->y(), 1e-9);
  }
  // The target "car": +9 dB at 20..60 Hz, 0 dB from 160 Hz to 3 kHz.
  EXPECT_NEAR(Layer().OverlayPoint(kEqTarget, static_cast<int>(At(40.0)))->y(), Graph().YAtGain(9.0), 0.5);
  EXPECT_NEAR(Layer().OverlayPoint(kEqTarget, static_cast<int>(At(1000.0)))->y(), Graph().YAtGain(0.0), 0.5);

  // The painted predicted curve: the pixels it changes lie at its point, none of them
  // a few pixels above or below.
  Layer().ShowOverlay(kEqMeasured, false);
  Layer().ShowOverlay(kEqTarget, false);
  const QImage shown = m_window->grab().toImage();
  Layer().ShowOverlay(kEqPredicted, false);
  const QImage hidden = m_window->grab().toImage();
  const QPoint graphInWindow = Graph().mapTo(m_window.get(), QPoint(0, 0));
  const EqRect host = Graph().Layout().rect;
  const qreal dpr = shown.devicePixelRatio();
  auto change = [&](QPoint at) {
    const QColor a = shown.pixelColor(at * dpr), b = hidden.pixelColor(at * dpr);
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  // Above the knee, off the channel's own curve at 0 dB (drawn over the overlays)
  // and away from the legend at the top right.
  for (const double hz : {4000.0, 8000.0}) {
    const QPointF p = *Layer().OverlayPoint(kEqPredicted, static_cast<int>(At(hz)));
    const QPoint centre = (p - QPointF(host.left, host.top)).toPoint() + graphInWindow;
    int near = 0, far = 0;
    for (int dy = -2; dy <= 2; ++dy) near = std::max(near, change(centre + QPoint(0, dy)));
    for (int dy : {-12, -8, 8, 12}) far = std::max(far, change(centre + QPoint(0, dy)));
    EXPECT_GT(near, 60) << "no predicted curve at " << hz << " Hz";
    EXPECT_EQ(far, 0) << hz << " Hz";
  }
}

// A band's gain +6 dB raises the prediction by 6 dB at its frequency and leaves it
// elsewhere; undo puts it back. A drag of the band's thumb moves it as well.
TEST_F(MeasureCurvesTest, ThePredictionFollowsAnEditAndItsUndo) {
  MeasureCurrentChannel();
  const int band = 17;
  const double f = m_controller.GetParam(pi::EqFreq(Channel(), band));
  const double before = PredictedAt(f);
  const double low = PredictedAt(60.0);
  EXPECT_NEAR(Layer().OverlayPoint(kEqPredicted, static_cast<int>(At(f)))->y(), Graph().YAtGain(before), 0.5);

  Commit(kIdBandGainEdit + band, QStringLiteral("6"));
  ASSERT_EQ(static_cast<std::int16_t>(Param(pi::EqGain(Channel(), band))), 600);
  EXPECT_NEAR(PredictedAt(f) - before, 6.0, 0.1);
  EXPECT_NEAR(PredictedAt(60.0), low, 0.05);
  EXPECT_NEAR(Layer().OverlayPoint(kEqPredicted, static_cast<int>(At(f)))->y(), Graph().YAtGain(before + 6.0), 1.0);
  // The measured curve does not move.
  EXPECT_NEAR(Curves().Prediction().Measured()[At(f)] - Curves().LevelDb(), RoomDb(Curves().Prediction().Frequencies()[At(f)]) - 80.0, 1e-9);

  ASSERT_TRUE(m_window->Handler().Undo());
  EXPECT_NEAR(PredictedAt(f), before, 1e-6);

  // A thumb drag, as the graph raises it: the prediction follows each move.
  SMoveThumb* thumb = Graph().BandThumb(band);
  ASSERT_NE(thumb, nullptr);
  EventThumbMovingArgs move(thumb, -1, QPoint(thumb->Center().x(), Graph().YAtGain(-8.0)), thumb->Center());
  move.idFrom = thumb->GetID();
  ASSERT_TRUE(m_window->Handler().OnEvent(move));
  EXPECT_LT(PredictedAt(f) - before, -7.0);
}

// Each legend row shows or hides its curve, without an undo step; the choice is kept in
// the settings and a new window starts with it. Another channel without a measurement
// has no legend.
TEST_F(MeasureCurvesTest, TheLegendChecksShowAndHideTheCurvesAndAreKept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("config.ini").toStdString();
  CSettingsStore settings(path);
  m_window->Handler().SetSettings(&settings);
  MeasureCurrentChannel();
  ASSERT_TRUE(Legend().isVisible());
  EXPECT_EQ(Legend().RowText(kEqMeasured), "Measured");
  EXPECT_EQ(Legend().RowText(kEqPredicted), "Predicted");
  EXPECT_EQ(Legend().RowText(kEqTarget), "Target");
  // At the plot's top right, inside the graph.
  EXPECT_TRUE(Graph().rect().contains(Legend().geometry()));

  const QRect row = Legend().RowRect(kEqPredicted);
  QTest::mouseClick(&Legend(), Qt::LeftButton, Qt::NoModifier, row.center());
  EXPECT_FALSE(Layer().OverlayShown(kEqPredicted));
  EXPECT_TRUE(Layer().OverlayShown(kEqMeasured));
  EXPECT_FALSE(Legend().IsShown(kEqPredicted));
  EXPECT_FALSE(m_window->Handler().History().CanUndo());
  CSettingsStore stored(path);
  (void)stored.Load();
  EXPECT_EQ(stored.ShownEqCurves(), 5u);

  // A new window with these settings starts with the prediction hidden.
  m_window.reset();
  OpenWindow();
  m_window->Handler().SetSettings(&stored);
  MeasureCurrentChannel();
  EXPECT_FALSE(Layer().OverlayShown(kEqPredicted));
  EXPECT_FALSE(Legend().IsShown(kEqPredicted));
  QTest::mouseClick(&Legend(), Qt::LeftButton, Qt::NoModifier, Legend().RowRect(kEqPredicted).center());
  EXPECT_TRUE(Layer().OverlayShown(kEqPredicted));

  // Another channel, nothing measured there: no curves, no legend.
  Click(kIdChannelName + 1);
  ASSERT_NE(Channel(), 2);
  EXPECT_FALSE(Layer().HasOverlay(kEqMeasured));
  EXPECT_FALSE(Legend().isVisible());
}

}  // namespace
}  // namespace velmora::ui::testing

namespace velmora::ui::testing {
namespace {

void WriteFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

// A REW text export and an .frd file become the channel's measurement; a file that
// cannot be read says why in a message box and changes nothing.
TEST_F(MeasureCurvesTest, ImportsRewTextAndFrdAndNamesWhatCannotBeRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString rew = dir.filePath("driver.txt");
  WriteFile(rew, "* Measurement data measured by REW\n* Source: USB mic\nFreq(Hz) SPL(dB) Phase(degrees)\n"
                 "20.0 70.0 0.0\n200.0 76.0 -10.0\n2000.0 76.0 -20.0\n20000.0 70.0 -30.0\n");
  const QString frd = dir.filePath("tweeter.frd");
  WriteFile(frd, "1000 80\n10000 86\n");
  const QString broken = dir.filePath("broken.txt");
  WriteFile(broken, "100 70\n90 71\n");
  // Larger than any measurement (sparse: nothing is written).
  const QString huge = dir.filePath("huge.txt");
  {
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(static_cast<qint64>(kMaxResponseFileBytes) + 1));
  }

  ASSERT_TRUE(Curves().ImportFile(m_window.get(), rew));
  const ChannelCurves* curves = Measurements().Measured(Channel());
  ASSERT_NE(curves, nullptr);
  EXPECT_EQ(curves->measured.frequencyHz.size(), 4u);
  EXPECT_EQ(curves->seats, "driver.txt");
  EXPECT_TRUE(curves->measuredWith == m_controller.Block());
  EXPECT_TRUE(Layer().HasOverlay(kEqMeasured));
  EXPECT_NEAR(Curves().LevelDb(), 76.0, 1e-9);

  Click(kIdChannelName + 1);
  const int other = Channel();
  ASSERT_TRUE(Curves().ImportFile(m_window.get(), frd));
  ASSERT_NE(Measurements().Measured(other), nullptr);
  EXPECT_EQ(Measurements().Measured(other)->measured.magnitudeDb, (std::vector<double>{80.0, 86.0}));

  for (const QString& bad : {broken, dir.filePath("missing.frd"), dir.path(), huge}) {
    const std::vector<double> before = Measurements().Measured(other)->measured.magnitudeDb;
    AnswerNextMessageBox();
    lastMessage.clear();
    EXPECT_FALSE(Curves().ImportFile(m_window.get(), bad));
    EXPECT_TRUE(WaitUntil([this] { return !lastMessage.empty(); })) << bad.toStdString();
    EXPECT_EQ(lastMessage, Curves().LastError().toStdString());
    EXPECT_EQ(Measurements().Measured(other)->measured.magnitudeDb, before);
  }
  EXPECT_NE(Curves().LastError().indexOf(QStringLiteral("too large")), -1);
  AnswerNextMessageBox();
  EXPECT_FALSE(Curves().ImportFile(m_window.get(), dir.path()));
  EXPECT_NE(Curves().LastError().indexOf(QStringLiteral("it is not a regular file")), -1);
  AnswerNextMessageBox();
  EXPECT_FALSE(Curves().ImportFile(m_window.get(), broken));
  EXPECT_NE(Curves().LastError().indexOf(QStringLiteral("broken.txt")), -1);
  EXPECT_NE(Curves().LastError().indexOf(QStringLiteral("line 2")), -1) << Curves().LastError().toStdString();

  Curves().ClearChannel();
  EXPECT_EQ(Measurements().Measured(other), nullptr);
  EXPECT_FALSE(Layer().HasOverlay(kEqMeasured));
}

// In Chinese the import's message words the reader's reason, its line and its figures.
TEST_F(MeasureCurvesTest, AFileThatCannotBeImportedIsToldInChinese) {
  struct EnglishAgain {
    ~EnglishAgain() { Toolkit().LoadTranslator(QStringLiteral("en"), true); }
  } restore;
  ASSERT_TRUE(Toolkit().LoadTranslator(QStringLiteral("cn"), true));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* name;
    QByteArray text;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"broken.txt", "100 70\n90 71\n", "无法读取测量文件 broken.txt：第 2 行：频率 90 Hz 没有高于上一行的 100 Hz"},
      {"mixed.frd", "* x\n100 70 0\n200 71\n", "无法读取测量文件 mixed.frd：第 3 行：没有相位，而前面的行有"},
      {"alone.txt", "100 70\n", "无法读取测量文件 alone.txt：文件中的数据点（频率、dB）少于两个"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromUtf8(c.name));
    WriteFile(path, c.text);
    lastMessage.clear();
    const QByteArray shot = qgetenv("VELMORA_SHOT");
    if (!shot.isEmpty()) {
      // Grabs the message box as it is shown, before it is answered.
      QTimer::singleShot(50, m_window.get(), [shot] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->grab().save(QString::fromLocal8Bit(shot));
      });
      QTimer::singleShot(100, m_window.get(), [this] { AnswerNextMessageBox(); });
    } else {
      AnswerNextMessageBox();
    }
    EXPECT_FALSE(Curves().ImportFile(m_window.get(), path));
    EXPECT_TRUE(WaitUntil([this] { return !lastMessage.empty(); }));
    EXPECT_EQ(lastMessage, c.says);
    EXPECT_EQ(Curves().LastError().toStdString(), c.says);
  }
}

}  // namespace
}  // namespace velmora::ui::testing

namespace velmora::ui::testing {
namespace {

// The graph's context menu offers the import for the channel shown and, once it has a
// measurement, clearing it.
TEST_F(MeasureCurvesTest, TheGraphsContextMenuImportsAndClears) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString frd = dir.filePath("ch1.frd");
  WriteFile(frd, "100 80\n1000 82\n10000 79\n");
  int asked = 0;
  Curves().SetChooser([&](QWidget*) {
    ++asked;
    return frd;
  });
  auto rightClick = [this] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(200, 60), Graph().mapToGlobal(QPoint(200, 60)));
    QApplication::sendEvent(&Graph(), &event);
  };
  QStringList items;
  QTimer::singleShot(0, [&items] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions()) items << a->text() + (a->isEnabled() ? "" : " (off)");
      menu->close();
    }
  });
  rightClick();
  EXPECT_EQ(items, (QStringList{QString::fromUtf8("Import measurement…"), "Clear measurement (off)"}));

  AnswerNextPopup(QString::fromUtf8("Import measurement…"));
  rightClick();
  EXPECT_EQ(asked, 1);
  ASSERT_NE(Measurements().Measured(Channel()), nullptr);
  EXPECT_EQ(Measurements().Measured(Channel())->seats, "ch1.frd");

  AnswerNextPopup(QStringLiteral("Clear measurement"));
  rightClick();
  EXPECT_EQ(Measurements().Measured(Channel()), nullptr);
}

}  // namespace
}  // namespace velmora::ui::testing
