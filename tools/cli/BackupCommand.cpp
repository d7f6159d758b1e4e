#include "tools/cli/BackupCommand.h"

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <vector>

#include "effect/EffectBlock.h"
#include "effect/PresetRules.h"
#include "tools/cli/BoxCommandSupport.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/Output.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

constexpr int kReadableSlots = CEffectController::kUserSlots + 1;  // USER-1..8, FACTORY

// "USER-1..USER-3 were saved", "USER-2 and FACTORY were saved", "no slot was saved".
std::string SavedSlotsText(const std::vector<int>& slots) {
  if (slots.empty()) return "no slot was saved";
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i;
    while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1 &&
           slots[j + 1] < CEffectController::kUserSlots)
      ++j;
    if (j - i >= 2) {
      parts.push_back(SlotLabel(slots[i]) + ".." + SlotLabel(slots[j]));
    } else {
      for (std::size_t k = i; k <= j; ++k) parts.push_back(SlotLabel(slots[k]));
    }
    i = j + 1;
  }
  std::string text = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  const bool one = parts.size() == 1 && slots.size() == 1;
  return text + (one ? " was saved" : " were saved");
}

}  // namespace

int RunBackup(const DeviceOptions& options, const std::string& folder, bool force, bool json) {
  std::vector<std::string> files;
  for (int slot = 0; slot < kReadableSlots; ++slot) {
    files.push_back((fs::path(folder) / (SlotLabel(slot) + ".ziv")).string());
  }
  if (!force) {
    for (const std::string& file : files) {
      if (PathExists(file)) return Fail(file + " exists already (use --force to replace it)");
    }
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) return Fail("Cannot create the folder " + folder);

  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  CEffectController& controller = session.Controller();
  // The walk recalls every slot, which replaces the box's live parameters; the slot
  // that is current and those parameters are taken first, to be put back at the end.
  const int original = controller.CurrentDevicePreset();
  if (original < 0 || original > CEffectController::kMaxRecallSlot) {
    return Fail("The box did not say which slot is current, so the backup could not put it "
                "back; nothing was changed");
  }
  const std::string originalLabel = SlotLabel(original);
  if (!session.BlockRead()) {
    if (!controller.CanEditCurrentPreset()) {
      return Fail("The current slot " + originalLabel +
                  " is protected: its parameters cannot be read, so the backup could not put "
                  "them back (sign in with --login); nothing was changed");
    }
    return Fail("The parameters of the box could not be read (current slot " + originalLabel +
                "), so the backup could not put them back; nothing was changed");
  }
  const EffectBlock live = controller.Block();

  // From the first recall until the box is back on its slot a signal only ends the
  // walk early: the slot and its live parameters are put back before the program ends.
  const CInterruptGuard interrupt;
  std::vector<int> saved;
  int protectedSlots = 0;
  std::optional<EffectBlock> originalStored;  // what the original slot holds, once read
  std::string stoppedAt;  // the slot the box failed at; empty when it never failed
  bool fileFailed = false;
  bool walked = false;
  for (int slot = 0; slot < kReadableSlots && !interrupt.Interrupted(); ++slot) {
    const std::string label = SlotLabel(slot);
    walked = true;
    bool read = false;
    const PresetResult result = RecallDeviceSlot(controller, slot, &session.Host(), &read);
    if (result == PresetResult::Recalled && !controller.CanEditCurrentPreset()) {
      Fail(label + ": protected, not read (sign in with --login)");
      ++protectedSlots;
      continue;
    }
    // A box that fails one slot fails the next ones too: the walk stops at once.
    if (result != PresetResult::Recalled || !read) {
      stoppedAt = label;
      break;
    }
    const std::string& file = files[static_cast<std::size_t>(slot)];
    if (WriteScene(file, label, controller.Block()) != kExitOk) {
      fileFailed = true;
      break;
    }
    saved.push_back(slot);
    if (slot == original) originalStored = controller.Block();
    // Each file as it is written, also into a pipe: the lines show the progress.
    if (!json) {
      Say(file);
      std::cout.flush();
    }
  }
  // A signal before the first recall: the box was not touched.
  if (!walked) {
    (void)Fail("Stopped by " + interrupt.SignalName() + " before the backup changed anything");
    return interrupt.ExitCode();
  }
  const std::string savedText = SavedSlotsText(saved);

  // Live parameters the box cannot take back go to a file, unless the original slot
  // holds them anyway.
  const std::string keptFile = (fs::path(folder) / (originalLabel + "-unsaved.ziv")).string();
  auto keepLive = [&]() -> std::string {
    if (originalStored && *originalStored == live) return "";
    if (WriteScene(keptFile, originalLabel, live) != kExitOk) return "";
    return "; the parameters " + originalLabel + " had are in " + keptFile +
           " (velmora-cli recall " + originalLabel + ", then velmora-cli write " + keptFile + ")";
  };

  if (!stoppedAt.empty() && BoxGone(session)) {
    return Fail("The box was unplugged during the backup; " + savedText + keepLive());
  }
  bool read = false;
  if (RecallDeviceSlot(controller, original, &session.Host(), &read) != PresetResult::Recalled) {
    const std::string why = BoxGone(session) ? "the box was unplugged" : "the box did not recall it";
    return Fail("The backup could not put the box back on " + originalLabel + " (" + why + "); " +
                savedText + keepLive());
  }
  bool wroteBack = false;
  if (!read || !(controller.Block() == live)) {
    if (!controller.LoadBlock(live)) {
      return Fail("The box is back on " + originalLabel +
                  " but did not take back its unsaved parameters; " + savedText + keepLive());
    }
    wroteBack = true;
  }

  if (json) {
    Json doc = CommandJson("backup");
    doc["folder"] = folder;
    Json list = Json::array();
    Json slots = Json::array();
    for (int slot : saved) {
      list.push_back(files[static_cast<std::size_t>(slot)]);
      slots.push_back(SlotLabel(slot));
    }
    doc["files"] = std::move(list);
    doc["saved_slots"] = std::move(slots);
    doc["complete"] = saved.size() == static_cast<std::size_t>(kReadableSlots);
    doc["slot"] = originalLabel;
    doc["unsaved_written_back"] = wroteBack;
    PrintJson(std::cout, WithInterruption(std::move(doc), interrupt));
  }
  const std::string back = "the box is back on " + originalLabel +
                           (wroteBack ? " with its unsaved parameters" : "");
  if (!stoppedAt.empty()) {
    return Fail("The box stopped answering during the backup (at " + stoppedAt + "); " +
                savedText + "; " + back);
  }
  if (fileFailed) return Fail("The backup stopped; " + savedText + "; " + back);
  if (interrupt.Interrupted()) return Stopped(interrupt, savedText + "; " + back);
  if (wroteBack) Note("The box's unsaved parameters were written back");
  return protectedSlots == 0 ? kExitOk : kExitFailure;
}

}  // namespace velmora::cli
