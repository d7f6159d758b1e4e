#pragma once
// The rules behind the three password dialogs (administrator sign-in, change password,
// delete password), as plain functions so that the dialogs and the command line share
// them. Each answers a result and names the field that should get the focus; the
// message of a result is the source text that the caller shows through its language
// table.

#include <string>
#include <string_view>

namespace velmora {

class CEffectController;
class CMasterPassword;

/// Every outcome of the three password actions.
enum class PasswordResult {
  SignedIn,           ///< "Signed in successfully."
  Deleted,            ///< "Successfully deleted."
  Updated,            ///< "Password has been updated."
  EmptyPassword,      ///< "Please enter password"
  Incorrect,          ///< "Password is incorrect"
  NotConnected,       ///< "Device not connected"
  DeleteFailed,       ///< "Fail to delete password, please try again later."
  NewEmpty,           ///< "Please enter new password"
  ConfirmMismatch,    ///< "Confirm password do not match"
  NotNumeric,         ///< "Please enter only numeric characters"
  WrongLength,        ///< "Enter a %d-digit password" (with kPasswordDigits)
  OldEmpty,           ///< "Please enter old password"
  OldWrongLength,     ///< "Enter a %d-digit password" (with kPasswordDigits)
  OldIncorrect,       ///< "Old password is incorrect"
  ChangeFailed,       ///< "Fail to change password, please try again later."
};

/// Which edit of the dialog should take the focus after a refused entry.
enum class PasswordField { None, Password, Old, New };

struct PasswordOutcome {
  PasswordResult result = PasswordResult::Incorrect;
  PasswordField focus = PasswordField::None;
  /// True when the dialog ends (success, lost connection or a finished delete);
  /// false when it stays open with the message in its message text.
  bool endsDialog = false;
  /// True for the successful outcomes.
  [[nodiscard]] bool Succeeded() const {
    return result == PasswordResult::SignedIn || result == PasswordResult::Deleted ||
           result == PasswordResult::Updated;
  }
};

/// Digits of a box password.
inline constexpr int kPasswordDigits = 6;

/// Source text of a result, untranslated; WrongLength and OldWrongLength contain "%d".
[[nodiscard]] const char* PasswordMessageSource(PasswordResult result);

/// The English message with "%d" filled in with kPasswordDigits.
[[nodiscard]] std::string PasswordMessage(PasswordResult result);

/// True when text equals the box's stored password or the master password. Empty text
/// never matches.
[[nodiscard]] bool IsAdminPassword(const CEffectController& controller,
                                   const CMasterPassword* master, std::string_view text);

/// Administrator sign-in: on the box's or the master password sets the controller's
/// unlocked flag.
[[nodiscard]] PasswordOutcome AdminSignIn(CEffectController& controller,
                                          const CMasterPassword* master,
                                          std::string_view text);

/// Delete password: on the box's or the master password runs ClearPassword; the outcome
/// says whether the box confirmed it.
[[nodiscard]] PasswordOutcome DeletePassword(CEffectController& controller,
                                             const CMasterPassword* master,
                                             std::string_view text);

/// Change password from old (looked at only while the box has a password, or while the
/// controller is locked without knowing it) to newText, confirmed by confirm.
[[nodiscard]] PasswordOutcome ChangePassword(CEffectController& controller,
                                             const CMasterPassword* master,
                                             std::string_view old, std::string_view newText,
                                             std::string_view confirm);

}  // namespace velmora
