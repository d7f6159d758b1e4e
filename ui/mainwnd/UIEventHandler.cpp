#include "ui/mainwnd/UIEventHandler.h"

#include <QApplication>
#include <QKeyEvent>

#include "effect/BlockDiff.h"
#include "effect/BoxReadback.h"
#include "common/HidDevice/backends/HidrawAccess.h"
#include "effect/Channels.h"
#include "effect/EffectController.h"
#include "effect/ParamTable.h"
#include "effect/TuningValues.h"
#include "ui/controls/SEdit2.h"
#include "ui/controls/SMoveThumb.h"
#include "ui/controls/SkSlider.h"
#include "ui/controls/SkCheckButton.h"
#include "ui/controls/SkEQ.h"
#include "ui/mainwnd/ControlText.h"
#include "ui/mainwnd/DragGestureFilter.h"
#include "ui/mainwnd/MainWindowServices.h"
#include "ui/mainwnd/TuneNotice.h"
#include "ui/mainwnd/VerifyDlg.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/EventArgs.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/QuietScope.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

namespace pi = param_index;

// Colours of the connection button's text.
const QColor kConnectedColour(0x5e, 0xe0, 0x7a);  // 7.4:1 on the connected button
const QColor kNotConnectedColour(0xc8, 0xc8, 0xc8);
const QColor kUnconfirmedColour(0xe0, 0xa0, 0x30);
constexpr const char* kConnectTip = "Connect or disconnect the box";
constexpr const char* kUnconfirmedTip =
    "Some changes have not reached the box yet; they are sent again with the next change";

int StepOf(const EventArgs& event) {
  const auto* step = dynamic_cast<const EventEditValueChangingArgs*>(&event);
  return step != nullptr ? step->step : 0;
}

int SliderPos(const EventArgs& event) {
  const auto* slider = dynamic_cast<const EventSliderPosArgs*>(&event);
  return slider != nullptr ? slider->pos : 0;
}

int ComboSel(const EventArgs& event) {
  const auto* combo = dynamic_cast<const EventCBSelChangeArgs*>(&event);
  return combo != nullptr ? combo->curSel : -1;
}

const EventThumbMovingArgs* Thumb(const EventArgs& event) {
  return dynamic_cast<const EventThumbMovingArgs*>(&event);
}

// The command buttons (menus, dialogs, the A/B tunes, Verify) bracket their own
// gestures: a step is named by what was chosen in them, not by the button.
constexpr bool BracketsItsOwnGestures(int firstId) { return firstId >= 9002 && firstId <= 9099; }

QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

}  // namespace

CUIEventHandler::CUIEventHandler(CEffectController& controller, const TuningValues& tuning)
    : m_controller(controller),
      m_tuning(tuning),
      m_strip(controller, m_controls, *this),
      m_eq(controller, m_controls, *this, tuning),
      m_crossover(controller, m_controls, *this),
      m_delay(controller, m_controls),
      m_history(controller),
      m_filterFiles(controller, m_history, *this, tuning) {
  BuildRoutes();
}

CUIEventHandler::~CUIEventHandler() { Shutdown(); }

void CUIEventHandler::SetServices(IShellHost* shell, IMainWindowDialogs* dialogs) {
  m_shell = shell;
  m_dialogs = dialogs;
}

