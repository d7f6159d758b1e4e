#include "common/HidDevice/backends/VhidBackend.h"

#ifdef _WIN32
#include "common/HidDevice/backends/VhidWindows.h"
#else
#include "common/HidDevice/backends/UniqueFd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

#ifndef _WIN32
using Fd = UniqueFd;

/// Connects to the socket and reads its greeting. Invalid Fd on any failure.
Fd ConnectAndGreet(const std::string& socketPath, VhidGreeting& greeting) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.empty() || socketPath.size() >= sizeof(address.sun_path)) return {};
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return {};

  pollfd waitFor{fd.get(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&waitFor, 1, kVhidGreetingTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0 || (waitFor.revents & POLLIN) == 0) return {};
  char text[128];
  const ssize_t n = ::recv(fd.get(), text, sizeof(text), MSG_DONTWAIT | MSG_TRUNC);
  if (n <= 0 || static_cast<std::size_t>(n) > sizeof(text)) return {};
  if (!ParseVhidGreeting(std::string_view(text, static_cast<std::size_t>(n)), greeting)) return {};
  return fd;
}

class VhidConnection final : public HidConnection {
 public:
  VhidConnection(Fd socket, Fd wake, const VhidGreeting& greeting)
      : m_socket(std::move(socket)), m_wake(std::move(wake)), m_greeting(greeting) {}

  [[nodiscard]] int InputReportLength() const override { return m_greeting.inputLength; }
  [[nodiscard]] int OutputReportLength() const override { return m_greeting.outputLength; }

  // Returns the bytes of one report, 0 on a time-out or a wake, and -1 once the connection has
  // failed. A negative timeoutMs waits without limit.
  int Read(std::uint8_t* buffer, int capacity, int timeoutMs) override {
    if (m_failed.load()) return -1;
    // The end is fixed once, so retries share one time limit: if a signal interrupts a 100 ms wait
    // after 30 ms, the next poll gets about 70 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
      int wait = -1;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = static_cast<int>(std::max<long long>(left, 0));
      }
      pollfd fds[2] = {{m_wake.get(), POLLIN, 0}, {m_socket.get(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, wait);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return Fail();
      }
      // A wake goes before a waiting report; the report stays in the socket for the next Read.
      if (fds[0].revents & POLLIN) {
        std::uint64_t count;
        // Reading sets the eventfd's counter back to zero. Without it every later Read would
        // return at once; with it several wakes before one Read count as one.
        [[maybe_unused]] const ssize_t drained = ::read(m_wake.get(), &count, sizeof(count));
        return 0;
      }
      // Data is looked at before the hang-up flags, so reports the box sent just before closing
      // are still delivered.
      if (fds[1].revents & POLLIN) {
        // One packet is one report; a longer one than capacity is cut (the rest is lost).
        std::uint8_t scratch[1];
        std::uint8_t* into = buffer != nullptr && capacity > 0 ? buffer : scratch;
        // Without a usable buffer the packet is still taken from the socket, into one scratch
        // byte, and Read returns 0; left there, it would be met again by the next call.
        const std::size_t room = buffer != nullptr && capacity > 0 ? static_cast<std::size_t>(capacity) : 1;
        const ssize_t n = ::recv(m_socket.get(), into, room, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return Fail();  // 0: the box closed the connection (unplugged)
        return into == scratch ? 0 : static_cast<int>(n);
      }
      if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return Fail();
      if (ready == 0) return 0;  // time-out
    }
  }

  int Write(const std::uint8_t* report, int length) override {
    if (report == nullptr || length <= 0 || length > m_greeting.outputLength || m_failed.load()) return -1;
    ssize_t n;
    do {
      n = ::send(m_socket.get(), report, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)) {
      // The box closed its end (its process ended without a goodbye): the connection
      // is over for reads as well, and a read blocked now learns it at once.
      const int error = errno;
      m_failed.store(true);
      Wake();
      errno = error;
      return -1;
    }
    if (n != length) return -1;
    return length;
  }

  // The counter keeps the wake: called while no Read is waiting, it makes the next Read return 0
  // at once.
  void Wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof(one));
  }

 private:
  int Fail() {
    m_failed.store(true);
    return -1;
  }

  Fd m_socket;
  Fd m_wake;
  VhidGreeting m_greeting;
  std::atomic<bool> m_failed{false};
};
#endif  // !_WIN32

}  // namespace

std::string VhidBackend::Folder() {
  const char* dir = std::getenv(kDirVariable);
  return dir != nullptr ? std::string(dir) : std::string();
}

void VhidBackend::Enumerate(std::uint16_t vendorId, std::uint16_t productId,
                            std::vector<HidDeviceEntry>& out) {
  const std::string folder = Folder();
  if (folder.empty()) return;
  std::error_code ec;
  std::vector<std::string> sockets;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const auto& path = entry.path();
#ifdef _WIN32
    // A box's endpoint file (VhidWindows.h).
    if (path.extension() == ".sock" && entry.is_regular_file(ec)) sockets.push_back(path.generic_string());
#else
    if (path.extension() == ".sock" && entry.is_socket(ec)) sockets.push_back(path.string());
#endif
  }
  std::sort(sockets.begin(), sockets.end());
  for (const std::string& socketPath : sockets) {
    VhidGreeting greeting;
#ifdef _WIN32
    if (!vhidwin::OpenConnection(socketPath, greeting)) continue;
#else
    if (!ConnectAndGreet(socketPath, greeting).valid()) continue;
#endif
    if (greeting.vendorId == vendorId && greeting.productId == productId)
      out.push_back({std::string(kPathPrefix) + socketPath, greeting.vendorId, greeting.productId});
  }
}

bool VhidBackend::Handles(std::string_view path) const { return path.starts_with(kPathPrefix); }

std::unique_ptr<HidConnection> VhidBackend::Open(const std::string& path) {
  if (!Handles(path)) return nullptr;
  VhidGreeting greeting;
#ifdef _WIN32
  return vhidwin::OpenConnection(path.substr(kPathPrefix.size()), greeting);
#else
  Fd socket = ConnectAndGreet(path.substr(kPathPrefix.size()), greeting);
  if (!socket.valid()) return nullptr;
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return nullptr;
  return std::make_unique<VhidConnection>(std::move(socket), std::move(wake), greeting);
#endif
}

}  // namespace velmora
