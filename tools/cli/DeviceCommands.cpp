/*
 * Implements the subcommands that work on a box: listing and describing boxes, reading parameters
 * and whole blocks, changing them, and recalling or saving slots, with backup and firmware
 * registered beside them through RunBackup and RunFirmware. Each subcommand's callback only stores
 * a closure in the shared Action, so nothing here touches a box until main runs that action after
 * parsing. Apart from the plain listing, the Run functions open a CDeviceSession, work through its
 * controller and answer an exit code. Parameter names, assignments, slot labels and scene files to
 * be sent are checked before the session opens. The functions that change the box hold a
 * CInterruptGuard from before the first packet until the result is reported, and turn a signal
 * into the exit code last.
 */
#include "tools/cli/DeviceCommands.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "common/HidDevice/ProtocolDev.h"
#include "common/HidDevice/backends/DefaultBackends.h"
#include "effect/BlockValidation.h"
#include "effect/BoxReadback.h"
#include "effect/IniStore.h"
#include "effect/ParamTable.h"
#include "effect/PcPresetStore.h"
#include "effect/PresetRules.h"
#include "effect/SceneFile.h"
#include "effect/UserParamNames.h"
#include "tools/cli/BackupCommand.h"
#include "tools/cli/DeviceAccessText.h"
#include "tools/cli/BoxCommandSupport.h"
#include "tools/cli/DeviceSession.h"
#include "tools/cli/FileCommands.h"
#include "tools/cli/FirmwareCommand.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/Output.h"
#include "tools/cli/Terminal.h"

namespace velmora::cli {
namespace {

// The mask keeps the result at four digits, so 0x12 gives "0012"; an unmasked 32-bit value could
// need eight digits and a terminator, one more than the buffer holds.
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// devices, info

int RunDevices(const DeviceOptions& options, bool json) {
  // The folder is applied before the manager is built, because neither DefaultHidBackends nor the
  // manager is handed the options. No CDeviceSession is opened, so finding no box is not a failure
  // here as it is for the other commands.
  ApplyVhidFolder(options);
  CDeviceManager manager(DefaultHidBackends());
  const int count = manager.RefreshDeviceList();
  Json list = Json::array();
  for (int i = 0; i < count; ++i) {
    if (json) {
      Json item;
      item["index"] = i;
      item["path"] = manager.FoundPath(i);
      // The ids are asked of the manager without an index, so they do not tell the entries of a
      // list apart; the index and the path do.
      item["vendor_id"] = Hex4(manager.VendorId());
      item["product_id"] = Hex4(manager.ProductId());
      list.push_back(std::move(item));
    } else {
      // Only the text form passes the path through PrintableText; the JSON item above takes it
      // unchanged, so scripts get the path as the manager reports it.
      std::cout << i << ' ' << PrintableText(manager.FoundPath(i)) << ' '
                << Hex4(manager.VendorId()) << ' ' << Hex4(manager.ProductId()) << '\n';
    }
  }
  // With no box this prints an empty array. The notes below go to stderr, so stdout holds one JSON
  // document in either case.
  if (json) PrintJson(std::cout, list);
  // An empty list is an answer too (exit 0), but one that needs saying.
  if (count == 0) Note(NoBoxFoundMessage());
  // A listed box may still be out of this user's reach (no udev rule): say so now
  // rather than at the first command that fails to connect.
  const std::string denied = DeniedAccessMessage(manager.AccessDeniedNodes());
  if (!denied.empty()) Note(denied);
  return kExitOk;
}

// Needs an opened session, since both facts come from what the controller learned there. A known
// password is tested first, so "set" is the answer whether or not the box is unlocked.
std::string PasswordState(const CEffectController& controller) {
  if (!controller.DevicePassword().empty()) return "set";
  // Unlocked without a password: the box said it has none; locked: it did not say.
  return controller.IsUnlocked() ? "none" : "unknown";
}

// Works in two stages: UpdateDeviceInfo must succeed first, then GetDeviceInfo copies out one item
// at a time. All values are collected before anything is printed, so a failure leaves no half
// listing on stdout.
int RunInfo(const DeviceOptions& options, bool json) {
  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  CProtocolDev* protocol = session.Manager().Protocol();
  // The null test must stay on the left: it keeps UpdateDeviceInfo from being called on a missing
  // protocol object. Success is exactly 1 here and in the calls below, so any other number counts
  // as failure.
  if (protocol == nullptr || protocol->UpdateDeviceInfo() != 1) {
    return Fail("The box did not report its device information");
  }
  std::uint8_t a = 0, b = 0, c = 0, d = 0;
  std::uint16_t e = 0, f = 0;
  std::uint16_t date[3] = {};
  std::uint8_t record[20] = {};
  // Each item is copied into a variable of matching size, so a type above and the size passed here
  // must change together. The chain stops at the first item that is refused.
  const bool ok = protocol->GetDeviceInfo(kDeviceInfoItemA, &a, 1) == 1 &&
                  protocol->GetDeviceInfo(kDeviceInfoItemB, &b, 1) == 1 &&
                  protocol->GetDeviceInfo(kDeviceInfoItemC, &c, 1) == 1 &&
                  protocol->GetDeviceInfo(kDeviceInfoItemD, &d, 1) == 1 &&
                  protocol->GetDeviceInfo(kDeviceInfoItemE, &e, sizeof e) == 1 &&
                  protocol->GetDeviceInfo(kDeviceInfoItemF, &f, sizeof f) == 1 &&
                  protocol->GetDeviceInfo(kDeviceInfoDate, date, sizeof date) == 1 &&
                  protocol->GetDeviceInfo(kDeviceInfoRecord, record, sizeof record) == 1;
  if (!ok) return Fail("The device information could not be taken apart");

  char dateText[32];
  // Year, month and day are padded, so 2024, 3, 7 becomes "2024-03-07". Even three five-digit
  // values need only 18 bytes with the terminator, well inside the buffer.
  std::snprintf(dateText, sizeof dateText, "%04u-%02u-%02u", date[0], date[1], date[2]);
  std::string recordHex, recordText;
  // All 20 bytes go into the hex form, also those after a zero, which makes it 40 digits long. It
  // is the complete form; the text below is shortened and altered.
  for (std::uint8_t byte : record) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    recordHex += pair;
  }
  // The text ends at the first zero byte, and anything outside printable ASCII becomes a question
  // mark, so the record cannot send control characters to the terminal. Bytes 41 42 07 00 43 give
  // "AB?".
  for (std::uint8_t byte : record) {
    if (byte == 0) break;
    recordText += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '?';
  }
  const CEffectController& controller = session.Controller();
  const std::string slot = SlotLabel(controller.CurrentDevicePreset());

