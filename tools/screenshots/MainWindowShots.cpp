// Screenshots of the main window in English and in Chinese, connected to a virtual box
// in this process, with CH1 tuned (a few bands, both crossovers) and linked to CH2,
// CH3's curve drawn beside it, and the graph in PEQ mode.

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

#include "measure/ResponseText.h"
#include "measure/TuneMeasurements.h"
#include "tests/support/EmuBoxRig.h"
#include "tools/screenshots/Shots.h"
#include "ui/controls/EqGraphSkins.h"
#include "ui/controls/SFieldGrid.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/dialogs/DialogCommands.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/StdControls.h"
#include "ui/mainwnd/MainDlg.h"
#include "ui/mainwnd/MainWindowResources.h"
#include "ui/toolkit/Application.h"

namespace velmora::screenshots {
namespace {

struct Rig : testing::CEmuBoxRig {
  Rig() {
    (void)StartRig({}, "demo");
    (void)ConnectBox();
    CEffectController& controller = m_controller;
    (void)controller.LinkChannels(0, 3);
    // CH1: a mid-bass lift, a cut in the low mids and a presence boost between an
    // 80 Hz high-pass and a 4 kHz low-pass.
    const int ch1 = 2;
    controller.SetHpfFreq(ch1, 80);
    controller.SetHpfSlope(ch1, 3);
    controller.SetLpfFreq(ch1, 4000);
    controller.SetLpfType(ch1, 2);
    controller.SetLpfSlope(ch1, 3);
    controller.SetEqGain(ch1, 6, 450);
    controller.SetEqGain(ch1, 11, -600);
    controller.SetEqQ(ch1, 11, 200);
    controller.SetEqGain(ch1, 19, 300);
    controller.SetEqFreq(ch1, 19, 2800);
    controller.SetChannelVolume(ch1, 54);
    controller.SetDelayMs(4, 1.25);
    controller.SetDelayMs(5, 1.25);
    controller.SetHpfFreq(4, 120);
    controller.SetEqGain(4, 8, -300);
    controller.RefreshAllCurves();
    controller.Responses()[ch1].selected = 11;
  }
};

// A car's response at the driver's seat as a measurement shows it: a cabin gain below
// 80 Hz, a dip around 300 Hz, ripple and a roll-off above 12 kHz.
MeasuredResponse CarResponse() {
  MeasuredResponse r;
  for (double f = 15.0; f < 22000.0; f *= 1.0 + 1.0 / 48.0) {
    double db = 78.0 + 6.0 / (1.0 + std::pow(f / 80.0, 2.0));
    db -= 5.0 * std::exp(-std::pow(std::log2(f / 300.0) / 0.4, 2.0));
    db += 1.5 * std::sin(9.0 * std::log(f));
    if (f > 12000.0) db -= 12.0 * std::log2(f / 12000.0);
    r.frequencyHz.push_back(f);
    r.magnitudeDb.push_back(db);
  }
  return r;
}

QImage Render(ui::SApplication& app, int language, bool curves = false) {
  (void)ui::LoadEqGraphSkins(app);
  (void)ui::LoadMainWindowResources(app);
  (void)app.LoadTranslator(language == 0 ? QStringLiteral("cn") : QStringLiteral("en"), true);
  Rig rig;
  ui::CMainDlg window(rig.m_controller, rig.m_manager.get(), rig.m_tuning, nullptr, nullptr);
  if (!window.Create()) return {};
  window.ShowAtStartup(false);
  (void)QTest::qWaitForWindowExposed(&window);
  window.Handler().Controls().geqPeq->click();
  window.Handler().Controls().graphCheck[4]->click();  // CH3's curve beside CH1's
  if (curves) {
    // CH1 measured before it was tuned (the box flat): the prediction shows what its
    // crossovers and bands make of the car.
    window.Measurements().SetMeasured(2, {CarResponse(), kDefaultEffectBlock, "driver"});
    window.Measurements().SetTarget(2, *BuiltInTarget("car"), "car");
  }
  window.RefreshAll();
  QApplication::processEvents();
  QImage image = window.grab().toImage();
  window.Handler().Shutdown();
  return image;
}

// The window while it reads the box's block from a slow box: the sending indicator.
QImage SendingShot(ui::SApplication& app, int language) {
  (void)ui::LoadEqGraphSkins(app);
  (void)ui::LoadMainWindowResources(app);
  (void)app.LoadTranslator(language == 0 ? QStringLiteral("cn") : QStringLiteral("en"), true);
  Rig rig;
  ui::CMainDlg window(rig.m_controller, rig.m_manager.get(), rig.m_tuning, nullptr, nullptr);
  if (!window.Create()) return {};
  window.ShowAtStartup(false);
  (void)QTest::qWaitForWindowExposed(&window);
  window.RefreshAll();
  QApplication::processEvents();
  rig.m_box->SetLatencyMs(30);
  QImage image;
  QTimer::singleShot(400, &window, [&window, &image] { image = window.grab().toImage(); });
  (void)rig.m_controller.ReadBlock();
  rig.m_box->SetLatencyMs(0);
  window.Handler().Shutdown();
  return image;
}

}  // namespace

QImage FileMenuShot(ui::SApplication& app, int language) {
  (void)ui::LoadEqGraphSkins(app);
  (void)ui::LoadMainWindowResources(app);
  (void)app.LoadTranslator(language == 0 ? QStringLiteral("cn") : QStringLiteral("en"), true);
  Rig rig;
  ui::CMainDlg window(rig.m_controller, rig.m_manager.get(), rig.m_tuning, nullptr, nullptr);
  if (!window.Create()) return {};
  window.ShowAtStartup(false);
  (void)QTest::qWaitForWindowExposed(&window);
  // A band gain typed as a user types it, so that Undo names it.
  ui::SWindow* field = ui::FindFieldByID(window, 5204);
  if (auto* gain = qobject_cast<QLineEdit*>(field != nullptr ? field->Widget() : nullptr)) {
    gain->setFocus(Qt::MouseFocusReason);
    gain->selectAll();
    QTest::keyClicks(gain, QStringLiteral("3"));
    QTest::keyClick(gain, Qt::Key_Return);
  }
  ui::SMenu menu;
  if (!ui::CDialogCommands::LoadEmptyMenu(menu)) return {};
  ui::CDialogCommands::FillFileMenu(menu, window.Handler().FileMenuItems());
  QImage image;
  QTimer::singleShot(100, [&image] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      image = popup->grab().toImage();
      popup->close();
    }
  });
  (void)menu.TrackPopupMenu(QPoint(40, 40), nullptr, true);
  window.Handler().Shutdown();
  return image;
}

