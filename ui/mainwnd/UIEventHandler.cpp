/*
 * Turns the main window's control events, menu commands and shortcut keys into calls on the
 * panels, the dialogs and the edit history. One table, filled at construction, maps an event code
 * and a range of sender ids to a handler, and control events, window commands and File menu
 * choices are all dispatched through it. A routed edit runs inside a journal gesture named after
 * its row, so it becomes one undo step, and inside a bindings batch, so its effects are shown once
 * at the end. What the controls show comes back through the bindings made in Init, and
 * m_refreshing marks the times when the window itself writes them. Control events and keys are
 * refused until Init has set the host, and again after Shutdown.
 */
#include "ui/mainwnd/UIEventHandler.h"

#include <QApplication>
#include <QKeyEvent>

#include "effect/EffectController.h"
#include "effect/TuningValues.h"
#include "ui/controls/SEdit2.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/controls/SkSlider.h"
#include "ui/controls/SkEQ.h"
#include "ui/mainwnd/DragGestureFilter.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/mainwnd/TuneNotice.h"
#include "ui/mainwnd/VerifyCommand.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/QuietScope.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

// A lost focus arrives with other arguments than a value step, so the cast fails and the answer is
// 0, which the edit handlers take as "commit the typed text".
int StepOf(const EventArgs& event) {
  const auto* step = dynamic_cast<const EventEditValueChangingArgs*>(&event);
  return step != nullptr ? step->step : 0;
}

int SliderPos(const EventArgs& event) {
  const auto* slider = dynamic_cast<const EventSliderPosArgs*>(&event);
  return slider != nullptr ? slider->pos : 0;
}

// Answers -1, no selection, for arguments of another type, so that they cannot pass for the first
// entry, which is 0.
int ComboSel(const EventArgs& event) {
  const auto* combo = dynamic_cast<const EventCBSelChangeArgs*>(&event);
  return combo != nullptr ? combo->curSel : -1;
}

const EventThumbMovingArgs* Thumb(const EventArgs& event) {
  return dynamic_cast<const EventThumbMovingArgs*>(&event);
}

// The command buttons (menus, dialogs, the A/B tunes, Verify) bracket their own
// gestures: a step is named by what was chosen in them, not by the button. The caption
// buttons and the commands of the menus edit nothing themselves.
bool BracketsItsOwnGestures(const CEventRouter::Route& route) {
  if (route.eventId == CUIEventHandler::kWindowCommand || route.eventId == CUIEventHandler::kFileMenuChoice) return true;
  if (route.firstId >= box::kBoxChangeTab) return true;
  // Judged by the first id of the route, not by the sender's id: every control that shares a row,
  // such as tune A and tune B, is treated alike.
  return route.firstId >= id::kIdFirstCommandButton && route.firstId <= id::kIdLastCommandButton;
}

// An event with no control behind it: a command of a menu, routed like a control's.
struct CommandArgs : EventArgs {
  // The sender is null, and OnEvent refuses an event without one. Commands therefore go straight
  // to the router, and whoever sends them opens the batch.
  CommandArgs(int eventId, int commandId) : EventArgs(eventId, nullptr) { idFrom = commandId; }
};

// The source is read as UTF-8 because some menu texts hold an ellipsis character. Without an
// application object the source text itself is the answer.
QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

}  // namespace

// The parts share one set of controls, bindings and measurements. m_controls is filled only in
// Init, so no part may reach for a control while it is being constructed.
CUIEventHandler::CUIEventHandler(CEffectController& controller, const TuningValues& tuning)
    : m_controller(controller),
      m_tuning(tuning),
      m_bindings(controller, m_refreshing),
      m_strip(controller, m_controls, *this, m_bindings),
      m_eq(controller, m_controls, *this, tuning, m_bindings),
      m_curves(controller, m_controls, m_measurements),
      m_crossover(controller, m_controls, *this, m_bindings),
      m_delay(controller, m_controls, m_bindings),
      m_history(controller),
      m_filterFiles(controller, m_history, *this, tuning),
      m_connection(controller, m_controls),
      m_historyCommands(controller, m_history, m_controls, [this] { ShowHistoryChange(); },
                        [this] { EndStaleDrag(); }),
      m_permission(controller),
      m_gainAlert(controller, tuning),
      m_measure(controller, m_history, m_bindings, m_measurements, [this] { ShowHistoryChange(); }) {
  m_history.SetTuneListener([this] { m_bindings.OnTuneChanged(); });
  BuildRoutes();
}

