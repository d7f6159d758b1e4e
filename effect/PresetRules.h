#pragma once
// The rules of the device-slot and PC-preset actions (recall a slot, save into a slot,
// save or load a PC preset) as plain functions shared by the preset dialogs and the
// command line. Each answers a result whose message is the source text the caller
// shows through its language table; the caller also sends the main window its refresh
// message where the action changed the mirror.

#include <vector>

#include "effect/BlockDiff.h"
#include "effect/BlockValidation.h"
#include "effect/BoxReadback.h"
#include "effect/EffectBlock.h"

namespace velmora {

class CEffectController;
class IMessagePump;

enum class PresetResult {
  Recalled,        ///< slot recalled (no message; the main window refreshes)
  AskReplace,      ///< "Do you want to replace the selected device mode?" (Yes/No)
  Saved,           ///< "Save successfully"
  PcLoaded,        ///< "Call the computer scene successfully!"
  PcSaveAllowed,   ///< saving the current parameters as a PC preset may go on
  NoSelection,     ///< "Unselected scene!"
  NoSaveSelection, ///< "A scene that does not choose to replace!"
  CannotReplace,   ///< "Cannot replace the current selected scene!"
  NotConnected,    ///< "Device not connected"
  NoPermission,    ///< "Sorry, you do not have permission to operate."
  RecallFailed,    ///< "Recall device mode failed"
  SaveFailed,      ///< "Save failed"
  PcRecallFailed,  ///< "Recall PC mode failed"
  PcOutOfRange,    ///< "The scene holds values out of range. Nothing was sent to the box."
  PcVerifyFailed,  ///< "The box does not hold the scene that was sent."
};

/// Source text of a result; empty for Recalled and PcSaveAllowed.
[[nodiscard]] const char* PresetMessage(PresetResult result);

/// No slot selected.
inline constexpr int kNoSlot = -1;

/// Pause after a recall before the block is read back, while the box reloads.
inline constexpr int kRecallSettleMs = 500;

/// Recalls device slot (kNoSlot: nothing selected): RecallDevicePreset, then a 500 ms
/// wait through pump (null: a plain sleep), clears the links and, for slots 0..8, reads
/// the block. blockRead (optional) tells whether that read succeeded.
[[nodiscard]] PresetResult RecallDeviceSlot(CEffectController& controller, int slot,
                                            IMessagePump* pump, bool* blockRead = nullptr);

/// Checks saving into device slot before the user is asked: AskReplace when it may go
/// on, else the refusal. NoPermission while locked when slot is protected, and also
/// when the current slot is protected (the save would copy its contents out).
[[nodiscard]] PresetResult CheckSaveDeviceSlot(const CEffectController& controller, int slot);

/// Saves into device slot after the user agreed: the checks again, then
/// SaveDevicePreset (which preselects the next slot). Saved or the refusal.
[[nodiscard]] PresetResult SaveDeviceSlot(CEffectController& controller, int slot);

/// May the current parameters be saved as a PC preset? NoPermission while a protected
/// slot is current and locked, else PcSaveAllowed.
[[nodiscard]] PresetResult CheckSavePcPreset(const CEffectController& controller);

/// May a PC preset be loaded? NoPermission while the open box's current slot is
/// protected and locked (the whole block would replace a slot the user may not
/// change), else PcSaveAllowed.
[[nodiscard]] PresetResult CheckLoadPcPreset(const CEffectController& controller);

/// What LoadPcPreset found beyond its result.
struct PcLoadDetails {
  /// PcOutOfRange: every parameter of the block outside what it may hold.
  std::vector<BlockProblem> problems;
  /// PcVerifyFailed: where the box's block read back differs from the one sent (a: the
  /// block sent, b: the box's) ...
  std::vector<ParamDifference> differences;
  /// ... the block read back ...
  EffectBlock boxBlock;
  /// ... or why it could not be read back (Ok when it was).
  BoxReadResult readBack = BoxReadResult::Ok;
};

/// Loads a PC preset's block: refused as CheckLoadPcPreset says, and refused as
/// PcOutOfRange when ValidateBlock finds a problem (with the controller's gain limits):
/// nothing changes then, neither the mirror nor the box. Otherwise the mirror takes it
/// (also without a box), it is written to the box, the links are cleared and the curves
/// rebuilt; after the last chunk the box's block is read back and compared, and any
/// difference (or a block that cannot be read back) is PcVerifyFailed.
[[nodiscard]] PresetResult LoadPcPreset(CEffectController& controller, const EffectBlock& block,
                                        PcLoadDetails* details = nullptr);

}  // namespace velmora
