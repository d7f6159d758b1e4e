#pragma once
// CLiveEventPump: the device manager's waits (before connecting an arriving box) keep
// the window alive by running the Qt event loop until the time is up: timers, input
// and repaints go on, and nothing spins while there is nothing to do.

#include "common/HidDevice/DeviceManager.h"

namespace velmora::app {

class CLiveEventPump final : public IMessagePump {
 public:
  /// Runs a local event loop for milliseconds (at least one pass over what is pending)
  /// and returns the elapsed milliseconds. Ends early when the application quits.
  int WaitPumping(int milliseconds) override;
};

}  // namespace velmora::app