// The routing table: (event, sender ids) -> what handles it. Edits commit on losing the
// focus (step 0) and step on the wheel and the arrow keys (step +1 / -1).
void CUIEventHandler::BuildRoutes() {
  CEventRouter& r = m_router;
  auto edit = [](auto handler) {
    return [handler](int index, EventArgs& e) { handler(index, StepOf(e)); };
  };
  for (const int event : {EventKillFocus, EventEditValueChanging}) {
    r.Add(event, 4000, 4000, "master volume text", edit([this](int, int s) { m_strip.OnMasterText(s); }));
    r.Add(event, 4001, 4001, "low-pass corner", edit([this](int, int s) { m_crossover.OnLowPassText(s); }));
    r.Add(event, 4002, 4002, "high-pass corner", edit([this](int, int s) { m_crossover.OnHighPassText(s); }));
    r.Add(event, 4003, 4003, "threshold", edit([this](int, int s) { m_strip.OnThreshold(s); }));
    r.Add(event, 4004, 4004, "attack", edit([this](int, int s) { m_strip.OnAttack(s); }));
    r.Add(event, 4100, 4105, "channel delay", edit([this](int i, int s) { m_delay.OnDelayText(i, s); }));
    r.Add(event, 5000, 5030, "band frequency", edit([this](int b, int s) { m_eq.OnFrequency(b, s); }));
    r.Add(event, 5100, 5130, "band Q", edit([this](int b, int s) { m_eq.OnQ(b, s); }));
    r.Add(event, 5200, 5230, "band gain", edit([this](int b, int s) { m_eq.OnGain(b, s); }));
    r.Add(event, 6000, 6005, "channel volume text", edit([this](int i, int s) { m_strip.OnChannelText(i, s); }));
  }

  r.Add(EventSwndStateChanged, 7000, 7002, "delay unit", [this](int u, EventArgs& e) {
    const auto* state = dynamic_cast<const EventSwndStateChangedArgs*>(&e);
    if (state != nullptr && state->newChecked && !IsRefreshing()) m_delay.SetUnit(u);
  });

  r.Add(EventCmd, 1000, 1030, "band on/off", [this](int b, EventArgs&) { m_eq.OnBandCheck(b); });
  r.Add(EventCmd, 1031, 1036, "channel curve shown", [this](int i, EventArgs&) { m_strip.OnGraphCheck(i); });
  r.Add(EventCmd, 1100, 1102, "link pair", [this](int p, EventArgs&) { m_strip.OnLinkCheck(p); });
  r.Add(EventCmd, 1106, 1106, "master mute", [this](int, EventArgs&) { m_strip.OnMasterMute(); });
  r.Add(EventCmd, 1200, 1211, "phase", [this](int i, EventArgs&) { m_strip.OnPhase(i); });
  r.Add(EventCmd, 1300, 1305, "mute", [this](int i, EventArgs&) { m_strip.OnMute(i); });
  r.Add(EventCmd, 1400, 1411, "select channel (name)", [this](int i, EventArgs&) { OnChannelButton(i, false); });
  r.Add(EventCmd, 1500, 1500, "connect / disconnect", [this](int, EventArgs&) { OnConnectionButton(); });
  r.Add(EventCmd, 1501, 1501, "GEQ / PEQ", [this](int, EventArgs&) { m_eq.OnModeButton(); });
  r.Add(EventCmd, 1502, 1502, "EQ bypass", [this](int, EventArgs&) { m_eq.OnBypass(); });
  r.Add(EventCmd, 1600, 1611, "select channel (delay mark)", [this](int i, EventArgs&) { OnChannelButton(i, true); });
  r.Add(EventCmd, 9001, 9001, "reset channel", [this](int, EventArgs&) { m_eq.OnReset(); });
  r.Add(EventCmd, 9002, 9005, "menus and dialogs", [this](int k, EventArgs&) { OnCommandButton(9002 + k); });
  r.Add(EventCmd, kTuneAButton, kTuneBButton, "tune A / B", [this](int k, EventArgs&) {
    OnTuneButton(k == 0 ? CAbCompare::Slot::A : CAbCompare::Slot::B);
  });
  r.Add(EventCmd, kVerifyButton, kVerifyButton, "verify", [this](int, EventArgs&) { OnVerify(); });

  r.Add(EventSliderPos, 2000, 2000, "master volume", [this](int, EventArgs& e) { m_strip.OnMasterSlider(SliderPos(e)); });
  r.Add(EventSliderPos, 2100, 2130, "band gain slider", [this](int b, EventArgs& e) { m_eq.OnGainSlider(b, SliderPos(e)); });
  r.Add(EventSliderPos, 2200, 2211, "channel volume", [this](int i, EventArgs& e) { m_strip.OnChannelSlider(i, SliderPos(e)); });

  r.Add(EventCBSelChange, 8000, 8003, "crossover type or slope", [this](int k, EventArgs& e) { m_crossover.OnCombo(8000 + k, ComboSel(e)); });
  r.Add(EventCBSelChange, 8004, 8004, "release", [this](int, EventArgs& e) { m_strip.OnRelease(ComboSel(e)); });
  r.Add(EventCBSelChange, 8005, 8005, "noise gate", [this](int, EventArgs& e) { m_strip.OnNoiseGate(ComboSel(e)); });
  r.Add(EventCBSelChange, 8020, 8020, "delay unit (combo)", [this](int, EventArgs& e) {
    if (!IsRefreshing()) m_delay.SetUnit(ComboSel(e));
  });

  r.Add(EventThumbMoving, 900, 930, "band thumb", [this](int b, EventArgs& e) {
    if (const auto* t = Thumb(e)) m_eq.OnBandThumb(b, *t);
  });
  r.Add(EventThumbMoving, 931, 931, "high-pass thumb", [this](int, EventArgs& e) {
    if (const auto* t = Thumb(e)) m_crossover.OnHighPassThumb(*t);
  });
  r.Add(EventThumbMoving, 932, 932, "low-pass thumb", [this](int, EventArgs& e) {
    if (const auto* t = Thumb(e)) m_crossover.OnLowPassThumb(*t);
  });
  r.Add(EventThumbMoving, 933, 934, "Q handle", [this](int k, EventArgs& e) {
    if (const auto* t = Thumb(e)) m_eq.OnQHandle(k == 1, *t);
  });
}

