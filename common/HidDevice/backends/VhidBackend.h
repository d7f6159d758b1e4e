#pragma once
// Virtual boxes in other processes: each is a Unix-domain SOCK_SEQPACKET socket named
// *.sock in the folder given by VELMORA_VHID_DIR (no folder, no virtual boxes). On
// connect the box sends one text packet "VHID 1 <vid hex4> <pid hex4> <input length>
// <output length>" (lengths with the report id byte); after that every packet in
// either direction is one report, report id first. Paths are "vhid:<socket path>".

#include <cstdint>
#include <string>
#include <string_view>

#include "common/HidDevice/backends/HidBackend.h"
#include "common/HidDevice/backends/VhidGreeting.h"

namespace velmora {

class VhidBackend final : public HidBackend {
 public:
  static constexpr std::string_view kPathPrefix = "vhid:";
  static constexpr const char* kDirVariable = "VELMORA_VHID_DIR";

  [[nodiscard]] std::string_view Name() const override { return "vhid"; }
  /// Connects to every *.sock of the folder (in name order), reads its greeting and
  /// lists those with both ids. Sockets that do not answer or greet wrongly are skipped.
  void Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                 std::vector<HidDeviceEntry>& out) override;
  [[nodiscard]] bool Handles(std::string_view path) const override;
  /// Null when the socket cannot be reached or its greeting is not valid.
  [[nodiscard]] std::unique_ptr<HidConnection> Open(const std::string& path) override;

  /// The folder of VELMORA_VHID_DIR; empty when the variable is unset or empty.
  [[nodiscard]] static std::string Folder();
};

}  // namespace velmora
