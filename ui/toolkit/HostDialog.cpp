/*
 * Runs a host window modally on a local event loop. DoModal builds and shows the window, then
 * blocks until EndDialog stores a code and stops the loop; m_loop is non-null just for that time
 * and tells the other methods whether a run is active.
 */
#include "ui/toolkit/HostDialog.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

namespace velmora::ui {

SHostDialog::SHostDialog(const QString& layoutName, QWidget* parent, SApplication* app)
    : SHostWnd(layoutName, parent, app) {
  setWindowFlag(Qt::Dialog);
}

SHostDialog::~SHostDialog() {
  if (m_loop) m_loop->exit(m_result);
}

int SHostDialog::DoModal(QWidget* owner) {
  if (m_loop) return -1;  // already running
  if (!IsCreated() && !Create()) return -1;
  // Create() may already have led to EndDialog. The flag is used up here, so the next DoModal runs
  // normally.
  if (m_ended) {
    m_ended = false;
    return m_result;
  }
  if (owner && parentWidget() != owner) {
    // The flags are passed along because setParent without them would turn the dialog into an
    // embedded child.
    setParent(owner, windowFlags() | Qt::Dialog);
  }
  setWindowModality(Qt::ApplicationModal);
  // Centre over the owner (or the screen) before showing.
  const QRect area = owner ? owner->window()->frameGeometry()
                           : (QGuiApplication::primaryScreen()
                                  ? QGuiApplication::primaryScreen()->availableGeometry()
                                  : QRect());
  if (area.isValid()) move(area.center() - rect().center());
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  m_loop = &loop;
  loop.exec(QEventLoop::DialogExec);
  m_loop = nullptr;
  m_ended = false;
  hide();
  return m_result;
}

void SHostDialog::EndDialog(int code) {
  // Stored in both cases, since DoModal returns m_result; the last call wins.
  m_result = code;
  if (m_loop) {
    m_loop->exit(code);
  } else {
    m_ended = true;
  }
}

bool SHostDialog::OnEvent(EventArgs& event) {
  if (event.id == EventCmd && (event.idFrom == kIdOk || event.idFrom == kIdCancel)) {
    EndDialog(event.idFrom);
    return true;
  }
  return SHostWnd::OnEvent(event);
}

bool SHostDialog::OnCloseRequest() {
  // Closing the window ends the run; the dialog object stays for its owner to read.
  if (m_loop) {
    EndDialog(kIdCancel);
    return false;
  }
  return true;
}

}  // namespace velmora::ui
