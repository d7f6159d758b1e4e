#pragma once
// Hot-plug of virtual boxes: inotify on the vhid folder. A virtual box is plugged in by
// creating a "*.sock" socket in the folder and unplugged by removing it (or by the
// folder going away). Paths are reported as "vhid:<folder>/<name>.sock", the form the
// vhid backend enumerates and opens.
//
// The ids of a virtual box are only known from the greeting it sends to a client, and
// connecting just to read it would look like a connection to the box. The monitor
// therefore reports ids 0/0; the device manager treats such an arrival as a candidate
// and checks it by enumeration before it connects.

#include <set>
#include <string>

#include "common/HidDevice/HotplugMonitor.h"

namespace velmora {

class VhidHotplugMonitor final : public HotplugMonitor {
 public:
  /// folder: the vhid folder; empty takes VELMORA_VHID_DIR (no folder: Open fails).
  explicit VhidHotplugMonitor(std::string folder = {});
  ~VhidHotplugMonitor() override;

  [[nodiscard]] bool Open() override;
  [[nodiscard]] int Fd() const override { return m_fd; }
  void Dispatch(const Callback& callback) override;

  [[nodiscard]] const std::string& Folder() const { return m_folder; }

 private:
  std::string m_folder;
  int m_fd = -1;
  int m_watch = -1;
#ifdef _WIN32
  // Windows: the endpoint files seen at the last look (Dispatch compares the folder with
  // them); m_fd is 0 once open.
  std::set<std::string> m_known;
#endif
};

}  // namespace velmora
