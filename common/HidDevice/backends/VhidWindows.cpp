#include "common/HidDevice/backends/VhidWindows.h"

#include "common/HidDevice/backends/VhidGreeting.h"

#ifdef _WIN32

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

namespace velmora::vhidwin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kEndpointHead = "VHIDTCP 1 ";
constexpr std::size_t kTokenLength = 64;

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Waits until the socket can be written; false on a time-out or failure.
bool WaitWritable(const Socket& socket, int timeoutMs) {
  WSAPOLLFD fd{socket.get(), POLLWRNORM, 0};
  return ::WSAPoll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLWRNORM) != 0;
}

// The current user's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  std::wstring text;
  if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    LPWSTR sid = nullptr;
    if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      ::LocalFree(sid);
    }
  }
  ::CloseHandle(token);
  return text;
}

}  // namespace

bool StartSockets() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    WSADATA data;
    started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return started;
}

void Socket::Reset(SOCKET s) {
  if (m_s != INVALID_SOCKET) ::closesocket(m_s);
  m_s = s;
}

bool SetNonBlocking(const Socket& socket, bool on) {
  u_long mode = on ? 1 : 0;
  return ::ioctlsocket(socket.get(), FIONBIO, &mode) == 0;
}

bool MakeWakePair(Socket& sender, Socket& receiver) {
  if (!StartSockets()) return false;
  Socket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!listener.valid()) return false;
  sockaddr_in address = Loopback(0);
  int length = sizeof(address);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.get(), 1) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  Socket a(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!a.valid() || ::connect(a.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    return false;
  // Only the socket that just connected may be the other end: compare the addresses.
  sockaddr_in mine{};
  int mineLength = sizeof(mine);
  ::getsockname(a.get(), reinterpret_cast<sockaddr*>(&mine), &mineLength);
  for (int tries = 0; tries < 4; ++tries) {
    sockaddr_in peer{};
    int peerLength = sizeof(peer);
    Socket b(::accept(listener.get(), reinterpret_cast<sockaddr*>(&peer), &peerLength));
    if (!b.valid()) return false;
    if (peer.sin_port != mine.sin_port || peer.sin_addr.s_addr != mine.sin_addr.s_addr) continue;
    SetNonBlocking(a, true);
    SetNonBlocking(b, true);
    sender = std::move(a);
    receiver = std::move(b);
    return true;
  }
  return false;
}

void SignalWake(const Socket& sender) {
  const char one = 1;
  ::send(sender.get(), &one, 1, 0);
}

void DrainWake(const Socket& receiver) {
  char buffer[64];
  while (::recv(receiver.get(), buffer, sizeof(buffer), 0) > 0) {
  }
}

bool SendPacket(const Socket& socket, const std::uint8_t* data, std::size_t length, int timeoutMs) {
  if (length > 0xFFFF) return false;
  std::vector<char> bytes(2 + length);
  bytes[0] = static_cast<char>(length >> 8);
  bytes[1] = static_cast<char>(length & 0xFF);
  if (length > 0) std::memcpy(bytes.data() + 2, data, length);
  std::size_t sent = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (sent < bytes.size()) {
    const int n = ::send(socket.get(), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !WaitWritable(socket, static_cast<int>(left))) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool PacketReader::Fill(const Socket& socket) {
  char buffer[4096];
  for (;;) {
    const int n = ::recv(socket.get(), buffer, sizeof(buffer), 0);
    if (n > 0) {
      m_bytes.insert(m_bytes.end(), buffer, buffer + n);
      continue;
    }
    if (n == 0) return false;  // closed by the peer
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
  }
}

bool PacketReader::Next(std::vector<std::uint8_t>& packet) {
  if (m_bytes.size() < 2) return false;
  const std::size_t length = (static_cast<std::size_t>(m_bytes[0]) << 8) | m_bytes[1];
  if (m_bytes.size() < 2 + length) return false;
  packet.assign(m_bytes.begin() + 2, m_bytes.begin() + 2 + static_cast<std::ptrdiff_t>(length));
  m_bytes.erase(m_bytes.begin(), m_bytes.begin() + 2 + static_cast<std::ptrdiff_t>(length));
  return true;
}

std::string RandomToken() {
  std::uint8_t bytes[kTokenLength / 2];
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return {};
  std::string text;
  char digits[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", b);
    text += digits;
  }
  return text;
}

std::string FormatEndpoint(const Endpoint& endpoint) {
  return std::string(kEndpointHead) + std::to_string(endpoint.port) + " " + endpoint.token;
}

bool ParseEndpoint(std::string_view text, Endpoint& endpoint) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (!text.starts_with(kEndpointHead)) return false;
  text.remove_prefix(kEndpointHead.size());
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos || space == 0 || space > 5 || text[0] == '0') return false;
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + space, port);
  if (ec != std::errc() || end != text.data() + space || port == 0 || port > 0xFFFF) return false;
  const std::string_view token = text.substr(space + 1);
  if (token.size() != kTokenLength) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  endpoint.port = static_cast<std::uint16_t>(port);
  endpoint.token = std::string(token);
  return true;
}