// Runs Shutdown even when the owner has called it before, so its steps must bear a second pass: by
// then m_host is null and the message filter is not removed twice.
CUIEventHandler::~CUIEventHandler() { Shutdown(); }

// Until this is called, or after it is given null, the shell commands, the menus and the dialogs
// started from here do nothing, as their handlers check the pointer first.
void CUIEventHandler::SetServices(IShellHost* shell, IMainWindowDialogs* dialogs) {
  m_shell = shell;
  m_dialogs = dialogs;
  m_measure.SetDialogs(dialogs);
}

// The routing table: (event, sender ids) -> what handles it. Edits commit on losing the
// focus (step 0) and step on the wheel and the arrow keys (step +1 / -1). Commands of
// the menus are rows of their own event codes, kWindowCommand and kFileMenuChoice.
void CUIEventHandler::BuildRoutes() {
  using namespace id;
  CEventRouter& r = m_router;
  // Fits a handler that takes an index and a step to the router's signature. The index is the
  // sender's distance from the first id of the row: a step of +1 from the field kIdBandGainEdit +
  // 2 ends up as m_eq.OnGain(2, 1).
  auto edit = [](auto handler) {
    return [handler](int index, EventArgs& e) { handler(index, StepOf(e)); };
  };
  for (const int event : {EventKillFocus, EventEditValueChanging}) {
    // The text in each row is more than a description: OnEvent names the journal step after it,
    // and the Undo and Redo menu items show that name translated. Changing it changes what the
    // user reads and the source text that the translation is looked up by.
    r.Add(event, kIdMasterText, kIdMasterText, "master volume text", edit([this](int, int s) { m_strip.OnMasterText(s); }));
    r.Add(event, kIdLowPassFreq, kIdLowPassFreq, "low-pass corner", edit([this](int, int s) { m_crossover.OnLowPassText(s); }));
    r.Add(event, kIdHighPassFreq, kIdHighPassFreq, "high-pass corner", edit([this](int, int s) { m_crossover.OnHighPassText(s); }));
    r.Add(event, kIdThreshold, kIdThreshold, "threshold", edit([this](int, int s) { m_strip.OnThreshold(s); }));
    r.Add(event, kIdAttack, kIdAttack, "attack", edit([this](int, int s) { m_strip.OnAttack(s); }));
    r.Add(event, kIdDelayEdit, kIdDelayEditLast, "channel delay", edit([this](int i, int s) { m_delay.OnDelayText(i, s); }));
    r.Add(event, kIdBandFreqEdit, kIdBandFreqEditLast, "band frequency", edit([this](int b, int s) { m_eq.OnFrequency(b, s); }));
    r.Add(event, kIdBandQEdit, kIdBandQEditLast, "band Q", edit([this](int b, int s) { m_eq.OnQ(b, s); }));
    r.Add(event, kIdBandGainEdit, kIdBandGainEditLast, "band gain", edit([this](int b, int s) { m_eq.OnGain(b, s); }));
    r.Add(event, kIdChannelText, kIdChannelTextLast, "channel volume text", edit([this](int i, int s) { m_strip.OnChannelText(i, s); }));
  }

  r.Add(EventSwndStateChanged, kIdUnitRadio, kIdUnitRadioLast, "delay unit", [this](int u, EventArgs& e) {
    const auto* state = dynamic_cast<const EventSwndStateChangedArgs*>(&e);
    // Choosing a unit also changes the state of the radio button that goes off, so only the one
    // newly checked sets the unit. During a refresh the window itself sets the radios, and nothing
    // must come of that.
    if (state != nullptr && state->newChecked && !IsRefreshing()) m_delay.SetUnit(u);
  });

  r.Add(EventCmd, kIdBandCheck, kIdBandCheckLast, "band on/off", [this](int b, EventArgs&) { m_eq.OnBandCheck(b); });
  r.Add(EventCmd, kIdGraphCheck, kIdGraphCheckLast, "channel curve shown", [this](int i, EventArgs&) { m_strip.OnGraphCheck(i); });
  r.Add(EventCmd, kIdLinkCheck, kIdLinkCheckLast, "link pair", [this](int p, EventArgs&) { m_strip.OnLinkCheck(p); });
  r.Add(EventCmd, kIdMasterMute, kIdMasterMute, "master mute", [this](int, EventArgs&) { m_strip.OnMasterMute(); });
  r.Add(EventCmd, kIdPhase, kIdPhaseLast, "phase", [this](int i, EventArgs&) { m_strip.OnPhase(i); });
  r.Add(EventCmd, kIdMute, kIdMuteLast, "mute", [this](int i, EventArgs&) { m_strip.OnMute(i); });
  r.Add(EventCmd, kIdChannelName, kIdChannelNameLast, "select channel (name)", [this](int i, EventArgs&) { m_strip.OnChannelButton(i, false); });
  r.Add(EventCmd, kIdConnectState, kIdConnectState, "connect / disconnect", [this](int, EventArgs&) {
    m_connection.OnClick([this] {
      // Also from the busy-box retry, outside any event: what the connection read shows.
      CControlBindings::Batch batch(m_bindings);
      m_historyCommands.TakeConnectionRead();
    });
  });
  r.Add(EventCmd, kIdCurveLegend, kIdCurveLegendLast, "measurement curve shown",
        [this](int k, EventArgs&) { m_curves.OnLegendRow(k); });
  r.Add(EventCmd, kIdGeqPeq, kIdGeqPeq, "GEQ / PEQ", [this](int, EventArgs&) { m_eq.OnModeButton(); });
  r.Add(EventCmd, kIdBypassEq, kIdBypassEq, "EQ bypass", [this](int, EventArgs&) { m_eq.OnBypass(); });
  r.Add(EventCmd, kIdDelayMark, kIdDelayMarkLast, "select channel (delay mark)", [this](int i, EventArgs&) { m_strip.OnChannelButton(i, true); });
  r.Add(EventCmd, kIdResetChannel, kIdResetChannel, "reset channel", [this](int, EventArgs&) { m_eq.OnReset(); });
  r.Add(EventCmd, kIdAdvancedDelay, kIdAdvancedDelay, "menus and dialogs", [this](int, EventArgs&) {
    RunAsStep("Delays from speaker positions", &IMainWindowDialogs::RunDelaySettingsDialog);
  });
  r.Add(EventCmd, kIdFileMenu, kIdFileMenu, "menus and dialogs", [this](int, EventArgs&) { OnFileButton(); });
  r.Add(EventCmd, kIdConfigMenu, kIdConfigMenu, "menus and dialogs", [this](int, EventArgs&) {
    if (m_dialogs == nullptr) return;
    m_dialogs->RunConfigMenu(QCursor::pos());
  });
  r.Add(EventCmd, kIdMemory, kIdMemory, "menus and dialogs", [this](int, EventArgs&) {
    RunAsStep("Memory", &IMainWindowDialogs::RunDevicePresetDialog);
  });
  r.Add(EventCmd, kIdTuneA, kIdTuneB, "tune A / B", [this](int k, EventArgs&) {
    OnTuneButton(k == 0 ? CAbCompare::Slot::A : CAbCompare::Slot::B);
  });
  r.Add(EventCmd, kIdVerify, kIdVerify, "verify", [this](int, EventArgs&) {
    // Taking the box's values is a block read: the journal and the A/B tunes start anew.
    (void)RunVerify(m_controller, m_pDevices, m_host);
  });
  r.Add(EventCmd, kIdMeasure, kIdMeasure, "measure", [this](int, EventArgs&) {
    EndStaleDrag();
    m_measure.Run();
  });

  // The caption bar.
  r.Add(EventCmd, kCaptionClose, kCaptionClose, "close the window", [this](int, EventArgs&) {
    if (m_host != nullptr) m_host->close();
  });
  r.Add(EventCmd, kCaptionMinimize, kCaptionMinimize, "minimize", [this](int, EventArgs&) {
    if (m_host != nullptr) m_host->SendSysCommand(SysCommand::kMinimize);
  });
  r.Add(EventCmd, kCaptionMaximize, kCaptionMaximize, "maximize", [this](int, EventArgs&) {
    if (m_host != nullptr) m_host->SendSysCommand(SysCommand::kMaximize);
  });
  r.Add(EventCmd, kCaptionRestore, kCaptionRestore, "restore", [this](int, EventArgs&) {
    if (m_host != nullptr) m_host->SendSysCommand(SysCommand::kRestore);
  });

  r.Add(EventSliderPos, kIdMasterSlider, kIdMasterSlider, "master volume", [this](int, EventArgs& e) { m_strip.OnMasterSlider(SliderPos(e)); });
  r.Add(EventSliderPos, kIdBandGainSlider, kIdBandGainSliderLast, "band gain slider", [this](int b, EventArgs& e) { m_eq.OnGainSlider(b, SliderPos(e)); });
  r.Add(EventSliderPos, kIdChannelSlider, kIdChannelSliderLast, "channel volume", [this](int i, EventArgs& e) { m_strip.OnChannelSlider(i, SliderPos(e)); });

  // OnCombo wants the control's id, not its place in the range, so the index is added back to the
  // first id. The four names from type to slope must stay one unbroken run of ids.
  r.Add(EventCBSelChange, kIdLowPassType, kIdHighPassSlope, "crossover type or slope", [this](int k, EventArgs& e) { m_crossover.OnCombo(kIdLowPassType + k, ComboSel(e)); });
  r.Add(EventCBSelChange, kIdRelease, kIdRelease, "release", [this](int, EventArgs& e) { m_strip.OnRelease(ComboSel(e)); });
  r.Add(EventCBSelChange, kIdNoiseGate, kIdNoiseGate, "noise gate", [this](int, EventArgs& e) { m_strip.OnNoiseGate(ComboSel(e)); });
  r.Add(EventCBSelChange, kIdUnitCombo, kIdUnitCombo, "delay unit (combo)", [this](int, EventArgs& e) {
    if (!IsRefreshing()) m_delay.SetUnit(ComboSel(e));
  });

  r.Add(EventThumbMoving, kIdBandThumb, kIdBandThumbLast, "band thumb", [this](int b, EventArgs& e) {
    if (const auto* t = Thumb(e)) m_eq.OnBandThumb(b, *t);
  });
  r.Add(EventThumbMoving, kIdHighPassThumb, kIdHighPassThumb, "high-pass thumb", [this](int, EventArgs& e) {
    if (const auto* t = Thumb(e)) m_crossover.OnHighPassThumb(*t);
  });
  r.Add(EventThumbMoving, kIdLowPassThumb, kIdLowPassThumb, "low-pass thumb", [this](int, EventArgs& e) {
    if (const auto* t = Thumb(e)) m_crossover.OnLowPassThumb(*t);
  });
  r.Add(EventThumbMoving, kIdQHandleLeft, kIdQHandleRight, "Q handle", [this](int k, EventArgs& e) {
    // Index 0 is the left handle and index 1 the next id, the right one; the flag tells OnQHandle
    // which of the two was moved.
    if (const auto* t = Thumb(e)) m_eq.OnQHandle(k == 1, *t);
  });

  // Commands posted to the window: the tray's and the Config menu's.
  auto shell = [this](int first) {
    // Rebuilds the command id from the row's first id and the index: the language row starts at
    // kCmdChinese, so index 1 gives kCmdChinese + 1. first is captured by value because the
    // handler outlives this function.
    return [this, first](int k, EventArgs&) {
      if (m_shell != nullptr) (void)m_shell->OnShellCommand(first + k);
    };
  };
  r.Add(kWindowCommand, kCmdShow, kCmdShow, "show the window", shell(kCmdShow));
  r.Add(kWindowCommand, kCmdRunOnStartup, kCmdRunOnStartup, "run on start-up", shell(kCmdRunOnStartup));
  // The same id has a second row under kFileMenuChoice, where it closes the window instead of
  // asking the shell. The event code keeps the two apart.
  r.Add(kWindowCommand, kCmdExit, kCmdExit, "exit", shell(kCmdExit));
  r.Add(kWindowCommand, kCmdChinese, kCmdEnglish, "language", shell(kCmdChinese));
  r.Add(kWindowCommand, kCmdAbout, kCmdAbout, "about", shell(kCmdAbout));
  r.Add(kWindowCommand, kCmdAdminLogin, kCmdDeletePassword, "passwords",
        [this](int k, EventArgs&) { OnPasswordCommand(kCmdAdminLogin + k); });

  // The File menu's choice (its own "My Preset" runs inside the menu).
  r.Add(kFileMenuChoice, kCmdExit, kCmdExit, "exit", [this](int, EventArgs&) {
    if (m_host != nullptr) m_host->close();
  });
  r.Add(kFileMenuChoice, kCmdImportFilters, kCmdImportFilters, "import filters",
        [this](int, EventArgs&) { (void)m_filterFiles.Import(m_host); });
  r.Add(kFileMenuChoice, kCmdExportFilters, kCmdExportFilters, "export filters",
        [this](int, EventArgs&) { (void)m_filterFiles.Export(m_host); });
  r.Add(kFileMenuChoice, kCmdUndo, kCmdUndo, "undo", [this](int, EventArgs&) { (void)Undo(); });
  r.Add(kFileMenuChoice, kCmdRedo, kCmdRedo, "redo", [this](int, EventArgs&) { (void)Redo(); });
  r.Add(kFileMenuChoice, kCmdCopyAToB, kCmdCopyAToB, "copy A to B",
        [this](int, EventArgs&) { m_historyCommands.CopyTune(CAbCompare::Slot::A, CAbCompare::Slot::B); });
  r.Add(kFileMenuChoice, kCmdCopyBToA, kCmdCopyBToA, "copy B to A",
        [this](int, EventArgs&) { m_historyCommands.CopyTune(CAbCompare::Slot::B, CAbCompare::Slot::A); });
}

