// The three password dialogs, one table per dialog: the box's password, the master
// password, a wrong one, no password on the box and a lost connection.

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "DialogsFixture.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::ui::test {
namespace {

/// How the box and the connection are before OK is pressed.
enum class Box { WithPassword, NoPassword, Lost, RefusesPasswordCommand };

// One row of the sign-in and delete tables. The test prepares the box from it, types the entered
// text, presses OK and passes the row to Check. staysOpen decides both how the script goes on
// (cancel the dialog, or answer a message box) and where the expected text is looked for, so a row
// with the wrong value fails even if its text is right.
struct PasswordCase {
  const char* label;
  Box box;
  const char* entered;  ///< sign-in and delete: txt_pwd
  bool staysOpen;
  const char* expected;  ///< txt_msg while open, else the message box text
  bool unlockedAfter;
  const char* boxPasswordAfter;  ///< nullptr: none
};

// GoogleTest builds the test name from this, so labels must be unique within a table and free of
// spaces and punctuation.
std::string CaseName(const ::testing::TestParamInfo<PasswordCase>& info) { return info.param.label; }

// Shared by the tables and the single tests. The order is PrepareBox, RunDialog, then the
// comparisons, since RunDialog fills the members that the comparisons read.
class PasswordDialogTest : public DialogsTest {
 protected:
  void PrepareBox(Box box) {
    // The password has to be on the box before connecting for the controller to come up locked.
    // Lost and RefusesPasswordCommand also start as a normal, protected box; their trouble begins
    // in BeforeOk.
    if (box != Box::NoPassword) m_box->SetPassword(kBoxPassword);
    ConnectBox();
    ASSERT_EQ(m_controller.IsUnlocked(), box == Box::NoPassword);
  }
  // Before OK: the connection drops or the box starts refusing the password command.
  void BeforeOk(Box box) {
    // Done while the dialog is already open, because without a connection the command would open
    // no dialog at all.
    if (box == Box::Lost) m_controller.Disconnect();
    if (box == Box::RefusesPasswordCommand) m_box->AddFault(velmora::testing::FailCommand(0xA8));
  }
  /// Runs the dialog of command; fill types into its edits, then OK is pressed. When
  /// the dialog stays open, txt_msg is read and the dialog cancelled.
  void RunDialog(int command, const char* layout, Box box, bool staysOpen,
                 const std::function<void(SHostWnd*)>& fill) {
    // The step runs later, inside OnPasswordCommand, so the closure holds its own copy of fill.
    m_driver.InModal(IsLayout(layout), [this, box, staysOpen, fill](QWidget* w) {
      auto* dlg = static_cast<SHostWnd*>(w);
      fill(dlg);
      BeforeOk(box);
      ClickButton(dlg, "btnOK");
      if (staysOpen) {
        // Message, visibility and focus are read before Cancel, which ends the dialog.
        m_shownMsg = dlg->FindChildByName2<SStatic>(QStringLiteral("txt_msg"))->GetWindowText();
        m_stayed = dlg->isVisible();
        // The focus may be on a widget that belongs to no toolkit window; m_focused then stays
        // empty.
        if (const SWindow* focus = SWindow::FromWidget(dlg->focusWidget())) m_focused = focus->GetName();
        ClickButton(dlg, "btnCancel");
      }
    });
    // A dialog that closes ends with a message box, whether the action worked or failed. Its
    // answer is queued after the dialog step because steps run in order.
    if (!staysOpen) m_driver.Answer(kIdOk);
    m_commands->OnPasswordCommand(command);
    EXPECT_TRUE(m_driver.Done()) << m_driver.Remaining() << " steps left";
    EXPECT_FALSE(m_driver.Stalled());
  }
  void Check(const PasswordCase& c) {
    if (c.staysOpen) {
      EXPECT_TRUE(m_stayed);
      EXPECT_EQ(m_shownMsg, QString::fromUtf8(c.expected));
      // An error shown inside the dialog must not be repeated in a message box.
      EXPECT_TRUE(m_driver.Messages().isEmpty());
    } else {
      EXPECT_EQ(m_driver.Messages(), QStringList{QString::fromUtf8(c.expected)});
    }
    EXPECT_EQ(m_controller.IsUnlocked(), c.unlockedAfter);
    // The password is read from the simulated box itself, so this shows what the device holds and
    // not what the dialog claims.
    EXPECT_EQ(m_box->Password(), c.boxPasswordAfter ? std::optional<std::string>(c.boxPasswordAfter) : std::nullopt);
  }

