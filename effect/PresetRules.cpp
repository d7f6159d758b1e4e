/*
 * Turns a user's request to recall, save or load a preset into a sequence of checks and controller
 * calls, and answers one result code. The state is in the controller passed in: connection,
 * current slot, unlock state and the mirrored block. Checks run before the first call that changes
 * anything, so a refusal leaves mirror and box as they were. Saving into a slot takes two steps, a
 * check before the question and a save that checks again.
 */
#include "effect/PresetRules.h"

#include <chrono>
#include <thread>

#include "common/HidDevice/DeviceManager.h"
#include "effect/EffectController.h"

namespace velmora {

namespace {

constexpr int kLastReadableSlot = 8;  // USER-1..USER-8 and the factory configuration

}  // namespace

const char* PresetMessage(PresetResult result) {
  switch (result) {
    case PresetResult::Recalled: return "";
    case PresetResult::AskReplace: return "Do you want to replace the selected device mode?";
    case PresetResult::Saved: return "Save successfully";
    case PresetResult::PcLoaded: return "Call the computer scene successfully!";
    case PresetResult::PcSaveAllowed: return "";
    case PresetResult::NoSelection: return "Unselected scene!";
    case PresetResult::NoSaveSelection: return "A scene that does not choose to replace!";
    case PresetResult::CannotReplace: return "Cannot replace the current selected scene!";
    case PresetResult::NotConnected: return "Device not connected";
    case PresetResult::NoPermission: return "Sorry, you do not have permission to operate.";
    case PresetResult::RecallFailed: return "Recall device mode failed";
    case PresetResult::SaveFailed: return "Save failed";
    case PresetResult::PcRecallFailed: return "Recall PC mode failed";
    case PresetResult::PcOutOfRange:
      return "The scene holds values out of range. Nothing was sent to the box.";
    case PresetResult::PcVerifyFailed: return "The box does not hold the scene that was sent.";
  }
  // Reached only by a value outside the enumeration; with no default label, a compiler can warn
  // when a new result lacks its text.
  return "";
}

PresetResult RecallDeviceSlot(CEffectController& controller, int slot, IMessagePump* pump,
                              bool* blockRead) {
  if (blockRead != nullptr) *blockRead = false;
  // Tested before the connection, so a missing selection is reported even without a box.
  if (slot < 0) return PresetResult::NoSelection;
  if (!controller.IsConnected()) return PresetResult::NotConnected;
  if (!controller.RecallDevicePreset(slot)) return PresetResult::RecallFailed;
  if (pump != nullptr)
    pump->WaitPumping(kRecallSettleMs);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(kRecallSettleMs));
  controller.ClearLinks();
  // When slot 9 is recalled, the answer is still Recalled but blockRead stays false, so false
  // means either a failed read or none tried.
  if (slot <= kLastReadableSlot) {
    const bool read = controller.ReadBlock();
    if (blockRead != nullptr) *blockRead = read;
  }
  return PresetResult::Recalled;
}

PresetResult CheckSaveDeviceSlot(const CEffectController& controller, int slot) {
  if (slot < 0) return PresetResult::NoSaveSelection;
  // Slots from kUserSlots on are refused whether or not a box is connected or unlocked.
  if (slot >= CEffectController::kUserSlots) return PresetResult::CannotReplace;
  if (!controller.IsConnected()) return PresetResult::NotConnected;
  if (CEffectController::IsProtectedSlot(slot) && !controller.IsUnlocked())
    return PresetResult::NoPermission;
  // The box saves what its current slot holds: from a protected slot that is locked
  // that would copy the protected contents into a slot anyone may read.
  if (CEffectController::IsProtectedSlot(controller.CurrentDevicePreset()) &&
      !controller.IsUnlocked())
    return PresetResult::NoPermission;
  return PresetResult::AskReplace;
}

PresetResult SaveDeviceSlot(CEffectController& controller, int slot) {
  // Connection, lock or current slot may have changed while the question was open. AskReplace here
  // means go ahead.
  const PresetResult check = CheckSaveDeviceSlot(controller, slot);
  if (check != PresetResult::AskReplace) return check;
  return controller.SaveDevicePreset(slot) ? PresetResult::Saved : PresetResult::SaveFailed;
}

PresetResult CheckSavePcPreset(const CEffectController& controller) {
  if (CEffectController::IsProtectedSlot(controller.CurrentDevicePreset()) &&
      !controller.IsUnlocked())
    return PresetResult::NoPermission;
  return PresetResult::PcSaveAllowed;
}

PresetResult CheckLoadPcPreset(const CEffectController& controller) {
  // PcSaveAllowed doubles as the go-ahead for loading; callers should test for NoPermission.
  return controller.CanEditCurrentPreset() ? PresetResult::PcSaveAllowed : PresetResult::NoPermission;
}

PresetResult LoadPcPreset(CEffectController& controller, const EffectBlock& block,
                          PcLoadDetails* details) {
  PcLoadDetails local;
  PcLoadDetails& out = details != nullptr ? *details : local;
  // Clears what an earlier load left in the caller's details, also when this one is refused.
  out = PcLoadDetails{};
  if (CheckLoadPcPreset(controller) == PresetResult::NoPermission) return PresetResult::NoPermission;
  out.problems = ValidateBlock(block, controller.EqGainLimits());
  if (!out.problems.empty()) return PresetResult::PcOutOfRange;
  // Taken before the load: if the box drops out midway, the failure is PcRecallFailed, not
  // NotConnected.
  const bool connected = controller.IsConnected();
  const bool ok = controller.LoadBlock(block);
  // Both calls come before the test of ok, because the mirror takes the block even when sending
  // fails.
  controller.ClearLinks();
  controller.RefreshAllCurves();
  if (!ok) return connected ? PresetResult::PcRecallFailed : PresetResult::NotConnected;
  // The box answered every chunk; that it holds them is seen only by reading it back.
  CDeviceManager* manager = controller.DeviceManager();
  // Without a manager there is no read-back: PcLoaded rests on LoadBlock alone, and readBack keeps
  // its default Ok.
  if (manager == nullptr) return PresetResult::PcLoaded;
  out.readBack = ReadBoxBlock(controller, *manager, out.boxBlock);
  if (out.readBack != BoxReadResult::Ok) return PresetResult::PcVerifyFailed;
  // Compares with the controller's mirror after the load, not with the block argument.
  out.differences = DiffBlocks(controller.Block(), out.boxBlock);
  return out.differences.empty() ? PresetResult::PcLoaded : PresetResult::PcVerifyFailed;
}

}  // namespace velmora
