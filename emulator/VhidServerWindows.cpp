// The vhid server on Windows: a loopback TCP listener and an endpoint file for the
// current user only (common/HidDevice/backends/VhidWindows.h). It behaves as the Linux
// server does; the differences are the transport's: a host is served only after it has
// sent the endpoint file's token, and the "socket" is the endpoint file.
#include "emulator/VhidServer.h"

#ifdef _WIN32

#include <windows.h>
#include <ws2tcpip.h>

#include "common/HidDevice/backends/DueReports.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
using vhidwin::Socket;

// How long a host has to send the token after connecting.
constexpr int kTokenTimeoutMs = 2000;

}  // namespace

class VhidServer::Session final : public IVirtualHidHost {
 public:
  Session(Socket socket, const Socket& serverWake)
      : m_socket(std::move(socket)), m_serverWake(serverWake), m_tokenDue(Clock::now() + std::chrono::milliseconds(kTokenTimeoutMs)) {}

  void PushInputReport(std::span<const std::uint8_t> report, int delayMs) override { Push(report, delayMs, true); }
  void PushLateInputReport(std::span<const std::uint8_t> report, int delayMs) override {
    Push(report, delayMs, false);
  }

  void Disconnect() override {
    {
      std::lock_guard lock(m_mutex);
      m_gone = true;
      m_pending.Clear();
    }
    vhidwin::SignalWake(m_serverWake);
  }

  [[nodiscard]] const Socket& socket() const { return m_socket; }
  vhidwin::PacketReader& reader() { return m_reader; }

  [[nodiscard]] bool Gone() const {
    std::lock_guard lock(m_mutex);
    return m_gone;
  }

  bool authenticated = false;
  [[nodiscard]] Clock::time_point TokenDue() const { return m_tokenDue; }

  bool SendDue() {
    std::lock_guard lock(m_mutex);
    const Clock::time_point now = Clock::now();
    while (const std::vector<std::uint8_t>* bytes = m_pending.FirstDue(now)) {
      // A stream cannot drop half a packet: a host that stops reading for this long
      // has its connection closed rather than stalling the box.
      if (!vhidwin::SendPacket(m_socket, bytes->data(), bytes->size(), 500)) return false;
      (void)m_pending.TakeFirst();
    }
    return true;
  }

  [[nodiscard]] int DueInMs() const {
    std::lock_guard lock(m_mutex);
    Clock::time_point due;
    if (!authenticated) {
      due = m_tokenDue;
    } else if (!m_pending.Empty()) {
      due = m_pending.NextDue();
    } else {
      return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
  }

 private:
  void Push(std::span<const std::uint8_t> report, int delayMs, bool inOrder) {
    {
      std::lock_guard lock(m_mutex);
      if (m_gone) return;
      m_pending.Push(report, delayMs, inOrder);
    }
    vhidwin::SignalWake(m_serverWake);
  }

  Socket m_socket;
  const Socket& m_serverWake;
  vhidwin::PacketReader m_reader;
  Clock::time_point m_tokenDue;
  mutable std::mutex m_mutex;
  CDueReports m_pending;  // guarded by m_mutex
  bool m_gone = false;
};

VhidServer::VhidServer(std::shared_ptr<IVirtualHidDevice> device) : m_device(std::move(device)) {
  (void)vhidwin::MakeWakePair(m_wakeSender, m_wakeReceiver);
}

VhidServer::~VhidServer() {
  CloseAll();
  RemoveSocket();
}

bool VhidServer::Listen(const std::string& socketPath, std::string& error) {
  if (!m_wakeSender.valid() || !m_wakeReceiver.valid()) {
    error = "cannot start the sockets (error " + std::to_string(::WSAGetLastError()) + ")";
    return false;
  }
  if (m_listenSocket.valid()) {
    error = "already listening on " + m_socketPath;
    return false;
  }
  if (socketPath.empty()) {
    error = "socket path is empty";
    return false;
  }
  std::error_code ec;
  if (std::filesystem::exists(socketPath, ec)) {
    if (!std::filesystem::is_regular_file(socketPath, ec)) {
      error = socketPath + " exists and is not a box's endpoint file";
      return false;
    }
    std::string greeting;
    vhidwin::PacketReader reader;
    if (vhidwin::ConnectAndGreet(socketPath, greeting, reader, 500).valid()) {
      error = socketPath + " is served by another box";
      return false;
    }
    std::filesystem::remove(socketPath, ec);  // left behind by a server that is gone
  }
  Socket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
  address.sin_port = 0;
  int length = sizeof(address);
  // Another program may not take the port over while the box listens.
  const BOOL exclusive = TRUE;
  if (listener.valid())
    ::setsockopt(listener.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof(exclusive));
  if (!listener.valid() || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.get(), 16) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      !vhidwin::SetNonBlocking(listener, true)) {
    error = "cannot listen on a loopback port (error " + std::to_string(::WSAGetLastError()) + ")";
    return false;
  }
  vhidwin::Endpoint endpoint;
  endpoint.port = ntohs(address.sin_port);
  endpoint.token = vhidwin::RandomToken();
  if (endpoint.token.empty()) {
    error = "cannot make a random token";
    return false;
  }
  if (!vhidwin::WriteEndpointFile(socketPath, endpoint, error)) return false;
  m_token = endpoint.token + "\n";
  m_socketPath = socketPath;
  m_listenSocket = std::move(listener);
  return true;
}

