#include "ui/mainwnd/TransferWait.h"

#include <QRect>
#include <QWidget>

#include "common/HidDevice/DeviceManager.h"
#include "effect/EffectController.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/LayoutBuilder.h"
#include "ui/toolkit/Look.h"
#include "ui/toolkit/SWindow.h"
#include "ui/toolkit/Log.h"

namespace velmora::ui {
namespace {

// The preset dialogs' "sending" animation and text in one line, beside the connection
// button. Small and over the menu bar: nothing dear to paint lies under it (over the EQ
// graph, showing it cost a frame's time).
constexpr const char* kIndicatorXml = R"(
<window name="ui_sending" pos="%1,%2,%3,%4" colorBkgnd="@color/caption" colorBorder="@color/border">
  <gifplayer name="gif_sending" skin="GIF_LOADING" pos="4,2,-0,-2" size="20,-1"/>
  <text pos="28,0,-4,-0" align="left" text="Sending data to device..." colorText="@color/text"/>
</window>)";
constexpr int kIndicatorWidth = 240;
constexpr int kIndicatorGap = 8;

}  // namespace

CTransferWait::CTransferWait(QWidget& window) : m_window(window) {
  m_indicatorDelay.setSingleShot(true);
  m_indicatorDelay.setInterval(kIndicatorDelayMs);
  QObject::connect(&m_indicatorDelay, &QTimer::timeout, &m_window, [this] {
    if (((m_pController != nullptr && m_pController->InTransfer()) && !m_quiet) || m_closing) ShowIndicator(true);
  });
}

CTransferWait::~CTransferWait() { Detach(); }

void CTransferWait::Attach(CEffectController& controller, CDeviceManager* devices, std::function<void()> refresh,
                           QWidget* anchor) {
  Detach();
  m_pAnchor = anchor;
  m_pController = &controller;
  m_pDevices = devices;
  m_refresh = std::move(refresh);
  controller.SetTransferWait([this](const std::function<bool()>& ended) { Wait(ended); });
  controller.SetTransferListener([this](bool running) { OnTransfer(running); });
  if (m_pDevices != nullptr) {
    m_pDevices->SetEventDeferral([this](std::function<void()> later) {
      if (!Holding()) return false;
      Defer(std::move(later));
      return true;
    });
  }
}

void CTransferWait::Detach() {
  if (m_pController != nullptr) {
    m_pController->SetTransferWait({});
    m_pController->SetTransferListener({});
  }
  if (m_pDevices != nullptr) m_pDevices->SetEventDeferral({});
  m_pController = nullptr;
  m_pDevices = nullptr;
  m_deferred.clear();
  m_indicatorDelay.stop();
}

void CTransferWait::Wait(const std::function<bool()>& ended) { m_wait.WaitUntil(ended); }

void CTransferWait::Defer(std::function<void()> action) {
  m_deferred.push_back(std::move(action));
  // Outside a transfer (a closing window's wait) nothing else says when it is over.
  if (m_pController == nullptr || !m_pController->InTransfer()) ScheduleDeferred();
}

void CTransferWait::OnTransfer(bool running) {
  if (running) {
    m_indicatorDelay.start();
    return;
  }
  m_indicatorDelay.stop();
  if (!m_closing) ShowIndicator(false);
  ScheduleDeferred();
}

void CTransferWait::ScheduleDeferred() {
  if (m_scheduled || (m_deferred.empty() && !m_refused)) return;
  m_scheduled = true;
  // From the event loop, once the code that ran the transfer has returned: what was
  // deferred comes after the whole operation, not in the middle of its caller.
  QTimer::singleShot(0, &m_window, [this] {
    m_scheduled = false;
    RunDeferred();
  });
}

void CTransferWait::RunDeferred() {
  if (m_running || m_pController == nullptr) return;
  // Still inside a transfer (a second one of the same operation): its end comes back here.
  if (Holding() || m_pController->InTransfer()) return;
  m_running = true;
  while (!m_deferred.empty() && !Holding() && !m_pController->InTransfer()) {
    std::function<void()> action = std::move(m_deferred.front());
    m_deferred.pop_front();
    action();
    if (m_pController == nullptr) break;  // the window let go meanwhile
  }
  m_running = false;
  if (m_refused && m_pController != nullptr && !m_pController->InTransfer()) {
    m_refused = false;
    // A control may show a value the refused event set: the mirror is the truth.
    if (m_refresh) m_refresh();
  }
}

std::size_t CTransferWait::FinishSending() {
  if (m_pController == nullptr) return 0;
  m_closing = true;
  m_indicatorDelay.start();
  const std::size_t unconfirmed = m_pController->FinishSending();
  m_indicatorDelay.stop();
  m_closing = false;
  ShowIndicator(false);
  // What came during the wait (no transfer's end says when it is over).
  ScheduleDeferred();
  if (unconfirmed > 0)
    ToolkitLog("CTransferWait", QStringLiteral("closing: the box has not confirmed %1 changes").arg(unconfirmed));
  return unconfirmed;
}

void CTransferWait::SetQuiet(bool quiet) {
  m_quiet = quiet;
  if (quiet && !m_closing) {
    m_indicatorDelay.stop();
    ShowIndicator(false);
  }
}

QRect CTransferWait::IndicatorPlace() const {
  // Left of the anchor (the connection button), as high as it; without one, at the top
  // of the window in its middle.
  if (m_pAnchor != nullptr && m_pAnchor->isVisible()) {
    const QRect anchor(m_pAnchor->mapTo(&m_window, QPoint(0, 0)), m_pAnchor->size());
    return {anchor.left() - kIndicatorGap - kIndicatorWidth, anchor.top(), kIndicatorWidth, anchor.height()};
  }
  return {(m_window.width() - kIndicatorWidth) / 2, 8, kIndicatorWidth, 24};
}

bool CTransferWait::IndicatorShown() const { return m_indicatorOn; }

void CTransferWait::ShowIndicator(bool show) {
  if (show == m_indicatorOn) return;
  if (show && m_pIndicator == nullptr) {
    SApplication* app = SApplication::Instance();
    if (app == nullptr) return;
    SLayoutBuilder builder(*app);
    QString error;
    // Placed by its pos, so that the window's layout keeps it there.
    const QRect place = IndicatorPlace();
    const QString xml = QString::fromLatin1(kIndicatorXml)
                            .arg(place.x())
                            .arg(place.y())
                            .arg(place.width())
                            .arg(place.height());
    m_pIndicator = builder.BuildFromXml(xml.toUtf8(), &m_window, &error);
    if (m_pIndicator == nullptr) {
      ToolkitLog("CTransferWait", QStringLiteral("no sending indicator: %1").arg(error));
      return;
    }
    // Its background covers it, and once built it stays in place, idle in the colour of
    // the bar under it: the window under it is never painted again for it (neither
    // when it comes or goes nor for a frame of the animation), which cost a frame's time.
    m_pIndicator->setAttribute(Qt::WA_OpaquePaintEvent);
    m_pIndicator->setGeometry(place);
    m_pIndicator->raise();
    m_pIndicator->show();
  }
  if (m_pIndicator == nullptr) return;
  m_indicatorOn = show;
  if (SWindow* box = SWindow::FromWidget(m_pIndicator)) {
    box->SetBkgndColor(ThemeColor(show ? "caption" : "panel"));
    (void)box->SetAttribute(QStringLiteral("colorBorder"), QString::fromLatin1(show ? "@color/border" : "@color/panel"));
  }
  for (QWidget* child : m_pIndicator->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setVisible(show);
}

}  // namespace velmora::ui
