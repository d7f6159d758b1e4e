#pragma once
// A host window with the EQ graph as the main window declares it (205 px high, 31 band
// thumbs, the two crossover thumbs and the Q handles) and six channel records built
// the way the effect controller builds them.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "effect/FilterResponse.h"
#include "ui/controls/Controls.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/controls/SkEQ.h"
#include "ui/controls/SkEqCurve.h"
#include "ui/controls/SkEqGrid.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/ObjectFactory.h"
#include "ui/toolkit/SWindow.h"

namespace velmora::ui::testing {

/// Makes the controls' embedded images (":/res/eqgraph/...") available, as the
/// program's registration of the custom controls does.
inline void EnsureControlResources() {
  static const bool done = [] {
    SObjectFactory factory;
    RegisterCustomControls(factory);
    return true;
  }();
  (void)done;
}

/// The toolkit application of the test: the one already running, or one of its own
/// while there is none (the application is a single instance).
class TestApplication {
 public:
  TestApplication() {
    m_app = SApplication::Instance();
    if (m_app == nullptr) {
      m_own = std::make_unique<SApplication>();
      m_app = m_own.get();
    }
  }
  [[nodiscard]] SApplication& App() const { return *m_app; }

 private:
  std::unique_ptr<SApplication> m_own;
  SApplication* m_app = nullptr;
};

/// What a host saw of one EventThumbMoving.
struct ThumbEvent {
  int id = 0;
  int idFrom = 0;
  QString nameFrom;
  SWindow* sender = nullptr;
  int bandIndex = 0;
  QPoint newCenter;
  QPoint oldCenter;
};

/// A host window: records every event and hands it to an optional handler.
class EqTestHost : public QWidget, public IEventHost {
 public:
  EqTestHost() {
    QPalette p = palette();
    p.setColor(QPalette::Window, kBackground);
    setPalette(p);
    setAutoFillBackground(true);
  }
  bool OnFireEvent(EventArgs& event) override {
    ++eventCount;
    if (event.id == EventThumbMoving) {
      auto& e = static_cast<EventThumbMovingArgs&>(event);
      thumbEvents.push_back({e.id, e.idFrom, e.nameFrom, e.sender, e.bandIndex, e.newCenter,
                             e.oldCenter});
    }
    if (handler) return handler(event);
    return true;
  }

