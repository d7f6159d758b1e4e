// Running programs from the tests on Windows: CreateProcess with pipes for the three
// standard streams. There are no pseudo-terminals: RunInTerminal reports that it cannot
// run, and the tests that need a terminal skip themselves there.
#include "tests/support/Process.h"

#ifdef _WIN32

#include <windows.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

namespace velmora::testing {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// One argument quoted the way the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The child's environment block: ours with the options' changes (names compared
// without regard to case, as Windows does).
std::wstring EnvironmentBlock(const ProcessOptions& options) {
  struct Less {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return ::_wcsicmp(a.c_str(), b.c_str()) < 0; }
  };
  std::map<std::wstring, std::wstring, Less> vars;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
    const std::wstring entry(e);
    const std::size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
    if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  ::FreeEnvironmentStringsW(block);
  for (const auto& name : options.unsetEnv) vars.erase(Wide(name));
  for (const auto& [name, value] : options.env) vars[Wide(name)] = Wide(value);
  std::wstring out;
  for (const auto& [name, value] : vars) out += name + L"=" + value + L'\0';
  return out + L'\0';
}

// The program's standard streams are text streams: Windows ends their lines with "\r\n",
// which the tests compare as the "\n" they expect everywhere.
void ReadAll(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
  std::string text;
  text.reserve(into.size());
  for (std::size_t i = 0; i < into.size(); ++i) {
    if (into[i] == '\r' && i + 1 < into.size() && into[i + 1] == '\n') continue;
    text += into[i];
  }
  into = std::move(text);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!::CreatePipe(&inRead, &inWrite, &inherit, 0) || !::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !::CreatePipe(&errRead, &errWrite, &inherit, 0))
    throw std::runtime_error("CreatePipe failed");
  // Our ends stay ours.
  ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

  std::wstring commandLine = Quoted(Wide(program));
  for (const auto& arg : args) commandLine += L" " + Quoted(Wide(arg));
  std::wstring environment = EnvironmentBlock(options);
  const std::wstring folder = Wide(options.workingFolder);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  // Under a loaded Wine a start fails now and then and works when tried again: the
  // harness tries three times before it reports the program as not started.
  BOOL started = FALSE;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) ::Sleep(200);
    started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                               folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    if (!started) startError = ::GetLastError();
  }
  ::CloseHandle(inRead);
  ::CloseHandle(outWrite);
  ::CloseHandle(errWrite);
  ProcessResult result;
  if (!started) {
    ::CloseHandle(inWrite);
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    result.exitCode = 127;
    result.err = "cannot start " + program + " (error " + std::to_string(startError) + ")";
    return result;
  }
  std::thread outReader([&] { ReadAll(outRead, result.out); });
  std::thread errReader([&] { ReadAll(errRead, result.err); });
  std::thread writer([&] {
    std::size_t written = 0;
    while (written < options.stdinText.size()) {
      DWORD n = 0;
      if (!::WriteFile(inWrite, options.stdinText.data() + written,
                       static_cast<DWORD>(options.stdinText.size() - written), &n, nullptr))
        break;
      written += n;
    }
    ::CloseHandle(inWrite);
  });
  if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeoutMs)) == WAIT_TIMEOUT) {
    result.timedOut = true;
    ::TerminateProcess(process.hProcess, 137);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  writer.join();
  outReader.join();
  errReader.join();
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  result.exitCode = static_cast<int>(code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  ::CloseHandle(outRead);
  ::CloseHandle(errRead);
  return result;
}

ProcessResult RunInTerminal(const std::string&, const std::vector<std::string>&,
                            const std::vector<TerminalExchange>&, const ProcessOptions&) {
  ProcessResult result;
  result.err = "no pseudo-terminals on Windows";
  return result;
}

}  // namespace velmora::testing

#endif  // _WIN32
