/*
 * Fetches the box's block chunk by chunk into a local buffer and hands it over only once the whole
 * of it has arrived, so a failure halfway leaves the caller's block as it was. Connection, status
 * and slot protection are tested first, each with its own result.
 */
#include "effect/BoxReadback.h"

#include <algorithm>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/Protocol.h"
#include "effect/EffectController.h"

namespace velmora {
namespace {

constexpr std::uint8_t kCmdReadChunk = 0x96;

}  // namespace

const char* BoxReadResultText(BoxReadResult result) {
  switch (result) {
    case BoxReadResult::Ok: return "read";
    case BoxReadResult::NotConnected: return "the box is not connected";
    case BoxReadResult::Locked: return "the current slot is protected";
    case BoxReadResult::Failed: return "the box did not answer";
    case BoxReadResult::Empty: return "the box holds no parameter set";
  }
  return "unknown";
}

BoxReadResult ReadBoxBlock(CEffectController& controller, CDeviceManager& manager, EffectBlock& out) {
  if (!controller.IsConnected() || manager.Protocol() == nullptr) return BoxReadResult::NotConnected;
  // One transfer: no flush of the throttle comes between the status and the chunks, and
  // the transactions run where the controller runs its own (the send thread beside a
  // window).
  const CEffectController::Transfer transfer(controller);
  if (!controller.QueryStatus()) return BoxReadResult::Failed;
  // Has to follow QueryStatus, which refreshes the current slot this answer depends on.
  if (!controller.CanEditCurrentPreset()) return BoxReadResult::Locked;
  constexpr int kChunk = CEffectController::kChunkBytes;
  EffectBlock::Bytes buffer{};
  for (int chunk = 0; chunk < CEffectController::kChunks; ++chunk) {
    Frame request{};
    Frame reply{};
    request[0] = kCmdReadChunk;
    request[2] = static_cast<std::uint8_t>(chunk);
    if (!controller.Exchange(request, reply)) return BoxReadResult::Failed;
    // The reply repeats the chunk number; a mismatched one would land at the wrong offset.
    if (reply[2] != chunk) return BoxReadResult::Failed;
    // The last chunk may reach past the block's end, so only the bytes that still fit are copied.
    const int length = std::min(kChunk, static_cast<int>(kEffectBlockSize) - kChunk * chunk);
    std::copy_n(reply.begin() + 4, length, buffer.begin() + kChunk * chunk);
  }
  if (buffer[0] == 0xFF && buffer[1] == 0xFF) return BoxReadResult::Empty;
  out = EffectBlock(buffer);
  return BoxReadResult::Ok;
}

}  // namespace velmora
