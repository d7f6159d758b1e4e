#pragma once
// The vhid transport on Windows, which has no Unix-domain sequenced-packet sockets
// (Wine has none at all): a virtual box listens on a TCP port of 127.0.0.1 and writes
// "VHIDTCP 1 <port> <token>" into its endpoint file <dir>/<name>.sock, created for the
// current user only. A host reads the file, connects, and sends the token and a line end
// as its first packet; the box closes a connection whose token is wrong, so that another user's
// program on the same machine, which can reach the port but not the file, gets nothing.
// After that both directions carry packets: a two-byte length (big-endian), then that
// many bytes. The first packet from the box is its greeting, every later one a report,
// as on Linux.

#ifdef _WIN32

#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/HidDevice/backends/HidBackend.h"

namespace velmora {
struct VhidGreeting;
}

namespace velmora::vhidwin {

/// Starts Winsock once per process. False when it cannot be started.
bool StartSockets();

/// An owned socket, closed with the object.
class Socket {
 public:
  Socket() = default;
  explicit Socket(SOCKET s) : m_s(s) {}
  ~Socket() { Reset(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : m_s(other.m_s) { other.m_s = INVALID_SOCKET; }
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      Reset();
      m_s = other.m_s;
      other.m_s = INVALID_SOCKET;
    }
    return *this;
  }
  [[nodiscard]] SOCKET get() const { return m_s; }
  [[nodiscard]] bool valid() const { return m_s != INVALID_SOCKET; }
  void Reset(SOCKET s = INVALID_SOCKET);

 private:
  SOCKET m_s = INVALID_SOCKET;
};

/// Two connected loopback sockets: a byte sent on one makes the other readable, which
/// is how a thread waiting in WSAPoll is woken.
bool MakeWakePair(Socket& sender, Socket& receiver);
void SignalWake(const Socket& sender);
void DrainWake(const Socket& receiver);

/// Sets a socket non-blocking (true) or blocking.
bool SetNonBlocking(const Socket& socket, bool on);

/// Sends one packet (length prefix and bytes); false when the connection failed or
/// would have blocked for longer than timeoutMs.
bool SendPacket(const Socket& socket, const std::uint8_t* data, std::size_t length, int timeoutMs = 2000);

/// Collects the bytes of a stream and cuts them into packets.
class PacketReader {
 public:
  /// Reads what the socket has without blocking. False when the peer closed or the
  /// connection failed.
  bool Fill(const Socket& socket);
  /// Takes the next whole packet, when one is there.
  bool Next(std::vector<std::uint8_t>& packet);

 private:
  std::vector<std::uint8_t> m_bytes;
};

/// A box's endpoint: where it listens and the token a host must send.
struct Endpoint {
  std::uint16_t port = 0;
  std::string token;
};

/// 32 random bytes as 64 hexadecimal digits, from the system's generator. Empty when
/// the generator fails.
std::string RandomToken();
/// The endpoint file's text, "VHIDTCP 1 <port> <token>".
std::string FormatEndpoint(const Endpoint& endpoint);
/// Strict parse of that text; false for anything else.
bool ParseEndpoint(std::string_view text, Endpoint& endpoint);
/// Writes the endpoint file readable and writable by the current user only, whole or
/// not at all (written beside it, then moved into place). False with a message in error.
bool WriteEndpointFile(const std::string& path, const Endpoint& endpoint, std::string& error);
bool ReadEndpointFile(const std::string& path, Endpoint& endpoint);

/// Token comparison in a time that does not depend on where the texts differ.
bool SameToken(std::string_view a, std::string_view b);

/// Connects to the endpoint of the file at path, sends the token and waits up to
/// timeoutMs for the first packet (the greeting), which it returns in greeting; reader
/// keeps whatever came after it. The socket is left non-blocking.
/// Connects to the box of the endpoint file at path (the vhid backend's Open): null when
/// it cannot be reached or greets wrongly; greeting holds what it announced.
std::unique_ptr<HidConnection> OpenConnection(const std::string& path, VhidGreeting& greeting);

Socket ConnectAndGreet(const std::string& path, std::string& greeting, PacketReader& reader,
                       int timeoutMs);

}  // namespace velmora::vhidwin

#endif  // _WIN32
