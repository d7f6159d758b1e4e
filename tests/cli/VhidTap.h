#pragma once
// The recording tap of the velmora-cli tests: a vhid socket of its own in front of a
// box (velmora-boxsim, tests/support/BoxsimProcess.h) that passes every packet through
// and keeps the reports the host sent, so that a test sees the exact request bytes the
// program put on the wire.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "common/HidDevice/backends/VhidWindows.h"
#endif

namespace velmora::testing {

/// One 64-byte frame (without the report id) the host sent.
using TapFrame = std::array<std::uint8_t, 64>;

class CVhidTap {
 public:
  /// Listens on listenPath and connects each host to upstreamPath. The socket file is
  /// removed again when the tap ends.
  CVhidTap(std::string listenPath, std::string upstreamPath);
  ~CVhidTap();
  CVhidTap(const CVhidTap&) = delete;
  CVhidTap& operator=(const CVhidTap&) = delete;

  [[nodiscard]] bool Listening() const { return m_listen >= 0; }
  /// Frames sent by hosts, oldest first (report id 0 removed).
  [[nodiscard]] std::vector<TapFrame> Frames() const;
  /// The frames of one command.
  [[nodiscard]] std::vector<TapFrame> Frames(std::uint8_t command) const;
  /// Hosts that connected (device listing and opening each connect once).
  [[nodiscard]] int Connections() const { return m_connections.load(); }
  void Clear();

 private:
  void Run();

  std::string m_listenPath;
  std::string m_upstream;
  int m_listen = -1;
  int m_stop[2] = {-1, -1};
#ifdef _WIN32
  // The tap's own endpoint (VhidWindows.h): its listener, token and wake pair.
  vhidwin::Socket m_listenSocket;
  vhidwin::Socket m_wakeSender;
  vhidwin::Socket m_wakeReceiver;
  std::string m_token;
#endif
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::vector<TapFrame> m_frames;
  std::atomic<int> m_connections{0};
};

/// The items of a 0x9C frame: offset (little-endian), size kind, value (little-endian).
struct TapItem {
  int offset = 0;
  int sizeKind = 0;
  int value = 0;
  friend bool operator==(const TapItem&, const TapItem&) = default;
};
[[nodiscard]] std::vector<TapItem> BatchItems(const TapFrame& frame);

}  // namespace velmora::testing