void CUIEventHandler::Init(SHostWnd& host, const std::string& freqStylePath) {
  // Held for the whole of Init. Filling the controls can raise their change events, and handlers
  // that ask IsRefreshing then send nothing to the box.
  SQuietScope quiet(m_refreshing);
  m_host = &host;
  m_connection.SetHost(&host);
  m_measure.SetHost(&host);
  m_historyCommands.SetHost(&host);
  m_gainAlert.SetHost(&host);
  host.AddMessageFilter(this);
  // Must come before the panels' Init, BindControls and RefreshAll, which all work on the controls
  // found here.
  m_controls.Find(host);

  // A layout without the graph is accepted. The scale follows the tuning limits, and dbKeduVal is
  // half the upper one: a maxVol of 12 gives 6.
  if (SkEQ* graph = m_controls.graph) {
    graph->SetAttribute(QStringLiteral("dbMax"), QString::number(m_tuning.maxVol));
    graph->SetAttribute(QStringLiteral("dbMin"), QString::number(m_tuning.minVol));
    graph->SetAttribute(QStringLiteral("dbKeduVal"), QString::number(m_tuning.maxVol / 2));
    graph->SetResponseData(CEffectController::kChannels, m_controller.Responses());
  }
  m_eq.Init(freqStylePath);
  m_curves.Init();
  BindControls();
  // A drag of a thumb or a slider is one gesture from the press to the release.
  m_pDragGestures = std::make_unique<CDragGestureFilter>(
      [this](QWidget* control) { m_history.BeginGesture(DragLabel(control)); },
      [this] { (void)m_history.CommitGesture(); });
  // Only thumbs and sliders that exist now are watched. One created later would have to be given
  // to the filter as well, or each of its moves would become a step of its own.
  for (QWidget* w : host.findChildren<QWidget*>()) {
    if (qobject_cast<SMoveThumb*>(w) != nullptr || qobject_cast<SkSlider*>(w) != nullptr) m_pDragGestures->Watch(w);
  }
  // Done on the controller before RefreshAll, so that the first showing already has every
  // channel's curve off.
  for (int i = 0; i < CMainControls::kChannels; ++i) m_controller.SetCurveVisible(i, false);
  RefreshAll();
}

