#include "tools/cli/BackupCommand.h"

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>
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

// The scene file of every readable slot in folder, in slot order (USER-1.ziv ..
// FACTORY.ziv).
std::vector<std::string> BackupFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (int slot = 0; slot < kReadableSlots; ++slot) {
    files.push_back((fs::path(folder) / (SlotLabel(slot) + ".ziv")).string());
  }
  return files;
}

// Why the folder could not be made: a file in its way (or in the way of a folder
// above it), or the system's reason.
std::string FolderProblem(const std::string& folder, const std::error_code& ec) {
  std::error_code statEc;
  for (fs::path at = fs::path(folder).lexically_normal(); !at.empty() && at != at.root_path();
       at = at.parent_path()) {
    if (fs::exists(fs::symlink_status(at, statEc)) && !fs::is_directory(at, statEc)) {
      return at.string() + " is a file, not a folder";
    }
    if (at == at.parent_path()) break;
  }
  if (ec == std::errc::permission_denied) return "permission denied";
  if (ec == std::errc::read_only_file_system) return "the disk is read-only";
  return ec ? ec.message() : "it is not a folder";
}

// Before the box is touched: without --force no existing file is replaced, and the
// folder is made. kExitOk, or kExitFailure with the reason printed.
int PrepareFolder(const std::string& folder, const std::vector<std::string>& files, bool force) {
  if (!force) {
    for (const std::string& file : files) {
      if (PathExists(file)) return Fail(file + " exists already (use --force to replace it)");
    }
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    return Fail("Cannot create the folder " + folder + " (" + FolderProblem(folder, ec) + ")");
  }
  return kExitOk;
}

// One backup on an open box, in the order RunBackup calls its steps: take the slot
// that is current and its live parameters, walk every slot into its file, put the box
// back, report. Every step that fails prints why.
class CSlotWalk {
 public:
  CSlotWalk(CDeviceSession& session, std::string folder, std::vector<std::string> files)
      : m_session(session),
        m_controller(session.Controller()),
        m_folder(std::move(folder)),
        m_files(std::move(files)) {}

  // The walk recalls every slot, which replaces the box's live parameters; the slot
  // that is current and those parameters are taken first, to be put back at the end.
  // False when the box cannot say or give them: then nothing was changed.
  [[nodiscard]] bool TakeOriginal() {
    m_original = m_controller.CurrentDevicePreset();
    if (m_original < 0 || m_original > CEffectController::kMaxRecallSlot) {
      (void)Fail("The box did not say which slot is current, so the backup could not put it "
                 "back; nothing was changed");
      return false;
    }
    m_originalLabel = SlotLabel(m_original);
    if (!m_session.BlockRead()) {
      if (!m_controller.CanEditCurrentPreset()) {
        (void)Fail("The current slot " + m_originalLabel +
                   " is protected: its parameters cannot be read, so the backup could not put "
                   "them back (sign in with --login); nothing was changed");
        return false;
      }
      (void)Fail("The parameters of the box could not be read (current " + SlotPhrase(m_original) +
                 "), so the backup could not put them back; nothing was changed");
      return false;
    }
    m_live = m_controller.Block();
    return true;
  }

  // Before the first recall the live parameters go to DIR/<slot>-unsaved.ziv, so that
  // a crash or a power cut during the walk does not lose them. A file of that name left
  // by an earlier backup that never put its parameters back is kept: this one then
  // takes the next free name (<slot>-unsaved-2.ziv, ...). False, with the reason
  // printed, when the file cannot be written: then nothing was changed.
  [[nodiscard]] bool KeepUnsaved() {
    const std::string stem = m_originalLabel + "-unsaved";
    std::string file = (fs::path(m_folder) / (stem + ".ziv")).string();
    for (int n = 2; PathExists(file); ++n) {
      if (n == 2) Note(file + " from an earlier backup is kept as it is");
      file = (fs::path(m_folder) / (stem + "-" + std::to_string(n) + ".ziv")).string();
    }
    if (WriteScene(file, m_originalLabel, m_live) != kExitOk) {
      (void)Fail("The backup did not start: the parameters " + m_originalLabel +
                 " has now could not be kept in a file first; nothing was changed");
      return false;
    }
    m_unsavedFile = file;
    return true;
  }

