/*
 * Turns printf-style calls into finished lines and passes them to one process-wide sink. LogError
 * and LogTrace format the message into a local string first; Deliver then takes the sink mutex and
 * calls the installed sink, or the default one when none is set. LogError also shortens the
 * compiler's function text and the source path, so that its line ends in operation, file and line
 * number.
 */
#include "common/HidDevice/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace velmora {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

// Call only with SinkMutex held. As a function-local static the sink is built on first use, so
// logging during static initialisation works too.
LogSink& CurrentSink() {
  static LogSink sink;
  return sink;
}

// stderr, plus the file VELMORA_LOG names. Called with the sink mutex held, so lines
// of different threads never interleave.
void DefaultSink(LogKind kind, std::string_view line) {
  if (kind == LogKind::Trace && !TraceTextsEnabled()) return;
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  AppendToLogVariableFile(line);
}

// The mutex is not recursive and stays held while the sink runs, so a sink must not log or call
// SetLogSink.
void Deliver(LogKind kind, std::string_view line) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (CurrentSink())
    CurrentSink()(kind, line);
  else
    DefaultSink(kind, line);
}

std::string FormatMessage(const char* format, std::va_list args) {
  std::vector<char> buffer(kLogMessageLimit + 1);
  int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  if (n < 0) return {};
  // vsnprintf returns the full length even when it cut the text: for 12000 characters n is 12000,
  // but only 10240 are in the buffer.
  return std::string(buffer.data(), static_cast<std::size_t>(std::min(n, kLogMessageLimit)));
}

std::string_view BaseName(const char* file) {
  std::string_view path(file != nullptr ? file : "");
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool TraceTextsEnabled() {
  // Read once per process: a later change of this variable has no effect, unlike VELMORA_LOG,
  // which is looked up at each append.
  static const bool enabled = [] {
    const char* value = std::getenv("VELMORA_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return enabled;
}

void AppendToLogVariableFile(std::string_view line) {
  const char* logFile = std::getenv("VELMORA_LOG");
  if (logFile == nullptr || *logFile == '\0') return;
  if (std::FILE* file = std::fopen(logFile, "a")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  // Swapped under the lock, so Deliver is no longer running the previous sink once this returns.
  LogSink previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}

// For example "int velmora::CHidBase::Write(const std::uint8_t*, int)" is cut to "int
// velmora::CHidBase::Write", then to "velmora::CHidBase::Write", and ends as "CHidBase::Write".
std::string QualifiedOperationName(std::string_view prettyFunction) {
  // Clang spells an anonymous namespace "(anonymous namespace)", GCC "{anonymous}": take
  // GCC's, whose brackets and lack of spaces the cuts below pass over.
  std::string spelled(prettyFunction);
  constexpr std::string_view kClangAnonymous = "(anonymous namespace)";
  for (std::size_t at; (at = spelled.find(kClangAnonymous)) != std::string::npos;)
    spelled.replace(at, kClangAnonymous.size(), "{anonymous}");
  const std::string_view pretty = spelled;
  // Cut the parameter list: the first '(' outside template brackets.
  int depth = 0;
  std::size_t end = pretty.size();
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    char c = pretty[i];
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (c == '(' && depth == 0) {
      end = i;
      break;
    }
  }
  std::string_view head = pretty.substr(0, end);
  // Drop the return type: the name starts after the last space outside brackets.
  depth = 0;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char c = head[i];
    // Counting brackets keeps a space between template arguments from being taken for the end of
    // the return type.
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (c == ' ' && depth == 0) begin = i + 1;
  }
  std::string_view name = head.substr(begin);
  // Drop leading namespaces (velmora::, nested lower-case ones, anonymous ones); class
  // names start with a capital letter.
  for (;;) {
    const std::size_t colon = name.find("::");
    // The last component has no "::" after it, so a lower-case function name survives:
    // "velmora::run" gives "run".
    if (colon == std::string_view::npos) break;
    const std::string_view part = name.substr(0, colon);
    const bool isNamespace =
        part == "{anonymous}" ||
        (!part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }));
    if (!isNamespace) break;
    name.remove_prefix(colon + 2);
  }
  return std::string(name);
}

void LogError(const char* function, const char* file, int line, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string message = FormatMessage(format, args);
  va_end(args);
  std::string operation = QualifiedOperationName(function != nullptr ? function : "");
  std::string_view base = BaseName(file);

  std::string text;
  text.reserve(message.size() + operation.size() + base.size() + 16);
  text.append(message).append(" ").append(operation).append(" ").append(base);
  text.append(":").append(std::to_string(line)).append("\n");
  Deliver(LogKind::Error, text);
}

void LogTrace(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string message = FormatMessage(format, args);
  va_end(args);
  Deliver(LogKind::Trace, message);
}

}  // namespace velmora
