/*
 * Passes what is typed in the three password dialogs to one rule function each and shows the
 * outcome. The base Init finds the message text, then the derived Init finds its edits. A click on
 * btnOK or Enter in an edit reaches the virtual OnOK, which calls the rule function and hands its
 * result to Show. Show either keeps the dialog open, asking the virtual EditOf where the focus
 * goes, or ends it and opens a message box.
 */
#include "ui/dialogs/PasswordDlgHandlers.h"

#include "effect/EffectController.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui {
namespace {

QString Translated(const char* source) {
  const QString text = QString::fromUtf8(source);
  SApplication* app = SApplication::Instance();
  return app ? app->Tr(text) : text;
}

// The message of a refusal as it is shown: the texts with "%d" get the digit count.
QString ShownMessage(PasswordResult result) {
  if (result == PasswordResult::WrongLength || result == PasswordResult::OldWrongLength) return DigitCountText();
  return QString::fromUtf8(PasswordMessageSource(result));
}

}  // namespace

QString DigitCountText() {
  // The lookup comes before the replacement because the table's key is the text with "%d" still in
  // it; "Enter a 6-digit password" would be a different key.
  return Translated("Enter a %d-digit password").replace(QStringLiteral("%d"), QString::number(kPasswordDigits));
}

// Derived handlers call this first. A layout without txt_msg leaves m_pMsg null, which its users
// check for.
void CPasswordEventHandler::Init(CCommonDlg* dialog) {
  CCommonEventHandler::Init(dialog);
  m_pMsg = dialog->FindChildByName2<SStatic>(QStringLiteral("txt_msg"));
}

bool CPasswordEventHandler::OnEvent(EventArgs& event) {
  if (!IsFromDialog(event) || event.id != EventCmd) return CCommonEventHandler::OnEvent(event);
  if (event.nameFrom == QLatin1String("btnOK")) {
    OnOK();
    return true;
  }
  if (event.nameFrom == QLatin1String("btnCancel") || event.nameFrom == QLatin1String("btn_close")) {
    m_pDlg->EndDialog(kIdCancel);
    return true;
  }
  return CCommonEventHandler::OnEvent(event);
}

// Needs m_pDlg set, and is called once per edit: each call adds a connection, so a second one
// would run OnOK twice for one Enter. The lambda holds this handler, which therefore has to live
// as long as the edit can signal. A missing edit gives null, which Entered reads as an empty
// entry.
SEdit* CPasswordEventHandler::FindPasswordEdit(const char* name) {
  auto* edit = m_pDlg->FindChildByName2<SEdit>(QString::fromUtf8(name));
  if (edit) {
    edit->setMaxLength(kPasswordDigits);
    edit->setEchoMode(QLineEdit::Password);
    // Enter in a password field is the OK button, as in every sign-in dialog.
    QObject::connect(edit, &QLineEdit::returnPressed, m_pDlg, [this] { OnOK(); });
  }
  return edit;
}

std::string CPasswordEventHandler::Entered(const SEdit* edit) {
  return edit ? edit->text().toStdString() : std::string();
}

void CPasswordEventHandler::Show(const PasswordOutcome& outcome) {
  if (!outcome.endsDialog) {
    if (m_pMsg) m_pMsg->SetWindowText(ShownMessage(outcome.result));
    if (SEdit* edit = EditOf(outcome.focus)) {
      edit->setFocus();
      // With the refused entry selected, the next key typed replaces it.
      edit->selectAll();
    }
    return;
  }
  // The dialog stays on the screen behind the box until the box is answered: its
  // last refusal must not stand under "Signed in successfully.".
  if (m_pMsg) m_pMsg->SetWindowText(QString());
  // Every outcome that ends the dialog answers kIdOk, so that code alone does not tell a success
  // from a lost connection.
  m_pDlg->EndDialog(kIdOk);
  QWidget* owner = outcome.result == PasswordResult::NotConnected ? m_pDlg : nullptr;
  SMessageBox(owner, ShownMessage(outcome.result));
}

void CDlgActivateDevEventHandler::Init(CCommonDlg* dialog) {
  CPasswordEventHandler::Init(dialog);
  m_pPwd = FindPasswordEdit("txt_pwd");
}

// The dialog has a single edit, so each field but None leads to it.
SEdit* CDlgActivateDevEventHandler::EditOf(PasswordField field) const {
  return field == PasswordField::None ? nullptr : m_pPwd;
}

void CDlgActivateDevEventHandler::OnOK() {
  Show(AdminSignIn(*m_services.controller, m_services.master, Entered(m_pPwd)));
}

void CDlgDeletePasswdEventHandler::Init(CCommonDlg* dialog) {
  CPasswordEventHandler::Init(dialog);
  m_pPwd = FindPasswordEdit("txt_pwd");
}

SEdit* CDlgDeletePasswdEventHandler::EditOf(PasswordField field) const {
  return field == PasswordField::None ? nullptr : m_pPwd;
}

void CDlgDeletePasswdEventHandler::OnOK() {
  Show(DeletePassword(*m_services.controller, m_services.master, Entered(m_pPwd)));
}

CDlgChangePwdEventHandler::CDlgChangePwdEventHandler(const DialogServices& services, const QString& title)
    : CPasswordEventHandler(services), m_title(title.isEmpty() ? QStringLiteral("Change Password") : title) {}

void CDlgChangePwdEventHandler::Init(CCommonDlg* dialog) {
  // Has to come first: it finds the m_pMsg that is cleared below.
  CPasswordEventHandler::Init(dialog);
  if (auto* title = dialog->FindChildByName2<SStatic>(QStringLiteral("txt_title"))) title->SetWindowText(m_title);
  if (m_pMsg) m_pMsg->SetWindowText(QString());
  m_pOld = FindPasswordEdit("txt_pwd_origin");
  m_pNew = FindPasswordEdit("txt_pwd_new1");
  m_pConfirm = FindPasswordEdit("txt_pwd_new2");
  if (m_pOld) m_pOld->SetCueText(DigitCountText());
  if (m_pNew) m_pNew->SetCueText(DigitCountText());
  if (m_pConfirm) m_pConfirm->SetCueText(QStringLiteral("Enter new password again"));
}

SEdit* CDlgChangePwdEventHandler::EditOf(PasswordField field) const {
  switch (field) {
    case PasswordField::Old: return m_pOld;
    case PasswordField::New: return m_pNew;
    // A refusal that names the general password field puts the focus on the new password, as this
    // dialog has no edit of that name.
    case PasswordField::Password: return m_pNew;
    case PasswordField::None: break;
  }
  return nullptr;
}

void CDlgChangePwdEventHandler::OnOK() {
  Show(ChangePassword(*m_services.controller, m_services.master, Entered(m_pOld), Entered(m_pNew),
                      Entered(m_pConfirm)));
}

}  // namespace velmora::ui
