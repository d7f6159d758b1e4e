#pragma once
// Raw HID access behind one interface, so that everything above CHidBase works the
// same on a real box (hidapi), a virtual box in another process (vhid) and a virtual
// box inside this process (emu).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// One HID device seen by a backend.
struct HidDeviceEntry {
  std::string path;  ///< backend path: a hidraw node, "vhid:<socket path>" or "emu:<name>"
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

/// An opened device. Reports travel with their report id byte first, as on the wire.
/// Read and Wake may be called from the receive thread while Write runs on another.
class HidConnection {
 public:
  virtual ~HidConnection() = default;

  /// Report lengths in bytes, including the report id byte (65 for the box).
  [[nodiscard]] virtual int InputReportLength() const = 0;
  [[nodiscard]] virtual int OutputReportLength() const = 0;

  /// Waits up to timeoutMs (negative: no limit) for one input report and copies at
  /// most capacity bytes of it, report id first, into buffer.
  /// Returns the number of bytes copied; 0 on time-out or when Wake() ended the wait;
  /// -1 when the device failed or is gone (every later Read fails too).
  virtual int Read(std::uint8_t* buffer, int capacity, int timeoutMs) = 0;

  /// Writes one output report, report id first. Returns length, or -1 on failure.
  virtual int Write(const std::uint8_t* report, int length) = 0;

  /// Makes the Read that is blocked now, or the next one if none is, return 0 at once.
  /// Safe to call from any thread.
  virtual void Wake() = 0;
};

/// One way of reaching HID devices.
class HidBackend {
 public:
  virtual ~HidBackend() = default;

  [[nodiscard]] virtual std::string_view Name() const = 0;

  /// Appends every present device of this backend whose ids both match.
  virtual void Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                         std::vector<HidDeviceEntry>& out) = 0;

  /// True when path has this backend's form.
  [[nodiscard]] virtual bool Handles(std::string_view path) const = 0;

  /// Opens path. Returns null when the device cannot be opened.
  [[nodiscard]] virtual std::unique_ptr<HidConnection> Open(const std::string& path) = 0;
};

/// The backends of a process in enumeration order. Not owning.
class HidBackendSet {
 public:
  void Add(HidBackend* backend) { m_backends.push_back(backend); }

  [[nodiscard]] const std::vector<HidBackend*>& Backends() const { return m_backends; }

  /// Every matching device of every backend, backends in the order they were added.
  [[nodiscard]] std::vector<HidDeviceEntry> Enumerate(std::uint16_t vendorId,
                                                      std::uint16_t productId) const {
    std::vector<HidDeviceEntry> out;
    for (HidBackend* backend : m_backends) backend->Enumerate(vendorId, productId, out);
    return out;
  }

  /// Opens path through the first backend that handles it; null when none does or
  /// the open fails.
  [[nodiscard]] std::unique_ptr<HidConnection> Open(const std::string& path) const {
    for (HidBackend* backend : m_backends)
      if (backend->Handles(path)) return backend->Open(path);
    return nullptr;
  }

 private:
  std::vector<HidBackend*> m_backends;
};

}  // namespace velmora
