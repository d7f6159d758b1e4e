#pragma once
// Virtual HID devices: devices made of code rather than hardware (the box emulator),
// reached through the in-process emu backend or served on a vhid socket.
//
// A device sees its hosts (open connections) only through IVirtualHidHost: it gets every
// output report a host writes and sends its input reports to all attached hosts, as a
// HID device does to every open handle.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace velmora {

/// The host side of one open connection to a virtual device.
class IVirtualHidHost {
 public:
  virtual ~IVirtualHidHost() = default;

  /// Queues one input report (report id first) for the host to read. delayMs > 0 makes
  /// it readable only that much later; reports are read in the order they were pushed.
  virtual void PushInputReport(std::span<const std::uint8_t> report, int delayMs) = 0;
  /// Queues one input report readable delayMs later that reports pushed after it do not
  /// wait for (a reply that comes late while the device goes on answering). Hosts that
  /// keep no time queue it as any other.
  virtual void PushLateInputReport(std::span<const std::uint8_t> report, int delayMs) {
    PushInputReport(report, delayMs);
  }

  /// The device has gone: every later Read and Write of this connection fails.
  virtual void Disconnect() = 0;
};

/// A device made of code.
class IVirtualHidDevice {
 public:
  virtual ~IVirtualHidDevice() = default;

  [[nodiscard]] virtual std::uint16_t VendorId() const = 0;
  [[nodiscard]] virtual std::uint16_t ProductId() const = 0;
  /// Report lengths including the report id byte.
  [[nodiscard]] virtual int InputReportLength() const = 0;
  [[nodiscard]] virtual int OutputReportLength() const = 0;

  /// False while the device is unplugged: it is not listed and cannot be opened.
  [[nodiscard]] virtual bool IsPresent() const = 0;

  /// Adds host to the receivers of input reports. False (host not added) when the
  /// device is not present.
  [[nodiscard]] virtual bool Attach(IVirtualHidHost* host) = 0;
  /// Removes host; once this returns the device never calls host again.
  virtual void Detach(IVirtualHidHost* host) = 0;

  /// One output report written by a host, report id first. False makes the write fail.
  /// May call PushInputReport of any attached host before it returns.
  [[nodiscard]] virtual bool OnOutputReport(std::span<const std::uint8_t> report) = 0;
};

/// Host bookkeeping shared by virtual devices: the attached hosts, broadcasting input
/// reports, and unplugging. Thread-safe; derived classes may call SendInputReport while
/// holding their own lock (their lock is always taken before this one).
class VirtualHidDeviceBase : public IVirtualHidDevice {
 public:
  [[nodiscard]] bool IsPresent() const override;
  [[nodiscard]] bool Attach(IVirtualHidHost* host) override;
  void Detach(IVirtualHidHost* host) override;

  /// Pulls the plug: every attached host is disconnected and forgotten, the device is
  /// no longer present.
  void Unplug();
  /// Plugs the device in again (new hosts may attach).
  void Replug();

  /// Number of hosts attached now.
  [[nodiscard]] int HostCount() const;

 protected:
  /// Sends one input report (report id first) to every attached host.
  void SendInputReport(std::span<const std::uint8_t> report, int delayMs);
  /// Sends one late input report (see PushLateInputReport) to every attached host.
  void SendLateInputReport(std::span<const std::uint8_t> report, int delayMs);

 private:
  mutable std::mutex m_hostMutex;
  std::vector<IVirtualHidHost*> m_hosts;
  bool m_present = true;
};

}  // namespace velmora
