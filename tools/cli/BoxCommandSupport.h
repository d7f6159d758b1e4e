#pragma once
// What the commands on a box share: the unplug check, the JSON a command that changes
// the box prints, the line of a command stopped by a signal, and scene files.

#include <string>

#include "effect/EffectBlock.h"
#include "tools/cli/DeviceSession.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/Output.h"

namespace velmora::cli {

/// True when the box the session opened is no longer among the boxes found: it was
/// unplugged (or its virtual box went away) rather than refusing or not answering.
[[nodiscard]] bool BoxGone(CDeviceSession& session);

/// The object a command that changes the box prints with --json.
[[nodiscard]] Json CommandJson(const char* command);

/// Adds the signal that stopped the command, when one did.
[[nodiscard]] Json WithInterruption(Json doc, const CInterruptGuard& interrupt);

/// The line of a command that finished its step after a signal: what was done, then
/// 128 + signal.
[[nodiscard]] int Stopped(const CInterruptGuard& interrupt, const std::string& done);

/// Writes block as the scene name into the scene file path; kExitOk, or kExitFailure
/// with the reason printed.
[[nodiscard]] int WriteScene(const std::string& path, const std::string& name,
                             const EffectBlock& block);

}  // namespace velmora::cli