void VhidServer::Stop() {
  m_stopRequested.store(true);
  vhidwin::SignalWake(m_wakeSender);
}

int VhidServer::Run(int /*extraStopFd*/) {
  int result = 0;
  std::vector<WSAPOLLFD> fds;
  std::vector<std::uint8_t> packet;
  while (!m_stopRequested.load()) {
    fds.clear();
    fds.push_back({m_wakeReceiver.get(), POLLRDNORM, 0});
    fds.push_back({m_listenSocket.get(), POLLRDNORM, 0});
    for (const auto& session : m_sessions) fds.push_back({session->socket().get(), POLLRDNORM, 0});

    if (::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), NextDueMs()) < 0) {
      result = 2;
      break;
    }
    if (fds[0].revents & POLLRDNORM) vhidwin::DrainWake(m_wakeReceiver);
    if (m_stopRequested.load()) break;
    if (fds[1].revents & POLLRDNORM) Accept();

    // Sessions accepted just now have no entry in fds yet; they are polled next round.
    for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
      const short events = fds[i + 2].revents;
      Session& session = *m_sessions[i];
      if (!session.authenticated && Clock::now() >= session.TokenDue()) {
        session.Disconnect();
        continue;
      }
      if (events == 0) continue;
      bool open = true;
      if (events & (POLLRDNORM | POLLHUP | POLLERR)) open = session.reader().Fill(session.socket());
      if (events & POLLNVAL) open = false;
      while (session.reader().Next(packet)) {
        if (!session.authenticated) {
          // The first packet is the token; a host without it is closed unheard.
          if (!vhidwin::SameToken(std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size()),
                                  m_token)) {
            open = false;
            break;
          }
          const std::string greeting = GreetingFor(*m_device);
          if (!vhidwin::SendPacket(session.socket(), reinterpret_cast<const std::uint8_t*>(greeting.data()),
                                   greeting.size()) ||
              !m_device->Attach(&session)) {
            open = false;  // unplugged: the host sees the connection close
            break;
          }
          session.authenticated = true;
          continue;
        }
        // A refused report is lost like a failed USB transfer.
        [[maybe_unused]] const bool accepted = m_device->OnOutputReport(std::span<const std::uint8_t>(packet));
        if (m_afterReport) m_afterReport();
      }
      if (!open) session.Disconnect();
    }

    for (std::size_t i = m_sessions.size(); i-- > 0;)
      if (m_sessions[i]->Gone() || !m_sessions[i]->SendDue()) CloseSession(i);
    if (!m_device->IsPresent()) {
      result = 1;
      break;
    }
  }
  CloseAll();
  RemoveSocket();
  return result;
}

void VhidServer::Accept() {
  for (;;) {
    Socket client(::accept(m_listenSocket.get(), nullptr, nullptr));
    if (!client.valid()) return;
    if (!vhidwin::SetNonBlocking(client, true)) continue;
    const BOOL noDelay = TRUE;
    ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    m_sessions.push_back(std::make_unique<Session>(std::move(client), m_wakeSender));
  }
}

void VhidServer::CloseSession(std::size_t index) {
  if (m_sessions[index]->authenticated) m_device->Detach(m_sessions[index].get());
  m_sessions.erase(m_sessions.begin() + static_cast<std::ptrdiff_t>(index));
}

void VhidServer::CloseAll() {
  while (!m_sessions.empty()) CloseSession(m_sessions.size() - 1);
}

void VhidServer::RemoveSocket() {
  m_listenSocket.Reset();
  if (!m_socketPath.empty()) {
    std::error_code ec;
    std::filesystem::remove(m_socketPath, ec);
  }
  m_socketPath.clear();
}

int VhidServer::NextDueMs() const {
  int next = -1;
  for (const auto& session : m_sessions) {
    const int due = session->DueInMs();
    if (due >= 0 && (next < 0 || due < next)) next = due;
  }
  return next;
}

}  // namespace velmora

#endif  // _WIN32
