/*
 * Routes a dialog's toolkit events through a replaceable handler. OnInitDialog gives the handler
 * its dialog, and from then on CCommonDlg::OnEvent asks the handler first and passes whatever it
 * returns false for to SHostDialog.
 */
#include "ui/dialogs/CommonDlg.h"

namespace velmora::ui {

void CCommonEventHandler::Init(CCommonDlg* dialog) {
  m_pDlg = dialog;
  m_hWnd = dialog;
}

bool CCommonEventHandler::IsFromDialog(const EventArgs& event) const {
  // Before Init there is no dialog, so every event is refused.
  if (!m_pDlg || !event.sender) return false;
  QWidget* widget = event.sender->Widget();
  // isAncestorOf is false for the widget itself, so the dialog as sender needs its own test.
  return widget == m_pDlg || m_pDlg->isAncestorOf(widget);
}

bool CCommonEventHandler::OnEvent(EventArgs& event) {
  if (!IsFromDialog(event)) return false;
  if (event.id != EventCmd) return false;
  const QString& name = event.nameFrom;
  if (name == QLatin1String("btn_close")) {
    m_pDlg->EndDialog(kIdCancel);
  } else if (name == QLatin1String("btn_min")) {
    m_pDlg->SendSysCommand(SysCommand::kMinimize);
  } else if (name == QLatin1String("btn_max")) {
    m_pDlg->SendSysCommand(SysCommand::kMaximize);
  } else if (name == QLatin1String("btn_restore")) {
    m_pDlg->SendSysCommand(SysCommand::kRestore);
  } else if (name == QLatin1String("btnOK")) {
    m_pDlg->EndDialog(kIdOk);
  } else if (name == QLatin1String("btnCancel")) {
    m_pDlg->EndDialog(kIdCancel);
  } else {
    // False lets the base dialog try the click, so a derived handler should return true only for
    // what it has dealt with.
    return false;
  }
  return true;
}

CCommonDlg::CCommonDlg(const QString& layoutName, std::unique_ptr<CCommonEventHandler> handler,
                       QWidget* parent, SApplication* app)
    : SHostDialog(layoutName, parent, app), m_pHandler(std::move(handler)) {}

CCommonDlg::~CCommonDlg() = default;

void CCommonDlg::OnInitDialog() {
  if (m_pHandler) m_pHandler->Init(this);
}

bool CCommonDlg::OnEvent(EventArgs& event) {
  if (m_pHandler && m_pHandler->OnEvent(event)) return true;
  return SHostDialog::OnEvent(event);
}

}  // namespace velmora::ui
