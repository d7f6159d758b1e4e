#pragma once
// CInputHoldingPump: WaitPumping for the dialogs (SInputHoldingWait). The windows keep
// repainting (timers, paint and animation events run) while the wait lasts, but user
// input is held back until it ends, so a click cannot start a second transfer in the
// middle of one.

#include "common/HidDevice/DeviceManager.h"

namespace velmora::ui {

class CInputHoldingPump final : public IMessagePump {
 public:
  /// Waits milliseconds (at least 0) in a local event loop; answers the time it took.
  int WaitPumping(int milliseconds) override;
};

}  // namespace velmora::ui
