/*
 * Gathers what the measurement dialog needs into one services struct and runs the dialog modally
 * from the stack. Without a dialogs interface the settings, the box model path and the simulated
 * input keep their defaults.
 */
#include "ui/mainwnd/MeasureCommand.h"

#include "effect/EditJournal.h"
#include "measure/BoxIdentify.h"
#include "settings/SettingsStore.h"
#include "ui/mainwnd/ControlBindings.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/mainwnd/TuneHistory.h"
#include "ui/measure/MeasureTexts.h"
#include "ui/toolkit/HostWnd.h"

namespace velmora::ui {

CMeasureCommand::CMeasureCommand(CEffectController& controller, CTuneHistory& history, CControlBindings& bindings,
                                 CTuneMeasurements& measurements, std::function<void()> shown)
    : m_controller(controller),
      m_history(history),
      m_bindings(bindings),
      m_measurements(measurements),
      m_shown(std::move(shown)) {}

void CMeasureCommand::Run() {
  MeasureDlgServices services;
  services.controller = &m_controller;
  services.devices = m_pDevices;
  services.measurements = &m_measurements;
  services.quietTransfers = m_quiet;
  if (m_dialogs != nullptr) {
    services.settings = m_dialogs->AudioSettings();
    if (services.settings != nullptr) services.boxModelPath = BoxModelPathBeside(services.settings->Path());
    // The demo box sits in no car: the simulated one stands in for it.
    if (m_dialogs->DemoBox()) services.extraInputs.emplace_back(MeasureTr("Simulated car (demo)"), "sim:seed=1");
  }
  services.asOneStep = [this](const std::function<void()>& apply) {
    {
      // The inner scope ends the gesture first and the batch second, so both are closed before
      // m_shown refreshes the window.
      CControlBindings::Batch batch(m_bindings);
      CEditGesture gesture(m_history.Journal(), kApplyLabel);
      apply();
    }
    if (m_shown) m_shown();
  };
  // Runs after every service has been filled in, so it can override any of them; the next line
  // moves the struct into the dialog.
  if (m_adjust) m_adjust(services);
  CMeasureDlg dialog(m_host, std::move(services));
  dialog.exec();
}

}  // namespace velmora::ui
