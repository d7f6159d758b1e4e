// Screenshots of the EQ graph as the main window shows it (six tuned channels, a
// selected band with its Q handles, both crossovers) and of the loading animation.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <array>
#include <cstdio>
#include <memory>

#include "effect/FilterResponse.h"
#include "tools/screenshots/Shots.h"
#include "ui/controls/EqGraphSkins.h"
#include "ui/controls/SGifPlayer.h"
#include "ui/controls/SkEQ.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/LayoutBuilder.h"

namespace velmora::screenshots {

namespace {

using ui::SApplication;
using ui::SkEQ;

constexpr std::array<double, kBandSectionCount> kBandHz = {
    20,   25,   31,   40,   50,   63,   80,    100,   125,   160,   200,
    250,  315,  400,  500,  630,  800,  1000,  1250,  1600,  2000,  2500,
    3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// Text colour of band thumb b: a calm spectrum from blue (low) to amber (high).
QString ThumbTextColor(int band) {
  const QColor c = QColor::fromHsvF(0.58 - 0.5 * band / 30.0, 0.35, 1.0);
  return c.name(QColor::HexRgb);
}

// The graph as the main window declares it, inside a lighter panel on the window's
// deep grey. Skins come from the graph's own uidef.
QByteArray GraphLayout(int width, int height) {
  QString xml;
  xml += QStringLiteral(
             "<window colorBkgnd=\"#16191c\" pos=\"0,0,%1,%2\">"
             "<window name=\"eq_ui\" pos=\"12,12,-12,-12\" colorBkgnd=\"#1f252b\">"
             "<skeq name=\"eq_curve\" pos=\"0,0,-0,-0\" ldist=\"36\" tdist=\"13\" rdist=\"5\""
             " bdist=\"27\" dbMax=\"20\" dbMin=\"-20\" nKedu=\"8\" dbKeduVal=\"10\" zeroXFreq=\"17\">"
             "<img skin=\"skin_watermark_png\" pos=\"-172,-44\"/>"
             "<skeqgrid colorBorder=\"#2A3B49\" font=\"size:15,bold:0,face:Arial\" colorText=\"#ccccccff\"/>"
             "<skeqcurve lineWidth=\"1\" colorLine=\"@color/ch5\" colorCurrLine=\"@color/ch6\""
             " colorCurrLine1=\"@color/ch1\" colorCurrLine2=\"@color/ch2\" colorCurrLine3=\"@color/ch3\""
             " colorCurrLine4=\"@color/ch4\" colorSelection=\"#80808050\"/>"
             "<text id=\"801\" pos=\"40,16,44,18\" text=\"CH 1\" colorText=\"#ccccccff\" colorBkgnd=\"#1f252be6\""
             " align=\"center\" valign=\"middle\" font=\"face:Arial,px:12,bold:1\"/>")
             .arg(width)
             .arg(height);
  for (int b = 0; b < kBandSectionCount; ++b) {
    xml += QStringLiteral(
               "<moveThumb id=\"%1\" data=\"%2\" size=\"25,25\" text=\"%3\" skin=\"skin_eq_thumb\""
               " colorText=\"%4\" font=\"face:Arial,px:10,bold:1\"/>")
               .arg(900 + b)
               .arg(b)
               .arg(b + 1)
               .arg(ThumbTextColor(b));
  }
  xml += QStringLiteral(
      "<moveThumb id=\"931\" data=\"-1\" size=\"25,25\" text=\"H\" canYMove=\"0\" tip=\"HPF\""
      " skin=\"skin_eq_xover\" colorText=\"#ffd9a0\" font=\"face:Arial,px:11,bold:1\"/>"
      "<moveThumb id=\"932\" data=\"-2\" size=\"25,25\" text=\"L\" canYMove=\"0\" tip=\"LPF\""
      " skin=\"skin_eq_xover\" colorText=\"#ffd9a0\" font=\"face:Arial,px:11,bold:1\"/>"
      "<moveThumb id=\"933\" data=\"-5\" size=\"20,17\" skin=\"skin_eq_qleft\" canYMove=\"0\"/>"
      "<moveThumb id=\"934\" data=\"-6\" size=\"20,17\" skin=\"skin_eq_qright\" canYMove=\"0\"/>"
      "</skeq></window></window>");
  return xml.toUtf8();
}

struct BandEdit {
  int band;
  double db;
  int qWord;  // Q x 100
};

struct ChannelTuning {
  ResponseShape hpShape;
  double hpHz;
  double hpSlope;
  ResponseShape lpShape;
  double lpHz;
  double lpSlope;
  std::initializer_list<BandEdit> bands;
};

FilterSection Band(int band, double db, int qWord) {
  FilterSection s;
  s.kind = SectionKind::Band;
  s.shape = ResponseShape::Peaking;
  s.frequency = kBandHz[static_cast<size_t>(band)];
  s.gain = db;
  s.q = qWord / 100.0 / 3.0;
  return s;
}

// Six channels in block order (shown as CH5, CH6, CH1, CH2, CH3, CH4): tweeters,
// front mid-woofers, a subwoofer and a rear full-range pair.
const std::array<ChannelTuning, 6>& Tunings() {
  static const std::array<ChannelTuning, 6> kTunings = {{
      {ResponseShape::Linkwitz, 3000, -24, ResponseShape::Butterworth, 20000, 0,
       {{24, 2.0, 200}, {27, -3.0, 300}, {29, 3.5, 150}}},
      {ResponseShape::Linkwitz, 3000, -24, ResponseShape::Butterworth, 20000, 0,
       {{24, 1.5, 200}, {27, -2.5, 300}, {29, 3.0, 150}}},
      {ResponseShape::Butterworth, 60, -12, ResponseShape::Linkwitz, 3000, -24,
       {{5, 3.0, 100}, {9, -2.5, 140}, {12, -3.5, 200}, {20, -2.0, 300}}},
      {ResponseShape::Butterworth, 60, -12, ResponseShape::Linkwitz, 3000, -24,
       {{5, 2.5, 100}, {9, -2.0, 140}, {12, -3.0, 200}, {20, -1.5, 300}}},
      {ResponseShape::Butterworth, 25, -12, ResponseShape::Linkwitz, 80, -24,
       {{3, 4.0, 150}, {6, -3.0, 300}}},
      {ResponseShape::Butterworth, 80, -12, ResponseShape::Butterworth, 20000, 0,
       {{8, 2.0, 100}, {18, -2.5, 200}, {26, 1.5, 100}}},
  }};
  return kTunings;
}

// Builds the six records the way the effect controller does before the graph exists.
void BuildRecords(std::array<ChannelResponse, 6>& records) {
  for (size_t c = 0; c < records.size(); ++c) {
    std::array<FilterSection, kBandSectionCount> bands;
    for (int b = 0; b < kBandSectionCount; ++b) bands[static_cast<size_t>(b)] = Band(b, 0.0, 141);
    for (const BandEdit& e : Tunings()[c].bands) bands[static_cast<size_t>(e.band)] = Band(e.band, e.db, e.qWord);
    (void)InitChannelResponse(records[c], bands);
    const ChannelTuning& t = Tunings()[c];
    UpdateHighPass(records[c], t.hpShape, t.hpHz, t.hpSlope, 1.0);
    UpdateLowPass(records[c], t.lpShape, t.lpHz, t.lpSlope, 1.0);
  }
}

QImage Picture(QWidget& widget) {
  QApplication::processEvents();
  return widget.grab().toImage();
}

std::unique_ptr<QWidget> BuildGraph(SApplication& app, SkEQ*& eq) {
  ui::SLayoutBuilder builder(app);
  QString error;
  std::unique_ptr<QWidget> root(builder.BuildFromXml(GraphLayout(909, 229), nullptr, &error));
  for (const QString& line : builder.Diagnostics()) {
    std::fprintf(stderr, "screenshots: %s\n", qPrintable(line));
  }
  if (!root) {
    std::fprintf(stderr, "screenshots: graph layout refused: %s\n", qPrintable(error));
    return nullptr;
  }
  eq = root->findChild<SkEQ*>();
  if (eq == nullptr) {
    std::fprintf(stderr, "screenshots: no skeq in the graph layout\n");
    return nullptr;
  }
  root->resize(909, 229);
  root->show();
  return root;
}

// The graph with the six channels given to it and CH1 current; records must outlive
// the returned window.
std::unique_ptr<QWidget> TunedGraph(SApplication& app, std::array<ChannelResponse, 6>& records,
                                    SkEQ*& eq) {
  (void)LoadEqGraphSkins(app);
  // A fresh grid: the graph builds it from its own start frequency.
  ClearResponseGrid();
  BuildRecords(records);
  std::unique_ptr<QWidget> root = BuildGraph(app, eq);
  if (root) eq->SetResponseData(6, records.data());
  return root;
}

// CH1 current in PEQ mode, its 800 Hz band just edited (selected, Q handles on) and
// moved next to the 630 Hz band, over which it is drawn; the tweeter and the subwoofer
// drawn as well.
QImage EditedBandShot(SApplication& app) {
  std::array<ChannelResponse, 6> records;
  SkEQ* eq = nullptr;
  std::unique_ptr<QWidget> root = TunedGraph(app, records, eq);
  if (!root) return {};
  constexpr int kCh1 = 2;
  records[0].visible = 1;
  records[4].visible = 1;
  eq->SelectChannel(kCh1);
  FilterSection moved = Band(16, 5.5, 150);
  moved.frequency = 690;
  (void)UpdateBand(records[kCh1], 15, Band(15, 4.0, 141));
  (void)UpdateBand(records[kCh1], 16, moved);
  eq->RefreshThumbs();
  eq->ShowQHandles(true);
  return Picture(*root);
}

// The edges of the plot: CH1's band 1 selected with its Q handles (the left one kept
// inside the graph), bands at -20 dB over the frequency labels' row and one at +20 dB.
QImage EdgesShot(SApplication& app) {
  std::array<ChannelResponse, 6> records;
  SkEQ* eq = nullptr;
  std::unique_ptr<QWidget> root = TunedGraph(app, records, eq);
  if (!root) return {};
  constexpr int kCh1 = 2;
  eq->SelectChannel(kCh1);
  (void)UpdateBand(records[kCh1], 0, Band(0, 6.0, 300));
  (void)UpdateBand(records[kCh1], 1, Band(1, -20.0, 300));
  (void)UpdateBand(records[kCh1], 8, Band(8, -20.0, 300));
  (void)UpdateBand(records[kCh1], 30, Band(30, 20.0, 300));
  records[kCh1].selected = 0;
  eq->RefreshThumbs();
  eq->ShowQHandles(true);
  return Picture(*root);
}

// Every channel drawn; the subwoofer (CH3) current with its high-pass just edited.
QImage AllChannelsShot(SApplication& app) {
  std::array<ChannelResponse, 6> records;
  SkEQ* eq = nullptr;
  std::unique_ptr<QWidget> root = TunedGraph(app, records, eq);
  if (!root) return {};
  for (ChannelResponse& r : records) r.visible = 1;
  constexpr int kCh3 = 4;
  eq->SelectChannel(kCh3);
  UpdateHighPass(records[kCh3], ResponseShape::Butterworth, 25, -24, 1.0);
  eq->RefreshThumbs();
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (ui::SWindow* sw = ui::SWindow::FromWidget(w); sw != nullptr && sw->GetID() == 801) {
      sw->SetWindowText(QStringLiteral("CH 3"));
    }
  }
  return Picture(*root);
}

// The "Sending data to device..." overlay with the loading animation a few frames in.
QImage LoadingShot(SApplication& app) {
  (void)LoadEqGraphSkins(app);
  ui::SLayoutBuilder builder(app);
  const QByteArray xml =
      "<window colorBkgnd=\"#16191c\" pos=\"0,0,350,130\">"
      "<window pos=\"20,20,-20,-20\" colorBkgnd=\"#262b30\">"
      "<gifplayer skin=\"GIF_LOADING\" pos=\"20,25,40,40\"/>"
      "<text pos=\"76,36\" text=\"Sending data to device...\" colorText=\"#ccccccff\""
      " font=\"face:Arial,px:13\"/>"
      "</window></window>";
  std::unique_ptr<QWidget> root(builder.BuildFromXml(xml, nullptr));
  if (!root) return {};
  root->resize(350, 130);
  root->show();
  auto* player = root->findChild<ui::SGifPlayer*>();
  if (player == nullptr || player->Gif() == nullptr) return {};
  if (!QTest::qWaitFor([player] { return player->CurrentFrame() >= 3; }, 2000)) return {};
  return Picture(*root);
}

}  // namespace

void AddEqGraphShots(std::vector<Shot>& shots) {
  shots.push_back({QStringLiteral("eqgraph"), EditedBandShot});
  shots.push_back({QStringLiteral("eqgraph-all-channels"), AllChannelsShot});
  shots.push_back({QStringLiteral("eqgraph-edges"), EdgesShot});
  shots.push_back({QStringLiteral("gif-loading"), LoadingShot});
}

}  // namespace velmora::screenshots
