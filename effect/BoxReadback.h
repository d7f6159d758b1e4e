#pragma once
// Reading the box's current block without touching the mirror, for "Verify": the
// window compares it with the mirror (DiffBlocks) and then either writes the mirror to
// the box (WriteBlock) or takes the box's values (ReadBlock, which also starts a new
// edit journal).

#include "effect/EffectBlock.h"

namespace velmora {

class CDeviceManager;
class CEffectController;

enum class BoxReadResult {
  Ok,
  NotConnected,  ///< no box, or the handshake has not succeeded
  Locked,        ///< the current slot is protected and nobody signed in
  Failed,        ///< a transaction failed or a chunk came back with another number
  Empty,         ///< the box holds no parameter set (its block starts FF FF)
};

/// An English phrase for a CLI or a log: "the box did not answer", ...
[[nodiscard]] const char* BoxReadResultText(BoxReadResult result);

/// 0x94 (which refreshes the controller's current device preset) and 21 x 0x96 into
/// out. The mirror, the pending changes and the drawn curves stay as they are; out is
/// only written on Ok.
[[nodiscard]] BoxReadResult ReadBoxBlock(CEffectController& controller, CDeviceManager& manager,
                                         EffectBlock& out);

}  // namespace velmora