// Each control is bound once to what it shows; the controller's notifications drive
// them from here on.
void CUIEventHandler::BindControls() {
  // The callbacks capture this and reach into the panels, which is why Shutdown unbinds them
  // before anything else. A view left out of this list would not follow the controller's changes.
  m_bindings.Bind({
      .band = [this](int b, unsigned fields) { m_eq.ShowBand(b, fields); },
      .bypass = [this] { m_eq.ShowBypass(); },
      .graph =
          [this] {
            m_eq.ShowGraph();
            m_curves.Show();
          },
      .master = [this] { m_strip.ShowMaster(); },
      .volume = [this](int i) { m_strip.ShowVolume(i); },
      .phase = [this] { m_strip.ShowPhase(); },
      .mute = [this] { m_strip.ShowMute(); },
      .crossover = [this] { m_crossover.ShowCrossover(); },
      .dynamics = [this] { m_strip.ShowDynamics(); },
      .delay = [this](int i) { m_delay.ShowDelay(i); },
      .selection =
          [this] {
            // The measurement curves hang on the selection as well as on the graph, so both
            // entries show them again.
            m_strip.ShowSelection();
            m_curves.Show();
          },
      .state =
          [this] {
            // The connection and the lock mark are shown together, so touching the state view
            // once, as OnConnectionRefresh does, brings both up to date.
            ShowConnectionState();
            m_permission.Show(m_controls.noPermission);
          },
      .tune = [this] { m_historyCommands.ShowActiveTune(); },
      .notice = [this] { m_historyCommands.UpdateTuneNotice(); },
  });
}