  // Recalls each slot in turn and writes it to its file, until the last slot, a signal,
  // a box that fails or a file that cannot be written. json: no file list on stdout.
  void Walk(const CInterruptGuard& interrupt, bool json) {
    for (int slot = 0; slot < kReadableSlots && !interrupt.Interrupted(); ++slot) {
      const std::string label = SlotLabel(slot);
      m_walked = true;
      bool read = false;
      const PresetResult result = RecallDeviceSlot(m_controller, slot, &m_session.Host(), &read);
      if (result == PresetResult::Recalled && !m_controller.CanEditCurrentPreset()) {
        Fail(label + ": protected, not read (sign in with --login)");
        ++m_protectedSlots;
        continue;
      }
      // A box that fails one slot fails the next ones too: the walk stops at once.
      if (result != PresetResult::Recalled || !read) {
        m_stoppedAt = label;
        break;
      }
      const std::string& file = m_files[static_cast<std::size_t>(slot)];
      if (WriteScene(file, label, m_controller.Block()) != kExitOk) {
        m_fileFailed = true;
        break;
      }
      m_saved.push_back(slot);
      if (slot == m_original) m_originalStored = m_controller.Block();
      // Each file as it is written, also into a pipe: the lines show the progress.
      if (!json) {
        Say(file);
        std::cout.flush();
      }
    }
  }

  // True once the walk got as far as recalling a slot.
  [[nodiscard]] bool Walked() const { return m_walked; }

  // Recalls the original slot and, when what it holds differs from the live
  // parameters taken first, writes those back. False when the box was unplugged or
  // refused; the live parameters are then kept in a file where needed.
  [[nodiscard]] bool PutBack() {
    const std::string savedText = SavedSlotsText(m_saved);
    if (!m_stoppedAt.empty() && BoxGone(m_session)) {
      (void)Fail("The box was unplugged during the backup; " + savedText + KeepLive());
      return false;
    }
    bool read = false;
    if (RecallDeviceSlot(m_controller, m_original, &m_session.Host(), &read) !=
        PresetResult::Recalled) {
      const std::string why =
          BoxGone(m_session) ? "the box was unplugged" : "the box did not recall it";
      (void)Fail("The backup could not put the box back on " + m_originalLabel + " (" + why +
                 "); " + savedText + KeepLive());
      return false;
    }
    if (!read || !(m_controller.Block() == m_live)) {
      if (!m_controller.LoadBlock(m_live)) {
        (void)Fail("The box is back on " + m_originalLabel +
                   " but did not take back its unsaved parameters; " + savedText + KeepLive());
        return false;
      }
      m_wroteBack = true;
    }
    // The box holds the parameters again: the file that kept them is not needed.
    RemoveUnsavedFile();
    return true;
  }

  // What --json prints once the box is back: the files written and their slots.
  [[nodiscard]] Json ReportJson() const {
    Json doc = CommandJson("backup");
    doc["folder"] = m_folder;
    Json list = Json::array();
    Json slots = Json::array();
    for (int slot : m_saved) {
      list.push_back(m_files[static_cast<std::size_t>(slot)]);
      slots.push_back(SlotLabel(slot));
    }
    doc["files"] = std::move(list);
    doc["saved_slots"] = std::move(slots);
    doc["complete"] = m_saved.size() == static_cast<std::size_t>(kReadableSlots);
    doc["slot"] = m_originalLabel;
    doc["unsaved_written_back"] = m_wroteBack;
    return doc;
  }

