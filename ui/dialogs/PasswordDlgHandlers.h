#pragma once
// The handlers of the three password dialogs: administrator sign-in (XML_ACTIVATEDEV),
// change password (XML_CHANGEPWD) and delete password (XML_DELETE_PASSWD). The rules
// and their order are those of effect/AdminSignIn.h; the handlers show the outcome:
// a refused entry in txt_msg with the focus on the edit concerned, a finished action
// in a message box after the dialog ended. The password edits never show what was
// typed and nothing of it is logged.

#include <QString>

#include "effect/AdminSignIn.h"
#include "ui/dialogs/CommonDlg.h"
#include "ui/dialogs/DialogServices.h"

namespace velmora::ui {

class SEdit;
class SStatic;

/// What the three share: OK, Cancel and close, the message text and the outcome.
class CPasswordEventHandler : public CCommonEventHandler {
 public:
  explicit CPasswordEventHandler(const DialogServices& services) : m_services(services) {}
  void Init(CCommonDlg* dialog) override;
  bool OnEvent(EventArgs& event) override;

 protected:
  virtual void OnOK() = 0;
  /// Shows outcome: a refusal in txt_msg (focus on the edit of its field), else ends
  /// the dialog with OK and shows the message box (owned by the dialog for a lost
  /// connection, by no window otherwise).
  void Show(const PasswordOutcome& outcome);
  [[nodiscard]] virtual SEdit* EditOf(PasswordField field) const = 0;
  /// An edit limited to six characters whose text is never shown.
  SEdit* FindPasswordEdit(const char* name);
  /// The edit's text as the box compares it (UTF-8 bytes; the digits are ASCII).
  [[nodiscard]] static std::string Entered(const SEdit* edit);

  DialogServices m_services;
  SStatic* m_pMsg = nullptr;
};

/// "Enter a %d-digit password" through the language table, with the six filled in.
[[nodiscard]] QString DigitCountText();

class CDlgActivateDevEventHandler final : public CPasswordEventHandler {
 public:
  using CPasswordEventHandler::CPasswordEventHandler;
  void Init(CCommonDlg* dialog) override;

 private:
  void OnOK() override;
  [[nodiscard]] SEdit* EditOf(PasswordField field) const override;
  SEdit* m_pPwd = nullptr;
};

class CDlgDeletePasswdEventHandler final : public CPasswordEventHandler {
 public:
  using CPasswordEventHandler::CPasswordEventHandler;
  void Init(CCommonDlg* dialog) override;

 private:
  void OnOK() override;
  [[nodiscard]] SEdit* EditOf(PasswordField field) const override;
  SEdit* m_pPwd = nullptr;
};

class CDlgChangePwdEventHandler final : public CPasswordEventHandler {
 public:
  /// title: the caption text ("Change Admin Password"; empty: "Change Password").
  explicit CDlgChangePwdEventHandler(const DialogServices& services,
                                     const QString& title = QStringLiteral("Change Admin Password"));
  void Init(CCommonDlg* dialog) override;

 private:
  void OnOK() override;
  [[nodiscard]] SEdit* EditOf(PasswordField field) const override;
  QString m_title;
  SEdit* m_pOld = nullptr;
  SEdit* m_pNew = nullptr;
  SEdit* m_pConfirm = nullptr;
};

}  // namespace velmora::ui
