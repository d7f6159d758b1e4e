/*
 * Decides the outcome of the three password actions from the typed texts, the controller's state
 * and an optional master password, and answers it as a value instead of showing anything. The
 * checks run in a fixed order and the first that fails decides the message and the focus; the call
 * that acts on the controller comes last. Refuse keeps the dialog open and End closes it. Sign-in,
 * delete and the old password of a change go through the same comparison, IsAdminPassword.
 */
#include "effect/AdminSignIn.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

#include "effect/EffectController.h"
#include "effect/MasterPassword.h"

namespace velmora {

namespace {

// Compares without an early exit so that the time taken says nothing about how much
// of the password was right.
bool SameSecret(std::string_view a, std::string_view b) {
  // The sizes must agree before the comparison, because sodium_memcmp reads a.size() bytes from
  // both texts. Two empty texts count as different, so an empty stored password matches nothing.
  if (a.size() != b.size() || a.empty()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// True for an empty text as well, so the caller has to refuse that first, as ChangePassword does.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

PasswordOutcome Refuse(PasswordResult result, PasswordField focus) {
  return PasswordOutcome{result, focus, false};
}

// Also used for failures that typing again cannot mend, such as a lost connection.
PasswordOutcome End(PasswordResult result) {
  return PasswordOutcome{result, PasswordField::None, true};
}

}  // namespace

const char* PasswordMessageSource(PasswordResult result) {
  switch (result) {
    case PasswordResult::SignedIn: return "Signed in successfully.";
    case PasswordResult::Deleted: return "Successfully deleted.";
    case PasswordResult::Updated: return "Password has been updated.";
    case PasswordResult::EmptyPassword: return "Please enter password";
    case PasswordResult::Incorrect: return "Password is incorrect";
    case PasswordResult::NotConnected: return "Device not connected";
    case PasswordResult::DeleteFailed: return "Fail to delete password, please try again later.";
    case PasswordResult::NewEmpty: return "Please enter new password";
    case PasswordResult::ConfirmMismatch: return "Confirm password do not match";
    case PasswordResult::NotNumeric: return "Please enter only numeric characters";
    case PasswordResult::WrongLength:
    case PasswordResult::OldWrongLength: return "Enter a %d-digit password";
    case PasswordResult::OldEmpty: return "Please enter old password";
    case PasswordResult::OldIncorrect: return "Old password is incorrect";
    case PasswordResult::ChangeFailed: return "Fail to change password, please try again later.";
  }
  // Reached only by a value outside the enumeration; the switch has no default so that a compiler
  // can warn about a result without a text.
  return "";
}

std::string PasswordMessage(PasswordResult result) {
  if (result == PasswordResult::WrongLength || result == PasswordResult::OldWrongLength) {
    // The filled text is 24 characters with a one-digit count, well inside the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "Enter a %d-digit password", kPasswordDigits);
    return text;
  }
  return PasswordMessageSource(result);
}

bool IsAdminPassword(const CEffectController& controller, const CMasterPassword* master,
                     std::string_view text) {
  if (text.empty()) return false;
  if (SameSecret(text, controller.DevicePassword())) return true;
  // Without a master password object only the stored password counts.
  return master != nullptr && master->IsMasterPassword(text);
}

PasswordOutcome AdminSignIn(CEffectController& controller, const CMasterPassword* master,
                            std::string_view text) {
  if (text.empty()) return Refuse(PasswordResult::EmptyPassword, PasswordField::Password);
  // Tested before the comparison, so a lost connection is reported as such and not as a wrong
  // password.
  if (!controller.IsConnected()) return End(PasswordResult::NotConnected);
  if (!IsAdminPassword(controller, master, text))
    return Refuse(PasswordResult::Incorrect, PasswordField::Password);
  controller.SetUnlocked(true);
  return End(PasswordResult::SignedIn);
}

PasswordOutcome DeletePassword(CEffectController& controller, const CMasterPassword* master,
                               std::string_view text) {
  if (text.empty()) return Refuse(PasswordResult::EmptyPassword, PasswordField::Password);
  if (!controller.IsConnected()) return End(PasswordResult::NotConnected);
  if (!IsAdminPassword(controller, master, text))
    return Refuse(PasswordResult::Incorrect, PasswordField::Password);
  // Both answers close the dialog, so another try after a failed delete means opening it again.
  return End(controller.ClearPassword() ? PasswordResult::Deleted : PasswordResult::DeleteFailed);
}

PasswordOutcome ChangePassword(CEffectController& controller, const CMasterPassword* master,
                               std::string_view old, std::string_view newText,
                               std::string_view confirm) {
  // The new entry is checked in full before the old one, so when both are wrong the user hears
  // about the new one first.
  if (newText.empty()) return Refuse(PasswordResult::NewEmpty, PasswordField::New);
  if (newText != confirm) return Refuse(PasswordResult::ConfirmMismatch, PasswordField::New);
  // confirm equals newText by now, so this covers both.
  if (!AllDigits(confirm)) return Refuse(PasswordResult::NotNumeric, PasswordField::New);
  if (newText.size() != static_cast<std::size_t>(kPasswordDigits))
    return Refuse(PasswordResult::WrongLength, PasswordField::New);
  // A locked controller without a stored password did not learn whether the box has
  // one (the query went unanswered): treat it as having one, or a change would replace
  // an unknown password without the old one and unlock the protected slots.
  const bool boxHasPassword = !controller.DevicePassword().empty() || !controller.IsUnlocked();
  // With no stored password and an unlocked controller, old is ignored whatever it holds.
  if (boxHasPassword) {
    if (old.empty()) return Refuse(PasswordResult::OldEmpty, PasswordField::Old);
    // Tested before the comparison, so a text of another length gets the digit-count message and
    // not "incorrect".
    if (old.size() != static_cast<std::size_t>(kPasswordDigits))
      return Refuse(PasswordResult::OldWrongLength, PasswordField::Old);
    if (!IsAdminPassword(controller, master, old))
      return Refuse(PasswordResult::OldIncorrect, PasswordField::Old);
  }
  // Asked only now, so mistakes in the entries are reported even with no box connected.
  if (!controller.IsConnected()) return End(PasswordResult::NotConnected);
  // Unlike a failed delete this leaves the dialog open, with no field to correct, so the same
  // entries can be sent again.
  if (!controller.WritePassword(newText))
    return Refuse(PasswordResult::ChangeFailed, PasswordField::None);
  return End(PasswordResult::Updated);
}

}  // namespace velmora