  // Once the box is back: why the walk ended early, if it did, and the exit code.
  [[nodiscard]] int Outcome(const CInterruptGuard& interrupt) const {
    const std::string savedText = SavedSlotsText(m_saved);
    const std::string back = "the box is back on " + m_originalLabel +
                             (m_wroteBack ? " with its unsaved parameters" : "");
    if (!m_stoppedAt.empty()) {
      return Fail("The box stopped answering during the backup (at " + m_stoppedAt + "); " +
                  savedText + "; " + back);
    }
    if (m_fileFailed) return Fail("The backup stopped; " + savedText + "; " + back);
    if (interrupt.Interrupted()) return Stopped(interrupt, savedText + "; " + back);
    // The last line says whether the parameters of the slot were put back.
    Note(Capitalized(savedText) + "; the box is back on " + m_originalLabel +
         (m_wroteBack ? " and its unsaved parameters were written back"
                      : " with its parameters as they were (nothing unsaved to write back)"));
    return m_protectedSlots == 0 ? kExitOk : kExitFailure;
  }

  // Removes the file that kept the live parameters, once the box holds them again (or
  // was never changed).
  void RemoveUnsavedFile() {
    if (m_unsavedFile.empty()) return;
    std::error_code ec;
    if (!fs::remove(m_unsavedFile, ec) && ec) {
      Note("Cannot remove " + m_unsavedFile + " (" + ec.message() + "); it holds what the box holds again");
    }
    m_unsavedFile.clear();
  }

 private:
  // Live parameters the box cannot take back stay in the file written before the walk,
  // unless the original slot holds them anyway (the file is then removed). Answers the
  // tail of the failure line that names the file.
  std::string KeepLive() {
    if (m_originalStored && *m_originalStored == m_live) {
      RemoveUnsavedFile();
      return "";
    }
    return "; the parameters " + m_originalLabel + " had are in " + m_unsavedFile +
           " (velmora-cli recall " + m_originalLabel + ", then velmora-cli write " + m_unsavedFile + ")";
  }

  static std::string Capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
  }

  CDeviceSession& m_session;
  CEffectController& m_controller;
  const std::string m_folder;
  const std::vector<std::string> m_files;  // one per readable slot, in slot order

  // Taken before the walk, to be put back after it.
  int m_original = 0;
  std::string m_originalLabel;
  EffectBlock m_live;
  std::string m_unsavedFile;  // where m_live is kept during the walk; empty once removed

  // What the walk did.
  bool m_walked = false;
  std::vector<int> m_saved;
  int m_protectedSlots = 0;
  std::optional<EffectBlock> m_originalStored;  // what the original slot holds, once read
  std::string m_stoppedAt;  // the slot the box failed at; empty when it never failed
  bool m_fileFailed = false;

  // Set by PutBack when the live parameters had to be written back.
  bool m_wroteBack = false;
};

}  // namespace

int RunBackup(const DeviceOptions& options, const std::string& folder, bool force, bool json) {
  std::vector<std::string> files = BackupFiles(folder);
  if (PrepareFolder(folder, files, force) != kExitOk) return kExitFailure;

  CDeviceSession session(options);
  if (!session.Open()) return kExitFailure;
  CSlotWalk walk(session, folder, std::move(files));
  if (!walk.TakeOriginal()) return kExitFailure;

  // From the file of the live parameters until the box is back on its slot a signal
  // only ends the walk early: the slot and its live parameters are put back (and that
  // file removed) before the program ends.
  const CInterruptGuard interrupt;
  if (!walk.KeepUnsaved()) return kExitFailure;
  walk.Walk(interrupt, json);
  // A signal before the first recall: the box was not touched.
  if (!walk.Walked()) {
    walk.RemoveUnsavedFile();
    (void)Fail("Stopped by " + interrupt.SignalName() + " before the backup changed anything");
    return interrupt.ExitCode();
  }
  if (!walk.PutBack()) return kExitFailure;
  if (json) PrintJson(std::cout, WithInterruption(walk.ReportJson(), interrupt));
  return walk.Outcome(interrupt);
}

}  // namespace velmora::cli
