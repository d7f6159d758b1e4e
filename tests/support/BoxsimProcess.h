#pragma once
// CBoxsimProcess: velmora-boxsim, the daemon that serves one emulated box on a vhid
// socket, run as a child process from its start (which waits for its "ready <socket>"
// line) to its end. The tests of the device link, the CLI and the daemon itself, the
// benchmarks over a socket and the soak runner start their boxes with it.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace velmora::testing {

/// The built velmora-boxsim; the environment variable VELMORA_BOXSIM names another.
[[nodiscard]] std::string BoxsimPath();

class CBoxsimProcess {
 public:
  explicit CBoxsimProcess(std::string program = BoxsimPath()) : m_program(std::move(program)) {}
  /// Ends the program as Stop does.
  ~CBoxsimProcess();
  CBoxsimProcess(const CBoxsimProcess&) = delete;
  CBoxsimProcess& operator=(const CBoxsimProcess&) = delete;

  /// Where the program's error output goes from the next start: appended to the file
  /// path, so that a long run never fills a pipe. Empty (the default): with its
  /// standard output, into the error text of Start and the lines of ReadLine.
  void SetErrorLog(std::string path) { m_errorLog = std::move(path); }

  /// Starts the program with args and waits for its "ready <socket>" line. False (with
  /// the program's output in error, and the program ended) when it did not become ready
  /// within 10 s.
  [[nodiscard]] bool Start(const std::vector<std::string>& args, std::string& error);
  /// Starts it serving one box called name on a private temporary folder of its own,
  /// removed after the program ended when this object goes; args are added. As Start.
  [[nodiscard]] bool StartPrivate(const std::string& name, const std::vector<std::string>& args,
                                  std::string& error) {
    m_privateFolder = std::make_unique<CTempDir>("velmora-boxsim");
    std::vector<std::string> all{"--dir", m_privateFolder->Path(), "--name", name};
    all.insert(all.end(), args.begin(), args.end());
    return Start(all, error);
  }
  /// Ends it (SIGTERM; on Windows the end of its input) and waits for it; answers its
  /// exit code, -1 when it did not exit normally or was not running.
  int Stop();
  [[nodiscard]] bool Running() const {
#ifdef _WIN32
    return m_process != nullptr;
#else
    return m_pid > 0;
#endif
  }
  [[nodiscard]] const std::string& SocketPath() const { return m_socket; }

#ifndef _WIN32
  /// Starts the program with args without waiting for anything: for the tests of the
  /// program itself, which read its lines. False when it could not be started.
  [[nodiscard]] bool Launch(const std::vector<std::string>& args);
  /// The next line the program wrote (without its line end); empty when timeoutMs
  /// passed first; the rest of its output without a line end once it has ended.
  [[nodiscard]] std::string ReadLine(int timeoutMs = 5000);
  void Signal(int signalNumber) const;
  /// Waits for its end; its exit code, -1 when it did not exit normally.
  int Wait();
#endif

 private:
  std::string m_program;
  std::string m_errorLog;
  // Removed with the object, after its destructor has ended the program.
  std::unique_ptr<CTempDir> m_privateFolder;
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_buffer;
  std::string m_socket;
#ifdef _WIN32
  // The process, our end of its standard input (closing it ends the box: --stop-on-eof)
  // and of its output.
  void* m_process = nullptr;
  void* m_stdin = nullptr;
  void* m_output = nullptr;
#endif
};

}  // namespace velmora::testing