// Goes in the reverse sense of Init. Unbinding comes first, so that no notification writes to a
// control of a window that is going away, and the filter is removed while m_host still points to
// the window.
void CUIEventHandler::Shutdown() {
  m_bindings.Unbind();
  if (m_host != nullptr) m_host->RemoveMessageFilter(this);
  m_pDragGestures.reset();
  m_host = nullptr;
  m_connection.SetHost(nullptr);
  m_measure.SetHost(nullptr);
  m_historyCommands.SetHost(nullptr);
  m_gainAlert.SetHost(nullptr);
}

// Names a drag after the row its moves are routed by, so the drag and the events inside it carry
// the same label. The master slider has no thumb row, so the second pass finds its EventSliderPos
// row and answers "master volume". A control with neither row gets the journal's general label.
std::string CUIEventHandler::DragLabel(QWidget* control) const {
  const SWindow* window = SWindow::FromWidget(control);
  if (window != nullptr) {
    for (const int event : {EventThumbMoving, EventSliderPos}) {
      if (const CEventRouter::Route* route = m_router.Find(event, window->GetID())) return std::string(route->what);
    }
  }
  return CEditJournal::kOutsideEditLabel;
}

// Has the drag filter close a drag that is over but whose gesture is still open. Nested gestures
// count as one, so whatever came next would otherwise join that drag's step. The filter exists
// only between Init and Shutdown.
void CUIEventHandler::EndStaleDrag() {
  if (m_pDragGestures) m_pDragGestures->EndStaleDrag();
}