  CModalDriver m_driver;
  QString m_shownMsg;
  QString m_focused;
  // Starts false, so a dialog step that never ran cannot pass as a dialog that stayed open.
  bool m_stayed = false;
};

// ---- Administrator sign-in -------------------------------------------------------

class SignInTable : public PasswordDialogTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(SignInTable, OutcomeOfOk) {
  const PasswordCase& c = GetParam();
  PrepareBox(c.box);
  RunDialog(kCmdAdminLogin, "XML_ACTIVATEDEV", c.box, c.staysOpen,
            [&](SHostWnd* dlg) { TypeInto(dlg, "txt_pwd", QString::fromUtf8(c.entered)); });
  Check(c);
}

// The wrong password differs from the right one only in its last digit. On a box without a
// password the sign-in is refused, yet the controller stays unlocked, as it was from connecting.
// After a lost connection the box keeps its password and the controller counts as locked.
INSTANTIATE_TEST_SUITE_P(
    Passwords, SignInTable,
    ::testing::Values(
        PasswordCase{"BoxPassword", Box::WithPassword, "314159", false, "Signed in successfully.", true, "314159"},
        PasswordCase{"MasterPassword", Box::WithPassword, "271828", false, "Signed in successfully.", true, "314159"},
        PasswordCase{"Wrong", Box::WithPassword, "314158", true, "Password is incorrect", false, "314159"},
        PasswordCase{"Empty", Box::WithPassword, "", true, "Please enter password", false, "314159"},
        PasswordCase{"NoPasswordOnTheBox", Box::NoPassword, "123456", true, "Password is incorrect", true, nullptr},
        PasswordCase{"LostConnection", Box::Lost, "314159", false, "Device not connected", false, "314159"}),
    CaseName);

TEST_F(PasswordDialogTest, TheSuccessBoxShowsNoEarlierErrorBehindIt) {
  PrepareBox(Box::WithPassword);
  // A guarded pointer, since the second step looks at the dialog from outside its own step and
  // must notice if it is gone.
  QPointer<SHostWnd> dialog;
  QString wrongMsg;
  m_driver.InModal(IsLayout("XML_ACTIVATEDEV"), [&](QWidget* w) {
    dialog = static_cast<SHostWnd*>(w);
    TypeInto(dialog, "txt_pwd", QStringLiteral("314158"));
    // A wrong password raises no message box, so the same step can read the error and try again.
    ClickButton(dialog, "btnOK");
    wrongMsg = dialog->FindChildByName2<SStatic>(QStringLiteral("txt_msg"))->GetWindowText();
    TypeInto(dialog, "txt_pwd", QString::fromUtf8(kBoxPassword));
    ClickButton(dialog, "btnOK");
  });
  // The expected text is empty, so the starting value must not be; otherwise a skipped read would
  // pass.
  QString msgBehindBox = QStringLiteral("(not read)");
  QString boxText;
  // Written out instead of using Answer because the dialog behind has to be inspected while the
  // box is still open.
  m_driver.InModal([](QWidget* w) { return dynamic_cast<SMessageBoxDlg*>(w) != nullptr; }, [&](QWidget* w) {
    auto* box = static_cast<SMessageBoxDlg*>(w);
    boxText = box->FindChildByName2<SStatic>(QStringLiteral("msgtext"))->GetWindowText();
    if (dialog) msgBehindBox = dialog->FindChildByName2<SStatic>(QStringLiteral("txt_msg"))->GetWindowText();
    QTest::mouseClick(box->Button(kIdOk), Qt::LeftButton);
  });
  m_commands->OnPasswordCommand(kCmdAdminLogin);
  EXPECT_TRUE(m_driver.Done()) << m_driver.Remaining() << " steps left";
  EXPECT_EQ(wrongMsg.toStdString(), "Password is incorrect");
  EXPECT_EQ(boxText.toStdString(), "Signed in successfully.");
  EXPECT_EQ(msgBehindBox.toStdString(), "") << "the dialog behind the box still shows its last error";
  EXPECT_TRUE(m_controller.IsUnlocked());
}

// ---- Delete password -------------------------------------------------------------

class DeleteTable : public PasswordDialogTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(DeleteTable, OutcomeOfOk) {
  const PasswordCase& c = GetParam();
  PrepareBox(c.box);
  RunDialog(kCmdDeletePassword, "XML_DELETE_PASSWD", c.box, c.staysOpen,
            [&](SHostWnd* dlg) { TypeInto(dlg, "txt_pwd", QString::fromUtf8(c.entered)); });
  Check(c);
}

// Success removes the password and leaves the controller unlocked. When the box refuses, the
// dialog closes with a message and both the password and the lock remain, although the right
// password was entered.
INSTANTIATE_TEST_SUITE_P(
    Passwords, DeleteTable,
    ::testing::Values(
        PasswordCase{"BoxPassword", Box::WithPassword, "314159", false, "Successfully deleted.", true, nullptr},
        PasswordCase{"MasterPassword", Box::WithPassword, "271828", false, "Successfully deleted.", true, nullptr},
        PasswordCase{"Wrong", Box::WithPassword, "000000", true, "Password is incorrect", false, "314159"},
        PasswordCase{"Empty", Box::WithPassword, "", true, "Please enter password", false, "314159"},
        PasswordCase{"NoPasswordOnTheBox", Box::NoPassword, "314159", true, "Password is incorrect", true, nullptr},
        PasswordCase{"BoxRefuses", Box::RefusesPasswordCommand, "314159", false,
                     "Fail to delete password, please try again later.", false, "314159"},
        PasswordCase{"LostConnection", Box::Lost, "314159", false, "Device not connected", false, "314159"}),
    CaseName);

// ---- Change password -------------------------------------------------------------

struct ChangeCase {
  const char* label;
  Box box;
  const char* oldText;
  const char* newText;
  const char* confirm;
  bool staysOpen;
  const char* expected;
  const char* focus;  ///< the edit with the focus while the dialog stays open
  const char* boxPasswordAfter;
};

class ChangeTable : public PasswordDialogTest, public ::testing::WithParamInterface<ChangeCase> {};

// Makes its own comparisons instead of calling Check, because these rows also name the edit that
// should have the focus and say nothing about the lock state.
TEST_P(ChangeTable, OutcomeOfOk) {
  const ChangeCase& c = GetParam();
  PrepareBox(c.box);
  RunDialog(kCmdChangePassword, "XML_CHANGEPWD", c.box, c.staysOpen, [&](SHostWnd* dlg) {
    TypeInto(dlg, "txt_pwd_origin", QString::fromUtf8(c.oldText));
    TypeInto(dlg, "txt_pwd_new1", QString::fromUtf8(c.newText));
    TypeInto(dlg, "txt_pwd_new2", QString::fromUtf8(c.confirm));
  });
  if (c.staysOpen) {
    EXPECT_EQ(m_shownMsg, QString::fromUtf8(c.expected));
    EXPECT_TRUE(m_stayed);
    // The row in which the box refuses the command leaves the dialog open but names no edit, so
    // its focus is not compared.
    if (c.focus) {
      EXPECT_EQ(m_focused, QString::fromUtf8(c.focus));
    }
  } else {
    EXPECT_EQ(m_driver.Messages(), QStringList{QString::fromUtf8(c.expected)});
  }
  EXPECT_EQ(m_box->Password(),
            c.boxPasswordAfter ? std::optional<std::string>(c.boxPasswordAfter) : std::nullopt);
}

// The rows also fix the order of the checks: the mismatch row has a letter in both new entries,
// yet the mismatch is what gets reported. A refusal by the box leaves this dialog open, unlike the
// delete dialog, which closes with a message.
INSTANTIATE_TEST_SUITE_P(
    Passwords, ChangeTable,
    ::testing::Values(
        ChangeCase{"WithTheOldPassword", Box::WithPassword, "314159", "654321", "654321", false,
                   "Password has been updated.", nullptr, "654321"},
        ChangeCase{"WithTheMasterPassword", Box::WithPassword, "271828", "654321", "654321", false,
                   "Password has been updated.", nullptr, "654321"},
        ChangeCase{"NoPasswordOnTheBoxNeedsNoOld", Box::NoPassword, "", "654321", "654321", false,
                   "Password has been updated.", nullptr, "654321"},
        ChangeCase{"NewEmpty", Box::WithPassword, "314159", "", "", true, "Please enter new password", "txt_pwd_new1",
                   "314159"},
        ChangeCase{"MismatchBeforeDigitCheck", Box::WithPassword, "314159", "12a456", "12a457", true,
                   "Confirm password do not match", "txt_pwd_new1", "314159"},
        ChangeCase{"ALetter", Box::WithPassword, "314159", "12a456", "12a456", true,
                   "Please enter only numeric characters", "txt_pwd_new1", "314159"},
        ChangeCase{"FiveDigits", Box::WithPassword, "314159", "12345", "12345", true, "Enter a 6-digit password",
                   "txt_pwd_new1", "314159"},
        ChangeCase{"OldEmpty", Box::WithPassword, "", "654321", "654321", true, "Please enter old password",
                   "txt_pwd_origin", "314159"},
        ChangeCase{"OldShort", Box::WithPassword, "3141", "654321", "654321", true, "Enter a 6-digit password",
                   "txt_pwd_origin", "314159"},
        ChangeCase{"OldWrong", Box::WithPassword, "314158", "654321", "654321", true, "Old password is incorrect",
                   "txt_pwd_origin", "314159"},
        ChangeCase{"BoxRefuses", Box::RefusesPasswordCommand, "314159", "654321", "654321", true,
                   "Fail to change password, please try again later.", nullptr, "314159"},
        ChangeCase{"LostConnection", Box::Lost, "314159", "654321", "654321", false, "Device not connected", nullptr,
                   "314159"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

// ---- Common behaviour --------------------------------------------------------------

TEST_F(PasswordDialogTest, WithoutABoxTheCommandsSayDeviceNotConnectedAndOpenNoDialog) {
  for (int command : {kCmdAdminLogin, kCmdChangePassword, kCmdDeletePassword}) {
    // Waits for a window that is not a message box and is expected to find none. The second driver
    // is needed because steps run in order: an Answer queued behind this one would never get its
    // turn.
    m_driver.InModal([](QWidget* w) { return dynamic_cast<SMessageBoxDlg*>(w) == nullptr; },
                     [](QWidget* w) {
                       ADD_FAILURE() << "a dialog opened";
                       w->close();
                     });
    // Created anew for each command, so its record holds just the one message of that command.
    CModalDriver boxes;
    boxes.Answer(kIdOk);
    m_commands->OnPasswordCommand(command);
    EXPECT_EQ(boxes.Messages(), QStringList{"Device not connected"}) << command;
  }
}

TEST_F(PasswordDialogTest, EditsTakeSixCharactersAndNeverShowThem) {
  m_box->SetPassword(kBoxPassword);
  ConnectBox();
  QStringList texts;
  std::vector<bool> hidden;
  QString cueOld;
  QString cueConfirm;
  QString title;
  m_driver.InModal(IsLayout("XML_CHANGEPWD"), [&](QWidget* w) {
    auto* dlg = static_cast<SHostWnd*>(w);
    for (const char* name : {"txt_pwd_origin", "txt_pwd_new1", "txt_pwd_new2"}) {
      // Eight characters are typed so that the limit shows: six arrive and the last two are
      // dropped.
      TypeInto(dlg, name, QStringLiteral("12345678"));
      auto* edit = dlg->FindChildByName2<SEdit>(QString::fromUtf8(name));
      texts << edit->text();
      hidden.push_back(edit->echoMode() == QLineEdit::Password);
    }
    cueOld = dlg->FindChildByName2<SEdit>(QStringLiteral("txt_pwd_origin"))->placeholderText();
    cueConfirm = dlg->FindChildByName2<SEdit>(QStringLiteral("txt_pwd_new2"))->placeholderText();
    title = dlg->FindChildByName2<SStatic>(QStringLiteral("txt_title"))->GetWindowText();
    ClickButton(dlg, "btn_close");
  });
  m_commands->OnPasswordCommand(kCmdChangePassword);
  EXPECT_TRUE(m_driver.Done());
  EXPECT_EQ(texts, (QStringList{"123456", "123456", "123456"}));
  EXPECT_EQ(hidden, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(cueOld, "Enter a 6-digit password");
  EXPECT_EQ(cueConfirm, "Enter new password again");
  EXPECT_EQ(title, "Change Admin Password");
  EXPECT_EQ(m_box->RequestCount(0xA8), 0) << "closing sends nothing";
}

TEST_F(PasswordDialogTest, EnterInThePasswordFieldSignsIn) {
  m_box->SetPassword(kBoxPassword);
  ConnectBox();
  m_driver.InModal(IsLayout("XML_ACTIVATEDEV"), [](QWidget* w) {
    auto* dlg = static_cast<SHostWnd*>(w);
    TypeInto(dlg, "txt_pwd", QString::fromUtf8(kBoxPassword));
    // The key goes to the edit and OK is not clicked, so the sign-in can only come from the
    // dialog's handling of Enter.
    QTest::keyClick(dlg->FindChildByName2<SEdit>(QStringLiteral("txt_pwd")), Qt::Key_Return);
  });
  m_driver.Answer(kIdOk);
  m_commands->OnPasswordCommand(kCmdAdminLogin);
  EXPECT_TRUE(m_driver.Done());
  EXPECT_EQ(m_driver.Messages(), QStringList{"Signed in successfully."});
  EXPECT_TRUE(m_controller.IsUnlocked());
}

TEST_F(PasswordDialogTest, WithoutAMasterPasswordOnlyTheBoxPasswordSignsIn) {
  m_master.SetHash("");
  m_box->SetPassword(kBoxPassword);
  ConnectBox();
  // The box was prepared by hand above, and WithPassword makes BeforeOk change nothing. The master
  // password typed here is the kind of entry that succeeds in the sign-in table.
  RunDialog(kCmdAdminLogin, "XML_ACTIVATEDEV", Box::WithPassword, true,
            [](SHostWnd* dlg) { TypeInto(dlg, "txt_pwd", QString::fromUtf8(kMasterPassword)); });
  EXPECT_EQ(m_shownMsg, "Password is incorrect");
  EXPECT_FALSE(m_controller.IsUnlocked());
}

TEST_F(PasswordDialogTest, MessagesShowInChinese) {
  SetLanguage(0);
  m_box->SetPassword(kBoxPassword);
  ConnectBox();
  RunDialog(kCmdChangePassword, "XML_CHANGEPWD", Box::WithPassword, true, [](SHostWnd* dlg) {
    // The old password is left empty on purpose. The message is still the one about six digits,
    // which shows that the new password is checked before the old one.
    TypeInto(dlg, "txt_pwd_new1", QStringLiteral("12345"));
    TypeInto(dlg, "txt_pwd_new2", QStringLiteral("12345"));
  });
  EXPECT_EQ(m_shownMsg, QString::fromUtf8("请输入6位数字密码"));
}

}  // namespace
}  // namespace velmora::ui::test
