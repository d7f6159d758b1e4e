#include "emulator/VhidServer.h"

#include <cstdio>

namespace velmora {

std::string VhidServer::SocketPathFor(const std::string& dir, const std::string& name) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name + ".sock";
}

std::string VhidServer::GreetingFor(const IVirtualHidDevice& device) {
  char text[64];
  std::snprintf(text, sizeof(text), "VHID 1 %04X %04X %d %d", device.VendorId(), device.ProductId(),
                device.InputReportLength(), device.OutputReportLength());
  return text;
}

}  // namespace velmora

// The Windows server is VhidServerWindows.cpp.
#ifndef _WIN32
#include "common/HidDevice/backends/DueReports.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

void Signal(int eventFd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof(one));
}

}  // namespace

/// One connected host: its socket and the reports waiting for their due time.
class VhidServer::Session final : public IVirtualHidHost {
 public:
  Session(UniqueFd fd, int serverWake) : m_fd(std::move(fd)), m_serverWake(serverWake) {}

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
    Signal(m_serverWake);
  }

  [[nodiscard]] int fd() const { return m_fd.get(); }

  [[nodiscard]] bool Gone() const {
    std::lock_guard lock(m_mutex);
    return m_gone;
  }

  /// Sends every report that is due. A host that does not read loses reports rather
  /// than stalling the box; false when the connection failed.
  bool SendDue() {
    std::lock_guard lock(m_mutex);
    const Clock::time_point now = Clock::now();
    while (const std::vector<std::uint8_t>* bytes = m_pending.FirstDue(now)) {
      const ssize_t n = ::send(m_fd.get(), bytes->data(), bytes->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      (void)m_pending.TakeFirst();
    }
    return true;
  }

  /// Milliseconds until the next report is due; -1 when none waits.
  [[nodiscard]] int DueInMs() const {
    std::lock_guard lock(m_mutex);
    if (m_pending.Empty()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_pending.NextDue() - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
  }

 private:
  void Push(std::span<const std::uint8_t> report, int delayMs, bool inOrder) {
    {
      std::lock_guard lock(m_mutex);
      if (m_gone) return;
      m_pending.Push(report, delayMs, inOrder);
    }
    Signal(m_serverWake);
  }

  UniqueFd m_fd;
  int m_serverWake;
  mutable std::mutex m_mutex;
  CDueReports m_pending;  // guarded by m_mutex
  bool m_gone = false;
};

VhidServer::VhidServer(std::shared_ptr<IVirtualHidDevice> device)
    : m_device(std::move(device)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

VhidServer::~VhidServer() {
  CloseAll();
  RemoveSocket();
}

bool VhidServer::Listen(const std::string& socketPath, std::string& error) {
  if (!m_wake.valid()) {
    error = "cannot create an event descriptor: " + std::string(std::strerror(errno));
    return false;
  }
  if (m_listen.valid()) {
    error = "already listening on " + m_socketPath;
    return false;
  }
  sockaddr_un address;
  if (!FillAddress(socketPath, address)) {
    error = "socket path is empty or longer than " + std::to_string(sizeof(address.sun_path) - 1) + " bytes";
    return false;
  }
  struct stat info {};
  if (::lstat(socketPath.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      error = socketPath + " exists and is not a socket";
      return false;
    }
    UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (probe.valid() && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      error = socketPath + " is served by another box";
      return false;
    }
    ::unlink(socketPath.c_str());  // left behind by a server that is gone
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    error = "cannot create " + socketPath + ": " + std::strerror(errno);
    return false;
  }
  m_socketPath = socketPath;
  if (::listen(fd.get(), 16) != 0) {
    error = "cannot listen on " + socketPath + ": " + std::strerror(errno);
    RemoveSocket();
    return false;
  }
  m_listen = std::move(fd);
  return true;
}

void VhidServer::Stop() {
  m_stopRequested.store(true);
  if (m_wake.valid()) Signal(m_wake.get());
}

int VhidServer::Run(int extraStopFd) {
  int result = 0;
  std::vector<pollfd> fds;
  std::vector<std::uint8_t> packet(65536);
  while (!m_stopRequested.load()) {
    fds.clear();
    fds.push_back({m_wake.get(), POLLIN, 0});
    fds.push_back({m_listen.get(), POLLIN, 0});
    fds.push_back({extraStopFd, POLLIN, 0});  // poll ignores a negative descriptor
    for (const auto& session : m_sessions) fds.push_back({session->fd(), POLLIN, 0});

    if (::poll(fds.data(), fds.size(), NextDueMs()) < 0) {
      if (errno == EINTR) continue;
      result = 2;
      break;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t n = ::read(m_wake.get(), &count, sizeof(count));
    }
    if (m_stopRequested.load() || (extraStopFd >= 0 && (fds[2].revents & POLLIN))) break;
    if (fds[1].revents & POLLIN) Accept();

    // Sessions accepted just now have no entry in fds yet; they are polled next round.
    for (std::size_t i = 0; i + 3 < fds.size(); ++i) {
      const short events = fds[i + 3].revents;
      if (events == 0) continue;
      Session& session = *m_sessions[i];
      bool closed = false;
      if (events & POLLIN) {
        const ssize_t n = ::recv(session.fd(), packet.data(), packet.size(), MSG_DONTWAIT);
        if (n > 0) {
          // A refused report is lost like a failed USB transfer; the host's write
          // already went through.
          [[maybe_unused]] const bool accepted =
              m_device->OnOutputReport(std::span<const std::uint8_t>(packet.data(), static_cast<std::size_t>(n)));
          if (m_afterReport) m_afterReport();
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          closed = true;
        }
      } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
        closed = true;
      }
      if (closed) session.Disconnect();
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
    UniqueFd client(::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) return;
    const std::string greeting = GreetingFor(*m_device);
    if (::send(client.get(), greeting.data(), greeting.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
        static_cast<ssize_t>(greeting.size()))
      continue;
    auto session = std::make_unique<Session>(std::move(client), m_wake.get());
    if (!m_device->Attach(session.get())) continue;  // unplugged: the host sees the socket close
    m_sessions.push_back(std::move(session));
  }
}

void VhidServer::CloseSession(std::size_t index) {
  m_device->Detach(m_sessions[index].get());
  m_sessions.erase(m_sessions.begin() + static_cast<std::ptrdiff_t>(index));
}

void VhidServer::CloseAll() {
  while (!m_sessions.empty()) CloseSession(m_sessions.size() - 1);
}

void VhidServer::RemoveSocket() {
  m_listen.Reset();
  if (!m_socketPath.empty()) ::unlink(m_socketPath.c_str());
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
#endif  // !_WIN32
