/*
 * Plays the box's side of the socket with a thread of its own, so that a test can open a
 * connection and wait for the greeting in one call. The constructor listens and starts the thread,
 * which greets each host and queues its descriptor; WaitClient takes them out in order of arrival.
 * The queue is the state both threads change, under the mutex. The destructor ends the thread
 * through a pipe before anything it uses goes away.
 */
#pragma once
// A minimal vhid box for the client tests: listens on a socket path, sends a chosen
// greeting to each host that connects and hands the connection to the test.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "common/HidDevice/backends/UniqueFd.h"

namespace velmora::test {

class VhidTestServer {
 public:
  /// An empty greeting sends nothing on connect.
  VhidTestServer(std::string path, std::string greeting) : m_path(std::move(path)), m_greeting(std::move(greeting)) {
    ::unlink(m_path.c_str());
    // A SEQPACKET socket keeps packet borders, so a greeting or report arrives whole.
    m_listen.Reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_path.data(), m_path.size());
    m_ok = m_listen.valid() &&
           ::bind(m_listen.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
           ::listen(m_listen.get(), 8) == 0;
    if (::pipe(m_stop) != 0) m_ok = false;
    // Started last, when the socket and the pipe are ready.
    if (m_ok) m_thread = std::thread([this] { Serve(); });
  }

  ~VhidTestServer() {
    if (m_thread.joinable()) {
      // The thread waits in poll without a time limit; this byte wakes it.
      [[maybe_unused]] auto n = ::write(m_stop[1], "x", 1);
      m_thread.join();
    }
    ::close(m_stop[0]);
    ::close(m_stop[1]);
    ::unlink(m_path.c_str());
  }

  [[nodiscard]] bool ok() const { return m_ok; }

  /// The next accepted connection (already greeted); invalid after timeoutMs.
  UniqueFd WaitClient(int timeoutMs = 2000) {
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_clients.empty(); })) return {};
    UniqueFd fd = std::move(m_clients.front());
    m_clients.pop_front();
    return fd;
  }

 private:
  void Serve() {
    for (;;) {
      pollfd fds[2] = {{m_listen.get(), POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // Checked before accepting, so waiting hosts do not delay the end.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      UniqueFd client(::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client.valid()) continue;
      // Sent before the descriptor is queued, so the greeting always precedes what the test sends.
      if (!m_greeting.empty())
        [[maybe_unused]] auto n = ::send(client.get(), m_greeting.data(), m_greeting.size(), MSG_NOSIGNAL);
      {
        std::lock_guard lock(m_mutex);
        m_clients.push_back(std::move(client));
      }
      m_cv.notify_all();
    }
  }

  std::string m_path;
  std::string m_greeting;
  UniqueFd m_listen;
  int m_stop[2] = {-1, -1};
  bool m_ok = false;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  // Connections no test has taken are closed with the queue.
  std::deque<UniqueFd> m_clients;
};

}  // namespace velmora::test
