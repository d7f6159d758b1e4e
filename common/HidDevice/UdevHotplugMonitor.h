#pragma once
// Hot-plug of real boxes on Linux: a libudev monitor on subsystem "hidraw". The path of
// an event is the hidraw node ("/dev/hidraw3"), the form the hidapi backend opens; the
// ids come from the HID_ID property ("0003:00002B53:00000019") of the parent hid device.
// A removed device often has no parent left to ask: its ids are then 0.

#include "common/HidDevice/HotplugMonitor.h"

struct udev;
struct udev_monitor;

namespace velmora {

class UdevHotplugMonitor final : public HotplugMonitor {
 public:
  UdevHotplugMonitor() = default;
  ~UdevHotplugMonitor() override;

  [[nodiscard]] bool Open() override;
  [[nodiscard]] int Fd() const override;
  void Dispatch(const Callback& callback) override;

 private:
  udev* m_udev = nullptr;
  udev_monitor* m_monitor = nullptr;
};

/// Reads the vendor and product id out of a HID_ID value "bus:vendor:product" (hex
/// fields, "0003:00002B53:00000019"). False when it does not have that form or an id
/// does not fit 16 bits.
[[nodiscard]] bool ParseHidIdProperty(const char* value, std::uint16_t& vendorId,
                                      std::uint16_t& productId);

}  // namespace velmora