void CUIEventHandler::Init(SHostWnd& host, const std::string& freqStylePath) {
  SQuietScope quiet(m_refreshing);
  m_host = &host;
  host.AddMessageFilter(this);
  m_controls.Find(host);

  if (SkEQ* graph = m_controls.graph) {
    graph->SetAttribute(QStringLiteral("dbMax"), QString::number(m_tuning.maxVol));
    graph->SetAttribute(QStringLiteral("dbMin"), QString::number(m_tuning.minVol));
    graph->SetAttribute(QStringLiteral("dbKeduVal"), QString::number(m_tuning.maxVol / 2));
    graph->SetResponseData(CEffectController::kChannels, m_controller.Responses());
  }
  m_eq.Init(freqStylePath);
  // A drag of a thumb or a slider is one gesture from the press to the release.
  m_pDragGestures = std::make_unique<CDragGestureFilter>(
      [this](QWidget* control) { m_history.BeginGesture(DragLabel(control)); },
      [this] { (void)m_history.CommitGesture(); });
  for (QWidget* w : host.findChildren<QWidget*>()) {
    if (qobject_cast<SMoveThumb*>(w) != nullptr || qobject_cast<SkSlider*>(w) != nullptr) m_pDragGestures->Watch(w);
  }
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    SetChecked(m_controls.graphCheck[static_cast<std::size_t>(i)], false);
    m_controller.Responses()[i].visible = 0;
  }
  RefreshAll();
}

void CUIEventHandler::Shutdown() {
  if (m_host != nullptr) m_host->RemoveMessageFilter(this);
  m_pDragGestures.reset();
  m_host = nullptr;
}

std::string CUIEventHandler::DragLabel(QWidget* control) const {
  const SWindow* window = SWindow::FromWidget(control);
  if (window != nullptr) {
    for (const int event : {EventThumbMoving, EventSliderPos}) {
      if (const CEventRouter::Route* route = m_router.Find(event, window->GetID())) return std::string(route->what);
    }
  }
  return CEditJournal::kOutsideEditLabel;
}

