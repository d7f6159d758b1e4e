#pragma once
// CBoxsimChild: one velmora-boxsim process serving a virtual box on a vhid socket, from
// its start (which waits for the "ready <socket>" line) to SIGTERM.

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmora {

class CBoxsimChild {
 public:
  /// program: the velmora-boxsim executable; logPath: where its error output goes.
  CBoxsimChild(std::string program, std::string logPath)
      : m_program(std::move(program)), m_logPath(std::move(logPath)) {}
  ~CBoxsimChild() { Stop(); }
  CBoxsimChild(const CBoxsimChild&) = delete;
  CBoxsimChild& operator=(const CBoxsimChild&) = delete;

  /// Starts the program with args and waits up to 10 s for its ready line. False with
  /// the program's output in error otherwise.
  [[nodiscard]] bool Start(const std::vector<std::string>& args, std::string& error);
  /// Ends it with SIGTERM and waits for it; its exit code, -1 when it did not exit
  /// normally or was not running.
  int Stop();
  [[nodiscard]] bool Running() const { return m_pid > 0; }
  [[nodiscard]] const std::string& SocketPath() const { return m_socket; }

 private:
  std::string m_program;
  std::string m_logPath;
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_socket;
};

}  // namespace velmora