  if (json) {
    Json doc;
    doc["path"] = session.Manager().ConnectedPath();
    doc["vendor_id"] = Hex4(session.Manager().VendorId());
    doc["product_id"] = Hex4(session.Manager().ProductId());
    doc["date"] = dateText;
    doc["item_a"] = a;
    doc["item_b"] = b;
    doc["item_c"] = c;
    doc["item_d"] = d;
    doc["item_e"] = e;
    doc["item_f"] = f;
    doc["record_hex"] = recordHex;
    doc["record_text"] = recordText;
    doc["slot"] = slot;
    doc["password"] = PasswordState(controller);
    PrintJson(std::cout, doc);
    return kExitOk;
  }
  // Items A to D are converted to int because a stream prints a std::uint8_t as a character: 65
  // would come out as "A". E and F are 16 bits wide and print as numbers already.
  std::cout << "path: " << PrintableText(session.Manager().ConnectedPath()) << '\n'
            << "vendor id: " << Hex4(session.Manager().VendorId()) << '\n'
            << "product id: " << Hex4(session.Manager().ProductId()) << '\n'
            << "date: " << dateText << '\n'
            << "item A: " << int{a} << '\n'
            << "item B: " << int{b} << '\n'
            << "item C: " << int{c} << '\n'
            << "item D: " << int{d} << '\n'
            << "item E: " << e << '\n'
            << "item F: " << f << '\n'
            << "record: " << recordHex << " \"" << recordText << "\"\n"
            << "slot: " << slot << '\n'
            << "password: " << PasswordState(controller) << '\n';
  return kExitOk;
}

// dump, get, set

int RunDump(const DeviceOptions& options, bool json, bool raw) {
  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  // An open session does not imply that the block was read, so this is tested separately before
  // Block() is used; get and read do the same. BlockNotRead supplies the exit code.
  if (!session.BlockRead()) return session.BlockNotRead();
  const EffectBlock& block = session.Controller().Block();
  const std::string slot = SlotLabel(session.Controller().CurrentDevicePreset());
  const Naming naming = raw ? Naming::Stored : Naming::User;
  if (json) {
    Json doc;
    doc["slot"] = slot;
    doc["params"] = BlockJson(block, naming);
    PrintJson(std::cout, doc);
  } else {
    std::cout << "slot: " << slot << '\n';
    PrintBlockText(std::cout, block, naming);
  }
  return kExitOk;
}

// What get prints for one name on the command line: a user-facing name, or a stored
// name's parameter (shown by its user-facing names unless --raw; ResetCtrl has none).
struct GetItem {
  // Position of the parameter in the block; set for both kinds of item.
  int index = 0;
  // Null selects the stored form (ParamJson, ParamLine); otherwise the value is shown under this
  // user-facing name and in its unit.
  const UserParam* user = nullptr;
};

// Turns every name into items before the box is opened, so a misspelt name costs no connection.
// Items keep the order of the command line, and a name given twice is printed twice.
int RunGet(const DeviceOptions& options, const std::vector<std::string>& names, bool json,
           bool raw) {
  std::vector<GetItem> items;
  bool ok = true;
  for (const std::string& name : names) {
    // Stored names are tried first, so a text that matched both kinds would be taken as the stored
    // one.
    if (auto index = FindParamByName(name)) {
      // One stored name can stand for several user-facing ones, for example a mask with a mute bit
      // per channel; each of them becomes an item of its own. With --raw, or when there are none,
      // the parameter stays a single item.
      const std::vector<const UserParam*> users = UserParamNames::OfIndex(*index);
      if (raw || users.empty()) {
        items.push_back({*index, nullptr});
      } else {
        for (const UserParam* user : users) items.push_back({*index, user});
      }
    } else if (const UserParam* user = UserParamNames::Find(name)) {
      // With --raw the user-facing name only serves to find the parameter: asking for CH1.mute
      // then prints the whole stored mask, not the one bit.
      items.push_back({user->index, raw ? nullptr : user});
    } else {
      // The result of Fail is dropped on purpose and the loop goes on, so that one run reports
      // every unknown name; the flag makes the command fail afterwards.
      Fail("Unknown parameter \"" + PrintableText(name) + "\" (velmora-cli params lists them)");
      ok = false;
    }
  }
  if (!ok) return kExitFailure;
  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  if (!session.BlockRead()) return session.BlockNotRead();
  const EffectBlock& block = session.Controller().Block();
  if (json) {
    Json list = Json::array();
    for (const GetItem& item : items) {
      list.push_back(item.user != nullptr ? UserParamJson(block, *item.user)
                                          : ParamJson(block, item.index));
    }
    PrintJson(std::cout, list);
  } else {
    for (const GetItem& item : items) {
      std::cout << (item.user != nullptr ? UserLine(block, *item.user) : ParamLine(block, item.index))
                << '\n';
    }
  }
  return kExitOk;
}

// A recall command the CLI takes: of the slot the box is on when it is one recall
// accepts, else the list of slots to choose from.
std::string RecallAdvice(int slot) {
  // Both ends belong to the range, so kUserSlots itself is still a slot that can be named. Any
  // number outside it gets the general list, because no single recall command would fit.
  if (slot >= 0 && slot <= CEffectController::kUserSlots) return "velmora-cli recall " + SlotLabel(slot);
  return "velmora-cli recall USER-1 .. USER-8 or FACTORY";
}

// Used by set and write for the same refusal, so both name the current slot and the way out in the
// same words. It needs an open session, because the slot comes from the controller.
int NoPermission(const CEffectController& controller) {
  return Fail(std::string(PresetMessage(PresetResult::NoPermission)) + " (the current slot " +
              SlotLabel(controller.CurrentDevicePreset()) +
              " is protected; sign in with --login)");
}

// One line of an assignment's value, its columns closed up: "CH1.eq5.gain 0dB".
std::string InlineValue(const EffectBlock& block, const Assignment& assignment) {
  std::string line = AssignmentLine(block, assignment);
  std::string out;
  for (char c : line) {
    // A space is skipped only when the last character kept is a space too. Every run shrinks to
    // one, also at the start or end of the line, where nothing is trimmed away entirely.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// After packets the box did not confirm, nothing more is sent: what the box holds then
// is the answer. A lost reply may hide a change the box took, so the block is read
// back and compared. kExitOk when the box holds every value; otherwise kExitFailure
// with what it holds instead printed.
int DecideUnconfirmedSet(CDeviceSession& session, const std::vector<Assignment>& parsed) {
  // The read-back goes into a block of its own. The controller's block already holds the new
  // values from SetParam, so comparing with that one would prove nothing about the box.
  EffectBlock box;
  if (ReadBoxBlock(session.Controller(), session.Manager(), box) != BoxReadResult::Ok) {
    return Fail("The box did not confirm the change and could not be read back: it may hold "
                "the new values or the old ones (velmora-cli get shows which)");
  }
  std::vector<std::string> missing;
  for (const Assignment& a : parsed) {
    // Only the bits the assignment sets are compared. With mask 0x0004 and value 0x0004, a box
    // holding 0x0013 is missing the change, while one holding 0x0017 has it whatever its other
    // bits are. A stored -350 is compared as 0xFEA2 under the full mask.
    if ((box.ParamValue(a.index) & a.mask) != (StoredBits(a.value) & a.mask)) {
      missing.push_back(InlineValue(box, a));
    }
  }
  if (missing.empty()) {
    Note("The box did not confirm the change, but reading it back shows that it holds it");
    return kExitOk;
  }
  std::string holds;
  for (const std::string& item : missing) holds += (holds.empty() ? "" : ", ") + item;
  // One missing value out of three assignments means the box took part of the change; three out of
  // three means it took none of it.
  const bool part = missing.size() < parsed.size();
  return Fail(std::string(part ? "The box took only part of the change" : "The box did not take the change") +
              "; it holds " + holds);
}

int RunSet(const DeviceOptions& options, const std::vector<std::string>& assignments, bool json) {
  // Checked against the installation's gain limits before the box is touched.
  const GainLimits limits = GainLimitsOf(LoadTuning(options.files));
  // All or nothing: ParseAssignments has already reported each refused text, so this only adds
  // that the accepted ones were not sent either.
  const std::optional<std::vector<Assignment>> parsed = ParseAssignments(assignments, limits);
  if (!parsed) return Fail("Nothing was sent to the box");

  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  CEffectController& controller = session.Controller();
  // This can be judged only once the session is open, because it depends on the slot the box is on
  // and on whether the user signed in.
  if (!controller.CanEditCurrentPreset()) return NoPermission(controller);
  // CH1.mute and the like change one bit of what the box holds: it must have been read.
  if (SetsPartOfAParameter(*parsed) && !session.BlockRead()) return session.BlockNotRead();

  // The closing flush goes out whole; a signal is acted on once the box took it.
  const CInterruptGuard interrupt;
  // Starting a quiet period first makes the throttle hold every change, so that the
  // closing flush sends them together (eleven to a packet).
  (void)controller.FlushNow();
  // The current value is fetched anew for every assignment, so two that set different bits of one
  // parameter add up: from 0x0000, masks 0x0001 and 0x0002 with both bits set give 0x0001 and then
  // 0x0003. When the same bits are assigned twice, the last one wins.
  for (const Assignment& a : *parsed) {
    controller.SetParam(a.index, AssignedBits(a, controller.GetParam(a.index)));
  }
  // A failed flush means that the change was not confirmed, not that it was lost. An unplugged box
  // cannot be read back and is reported at once; otherwise the read-back decides, and if the box
  // holds every value the command goes on to its normal report.
  if (!controller.FlushNow()) {
    if (BoxGone(session)) return Fail("The box was unplugged before it took the change");
    const int decided = DecideUnconfirmedSet(session, *parsed);
    if (decided != kExitOk) return decided;
  }
  const std::string slot = SlotLabel(controller.CurrentDevicePreset());
  if (json) {
    Json doc = CommandJson("set");
    doc["slot"] = slot;
    Json params = Json::array();
    for (const Assignment& a : *parsed) {
      // The values are taken from the block, not from the command line, so the output shows what
      // is stored: a delay typed as 42.5cm appears as 41.81cm when that is the nearest value kept.
      params.push_back(a.user != nullptr ? UserParamJson(controller.Block(), *a.user)
                                         : ParamJson(controller.Block(), a.index));
    }
    doc["params"] = std::move(params);
    // The change is in the box's current parameters only; a slot keeps it after a separate save.
    doc["saved"] = false;
    PrintJson(std::cout, WithInterruption(std::move(doc), interrupt));
  } else {
    for (const Assignment& a : *parsed) Say(AssignmentLine(controller.Block(), a));
  }
  // Tested after the report, so a signal never hides that the box took the change; it only
  // replaces the exit code and adds a message.
  if (interrupt.Interrupted()) {
    return Stopped(interrupt, "the box took the change (" +
                                  SlotPhrase(controller.CurrentDevicePreset()) + ", not saved)");
  }
  return kExitOk;
}

// read, write

// Scene name: --name by the new-preset rules, else the slot's label.
std::optional<std::string> SceneName(const std::string& requested, int slot) {
  if (requested.empty()) return SlotLabel(slot);
  // The empty list leaves no existing preset for the name to clash with, so just the rules for the
  // name itself apply. The caller gets the name the check answers, not the text as it was typed.
  const NewPresetName name = CheckNewPresetName(requested, PcPresetList{});
  if (name.status != NewPresetNameStatus::Ok) {
    Fail(NewPresetNameMessage(name.status));
    return std::nullopt;
  }
  return name.name;
}

int RunRead(const DeviceOptions& options, const std::string& path, const std::string& name,
            bool force) {
  // PathExists also counts folders and dangling links, so without --force anything at the path
  // stops the command before the box is opened.
  if (!force && PathExists(path)) return Fail(path + " exists already (use --force to replace its scene)");
  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  if (!session.BlockRead()) return session.BlockNotRead();
  // Resolved after the session is open, since the default name is the label of the slot the box is
  // on.
  const std::optional<std::string> sceneName =
      SceneName(name, session.Controller().CurrentDevicePreset());
  if (!sceneName) return kExitFailure;
  if (WriteScene(path, *sceneName, session.Controller().Block()) != kExitOk) return kExitFailure;
  Say("Read the box's current block (" + SlotPhrase(session.Controller().CurrentDevicePreset()) +
      ") into the scene " + path);
  return kExitOk;
}

// What a failed read-back check of a written scene says.
std::string VerifyFailure(const std::string& path, const EffectBlock& sent, const PcLoadDetails& details) {
  // When the read-back itself failed there is no box block to compare, so the message says only
  // that the box may not hold the scene. The comparison below relies on a successful read.
  if (details.readBack != BoxReadResult::Ok) {
    return "The scene " + path + " was sent, but the box's block could not be read back to " +
           "check it (" + BoxReadResultText(details.readBack) + "); the box may not hold it";
  }
  // The scene is passed first and the box second, so textA below is the scene's value and textB
  // the box's. Swapping the arguments would swap the two in the message.
  const std::vector<NamedDifference> differences = DiffBlocksByUserNames(sent, details.boxBlock);
  std::string text = "The box does not hold the scene " + path + " that was sent: " +
                     std::to_string(differences.size()) +
                     (differences.size() == 1 ? " value differs" : " values differ");
  // Keeps the message readable when a whole block differs: 23 differences give 20 lines and "...
  // and 3 more", while exactly 20 give no closing line.
  constexpr std::size_t kListed = 20;
  for (std::size_t i = 0; i < differences.size() && i < kListed; ++i) {
    const NamedDifference& d = differences[i];
    text += "\n  " + d.name + ": the box holds " + d.textB + ", the scene " + d.textA;
  }
  if (differences.size() > kListed) {
    text += "\n  ... and " + std::to_string(differences.size() - kListed) + " more";
  }
  return text;
}

// Checks the file and its values first, then permission on the open box, and only then sends. The
// results of LoadPcPreset are told apart by what the box may hold afterwards: the old block, a
// complete but unverified one, or a mixture.
int RunWrite(const DeviceOptions& options, const std::string& path, bool json) {
  const std::optional<SceneRecord> record = ReadSceneForCommand(path);
  if (!record) return kExitFailure;
  // Checked before the box is touched, against the installation's gain limits.
  const std::vector<BlockProblem> problems =
      ValidateBlock(record->Block(), GainLimitsOf(LoadTuning(options.files)));
  if (!problems.empty()) return Fail(OutOfRangeText(path, problems, "nothing was sent to the box"));
  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  CEffectController& controller = session.Controller();
  // A locked protected slot is not edited on the box, by a whole block no more than by
  // single parameters.
  if (!controller.CanEditCurrentPreset()) return NoPermission(controller);
  const std::string slot = SlotLabel(controller.CurrentDevicePreset());

  // The block goes out as 21 chunks; a signal waits for the last one, so that the box
  // never holds half of the scene because of it.
  const CInterruptGuard interrupt;
  PcLoadDetails details;
  const PresetResult result = LoadPcPreset(controller, record->Block(), &details);
  // LoadPcPreset can refuse for permission or range by itself, although both were checked above.
  // These refusals are handled first, apart from the failures below that leave the box changed.
  if (result == PresetResult::NoPermission) return NoPermission(controller);
  if (result == PresetResult::NotConnected) return Fail("The box is not connected; nothing was sent");
  if (result == PresetResult::PcOutOfRange) {
    return Fail(OutOfRangeText(path, details.problems, "nothing was sent to the box"));
  }
  // Here the whole scene went out and only the check afterwards failed. It must be handled before
  // the general case below, which would wrongly speak of a partial block.
  if (result == PresetResult::PcVerifyFailed) {
    return Fail(VerifyFailure(path, record->Block(), details));
  }
  // Every remaining result counts as a transfer that broke off: with some of the 21 chunks taken,
  // the box mixes new and old values. The advice therefore names two ways back to a complete
  // block, the same file again or a recall.
  if (result != PresetResult::PcLoaded) {
    const std::string what = BoxGone(session)
                                 ? "The box was unplugged while the scene " + path + " was written"
                                 : "The box did not take the whole scene " + path;
    return Fail(what + ": it may now hold a partial block, part new and part old. To restore it, "
                       "write the same scene file again (velmora-cli write " + path +
                ") or recall a slot (" + RecallAdvice(controller.CurrentDevicePreset()) + ")");
  }
  if (json) {
    Json doc = CommandJson("write");
    doc["file"] = path;
    doc["slot"] = slot;
    doc["saved"] = false;
    PrintJson(std::cout, WithInterruption(std::move(doc), interrupt));
  } else {
    Say("Wrote scene " + path + " to the box (" + SlotPhrase(controller.CurrentDevicePreset()) +
        ", not saved)");
  }
  if (interrupt.Interrupted()) {
    return Stopped(interrupt, "the scene " + path + " was written to the box completely (" +
                                  SlotPhrase(controller.CurrentDevicePreset()) + ", not saved)");
  }
  return kExitOk;
}

// recall, save

std::optional<int> SlotArgument(const std::string& text) {
  // Prints the refusal itself, so callers only have to return kExitFailure when they get nothing.
  const std::optional<int> slot = ParseSlotLabel(text);
  if (!slot) Fail("Unknown slot \"" + text + "\" (USER-1 .. USER-8, FACTORY)");
  return slot;
}

int RunRecall(const DeviceOptions& options, const std::string& slotText, bool json) {
  const std::optional<int> slot = SlotArgument(slotText);
  if (!slot) return kExitFailure;
  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  const std::string label = SlotLabel(*slot);
  const CInterruptGuard interrupt;
  const PresetResult result = RecallDeviceSlot(session.Controller(), *slot, &session.Host());
  if (result == PresetResult::NotConnected) return Fail("The box is not connected");
  // Everything except Recalled is a failure from here on; BoxGone only chooses the wording, so
  // that a pulled cable is not blamed on the box.
  if (result != PresetResult::Recalled) {
    return Fail(BoxGone(session) ? "The box was unplugged before it recalled " + label
                                 : "The box did not recall " + label);
  }
  if (json) {
    Json doc = CommandJson("recall");
    doc["slot"] = label;
    PrintJson(std::cout, WithInterruption(std::move(doc), interrupt));
  } else {
    Say("Recalled " + label);
  }
  if (interrupt.Interrupted()) return Stopped(interrupt, "the box recalled " + label);
  return kExitOk;
}

// Runs in three steps: CheckSaveDeviceSlot judges whether the slot may be replaced, the user
// confirms, and only then does SaveDeviceSlot overwrite it. The refusals come first, so nobody is
// asked about a save that is not allowed.
int RunSave(const DeviceOptions& options, const std::string& slotText, bool yes, bool json) {
  const std::optional<int> slot = SlotArgument(slotText);
  if (!slot) return kExitFailure;
  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  CEffectController& controller = session.Controller();
  const std::string label = SlotLabel(*slot);
  const PresetResult check = CheckSaveDeviceSlot(controller, *slot);
  if (check == PresetResult::NoPermission) {
    // Either the target is protected, or the box is on a protected slot whose
    // contents the save would copy out.
    const std::string reason =
        CEffectController::IsProtectedSlot(*slot)
            ? SlotLabel(*slot) + " is protected"
            : "the box is on the protected slot " +
                  SlotLabel(controller.CurrentDevicePreset()) +
                  ", whose contents may not be copied to " + SlotLabel(*slot);
    return Fail(std::string(PresetMessage(check)) + " (" + reason + "; sign in with --login)");
  }
  if (check == PresetResult::CannotReplace) {
    return Fail(label + " is read-only; only USER-1..USER-8 can be saved to");
  }
  if (check == PresetResult::NotConnected) return Fail("The box is not connected");
  // AskReplace is the one answer that leads on to the question; any result not named above ends
  // here with its standard message.
  if (check != PresetResult::AskReplace) return Fail(PresetMessage(check));
  // The question is asked before the interrupt guard exists, so the guard does not hold back a
  // Ctrl-C at the prompt. Without a terminal and without --yes the save is refused rather than
  // assumed.
  switch (Confirm("Replace what " + label + " holds with the box's current parameters?", yes)) {
    case ConfirmAnswer::Yes: break;
    case ConfirmAnswer::No: return Fail("Nothing was saved");
    case ConfirmAnswer::NoTerminal: return Fail("Saving needs confirmation: add --yes");
  }
  const CInterruptGuard interrupt;
  // Changes still held by the throttle belong to what is saved.
  (void)controller.FlushNow();
  const PresetResult result = SaveDeviceSlot(controller, *slot);
  // The save can still be refused for permission after the earlier check passed, so the result is
  // examined again instead of being taken for a lost reply.
  if (result == PresetResult::NoPermission) {
    return Fail(std::string(PresetMessage(result)) + " (sign in with --login)");
  }
  // The wording is "did not confirm" rather than "did not save": when only the reply was lost, the
  // slot may already hold the new contents.
  if (result != PresetResult::Saved) {
    return Fail(BoxGone(session) ? "The box was unplugged before it confirmed saving to " + label
                                 : "The box did not confirm saving to " + label);
  }
  if (json) {
    Json doc = CommandJson("save");
    doc["slot"] = label;
    doc["saved"] = true;
    PrintJson(std::cout, WithInterruption(std::move(doc), interrupt));
  } else {
    Say("Saved the box's current parameters to " + label);
  }
  if (interrupt.Interrupted()) return Stopped(interrupt, "the box saved its parameters to " + label);
  return kExitOk;
}

}  // namespace

namespace {
// Shared by the commands that act on the box, whose JSON describes what was done; the --json of
// the reading commands prints the data itself.
constexpr char kJsonHelp[] =
    "Print what was done as one JSON object on stdout, e.g. "
    "{\"command\":\"save\",\"slot\":\"USER-5\",\"saved\":true}; a command stopped by a "
    "signal adds \"interrupted\":\"SIGINT\"";
}  // namespace

// Every block below follows one pattern: make an option record, bind the options to its fields,
// set the lock mode, and store the run function. The action is captured by reference, so the
// caller's object must live until parsing is over.
void RegisterDeviceCommands(CLI::App& app, Action& action) {
  // One record type serves all subcommands, each using the fields it binds. Every block makes its
  // own instance, so an option or default of one subcommand cannot leak into another.
  struct Opts {
    DeviceOptions device;
    std::vector<std::string> items;
    std::string path;
    std::string name;
    std::string slot;
    bool json = false;
    bool raw = false;
    bool force = false;
    bool yes = false;
  };
  {
    // CLI11 writes parsed values through references to these fields, so the record has to outlive
    // this function. The shared pointer is copied into the callback and from there into the
    // action, which keeps it alive until the command has run.
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand("devices", "List the boxes found: index, path, vendor id, product id");
    // Only the folder option is bound instead of the full set from AddDeviceOptions, and no lock
    // mode is chosen, because listing opens no session.
    cmd->add_option("--vhid", o->device.vhidDir, "Look for virtual boxes in this folder");
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([&action, o] { action = [o] { return RunDevices(o->device, o->json); }; });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand(
        "info", "Print the box's device information, current slot and whether it has a password");
    AddDeviceOptions(*cmd, o->device, true, false);
    // Commands that only read the box ask for the shared lock; those that change its parameters,
    // slots or firmware ask for the exclusive one. The mode is fixed here and is not a
    // command-line option, so a new subcommand has to choose it.
    o->device.lock = BoxLockMode::Shared;
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->callback([&action, o] { action = [o] { return RunInfo(o->device, o->json); }; });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand(
        "dump", "Print every parameter of the box's current block (CH1.eq5.gain -3.5dB ...)");
    AddDeviceOptions(*cmd, o->device, true, false);
    o->device.lock = BoxLockMode::Shared;
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->add_flag("--raw", o->raw, "Print the stored names and values (Box2_EQ4_Gain -350)");
    cmd->callback([&action, o] { action = [o] { return RunDump(o->device, o->json, o->raw); }; });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand(
        "get", "Print parameters of the box by name (CH1.eq5.gain or Box2_EQ4_Gain)");
    cmd->add_option("NAME", o->items, "Parameter names: user-facing or stored (velmora-cli params)")
        ->required();
    AddDeviceOptions(*cmd, o->device, true, false);
    o->device.lock = BoxLockMode::Shared;
    cmd->add_flag("--json", o->json, "Print JSON");
    cmd->add_flag("--raw", o->raw, "Print the stored names and values");
    cmd->callback([&action, o] {
      action = [o] { return RunGet(o->device, o->items, o->json, o->raw); };
    });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand(
        "set", "Set parameters on the box (CH1.eq5.gain=-3.5dB, or stored Box2_EQ4_Gain=-350)");
    cmd->add_option("NAME=VALUE", o->items,
                    "Name and value: user-facing with a unit, or stored (velmora-cli params)")
        ->required();
    AddDeviceOptions(*cmd, o->device, true, false);
    // Exclusive, because set reads a parameter, changes some of its bits and sends it back;
    // another writer in between could have its change undone.
    o->device.lock = BoxLockMode::Exclusive;
    cmd->add_flag("--json", o->json, kJsonHelp);
    cmd->callback([&action, o] { action = [o] { return RunSet(o->device, o->items, o->json); }; });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand("read", "Read the box's current block into a scene file");
    cmd->add_option("-o,--output", o->path, "Scene file to write")->required();
    cmd->add_option("--name", o->name, "Scene name (default: the slot, e.g. USER-3)");
    cmd->add_flag("--force", o->force, "Replace the scene of an existing file");
    AddDeviceOptions(*cmd, o->device, true, false);
    // The command writes a file, but it only reads from the box, so the shared lock is enough.
    o->device.lock = BoxLockMode::Shared;
    cmd->callback([&action, o] {
      action = [o] { return RunRead(o->device, o->path, o->name, o->force); };
    });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand(
        "write",
        "Load a scene file's parameters into the box (not saved to a slot). Ctrl-C lets the "
        "whole block go out first");
    cmd->add_option("FILE", o->path, "Scene file")->required();
    AddDeviceOptions(*cmd, o->device, true, false);
    o->device.lock = BoxLockMode::Exclusive;
    cmd->add_flag("--json", o->json, kJsonHelp);
    cmd->callback([&action, o] { action = [o] { return RunWrite(o->device, o->path, o->json); }; });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand(
        "backup",
        "Save every slot of the box (USER-1..USER-8, FACTORY) as scene files in a folder. The "
        "box is switched through its slots and then put back on the slot that was current, "
        "with its unsaved parameters, also after Ctrl-C, SIGTERM or SIGHUP (exit 128 + "
        "signal). Before the first recall those parameters are written to "
        "DIR/USER-n-unsaved.ziv (n: the current slot), which is removed once they are put "
        "back; after a crash or power cut, recall the slot and write that file. A file of "
        "that name from an earlier backup is never replaced");
    cmd->add_option("DIR", o->path, "Folder for USER-1.ziv .. USER-8.ziv and FACTORY.ziv")->required();
    cmd->add_flag("--force", o->force, "Replace existing files");
    AddDeviceOptions(*cmd, o->device, true, false);
    // Although a backup collects data, it switches the box through its slots on the way, so it
    // needs the box to itself.
    o->device.lock = BoxLockMode::Exclusive;
    cmd->add_flag("--json", o->json, kJsonHelp);
    cmd->callback([&action, o] {
      action = [o] { return RunBackup(o->device, o->path, o->force, o->json); };
    });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand("recall", "Make a memory slot of the box current");
    cmd->add_option("SLOT", o->slot, "USER-1 .. USER-8 or FACTORY")->required();
    AddDeviceOptions(*cmd, o->device, true, false);
    o->device.lock = BoxLockMode::Exclusive;
    cmd->add_flag("--json", o->json, kJsonHelp);
    cmd->callback([&action, o] { action = [o] { return RunRecall(o->device, o->slot, o->json); }; });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand("save", "Store the box's current parameters in a memory slot");
    // The help leaves FACTORY out, yet the parser takes any text here: RunSave recognises FACTORY
    // as a slot and refuses it with a message of its own.
    cmd->add_option("SLOT", o->slot, "USER-1 .. USER-8")->required();
    cmd->add_flag("-y,--yes", o->yes, "Replace the slot without asking");
    AddDeviceOptions(*cmd, o->device, true, false);
    o->device.lock = BoxLockMode::Exclusive;
    cmd->add_flag("--json", o->json, kJsonHelp);
    cmd->callback([&action, o] {
      action = [o] { return RunSave(o->device, o->slot, o->yes, o->json); };
    });
  }
  {
    auto o = std::make_shared<Opts>();
    CLI::App* cmd = app.add_subcommand(
        "firmware",
        "Send a firmware image (1 byte to 64 KiB) to the box, after asking; a box with a "
        "password needs --login. Ctrl-C does not cut the transfer short");
    cmd->add_option("FILE", o->path, "Firmware image")->required();
    cmd->add_flag("-y,--yes", o->yes, "Send without asking (needed without a terminal)");
    AddDeviceOptions(*cmd, o->device, true, false);
    o->device.lock = BoxLockMode::Exclusive;
    cmd->add_flag("--json", o->json, kJsonHelp);
    cmd->callback([&action, o] {
      action = [o] { return RunFirmware(o->device, o->path, o->yes, o->json); };
    });
  }
}

}  // namespace velmora::cli
