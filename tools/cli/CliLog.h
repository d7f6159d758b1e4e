#pragma once
// CCliLog: where velmora-cli puts the device link's log lines ("WaitTimeout. cmd=0x96
// ..."). They are the program's record of what went wrong on the wire, not messages
// for the user, so they go to the log file "velmora-cli.log" in the user's data folder
// (made at the first line: a command that logs nothing creates nothing), each with the
// time, the process and the command. -v also shows them on stderr as they come; a
// file that cannot be written is said once and its lines then go to stderr (not under
// -q). VELMORA_LOG still receives a copy; trace texts need VELMORA_TRACE=1 as before and
// are then shown on stderr as well as kept in the file.

#include <memory>
#include <string>
#include <string_view>

#include "common/HidDevice/Log.h"
#include "common/HidDevice/LogFile.h"
#include "tools/cli/CliCommon.h"

namespace velmora::cli {

inline constexpr char kLogFileName[] = "velmora-cli.log";

class CCliLog {
 public:
  /// Installs the sink for a run of command (the subcommand's words, "presets list").
  /// With no data folder known the lines go to stderr, as they did without a file.
  CCliLog(Verbosity verbosity, std::string command);
  /// Puts the previous sink back.
  ~CCliLog();
  CCliLog(const CCliLog&) = delete;
  CCliLog& operator=(const CCliLog&) = delete;

  /// The data folder's "velmora-cli.log"; empty when there is no data folder.
  [[nodiscard]] static std::string DefaultPath();

 private:
  void Write(LogKind kind, std::string_view line);

  Verbosity m_verbosity;
  std::string m_command;
  std::unique_ptr<CLogFile> m_pFile;
  bool m_fileFailed = false;
  LogSink m_previous;
};

}  // namespace velmora::cli
