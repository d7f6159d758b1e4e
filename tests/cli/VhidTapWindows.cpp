// The recording tap on Windows: a vhid endpoint of its own over the loopback transport,
// which connects each host on to the box's endpoint.
#include "tests/cli/VhidTap.h"

#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <memory>

namespace velmora::testing {

// Here m_listen is only a flag, 0 once the tap listens, since the socket itself is in
// m_listenSocket. The port is left at 0 for the system to choose and is read back with
// getsockname. The endpoint file is written after listen, so that a host that finds it can
// connect. A failed step leaves m_listen at -1 and starts no thread.
CVhidTap::CVhidTap(std::string listenPath, std::string upstreamPath)
    : m_listenPath(std::move(listenPath)), m_upstream(std::move(upstreamPath)) {
  if (!vhidwin::MakeWakePair(m_wakeSender, m_wakeReceiver)) return;
  vhidwin::Socket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  if (!listener.valid() || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.get(), 8) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  vhidwin::Endpoint endpoint{ntohs(address.sin_port), vhidwin::RandomToken()};
  std::string error;
  if (!vhidwin::WriteEndpointFile(m_listenPath, endpoint, error)) return;
  m_token = endpoint.token + "\n";
  m_listenSocket = std::move(listener);
  m_listen = 0;
  m_thread = std::thread([this] { Run(); });
}

CVhidTap::~CVhidTap() {
  if (m_thread.joinable()) {
    // The thread has to end before the members are destroyed, because Run uses the sockets and the
    // frame list.
    vhidwin::SignalWake(m_wakeSender);
    m_thread.join();
  }
  if (m_listen >= 0) ::DeleteFileA(m_listenPath.c_str());
}

void CVhidTap::Run() {
  // Each host and its connection to the box, with what is read from each.
  struct Link {
    vhidwin::Socket host;
    vhidwin::PacketReader fromHost;
    bool greeted = false;
    vhidwin::Socket box;
    vhidwin::PacketReader fromBox;
  };
  std::vector<std::unique_ptr<Link>> links;
  std::vector<std::uint8_t> packet;
  for (;;) {
    std::vector<WSAPOLLFD> fds{{m_wakeReceiver.get(), POLLRDNORM, 0}, {m_listenSocket.get(), POLLRDNORM, 0}};
    for (const auto& link : links) {
      fds.push_back({link->host.get(), POLLRDNORM, 0});
      // Link i owns entries 2 + 2i and 3 + 2i, so link 1 has 4 and 5. Until its box is connected,
      // the host's socket fills the second place to keep this spacing.
      fds.push_back({link->box.valid() ? link->box.get() : link->host.get(), POLLRDNORM, 0});
    }
    if (::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), -1) < 0) break;
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) {
      vhidwin::Socket host(::accept(m_listenSocket.get(), nullptr, nullptr));
      if (host.valid() && vhidwin::SetNonBlocking(host, true)) {
        ++m_connections;
        auto link = std::make_unique<Link>();
        link->host = std::move(host);
        links.push_back(std::move(link));
      }
    }
    // A host accepted in this round has no poll entries yet; the size check leaves it for the next
    // round.
    for (std::size_t i = 0; i < links.size() && 2 + 2 * i < fds.size(); ++i) {
      Link& link = *links[i];
      bool open = true;
      if (fds[2 + 2 * i].revents != 0) {
        open = link.fromHost.Fill(link.host);
        // TCP keeps no packet boundaries, so one read may complete several packets or none.
        while (link.fromHost.Next(packet)) {
          if (!link.greeted) {
            // The host's token for the tap; the tap then connects to the box with the
            // box's own token and hands its greeting on.
            std::string greeting;
            if (!vhidwin::SameToken(std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size()),
                                    m_token)) {
              open = false;
              break;
            }
            link.box = vhidwin::ConnectAndGreet(m_upstream, greeting, link.fromBox, 2000);
            if (!link.box.valid() ||
                !vhidwin::SendPacket(link.host, reinterpret_cast<const std::uint8_t*>(greeting.data()),
                                     greeting.size())) {
              open = false;
              break;
            }
            link.greeted = true;
            // The token ends here: it is neither recorded as a frame nor sent on to the box.
            continue;
          }
          if (packet.size() >= 2 && packet[0] == 0) {
            TapFrame frame{};
            std::copy_n(packet.begin() + 1, std::min<std::size_t>(packet.size() - 1, frame.size()), frame.begin());
            std::lock_guard lock(m_mutex);
            m_frames.push_back(frame);
          }
          if (!vhidwin::SendPacket(link.box, packet.data(), packet.size())) open = false;
        }
      }
      // If the box was connected just above, the second entry still describes the host's socket.
      // Comparing the descriptors keeps the host's events from being taken for the box's.
      if (open && link.box.valid() && fds[3 + 2 * i].revents != 0 && fds[3 + 2 * i].fd == link.box.get()) {
        open = link.fromBox.Fill(link.box);
        while (link.fromBox.Next(packet))
          if (!vhidwin::SendPacket(link.host, packet.data(), packet.size())) open = false;
      }
      if (!open) {
        // One side went away: so does the other.
        links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
        break;  // the poll entries no longer line up; look again
      }
    }
  }
}

}  // namespace velmora::testing

#endif  // _WIN32