bool CUIEventHandler::OnEvent(EventArgs& event) {
  QWidget* sender = event.sender != nullptr ? event.sender->Widget() : nullptr;
  // Only the host and the controls inside it are served. isAncestorOf does not look across window
  // borders, so a control in a dialog owned by the host is refused too, even if its id is also in
  // the table.
  if (m_host == nullptr || sender == nullptr || (sender != m_host && !m_host->isAncestorOf(sender))) {
    return false;
  }
  // Before the new gesture opens, or this event would be added to the old drag's undo step.
  EndStaleDrag();
  const CEventRouter::Route* route = m_router.Find(event.id, event.idFrom);
  if (route == nullptr) return false;
  bool handled = false;
  // What the event changes shows once, when it has been handled. (An event no route
  // takes shows nothing: a check's state change must not be shown over before its
  // click arrives.)
  CControlBindings::Batch batch(m_bindings);
  if (!BracketsItsOwnGestures(*route)) {
    // One routed event is one gesture (inside a drag's gesture it joins the drag).
    CEditGesture gesture(m_history.Journal(), std::string(route->what));
    // The gesture closes with this block while the batch lasts until the function returns, so the
    // views are shown after the step is complete.
    handled = m_router.Dispatch(event);
  } else {
    handled = m_router.Dispatch(event);
  }
  // Asked after the handler has run, since its own exchange with the box may have changed the
  // connection.
  if (handled && m_connection.IsStale()) ShowConnectionState();
  return handled;
}

