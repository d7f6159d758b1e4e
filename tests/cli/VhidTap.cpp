/*
 * Relays packets between host programs and a box on a background thread and records what the hosts
 * send. On POSIX systems the thread polls a stop pipe, the listening socket and both ends of each
 * relayed connection; what arrives at one end goes out at the other. Reports from a host are
 * stored under a mutex before they are forwarded, so once a host has its answer, the test can
 * already read the request. The accessors and the batch decoder at the end also serve the Windows
 * build.
 */
#include "tests/cli/VhidTap.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace velmora::testing {

// The Windows tap is VhidTapWindows.cpp.
#ifndef _WIN32
namespace {

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminating zero has to fit too: with Linux's 108 bytes, a path may have at most 107
  // characters.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int ConnectTo(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

CVhidTap::CVhidTap(std::string listenPath, std::string upstreamPath)
    : m_listenPath(std::move(listenPath)), m_upstream(std::move(upstreamPath)) {
  sockaddr_un address;
  if (!FillAddress(m_listenPath, address) || ::pipe2(m_stop, O_CLOEXEC) != 0) return;
  m_listen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return;
  if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listen, 8) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return;
  }
  // Started in the body, not the initializer list, because Run uses m_mutex and m_frames, which
  // are declared after m_thread.
  m_thread = std::thread([this] { Run(); });
}

CVhidTap::~CVhidTap() {
  if (m_thread.joinable()) {
    // Run polls without a time limit, so it takes a byte in the pipe to wake it. The descriptors
    // are closed only after the join, when Run no longer uses them.
    const char stop = 1;
    (void)!::write(m_stop[1], &stop, 1);
    m_thread.join();
  }
  for (int fd : {m_listen, m_stop[0], m_stop[1]}) {
    if (fd >= 0) ::close(fd);
  }
  if (m_listen >= 0) ::unlink(m_listenPath.c_str());
}

void CVhidTap::Run() {
  // Host socket -> box socket, and the reverse.
  std::map<int, int> peer;
  std::map<int, bool> fromHost;
  for (;;) {
    std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
    for (const auto& [fd, other] : peer) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) {
      const int host = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (host >= 0) {
        ++m_connections;
        const int box = ConnectTo(m_upstream);
        if (box < 0) {
          ::close(host);
        } else {
          peer[host] = box;
          peer[box] = host;
          fromHost[host] = true;
          fromHost[box] = false;
        }
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      // An earlier entry of this round may have closed this socket along with its peer: if host 7
      // went away, its box 8 is skipped here.
      if (fds[i].revents == 0 || peer.count(fds[i].fd) == 0) continue;
      const int fd = fds[i].fd;
      const int other = peer[fd];
      std::uint8_t packet[4096];
      const ssize_t n = ::recv(fd, packet, sizeof packet, 0);
      if (n <= 0) {
        // One side went away: so does the other.
        ::close(fd);
        ::close(other);
        peer.erase(fd);
        peer.erase(other);
        continue;
      }
      if (fromHost[fd] && n >= 2 && packet[0] == 0) {
        TapFrame frame{};
        std::copy_n(packet + 1, std::min<std::size_t>(static_cast<std::size_t>(n - 1), frame.size()),
                    frame.begin());
        std::lock_guard lock(m_mutex);
        m_frames.push_back(frame);
      }
      (void)::send(other, packet, static_cast<std::size_t>(n), MSG_NOSIGNAL);
    }
  }
  // Both ends of a connection are keys in the map, so each descriptor is closed exactly once.
  for (const auto& [fd, other] : peer) ::close(fd);
}

#endif  // !_WIN32

std::vector<TapFrame> CVhidTap::Frames() const {
  std::lock_guard lock(m_mutex);
  return m_frames;
}

std::vector<TapFrame> CVhidTap::Frames(std::uint8_t command) const {
  std::vector<TapFrame> out;
  for (const TapFrame& f : Frames()) {
    if (f[0] == command) out.push_back(f);
  }
  return out;
}

void CVhidTap::Clear() {
  std::lock_guard lock(m_mutex);
  m_frames.clear();
}

std::vector<TapItem> BatchItems(const TapFrame& frame) {
  std::vector<TapItem> items;
  // Items take 5 bytes each, from byte 5 on. The bound ends the loop after i = 10 (bytes 55 to
  // 59), so even a count byte of 255 yields 11 items.
  for (int i = 0; i < frame[4] && 5 + 5 * i + 4 < 63; ++i) {
    const auto at = static_cast<std::size_t>(5 + 5 * i);
    items.push_back({frame[at] | (frame[at + 1] << 8), frame[at + 2], frame[at + 3] | (frame[at + 4] << 8)});
  }
  return items;
}

}  // namespace velmora::testing