bool WriteEndpointFile(const std::string& path, const Endpoint& endpoint, std::string& error) {
  const std::wstring sid = CurrentUserSid();
  if (sid.empty()) {
    error = "cannot read the current user's identity";
    return false;
  }
  // Protected DACL: full access for this user, nothing for anyone else, nothing
  // inherited from the folder.
  const std::wstring sddl = L"D:P(A;;FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    error = "cannot make the endpoint file's access list";
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  const std::string temp = path + ".tmp." + std::to_string(::GetCurrentProcessId());
  HANDLE file = ::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ::LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot create " + temp + " (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  const std::string text = FormatEndpoint(endpoint) + "\n";
  DWORD written = 0;
  const bool ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
  ::CloseHandle(file);
  if (!ok || !::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = "cannot write " + path + " (error " + std::to_string(::GetLastError()) + ")";
    ::DeleteFileA(temp.c_str());
    return false;
  }
  return true;
}

bool ReadEndpointFile(const std::string& path, Endpoint& endpoint) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  char text[160];
  file.read(text, sizeof(text));
  return ParseEndpoint(std::string_view(text, static_cast<std::size_t>(file.gcount())), endpoint);
}

bool SameToken(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

Socket ConnectAndGreet(const std::string& path, std::string& greeting, PacketReader& reader,
                       int timeoutMs) {
  Endpoint endpoint;
  if (!StartSockets() || !ReadEndpointFile(path, endpoint)) return {};
  Socket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!socket.valid()) return {};
  const sockaddr_in address = Loopback(endpoint.port);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return {};
  const BOOL noDelay = TRUE;
  ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
  if (!SetNonBlocking(socket, true)) return {};
  const std::string hello = endpoint.token + "\n";
  if (!SendPacket(socket, reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size(), timeoutMs))
    return {};
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::uint8_t> packet;
  for (;;) {
    if (!reader.Fill(socket)) return {};
    if (reader.Next(packet)) {
      greeting.assign(packet.begin(), packet.end());
      return socket;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {};
    WSAPOLLFD fd{socket.get(), POLLRDNORM, 0};
    if (::WSAPoll(&fd, 1, static_cast<int>(left)) < 0) return {};
  }
}

namespace {

// One host's connection to a box: reports as packets; Read waits on the socket and on
// the wake pair that Wake signals.
class Connection final : public HidConnection {
 public:
  Connection(Socket socket, PacketReader reader, const VhidGreeting& greeting, Socket wakeSender,
             Socket wakeReceiver)
      : m_socket(std::move(socket)),
        m_reader(std::move(reader)),
        m_greeting(greeting),
        m_wakeSender(std::move(wakeSender)),
        m_wakeReceiver(std::move(wakeReceiver)) {}

  [[nodiscard]] int InputReportLength() const override { return m_greeting.inputLength; }
  [[nodiscard]] int OutputReportLength() const override { return m_greeting.outputLength; }

  int Read(std::uint8_t* buffer, int capacity, int timeoutMs) override {
    if (m_failed.load()) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::vector<std::uint8_t> packet;
    for (;;) {
      if (m_reader.Next(packet)) {
        // One packet is one report; a longer one than capacity is cut (the rest is lost).
        if (buffer == nullptr || capacity <= 0) return 0;
        const int n = std::min(capacity, static_cast<int>(packet.size()));
        if (n > 0) std::memcpy(buffer, packet.data(), static_cast<std::size_t>(n));
        return n;
      }
      if (m_closed) return Fail();  // the box closed the connection (unplugged)
      int wait = -1;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = static_cast<int>(std::max<long long>(left, 0));
      }
      WSAPOLLFD fds[2] = {{m_wakeReceiver.get(), POLLRDNORM, 0}, {m_socket.get(), POLLRDNORM, 0}};
      const int ready = ::WSAPoll(fds, 2, wait);
      if (ready < 0) return Fail();
      if (fds[0].revents & POLLRDNORM) {
        DrainWake(m_wakeReceiver);
        return 0;
      }
      if (fds[1].revents & (POLLRDNORM | POLLHUP | POLLERR)) {
        if (!m_reader.Fill(m_socket)) m_closed = true;  // what came before the end is still read
        continue;
      }
      if (fds[1].revents & POLLNVAL) return Fail();
      if (ready == 0) return 0;  // time-out
    }
  }

  int Write(const std::uint8_t* report, int length) override {
    if (report == nullptr || length <= 0 || length > m_greeting.outputLength || m_failed.load()) return -1;
    std::lock_guard lock(m_writeMutex);
    return SendPacket(m_socket, report, static_cast<std::size_t>(length)) ? length : -1;
  }

  void Wake() override { SignalWake(m_wakeSender); }

 private:
  int Fail() {
    m_failed.store(true);
    return -1;
  }

  Socket m_socket;
  PacketReader m_reader;
  VhidGreeting m_greeting;
  Socket m_wakeSender;
  Socket m_wakeReceiver;
  std::mutex m_writeMutex;
  bool m_closed = false;  // touched by the reading thread only
  std::atomic<bool> m_failed{false};
};

}  // namespace

std::unique_ptr<HidConnection> OpenConnection(const std::string& path, VhidGreeting& greeting) {
  std::string text;
  PacketReader reader;
  Socket socket = ConnectAndGreet(path, text, reader, kVhidGreetingTimeoutMs);
  if (!socket.valid() || !ParseVhidGreeting(text, greeting)) return nullptr;
  Socket wakeSender;
  Socket wakeReceiver;
  if (!MakeWakePair(wakeSender, wakeReceiver)) return nullptr;
  return std::make_unique<Connection>(std::move(socket), std::move(reader), greeting, std::move(wakeSender),
                                      std::move(wakeReceiver));
}

}  // namespace velmora::vhidwin

#endif  // _WIN32