// No gesture is opened here: window commands are among the routes that bracket their own. Answers
// false for a command that has no row.
bool CUIEventHandler::OnWindowCommand(int commandId) {
  CControlBindings::Batch batch(m_bindings);
  CommandArgs command(kWindowCommand, commandId);
  return m_router.Dispatch(command);
}

// Sees key presses before their target does; answering true keeps the key from it.
bool CUIEventHandler::PreTranslateMessage(QWidget* target, QEvent* event) {
  if (event->type() != QEvent::KeyPress || m_host == nullptr) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  // Ctrl together with Alt does not count, because AltGr can arrive as that pair and is used for
  // typing characters on some keyboards.
  const bool ctrl = (modifiers & Qt::ControlModifier) != 0 && (modifiers & Qt::AltModifier) == 0;
  if (ctrl && (key->key() == Qt::Key_Z || key->key() == Qt::Key_Y)) {
    // An edit with typed, uncommitted text keeps its own undo of the typing.
    auto* edit = dynamic_cast<SEdit*>(target);
    if (edit != nullptr && edit->isModified()) return false;
    // Ctrl+Z undoes; Ctrl+Y and Ctrl+Shift+Z redo.
    const bool redo = key->key() == Qt::Key_Y || (modifiers & Qt::ShiftModifier) != 0;
    if (redo) {
      (void)Redo();
    } else {
      (void)Undo();
    }
    // The key is taken even when there was nothing to undo or redo, so that an edit field does not
    // start its own undo instead.
    return true;
  }
  // Return and Enter in a value field commit it (the field raises the commit itself).
  switch (key->key()) {
    // Left and Right move the focus whatever the target and the modifiers, so they do not reach a
    // text field's cursor or a slider.
    case Qt::Key_Left:
      m_host->MoveFocus(false);
      return true;
    case Qt::Key_Right:
      m_host->MoveFocus(true);
      return true;
    default:
      return false;
  }
}

void CUIEventHandler::RefreshAll() {
  // At once, inside an event too: a dialog calls it while it stays open.
  m_bindings.TouchAll();
  // Touching only marks the views. Inside an open batch they would wait for its end, so they are
  // shown here explicitly.
  m_bindings.ShowPending();
}

void CUIEventHandler::CheckGainAlert(int channel) { m_gainAlert.Check(channel); }

// Answers 0 both when the menu cannot be loaded and when nothing is chosen, so a caller cannot
// tell the two apart.
int CUIEventHandler::RunPopupMenu(const QString& menuRef, QWidget* under) {
  SMenu menu;
  if (!menu.LoadMenu(menuRef)) return 0;
  if (m_host != nullptr) menu.SetTrCtx(m_host->GetTrCtx());
  // The offset is in the coordinates of under: for a button 24 px high the point (0, 26) is mapped
  // to the screen. Without a widget the menu opens at the mouse.
  const QPoint at = under != nullptr ? under->mapToGlobal(QPoint(0, under->height() + 2)) : QCursor::pos();
  return menu.TrackPopupMenu(at, m_host, true);
}

// The views are only marked here; the batch shows them once at the end, when the notice already
// has its new texts.
void CUIEventHandler::OnLanguageChanged() {
  CControlBindings::Batch batch(m_bindings);
  m_historyCommands.RetranslateNotice();
  m_bindings.Touch(CControlBindings::View::kState);
  m_bindings.Touch(CControlBindings::View::kSelection);
}

void CUIEventHandler::OnPasswordCommand(int commandId) {
  if (m_dialogs == nullptr) return;
  CControlBindings::Batch batch(m_bindings);
  // Must be read before the dialog runs, as the dialog may unlock the slot.
  const bool wasLocked = m_permission.Locked();
  m_dialogs->OnPasswordCommand(commandId);
  // Only the passage from locked to unlocked on a connected box goes on to read. A password
  // changed while the slot was already open returns here, and the tune in the window stays as it
  // is.
  if (!wasLocked || !m_controller.IsConnected() || !m_controller.IsUnlocked()) return;
  // The protected slot was not read while it was locked: the window still shows the
  // tune it held before, which Save would store as this slot's. Now that it is open,
  // the box's block is read and shown (a new history: another slot's tune).
  if (!m_controller.ReadBlock()) {
    SMessageBox(m_host, QStringLiteral("The box did not answer."), QStringLiteral("Prompt"), kMbOk);
  }
}