bool CUIEventHandler::OnEvent(EventArgs& event) {
  QWidget* sender = event.sender != nullptr ? event.sender->Widget() : nullptr;
  if (m_host == nullptr || sender == nullptr || (sender != m_host && !m_host->isAncestorOf(sender))) {
    return false;
  }
  if (m_pDragGestures) m_pDragGestures->EndStaleDrag();
  const CEventRouter::Route* route = m_router.Find(event.id, event.idFrom);
  bool handled = false;
  if (route != nullptr && !BracketsItsOwnGestures(route->firstId)) {
    // One routed event is one gesture (inside a drag's gesture it joins the drag).
    CEditGesture gesture(m_history.Journal(), std::string(route->what));
    handled = m_router.Dispatch(event);
  } else {
    handled = m_router.Dispatch(event);
  }
  if (handled && (m_controller.UnconfirmedCount() > 0) != m_shownUnconfirmed) ShowConnectionState();
  if (handled) UpdateTuneNotice();
  return handled;
}

bool CUIEventHandler::PreTranslateMessage(QWidget* target, QEvent* event) {
  if (event->type() != QEvent::KeyPress || m_host == nullptr) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = (modifiers & Qt::ControlModifier) != 0 && (modifiers & Qt::AltModifier) == 0;
  if (ctrl && (key->key() == Qt::Key_Z || key->key() == Qt::Key_Y)) {
    // An edit with typed, uncommitted text keeps its own undo of the typing.
    auto* edit = dynamic_cast<SEdit*>(target);
    if (edit != nullptr && edit->isModified()) return false;
    const bool redo = key->key() == Qt::Key_Y || (modifiers & Qt::ShiftModifier) != 0;
    if (redo) {
      (void)Redo();
    } else {
      (void)Undo();
    }
    return true;
  }
  // Return and Enter in a value field commit it (the field raises the commit itself).
  switch (key->key()) {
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
  SQuietScope quiet(m_refreshing);
  UpdateTuneNotice();
  ShowConnectionState();
  ShowActiveTune();
  m_strip.Refresh();
  m_delay.Refresh();
  ShowPermissionOverlay();
  RefreshSelection();
  RefreshChannelPanel();
}

void CUIEventHandler::ShowPermissionOverlay() {
  // The overlay covers the editing controls while the box's current slot is protected
  // and nobody signed in: edits would not reach the box.
  const bool open = m_controller.IsConnected();
  const bool locked = open && CEffectController::IsProtectedSlot(m_controller.CurrentDevicePreset()) &&
                      !m_controller.IsUnlocked();
  if (m_controls.noPermission != nullptr) {
    m_controls.noPermission->setVisible(locked);
    if (locked) m_controls.noPermission->raise();
  }
}

void CUIEventHandler::RefreshSelection() {
  for (int i = 0; i < CMainControls::kChannels; ++i) {
    SetChecked(m_controls.nameButton[static_cast<std::size_t>(i)], false);
    SetChecked(m_controls.delayMark[static_cast<std::size_t>(i)], false);
  }
  const int c = m_controller.currentChannel;
  SetText(m_controls.channelLabel, Format("CH %d", ChannelLabelNumber(c)));
  for (const int i : {c, m_controller.Partner(c)}) {
    if (i < 0 || i >= CMainControls::kChannels) continue;
    SetChecked(m_controls.nameButton[static_cast<std::size_t>(i)], true);
    SetChecked(m_controls.delayMark[static_cast<std::size_t>(i)], true);
  }
}

void CUIEventHandler::RefreshChannelPanel() {
  const int c = m_controller.currentChannel;
  // The crossover combos are written without the flag: their handlers then write what
  // the mirror holds, which sends nothing.
  m_crossover.Refresh(c);
  {
    SQuietScope quiet(m_refreshing);
    m_strip.RefreshDynamics(c);
  }
  m_eq.Refresh(c);
}

void CUIEventHandler::ShowChannelVolume(int channel, int volume) { m_strip.ShowChannelVolume(channel, volume); }

void CUIEventHandler::CheckGainAlert(int channel) {
  if (!m_tuning.alertEnable || m_host == nullptr) return;
  if (m_controller.Response(channel).peak >= kGainAlertDb) {
    (void)m_host->SetTimer(kGainAlertTimer, m_tuning.alertDelayMs);
  } else {
    m_host->KillTimer(kGainAlertTimer);
  }
}

int CUIEventHandler::RunPopupMenu(const QString& menuRef, QWidget* under) {
  SMenu menu;
  if (!menu.LoadMenu(menuRef)) return 0;
  if (m_host != nullptr) menu.SetTrCtx(m_host->GetTrCtx());
  const QPoint at = under != nullptr ? under->mapToGlobal(QPoint(0, under->height() + 2)) : QCursor::pos();
  return menu.TrackPopupMenu(at, m_host, true);
}

void CUIEventHandler::ShowConnectionState() {
  SkCheckButton* button = m_controls.connectState;
  if (button == nullptr) return;
  const bool connected = m_controller.IsConnected();
  // Changes the box did not confirm are kept and sent again; until then the button
  // says so, rather than letting the window pass for what the box plays.
  m_shownUnconfirmed = m_controller.UnconfirmedCount() > 0;
  const QColor colour = !connected ? kNotConnectedColour : (m_shownUnconfirmed ? kUnconfirmedColour : kConnectedColour);
  button->SetTextColor(colour);
  button->SetWindowText(connected ? QStringLiteral("Connected") : QStringLiteral("Not connect"));
  const bool busy = !connected && m_pDevices != nullptr && m_pDevices->BoxBusy();
  if (busy) {
    button->SetToolTipText(BoxBusyText());
    if (m_host != nullptr) (void)m_host->SetTimer(kBoxBusyTimer, kBoxBusyRetryMs);
  } else {
    button->SetToolTipText(QString::fromLatin1(m_shownUnconfirmed ? kUnconfirmedTip : kConnectTip));
    if (m_host != nullptr) m_host->KillTimer(kBoxBusyTimer);
  }
  SetChecked(button, connected);
}

void CUIEventHandler::ShowUnconfirmedState() {
  if ((m_controller.UnconfirmedCount() > 0) != m_shownUnconfirmed) ShowConnectionState();
}

QString CUIEventHandler::BoxBusyText() const {
  const BoxLockHolder& holder = m_pDevices->BusyHolder();
  if (holder.pid <= 0) return Tr(kBoxBusyUnknownText);
  return Tr(kBoxBusyText).arg(QString::fromStdString(holder.description), QString::number(holder.pid));
}

void CUIEventHandler::OnBoxBusyTimer() {
  if (m_pDevices == nullptr || m_controller.IsConnected() || !m_pDevices->BoxBusy()) {
    if (m_host != nullptr) m_host->KillTimer(kBoxBusyTimer);
    return;
  }
  // Connecting sends the refresh that shows the box (or keeps the timer while busy).
  (void)m_pDevices->RetryBusyBox();
}

void CUIEventHandler::OnLanguageChanged() {
  if (m_pNotice != nullptr) m_pNotice->Retranslate();
  ShowConnectionState();
  RefreshSelection();
}

void CUIEventHandler::OnChannelButton(int i, bool delayMark) {
  if (i < 0 || i >= CMainControls::kChannels) return;
  const auto at = static_cast<std::size_t>(i);
  QAbstractButton* clicked = delayMark ? static_cast<QAbstractButton*>(m_controls.delayMark[at])
                                       : static_cast<QAbstractButton*>(m_controls.nameButton[at]);
  if (IsChecked(clicked)) {
    // Already the current channel or its partner: the name button shows its curve.
    if (!delayMark) {
      m_controller.Responses()[i].visible = 1;
      SetChecked(m_controls.graphCheck[at], true);
      if (m_controls.graph != nullptr) m_controls.graph->SelectChannel(m_controller.currentChannel);
    }
    return;
  }
  m_controller.currentChannel = i;
  RefreshChannelPanel();
  RefreshSelection();
}

void CUIEventHandler::OnConnectionButton() {
  if (IsChecked(m_controls.connectState)) {
    (void)m_controller.Disconnect();
    // The box is let go as well, so that another program (velmora-cli) may use it.
    if (m_pDevices != nullptr) m_pDevices->DisconnectDevice();
    ShowConnectionState();
    return;
  }
  switch (m_controller.Connect()) {
    case ConnectResult::Connected:
      (void)m_controller.ReadBlock();
      TakeConnectionRead();
      RefreshAll();
      return;
    case ConnectResult::NoDevice:
      ShowConnectionState();
      ShowConnectFailure(QStringLiteral("No device detected!"), {});
      return;
    case ConnectResult::Refused:
      ShowConnectionState();
      SMessageBox(m_host, QStringLiteral("No device detected!"), QStringLiteral("Prompt"), kMbOk);
      return;
    case ConnectResult::OpenFailed:
      ShowConnectionState();
      if (m_pDevices != nullptr && m_pDevices->BoxBusy()) {
        SMessageBox(m_host, BoxBusyText(), QStringLiteral("Prompt"), kMbOk);
        return;
      }
      // The controller opens the first box of the list.
      ShowConnectFailure(QStringLiteral("Fail to connect device!"),
                         m_pDevices != nullptr && m_pDevices->Count() > 0 ? m_pDevices->FoundPath(0) : std::string());
      return;
    case ConnectResult::NoAnswer:
      ShowConnectionState();
      SMessageBox(m_host, QStringLiteral("Fail to connect device!"), QStringLiteral("Prompt"), kMbOk);
      return;
  }
}

void CUIEventHandler::ShowConnectFailure(const QString& text, const std::string& path) {
  const std::vector<std::string> denied =
      m_pDevices != nullptr ? m_pDevices->AccessDeniedNodes(path) : std::vector<std::string>();
  if (denied.empty()) {
    SMessageBox(m_host, text, QStringLiteral("Prompt"), kMbOk);
    return;
  }
  // The box is there but this user may not open it: say which device and why, in the
  // window's language.
  QStringList nodes;
  for (const std::string& node : denied) nodes << QString::fromStdString(node);
  SApplication* app = SApplication::Instance();
  const QString source = QString::fromLatin1(denied.size() == 1 ? kDeniedOneText : kDeniedManyText);
  const QString message = (app != nullptr ? app->Tr(source, m_host != nullptr ? m_host->GetTrCtx() : QString()) : source)
                              .arg(nodes.join(QStringLiteral(", ")), QString::fromLatin1(kUdevRuleFileName));
  SMessageBox(m_host, message, QStringLiteral("Prompt"), kMbOk);
}

void CUIEventHandler::OnPasswordCommand(int commandId) {
  if (m_dialogs == nullptr) return;
  const bool wasLocked = m_controller.IsConnected() &&
                         CEffectController::IsProtectedSlot(m_controller.CurrentDevicePreset()) &&
                         !m_controller.IsUnlocked();
  m_dialogs->OnPasswordCommand(commandId);
  if (!wasLocked || !m_controller.IsConnected() || !m_controller.IsUnlocked()) return;
  // The protected slot was not read while it was locked: the window still shows the
  // tune it held before, which Save would store as this slot's. Now that it is open,
  // the box's block is read and shown (a new history: another slot's tune).
  if (!m_controller.ReadBlock()) {
    SMessageBox(m_host, QStringLiteral("The box did not answer."), QStringLiteral("Prompt"), kMbOk);
  }
  RefreshAll();
}

void CUIEventHandler::OnCommandButton(int id) {
  if (id == 9001) return;
  if (id == 9003) {
    // The File menu answers Exit and the window's own items; the window runs them. What
    // the menu's own dialogs change ("My Preset" loading a preset) is one step.
    if (m_dialogs == nullptr) return;
    if (m_pDragGestures) m_pDragGestures->EndStaleDrag();
    const std::vector<SMenuItemSpec> items = FileMenuItems();  // before the gesture opens
    int chosen = 0;
    {
      CEditGesture gesture(m_history.Journal(), "Load preset");
      chosen = m_dialogs->RunFileMenu(QCursor::pos(), items);
    }
    if (chosen == 10) {
      if (m_host != nullptr) m_host->close();
      return;
    }
    if (chosen != 0) (void)RunFileMenuItem(chosen);
    ShowActiveTune();
    return;
  }
  if (m_dialogs == nullptr) return;
  switch (id) {
    case 9002: {
      CEditGesture gesture(m_history.Journal(), "Delays from speaker positions");
      m_dialogs->RunDelaySettingsDialog();
      break;
    }
    case 9004: m_dialogs->RunConfigMenu(QCursor::pos()); break;
    case 9005: {
      CEditGesture gesture(m_history.Journal(), "Memory");
      m_dialogs->RunDevicePresetDialog();
      break;
    }
    default: break;
  }
  ShowActiveTune();
}

bool CUIEventHandler::Undo() {
  if (m_pDragGestures) m_pDragGestures->EndStaleDrag();
  if (!m_history.CanUndo() || m_history.InGesture()) return false;
  (void)m_history.Undo();
  SelectWhatStepChanged(m_history.Journal().NextRedoStep());
  RefreshAll();
  CheckGainAlert(m_controller.currentChannel);
  return true;
}

bool CUIEventHandler::Redo() {
  if (m_pDragGestures) m_pDragGestures->EndStaleDrag();
  if (!m_history.CanRedo() || m_history.InGesture()) return false;
  (void)m_history.Redo();
  SelectWhatStepChanged(m_history.Journal().LastStep());
  RefreshAll();
  CheckGainAlert(m_controller.currentChannel);
  return true;
}

void CUIEventHandler::SelectWhatStepChanged(const JournalStep* step) {
  if (step == nullptr) return;
  const int current = m_controller.currentChannel;
  const int partner = m_controller.Partner(current);
  int channel = -1;  // the first channel the step changed
  bool touchesShown = false;
  auto note = [&](int ch) {
    if (ch < 0 || ch >= CMainControls::kChannels) return;
    if (ch == current || ch == partner) touchesShown = true;
    if (channel < 0) channel = ch;
  };
  for (const JournalChange& change : step->changes) note(ParamTable::ChannelOf(change.index));
  for (const JournalBypassChange& change : step->bypass) note(change.channel);
  if (channel < 0) return;  // settings of the whole box: nothing to select
  const int shown = touchesShown ? current : channel;
  // The first band the step changed in the channel now shown (or its partner) is the
  // selected band, so that the graph shows where the change was.
  const int shownPartner = m_controller.Partner(shown);
  int band = -1;
  for (const JournalChange& change : step->changes) {
    const int ch = ParamTable::ChannelOf(change.index);
    if ((ch == shown || ch == shownPartner) && ParamTable::BandOf(change.index) >= 0) {
      band = ParamTable::BandOf(change.index);
      break;
    }
  }
  m_controller.currentChannel = shown;
  if (band >= 0) m_controller.Responses()[shown].selected = band;
}

void CUIEventHandler::OnConnectionRefresh(int lParam) {
  if (lParam == DeviceConnectionMessage::kConnected) TakeConnectionRead();
  RefreshAll();
}

void CUIEventHandler::TakeConnectionRead() {
  if (!m_history.TakeConnectionRead() || m_host == nullptr) return;
  if (m_pNotice == nullptr) m_pNotice = new CTuneNotice(m_host, [this] { SendWindowTune(); });
  // In the menu bar, between "Verify" and the connection button.
  QRect area(m_host->width() / 3, 8, m_host->width() / 3, 26);
  const SWindow* verify = m_host->FindChildByID(kVerifyButton);
  const QWidget* connect = m_controls.connectState;
  if (verify != nullptr && verify->Widget() != nullptr && connect != nullptr) {
    const QRect left(verify->Widget()->mapTo(m_host, QPoint(0, 0)), verify->Widget()->size());
    const QRect right(connect->mapTo(m_host, QPoint(0, 0)), connect->size());
    area = QRect(QPoint(left.right() + 12, left.top()), QPoint(right.left() - 12, left.bottom()));
  }
  m_pNotice->Retranslate();
  m_pNotice->ShowIn(area);
}

void CUIEventHandler::UpdateTuneNotice() {
  if (m_pNotice == nullptr || m_pNotice->isHidden()) return;
  if (!m_controller.IsConnected() || !m_history.ConnectionReadIsLastStep()) m_pNotice->hide();
}

void CUIEventHandler::SendWindowTune() {
  // Undo of the read: the window's tune comes back and reaches the box as changes.
  if (m_history.ConnectionReadIsLastStep()) (void)Undo();
}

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

bool CUIEventHandler::RunFileMenuItem(int commandId) {
  switch (commandId) {
    case kCmdImportFilters: (void)m_filterFiles.Import(m_host); return true;
    case kCmdExportFilters: (void)m_filterFiles.Export(m_host); return true;
    case kCmdUndo: (void)Undo(); return true;
    case kCmdRedo: (void)Redo(); return true;
    case kCmdCopyAToB:
    case kCmdCopyBToA: {
      const bool aToB = commandId == kCmdCopyAToB;
      (void)m_history.CopyTune(aToB ? CAbCompare::Slot::A : CAbCompare::Slot::B,
                               aToB ? CAbCompare::Slot::B : CAbCompare::Slot::A);
      RefreshAll();
      CheckGainAlert(m_controller.currentChannel);
      return true;
    }
    default: return false;
  }
}

void CUIEventHandler::ShowActiveTune() {
  const CAbCompare::Slot active = m_history.ActiveTune();
  for (const int id : {kTuneAButton, kTuneBButton}) {
    if (m_host == nullptr) return;
    auto* button = m_host->FindChildByID2<SkCheckButton>(id);
    const bool isActive = (id == kTuneAButton) == (active == CAbCompare::Slot::A);
    SetChecked(button, isActive);
  }
}

void CUIEventHandler::OnTuneButton(CAbCompare::Slot slot) {
  if (m_history.ActiveTune() != slot) {
    (void)m_history.SwitchTune(slot);
    RefreshAll();
    CheckGainAlert(m_controller.currentChannel);
  }
  ShowActiveTune();
}

void CUIEventHandler::OnVerify() {
  if (m_pDevices == nullptr || !m_controller.IsConnected()) {
    SMessageBox(m_host, QStringLiteral("Device not connected"), QStringLiteral("Prompt"), kMbOk);
    return;
  }
  // What is still waiting for the throttle goes first: only real differences count.
  (void)m_controller.FlushNow();
  EffectBlock box;
  switch (ReadBoxBlock(m_controller, *m_pDevices, box)) {
    case BoxReadResult::Ok:
      break;
    case BoxReadResult::NotConnected:
      SMessageBox(m_host, QStringLiteral("Device not connected"), QStringLiteral("Prompt"), kMbOk);
      return;
    case BoxReadResult::Locked:
      SMessageBox(m_host, QStringLiteral("No permission"), QStringLiteral("Prompt"), kMbOk);
      return;
    case BoxReadResult::Empty:
      SMessageBox(m_host, QStringLiteral("The box holds no settings in this memory."), QStringLiteral("Prompt"), kMbOk);
      return;
    case BoxReadResult::Failed:
      SMessageBox(m_host, QStringLiteral("The box did not answer; nothing was compared."), QStringLiteral("Prompt"), kMbOk);
      return;
  }
  CVerifyDlg dialog(m_host, DiffBlocks(m_controller.Block(), box));
  dialog.exec();
  switch (dialog.Chosen()) {
    case CVerifyDlg::Choice::WriteToBox:
      if (!m_controller.WriteBlock(m_controller.Block())) {
        SMessageBox(m_host, QStringLiteral("The box did not answer."), QStringLiteral("Prompt"), kMbOk);
      }
      break;
    case CVerifyDlg::Choice::TakeBoxValues:
      // A whole-block read: the edit journal and the A/B tunes start anew.
      if (!m_controller.ReadBlock()) {
        SMessageBox(m_host, QStringLiteral("The box did not answer."), QStringLiteral("Prompt"), kMbOk);
      }
      break;
    case CVerifyDlg::Choice::Close:
      return;
  }
  RefreshAll();
}

}  // namespace velmora::ui
