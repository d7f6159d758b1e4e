#pragma once
// CDemoBox: the virtual box of the demo mode. A box emulator inside the process,
// plugged into the in-process backend, so that the program connects to it like to a
// real box and every feature can be tried without hardware.

#include <cstdint>
#include <memory>

namespace velmora {
class CVirtualBox;
class EmuBackend;
}  // namespace velmora

namespace velmora::app {

class CDemoBox {
 public:
  static constexpr char kName[] = "demo";

  /// Plugs a box in that accepts the handshake identifiers id1 and id2.
  CDemoBox(EmuBackend& backend, std::uint32_t id1, std::uint32_t id2);
  /// Unplugs it.
  ~CDemoBox();
  CDemoBox(const CDemoBox&) = delete;
  CDemoBox& operator=(const CDemoBox&) = delete;

  [[nodiscard]] bool IsPlugged() const { return m_plugged; }
  [[nodiscard]] CVirtualBox& Box() { return *m_pBox; }

 private:
  EmuBackend& m_backend;
  std::shared_ptr<CVirtualBox> m_pBox;
  bool m_plugged = false;
};

}  // namespace velmora::app