// The EQ graph's context menu over a measured channel: import and clear.
QImage GraphMenuShot(ui::SApplication& app, int language) {
  (void)ui::LoadEqGraphSkins(app);
  (void)ui::LoadMainWindowResources(app);
  (void)app.LoadTranslator(language == 0 ? QStringLiteral("cn") : QStringLiteral("en"), true);
  Rig rig;
  ui::CMainDlg window(rig.m_controller, rig.m_manager.get(), rig.m_tuning, nullptr, nullptr);
  if (!window.Create()) return {};
  window.ShowAtStartup(false);
  (void)QTest::qWaitForWindowExposed(&window);
  window.Measurements().SetMeasured(2, {CarResponse(), kDefaultEffectBlock, "driver"});
  ui::SkEQ* graph = window.Handler().Controls().graph;
  if (graph == nullptr) return {};
  QImage image;
  QTimer::singleShot(100, [&image] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      image = popup->grab().toImage();
      popup->close();
    }
  });
  const QPoint at(300, 80);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, graph->mapToGlobal(at));
  QApplication::sendEvent(graph, &event);
  window.Handler().Shutdown();
  return image;
}

void AddMainWindowShots(std::vector<Shot>& shots) {
  shots.push_back({QStringLiteral("main_window"), [](ui::SApplication& app) { return Render(app, 1); }});
  shots.push_back({QStringLiteral("main_window_cn"), [](ui::SApplication& app) { return Render(app, 0); }});
  shots.push_back({QStringLiteral("main_window_sending"), [](ui::SApplication& app) { return SendingShot(app, 1); }});
  shots.push_back({QStringLiteral("main_window_sending_cn"), [](ui::SApplication& app) { return SendingShot(app, 0); }});
  // The EQ graph with CH1's measured, predicted and target curves and their legend.
  shots.push_back({QStringLiteral("main_window_curves"), [](ui::SApplication& app) { return Render(app, 1, true); }});
  shots.push_back({QStringLiteral("main_window_curves_cn"), [](ui::SApplication& app) { return Render(app, 0, true); }});
  shots.push_back({QStringLiteral("menu_graph"), [](ui::SApplication& app) { return GraphMenuShot(app, 1); }});
  shots.push_back({QStringLiteral("menu_graph_cn"), [](ui::SApplication& app) { return GraphMenuShot(app, 0); }});
}

}  // namespace velmora::screenshots
