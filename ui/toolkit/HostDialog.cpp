#include "ui/toolkit/HostDialog.h"

#include <QEventLoop>
#include <QKeyEvent>

#include "ui/toolkit/WindowPlacement.h"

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
  if (m_ended) {
    m_ended = false;
    return m_result;
  }
  if (owner && parentWidget() != owner) {
    setParent(owner, windowFlags() | Qt::Dialog);
  }
  setWindowModality(Qt::ApplicationModal);
  // Centred over the owner (or the screen), inside the screen's available area.
  PlaceDialog(*this, owner);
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

void SHostDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is the close button: Cancel, or what the dialog's own close request does.
  // Controls that use Escape themselves (an open drop-down list) take it before.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_loop) {
    event->accept();
    close();
    return;
  }
  SHostWnd::keyPressEvent(event);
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
