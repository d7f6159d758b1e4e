#pragma once
// Serves one virtual device on a vhid socket: <dir>/<name>.sock, SOCK_SEQPACKET. Each
// host that connects gets the greeting "VHID 1 <vid> <pid> <in> <out>" and from then on
// one packet per report in each direction. Creating the socket plugs the device in;
// removing it (Stop, or the device unplugging itself) unplugs it.
//
// One thread runs Run; Stop may be called from any thread. No busy loop: the thread
// sleeps in poll until a host, a due delayed report or a stop request wakes it.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/HidDevice/backends/UniqueFd.h"
#include "common/HidDevice/backends/VirtualHidDevice.h"
#ifdef _WIN32
#include "common/HidDevice/backends/VhidWindows.h"
#endif

namespace velmora {

class VhidServer {
 public:
  explicit VhidServer(std::shared_ptr<IVirtualHidDevice> device);
  ~VhidServer();
  VhidServer(const VhidServer&) = delete;
  VhidServer& operator=(const VhidServer&) = delete;

  /// The socket path for a device name in a folder: "<dir>/<name>.sock".
  [[nodiscard]] static std::string SocketPathFor(const std::string& dir, const std::string& name);
  /// The greeting a host receives, e.g. "VHID 1 2B53 0019 65 65".
  [[nodiscard]] static std::string GreetingFor(const IVirtualHidDevice& device);

  /// Creates and listens on socketPath. A stale socket left by a server that is gone
  /// is replaced; a live one, or a file that is not a socket, is an error. False with a
  /// message in error on failure.
  [[nodiscard]] bool Listen(const std::string& socketPath, std::string& error);

  /// Serves until Stop() is called, extraStopFd (when >= 0; POSIX only) becomes readable, or the
  /// device unplugs itself; then closes every connection and removes the socket.
  /// Returns 0 after a stop, 1 when the device unplugged, 2 on a poll failure.
  int Run(int extraStopFd = -1);

  void Stop();

  /// Called on the serving thread after every report the device received.
  void SetAfterReport(std::function<void()> hook) { m_afterReport = std::move(hook); }

  [[nodiscard]] const std::string& SocketPath() const { return m_socketPath; }

 private:
  class Session;

  void Accept();
  void CloseSession(std::size_t index);
  void CloseAll();
  void RemoveSocket();
  int NextDueMs() const;

  std::shared_ptr<IVirtualHidDevice> m_device;
  std::string m_socketPath;
  UniqueFd m_listen;
  UniqueFd m_wake;  // eventfd: Stop and reports pushed from other threads
  std::vector<std::unique_ptr<Session>> m_sessions;
  std::function<void()> m_afterReport;
  std::atomic<bool> m_stopRequested{false};
#ifdef _WIN32
  // Windows: a loopback TCP listener, its endpoint file at m_socketPath and the token
  // hosts must send (VhidWindows.h); the wake pair stands in for the eventfd.
  vhidwin::Socket m_listenSocket;
  vhidwin::Socket m_wakeSender;
  vhidwin::Socket m_wakeReceiver;
  std::string m_token;
#endif
};

}  // namespace velmora
