#pragma once
// Message boxes built from the application's message-box template (layout
// XML_MSGBOX; a built-in one when the program has none). Caption and text are shown
// through the language table (context "messagebox", then the unnamed context).

#include <QString>

#include "ui/toolkit/HostDialog.h"

namespace velmora::ui {

/// Button sets, numbered like the platform's message-box types.
enum MessageBoxType : int {
  kMbOk = 0,
  kMbOkCancel = 1,
  kMbYesNoCancel = 3,
  kMbYesNo = 4,
};

/// The dialog itself; the template names its parts: "msgtitle" and "msgtext" (texts)
/// and the button sets "btnset_ok", "btnset_okcancel", "btnset_yesno",
/// "btnset_yesnocancel" whose buttons carry ids 1 (OK), 2 (Cancel), 6 (Yes), 7 (No).
class SMessageBoxDlg : public SHostDialog {
  Q_OBJECT

 public:
  SMessageBoxDlg(const QString& text, const QString& caption, int type,
                 SApplication* app = nullptr);
  /// Builds the dialog from the template; false when no usable template exists.
  bool Build();
  /// The button of that id in the shown set, or null.
  [[nodiscard]] QWidget* Button(int id) const;

 protected:
  void OnInitDialog() override;
  bool OnEvent(EventArgs& event) override;

 private:
  QString m_text;
  QString m_caption;
  int m_type;
};

/// Shows a modal message box over owner (may be null) and answers the id of the
/// button pressed (kIdOk, kIdCancel, kIdYes, kIdNo); kIdCancel when it was closed,
/// -1 when no box could be built.
int SMessageBox(QWidget* owner, const QString& text, const QString& caption = QStringLiteral("Prompt"),
                int type = kMbOk);

/// The built-in message-box template (used when the application has none).
[[nodiscard]] QByteArray DefaultMessageBoxTemplate();

}  // namespace velmora::ui