  static inline const QColor kBackground{0x1b, 0x1f, 0x23};
  int eventCount = 0;
  std::vector<ThumbEvent> thumbEvents;
  std::function<bool(EventArgs&)> handler;
};

/// Band frequencies of the box's default 31-band layout.
inline constexpr std::array<double, kBandSectionCount> kBandHz = {
    20,   25,   31,   40,   50,   63,   80,    100,   125,   160,   200,
    250,  315,  400,  500,  630,  800,  1000,  1250,  1600,  2000,  2500,
    3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

/// A band section from stored words: gain in 0.01 dB, Q x 100.
inline FilterSection Band(double hz, int gainWord, int qWord) {
  FilterSection s;
  s.kind = SectionKind::Band;
  s.shape = ResponseShape::Peaking;
  s.frequency = hz;
  s.gain = gainWord / 100.0;
  s.q = qWord / 100.0 / 3.0;
  return s;
}

inline std::array<FilterSection, kBandSectionCount> FlatBands() {
  std::array<FilterSection, kBandSectionCount> bands;
  for (int i = 0; i < kBandSectionCount; ++i) bands[i] = Band(kBandHz[i], 0, 141);
  return bands;
}

/// The graph as the main window declares it, inside a 900 x 400 host at (10, 100).
class EqGraphFixture {
 public:
  static constexpr int kLeft = 10;
  static constexpr int kTop = 100;
  static constexpr int kWidth = 840;
  static constexpr int kHeight = 205;

  explicit EqGraphFixture(bool withQHandles = true) {
    host = std::make_unique<EqTestHost>();
    host->resize(900, 400);
    eq = new SkEQ(host.get());
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, const char*>>{
             {"ldist", "36"}, {"tdist", "13"}, {"rdist", "5"}, {"bdist", "15"},
             {"dbMax", "20"}, {"dbMin", "-20"}, {"nKedu", "8"}, {"dbKeduVal", "10"},
             {"zeroXFreq", "17"}, {"name", "eq_curve"}}) {
      eq->SetAttribute(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    grid = new SkEqGrid(eq);
    grid->SetAttribute(QStringLiteral("colorBorder"), QStringLiteral("#2A3B49"));
    grid->SetAttribute(QStringLiteral("colorText"), QStringLiteral("#ccccccff"));
    curve = new SkEqCurve(eq);
    curve->SetAttribute(QStringLiteral("colorLine"), QStringLiteral("#c027c0"));
    curve->SetAttribute(QStringLiteral("colorCurrLine"), QStringLiteral("#80808050"));
    curve->SetAttribute(QStringLiteral("lineWidth"), QStringLiteral("1"));
    for (int i = 0; i < kBandSectionCount; ++i) {
      AddThumb(900 + i, QString::number(i), QString::number(i + 1), "25,25");
    }
    AddThumb(931, QStringLiteral("-1"), QStringLiteral("H"), "25,25")
        ->SetAttribute(QStringLiteral("canYMove"), QStringLiteral("0"));
    AddThumb(932, QStringLiteral("-2"), QStringLiteral("L"), "25,25")
        ->SetAttribute(QStringLiteral("canYMove"), QStringLiteral("0"));
    if (withQHandles) {
      AddThumb(933, QStringLiteral("-5"), QString(), "20,17")
          ->SetAttribute(QStringLiteral("canYMove"), QStringLiteral("0"));
      AddThumb(934, QStringLiteral("-6"), QString(), "20,17")
          ->SetAttribute(QStringLiteral("canYMove"), QStringLiteral("0"));
    }
    eq->OnInitFinished();
    eq->setGeometry(kLeft, kTop, kWidth, kHeight);

    // The controller's order: bands first, then both crossovers, before the graph
    // exists; the graph then computes every channel on its grid.
    ClearResponseGrid();
    for (int c = 0; c < 6; ++c) {
      (void)InitChannelResponse(records[c], FlatBands());
      UpdateHighPass(records[c], ResponseShape::Butterworth, 40.0, -12.0, 1.0);
      UpdateLowPass(records[c], ResponseShape::Linkwitz, 18000.0, -24.0, 1.0);
    }
    host->show();
  }

  ~EqGraphFixture() { ClearResponseGrid(); }

  SMoveThumb* AddThumb(int id, const QString& data, const QString& text, const char* size) {
    auto* thumb = new SMoveThumb(eq);
    thumb->SetID(id);
    thumb->SetAttribute(QStringLiteral("data"), data);
    thumb->SetAttribute(QStringLiteral("size"), QString::fromLatin1(size));
    if (!text.isEmpty()) thumb->SetAttribute(QStringLiteral("text"), text);
    thumb->SetName(QStringLiteral("thumb%1").arg(id));
    return thumb;
  }

  /// Gives the graph its records and makes channel c current.
  void Attach(int c = 2) {
    eq->SetResponseData(6, records.data());
    eq->SelectChannel(c);
  }

  /// Changes band b of channel c as the effect controller does.
  void SetBand(int c, int b, int gainWord, int qWord, double hz = -1) {
    (void)UpdateBand(records[c], b, Band(hz > 0 ? hz : kBandHz[b], gainWord, qWord));
  }

  /// The host as it is on screen.
  [[nodiscard]] QImage Render() const { return host->grab().toImage(); }

  std::unique_ptr<EqTestHost> host;
  SkEQ* eq = nullptr;
  SkEqGrid* grid = nullptr;
  SkEqCurve* curve = nullptr;
  std::array<ChannelResponse, 6> records;
};

}  // namespace velmora::ui::testing
