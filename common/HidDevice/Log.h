#pragma once
// Error log and trace texts of the device link.
//
// An error is one line "<message> <operation> <file>:<line>\n": the message is formatted
// printf-style into at most 10240 characters, the operation is the qualified name of the
// function that logs ("CHidBase::OpenDevice"), the file is the base name of the source
// file. Errors go to stderr and, when the environment variable VELMORA_LOG names a file,
// are appended to it as well.
//
// Trace texts (messages that end in "\n", such as "ERROR - OnConnectDevice failed.\n")
// are written the same way but only when VELMORA_TRACE=1; otherwise they go nowhere.
//
// Tests replace the sink to see both kinds of lines; the sink is swapped and called
// under one lock, so logging from the receive thread and the caller's thread is safe.

#include <functional>
#include <string>
#include <string_view>

namespace velmora {

enum class LogKind { Error, Trace };

/// Receives every finished line (error lines end in "\n", trace texts are as given).
using LogSink = std::function<void(LogKind kind, std::string_view line)>;

/// Largest formatted message in characters; longer messages are cut.
inline constexpr int kLogMessageLimit = 10240;

/// Installs sink and returns the previous one. An empty sink restores the default
/// (stderr, VELMORA_LOG file, traces only with VELMORA_TRACE=1).
LogSink SetLogSink(LogSink sink);

/// True when VELMORA_TRACE=1: trace texts are wanted. A sink of its own uses this to
/// treat traces as the default sink does.
[[nodiscard]] bool TraceTextsEnabled();

/// Appends line to the file VELMORA_LOG names (nothing when it is unset or empty), as
/// the default sink does; for sinks of their own that keep that variable working.
void AppendToLogVariableFile(std::string_view line);

/// "velmora::CHidBase::OpenDevice(std::string_view)" style text -> "CHidBase::OpenDevice".
[[nodiscard]] std::string QualifiedOperationName(std::string_view prettyFunction);

/// Writes one error line. function is the compiler's pretty function name.
void LogError(const char* function, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/// Writes one trace text (formatted printf-style, at most 10240 characters).
void LogTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velmora

/// Logs an error with the calling operation, source file and line.
#define VELMORA_LOG_ERROR(...) ::velmora::LogError(__PRETTY_FUNCTION__, __FILE__, __LINE__, __VA_ARGS__)
/// Emits a trace text.
#define VELMORA_TRACE(...) ::velmora::LogTrace(__VA_ARGS__)