void CUIEventHandler::OnFileButton() {
  // The File menu answers Exit and the window's own items; the table runs them. What
  // the menu's own dialogs change ("My Preset" loading a preset) is one step.
  if (m_dialogs == nullptr) return;
  EndStaleDrag();
  // The undo and redo rows ask the journal for their label and state, and inside an open gesture
  // the answer could differ.
  const std::vector<SMenuItemSpec> items = FileMenuItems();  // before the gesture opens
  int chosen = 0;
  {
    CEditGesture gesture(m_history.Journal(), "Load preset");
    chosen = m_dialogs->RunFileMenu(QCursor::pos(), items);
  }
  // Run after the gesture has closed. Within it, an undo would act in the middle of an open step,
  // and an import would be recorded as "Load preset" rather than under its own name.
  if (chosen != 0) (void)RunFileMenuItem(chosen);
}

// Makes everything a dialog changes one undo step. Gestures opened inside the dialog join this
// one, and the outermost label wins. label is the untranslated source text; it is translated when
// the menu shows it.
void CUIEventHandler::RunAsStep(const char* label, void (IMainWindowDialogs::*run)()) {
  if (m_dialogs == nullptr) return;
  {
    CEditGesture gesture(m_history.Journal(), label);
    (m_dialogs->*run)();
  }
}

// Opens its own batch because the shortcut keys come here without passing through OnEvent. From
// the File menu it nests in the batch already open there. One step can change many parameters, and
// they are shown together.
bool CUIEventHandler::Undo() {
  CControlBindings::Batch batch(m_bindings);
  return m_historyCommands.Undo();
}

bool CUIEventHandler::Redo() {
  CControlBindings::Batch batch(m_bindings);
  return m_historyCommands.Redo();
}

void CUIEventHandler::ShowHistoryChange() {
  // The band a step changed is selected in the graph (the selection is no parameter).
  m_bindings.Touch(CControlBindings::View::kGraph);
  // A history step sets values without going through the EQ panel's edit handlers, so the gain
  // alert is checked here for the selected channel.
  CheckGainAlert(m_controller.currentChannel);
  // Also for the notice's button, which is no routed event.
  m_bindings.ShowPending();
}

void CUIEventHandler::OnConnectionRefresh(int lParam) {
  // The device link connected (and read the block) or lost the box: what that changed
  // shows.
  CControlBindings::Batch batch(m_bindings);
  // Only a new connection can bring a block that replaced the window's tune. When the box is lost
  // there is nothing to take, and only the state view changes.
  if (lParam == DeviceConnectionMessage::kConnected) m_historyCommands.TakeConnectionRead();
  m_bindings.Touch(CControlBindings::View::kState);
}

// Built anew each time the menu opens, so the undo and redo names, their enabled state and the
// language are current. Each id needs a row under kFileMenuChoice, or choosing the item does
// nothing.
std::vector<SMenuItemSpec> CUIEventHandler::FileMenuItems() const {
  return {
      {kCmdImportFilters, Tr("Import filters…"), true, true},
      {kCmdExportFilters, Tr("Export filters…"), true, false},
      {kCmdUndo, m_history.UndoMenuText(), m_history.CanUndo(), true},
      {kCmdRedo, m_history.RedoMenuText(), m_history.CanRedo(), false},
      {kCmdCopyAToB, Tr("Copy A to B"), true, true},
      {kCmdCopyBToA, Tr("Copy B to A"), true, false},
  };
}

// Sends the choice under kFileMenuChoice, so that an id which is also a window command finds the
// File menu's row. Answers false when the id has none.
bool CUIEventHandler::RunFileMenuItem(int commandId) {
  CControlBindings::Batch batch(m_bindings);
  CommandArgs choice(kFileMenuChoice, commandId);
  return m_router.Dispatch(choice);
}

}  // namespace velmora::ui
