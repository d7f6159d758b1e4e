#include "tools/cli/CliLog.h"


#include <cstdio>
#include <ctime>
#include <iostream>
#include <utility>

#include "common/Platform.h"
#include "settings/AppPaths.h"

namespace velmora::cli {
namespace {

// "2026-12-22T11:50:01Z velmora-cli[4242] backup: " before each line of the file, so
// that the runs of many commands in one file can be told apart.
std::string LinePrefix(const std::string& command) {
  const std::time_t now = std::time(nullptr);
  const std::tm utc = platform::UtcTime(now);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string prefix = std::string(stamp) + " velmora-cli[" + std::to_string(platform::ProcessId()) + "]";
  if (!command.empty()) prefix += " " + command;
  return prefix + ": ";
}

void ToStderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string CCliLog::DefaultPath() {
  const AppPaths paths = AppPaths::LocateForCurrentUser();
  return paths.dataFolder.empty() ? std::string() : paths.dataFolder + "/" + kLogFileName;
}

CCliLog::CCliLog(Verbosity verbosity, std::string command)
    : m_verbosity(verbosity), m_command(std::move(command)) {
  const AppPaths paths = AppPaths::LocateForCurrentUser();
  if (!paths.dataFolder.empty()) {
    // The data folder is made only when there is a line to keep.
    m_pFile = std::make_unique<CLogFile>(paths.dataFolder + "/" + kLogFileName,
                                         CLogFile::kDefaultLimitBytes,
                                         [paths] { return paths.CreateDataFolder(); });
  }
  m_previous = SetLogSink([this](LogKind kind, std::string_view line) { Write(kind, line); });
}

CCliLog::~CCliLog() { SetLogSink(std::move(m_previous)); }

// Called under the log's lock: lines of the receive thread and the command's thread
// never interleave.
void CCliLog::Write(LogKind kind, std::string_view line) {
  if (kind == LogKind::Trace && !TraceTextsEnabled()) return;
  AppendToLogVariableFile(line);
  if (m_verbosity == Verbosity::Verbose) ToStderr(line);
  bool kept = false;
  if (m_pFile && !m_fileFailed) {
    // One line per entry in the file, also for trace texts that end without a line end.
    std::string entry = LinePrefix(m_command) + std::string(line);
    if (entry.back() != '\n') entry += '\n';
    kept = m_pFile->Append(entry);
    if (!kept) {
      m_fileFailed = true;
      if (m_verbosity != Verbosity::Quiet) {
        std::cerr << "velmora-cli: the log file " << m_pFile->Path() << " cannot be written ("
                  << m_pFile->Error() << "); the box's log lines follow here" << std::endl;
      }
    }
  }
  // With no file to keep it, a line is shown rather than lost; trace texts were asked
  // for with VELMORA_TRACE=1 and are shown too (not under -q, and not twice under -v).
  if ((!kept || kind == LogKind::Trace) && m_verbosity == Verbosity::Normal) ToStderr(line);
}

}  // namespace velmora::cli
