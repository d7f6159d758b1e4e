/*
 * Changes or deletes the password of the box and sets or removes the master password in
 * caedata.dat. The box commands open a session, load the master password, read the secrets and
 * only then create the interrupt guard, so that a signal at a prompt still ends the program while
 * one during the change waits. The rules for the change lie in ChangePassword and DeletePassword,
 * whose results become messages here. The master commands work on the file alone, without a
 * session. Registration only stores the chosen command in the shared action.
 */
#include "tools/cli/PasswordCommands.h"

#include <iostream>
#include <memory>

#include "effect/AdminSignIn.h"
#include "effect/MasterPassword.h"
#include "tools/cli/DeviceSession.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/Output.h"
#include "tools/cli/Terminal.h"

namespace velmora::cli {
namespace {

// A secret for a command, or nothing (the reason printed).
std::optional<CSecret> Secret(const char* prompt, bool fromStdin) {
  // ReadSecret reports its reason through error; it is printed here, so callers just return the
  // failure code and must not print a second message.
  std::string error;
  std::optional<std::string> text = ReadSecret(prompt, fromStdin, error);
  if (!text) {
    Fail(error);
    return std::nullopt;
  }
  return std::optional<CSecret>(std::in_place, std::move(*text));
}

// The refusals of the box's password commands in the command line's words; the rules'
// own texts (the digits, the confirmation) stay as they are.
std::string BoxPasswordMessage(PasswordResult result) {
  switch (result) {
    case PasswordResult::NotConnected: return "The box is not connected";
    case PasswordResult::DeleteFailed: return "The box did not delete its password; try again";
    case PasswordResult::ChangeFailed: return "The box did not change its password; try again";
    default: return PasswordMessage(result);
  }
}

// The success of a password command: one line (or the JSON object), then 128 + signal
// when a signal came while the box was changed.
int Done(const CInterruptGuard& interrupt, bool json, const char* command, const char* state,
         const std::string& line) {
  // The JSON object is printed even after a signal, since the box has taken the change by now;
  // "interrupted" is added only in that case.
  if (json) {
    Json doc;
    doc["command"] = command;
    doc["password"] = state;
    if (interrupt.Interrupted()) doc["interrupted"] = interrupt.SignalName();
    PrintJson(std::cout, doc);
  } else {
    Say(line);
  }
  if (!interrupt.Interrupted()) return kExitOk;
  (void)Fail("Stopped by " + interrupt.SignalName() + " after the box took the change");
  // The code comes from the guard and not from Fail, whose own answer is dropped above: after
  // SIGINT this is 128 + 2 = 130.
  return interrupt.ExitCode();
}

// Neither an unknown path nor an unreadable file stops the command. The box's own password can
// still be used, so an unreadable file gives only a note and an unknown path passes silently.
void LoadMaster(CMasterPassword& master, const FileOptions& files) {
  const std::string caedata = ResolveCaedataPath(files);
  if (!caedata.empty() && !master.LoadFrom(caedata)) {
    Note(caedata + " cannot be read: no master password");
  }
}

// The order of the prompts is also the order of the lines with --password-stdin. A box without a
// password reads two lines, new and new again; with one, the old password comes first and makes
// three.
int RunPasswordSet(const DeviceOptions& options, bool json) {
  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  CMasterPassword master;
  LoadMaster(master, options.files);
  CEffectController& controller = session.Controller();
  // The old password is asked only while the box has one.
  CSecret old;
  // While the box has no password, old stays empty and goes to ChangePassword like that.
  if (!controller.DevicePassword().empty()) {
    auto text = Secret("Old password: ", options.passwordStdin);
    if (!text) return kExitFailure;
    old = std::move(*text);
  }
  auto newText = Secret("New password: ", options.passwordStdin);
  if (!newText) return kExitFailure;
  auto confirm = Secret("Confirm password: ", options.passwordStdin);
  if (!confirm) return kExitFailure;
  // The new password goes to the box in one transaction; a signal waits for its answer.
  const CInterruptGuard interrupt;
  // The guard above must live until Done has run, because Done asks it whether a signal came. The
  // confirmation is compared inside ChangePassword, not here.
  const PasswordOutcome outcome =
      ChangePassword(controller, &master, old.Text(), newText->Text(), confirm->Text());
  if (!outcome.Succeeded()) return Fail(BoxPasswordMessage(outcome.result));
  return Done(interrupt, json, "password set", "set", "The box's password was changed");
}

int RunPasswordClear(const DeviceOptions& options, bool json) {
  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  CMasterPassword master;
  LoadMaster(master, options.files);
  // Asked even when the box has no password; DeletePassword judges that case together with the
  // text that was typed.
  auto text = Secret("Password: ", options.passwordStdin);
  if (!text) return kExitFailure;
  // Created after the prompt, so that Ctrl-C at the question ends the program at once; from here
  // on a signal is only recorded.
  const CInterruptGuard interrupt;
  const PasswordOutcome outcome = DeletePassword(session.Controller(), &master, text->Text());
  if (!outcome.Succeeded()) return Fail(BoxPasswordMessage(outcome.result));
  return Done(interrupt, json, "password clear", "none",
              "The box's password was deleted");
}

int RunSetMaster(const FileOptions& files, bool fromStdin) {
  const std::string caedata = ResolveCaedataPath(files);
  // Checked before the prompts, so that nobody types a secret that has no file to go to.
  if (caedata.empty()) return Fail("The program's folder is unknown; name the file with --caedata FILE");
  auto newText = Secret("New master password: ", fromStdin);
  if (!newText) return kExitFailure;
  auto confirm = Secret("Confirm master password: ", fromStdin);
  if (!confirm) return kExitFailure;
  // The change-password checks, in the same order and with the same texts.
  const std::string& value = newText->Text();
  if (value.empty()) return Fail(PasswordMessage(PasswordResult::NewEmpty));
  if (value != confirm->Text()) return Fail(PasswordMessage(PasswordResult::ConfirmMismatch));
  // Comes before the length check to give each mistake its own message: "12a456" is refused as not
  // numeric, "12345" for its length.
  if (value.find_first_not_of("0123456789") != std::string::npos) {
    return Fail(PasswordMessage(PasswordResult::NotNumeric));
  }
  if (!CMasterPassword::IsSixDigits(value)) return Fail(PasswordMessage(PasswordResult::WrongLength));
  // Reached only with a confirmed value of six digits. Every refusal above returns first and
  // leaves the file as it was.
  const MasterPasswordResult result = CMasterPassword::Store(caedata, value);
  if (result != MasterPasswordResult::Ok) {
    return Fail(caedata + ": " + MasterPasswordMessage(result));
  }
  std::cout << "The master password is set in " << caedata << '\n';
  return kExitOk;
}

// Asks for neither a password nor a confirmation; being able to write the file is what it takes.
int RunClearMaster(const FileOptions& files) {
  const std::string caedata = ResolveCaedataPath(files);
  if (caedata.empty()) return Fail("The program's folder is unknown; name the file with --caedata FILE");
  const MasterPasswordResult result = CMasterPassword::Clear(caedata);
  if (result != MasterPasswordResult::Ok) {
    return Fail(caedata + ": " + MasterPasswordMessage(result));
  }
  std::cout << "No master password is set in " << caedata << '\n';
  return kExitOk;
}

}  // namespace

// Parsing runs no command: each callback puts a function into action, for the caller to run later.
// The callbacks hold action by reference, so it must outlive the parsing of app.
void RegisterPasswordCommands(CLI::App& app, Action& action) {
  CLI::App* password = app.add_subcommand("password", "Change or delete the box's password");
  password->require_subcommand(1);
  struct BoxOpts {
    DeviceOptions device;
    bool json = false;
  };
  static constexpr char kJsonHelp[] =
      "Print what was done as one JSON object on stdout, e.g. "
      "{\"command\":\"password set\",\"password\":\"set\"}";
  {
    // CLI11 writes the parsed values into this object through references, after this function has
    // returned. The callback and the action each hold a copy of the pointer, which keeps it alive
    // until the command has run.
    auto o = std::make_shared<BoxOpts>();
    CLI::App* cmd = password->add_subcommand(
        "set", "Give the box a new six-digit password (asks for the old one while it has one; "
               "with --password-stdin the lines are: old if any, new, new again)");
    AddDeviceOptions(*cmd, o->device, false, true);
    // The command changes the box, so it asks for the exclusive lock before the session opens.
    o->device.lock = BoxLockMode::Exclusive;
    cmd->add_flag("--json", o->json, kJsonHelp);
    cmd->callback([&action, o] { action = [o] { return RunPasswordSet(o->device, o->json); }; });
  }
  {
    auto o = std::make_shared<BoxOpts>();
    CLI::App* cmd = password->add_subcommand(
        "clear", "Delete the box's password (needs the box's password or the master password)");
    AddDeviceOptions(*cmd, o->device, false, true);
    o->device.lock = BoxLockMode::Exclusive;
    cmd->add_flag("--json", o->json, kJsonHelp);
    cmd->callback([&action, o] { action = [o] { return RunPasswordClear(o->device, o->json); }; });
  }

  CLI::App* admin = app.add_subcommand("admin", "Configure the installation's master password");
  admin->require_subcommand(1);
  // Has no device options, because the admin commands never open a session.
  struct AdminOpts {
    FileOptions files;
    bool passwordStdin = false;
  };
  {
    auto o = std::make_shared<AdminOpts>();
    CLI::App* cmd = admin->add_subcommand(
        "set-master", "Store the hash of a six-digit master password in caedata.dat (asks twice)");
    AddCaedataOption(*cmd, o->files);
    cmd->add_flag("--password-stdin", o->passwordStdin,
                  "Read the password and its confirmation from standard input, one per line");
    cmd->callback([&action, o] { action = [o] { return RunSetMaster(o->files, o->passwordStdin); }; });
  }
  {
    auto o = std::make_shared<AdminOpts>();
    CLI::App* cmd = admin->add_subcommand("clear-master", "Remove the master password from caedata.dat");
    AddCaedataOption(*cmd, o->files);
    cmd->callback([&action, o] { action = [o] { return RunClearMaster(o->files); }; });
  }
}

}  // namespace velmora::cli
