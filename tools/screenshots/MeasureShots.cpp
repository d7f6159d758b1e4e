// Screenshots of "Measure": the dialog after a measurement of four channels of the
// simulated car through a virtual box (results, warnings, the car), after the auto-tune,
// and a measurement that failed, in English and in Chinese.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>

#include "effect/ParamTable.h"
#include "measure/TuneMeasurements.h"
#include "tests/support/EmuBoxRig.h"
#include "tools/screenshots/Shots.h"
#include "ui/mainwnd/MainWindowResources.h"
#include "ui/measure/MeasureDlg.h"
#include "ui/toolkit/Application.h"

namespace velmora::screenshots {
namespace {

struct Rig : testing::CEmuBoxRig {
  Rig() {
    (void)StartRig({}, "demo");
    (void)ConnectBox();
    // CH4 wired the wrong way round and CH2 a little quieter: the warnings show.
    m_controller.SetParam(param_index::kPhaseCtrl, 1u << 5);
    m_controller.SetParam(param_index::Volume(3), 56);
    (void)m_controller.FlushNow();
  }
};

bool Finish(ui::CMeasureDlg& dialog, const char* button) {
  bool done = false;
  const auto connection = QObject::connect(&dialog, &ui::CMeasureDlg::JobFinished, [&done] { done = true; });
  if (auto* b = dialog.findChild<QPushButton*>(QString::fromLatin1(button))) b->click();
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QObject::disconnect(connection);
  return done;
}

QImage Render(ui::SApplication& app, int language, bool applied, const char* car = "sim:seed=3") {
  (void)ui::LoadMainWindowResources(app);
  (void)app.LoadTranslator(language == 0 ? QStringLiteral("cn") : QStringLiteral("en"), true);
  Rig rig;
  CTuneMeasurements measurements;
  ui::MeasureDlgServices services;
  services.controller = &rig.m_controller;
  services.devices = rig.m_manager.get();
  services.measurements = &measurements;
  services.listSoundCards = false;
  services.extraInputs.emplace_back(app.Tr(QStringLiteral("Simulated car (demo)"), QStringLiteral("measure")),
                                    car);
  services.run.sweep.sweepSeconds = 0.25;
  ui::CMeasureDlg dialog(nullptr, std::move(services));
  for (int c = 0; c < 6; ++c) dialog.SetChannel(c, c >= 2, ui::CMeasureDlg::Role::FullRange);
  dialog.show();
  (void)QTest::qWaitForWindowExposed(&dialog);
  (void)Finish(dialog, "btn_start");
  if (applied) (void)Finish(dialog, "btn_apply");
  QApplication::processEvents();
  QImage image = dialog.grab().toImage();
  dialog.hide();
  return image;
}

}  // namespace

void AddMeasureShots(std::vector<Shot>& shots) {
  shots.push_back({QStringLiteral("measure_dialog"), [](ui::SApplication& app) { return Render(app, 1, false); }});
  shots.push_back({QStringLiteral("measure_dialog_applied"), [](ui::SApplication& app) { return Render(app, 1, true); }});
  shots.push_back({QStringLiteral("measure_dialog_cn"), [](ui::SApplication& app) { return Render(app, 0, false); }});
  shots.push_back({QStringLiteral("measure_dialog_applied_cn"), [](ui::SApplication& app) { return Render(app, 0, true); }});
  // A microphone that clips at once: the failure in the interface language.
  shots.push_back({QStringLiteral("measure_dialog_failed_cn"),
                   [](ui::SApplication& app) { return Render(app, 0, false, "sim:seed=1,clip=-80"); }});
}

}  // namespace velmora::screenshots
