// velmora-boxsim.exe on Windows, started with CreateProcess and ended by closing its
// standard input (--stop-on-eof), since a console event cannot be sent to it from here.
#include "tests/support/BoxsimProcess.h"

#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

namespace velmora::testing {
namespace {

// The detour through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9 becomes
// the character 0x00E9, not 0xFFE9.
std::wstring Wide(const std::string& text) {
  std::wstring out;
  for (char c : text) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}

std::wstring Quoted(const std::string& arg) { return L"\"" + Wide(arg) + L"\""; }

}  // namespace

CBoxsimProcess::~CBoxsimProcess() { Stop(); }

bool CBoxsimProcess::Start(const std::vector<std::string>& args, std::string& error) {
  // Both pipes are created inheritable and our two ends are then taken out of inheritance. If the
  // child inherited inWrite, closing our copy would not end its standard input and --stop-on-eof
  // would never act.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite;
  if (!::CreatePipe(&inRead, &inWrite, &inherit, 0) || !::CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    error = "CreatePipe failed";
    return false;
  }
  ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = Quoted(m_program) + L" --stop-on-eof";
  for (const auto& arg : args) commandLine += L" " + Quoted(arg);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = outWrite;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer. Our copies of the
  // child's ends are closed right after, so that the output pipe breaks when the child ends.
  const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
  ::CloseHandle(inRead);
  ::CloseHandle(outWrite);
  if (!started) {
    ::CloseHandle(inWrite);
    ::CloseHandle(outRead);
    error = "cannot start " + m_program;
    return false;
  }
  ::CloseHandle(process.hThread);
  // The handles are members from here on, so Stop releases them even when the wait below fails.
  m_process = process.hProcess;
  m_stdin = inWrite;
  m_output = outRead;

  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string::npos) {
      std::string line = text.substr(0, newline);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Only the first line decides: "ready abc" sets m_socket to "abc", while another first line
      // ends the wait and is quoted in the error.
      if (line.rfind("ready ", 0) == 0) {
        m_socket = line.substr(6);
        return true;
      }
      break;
    }
    // ReadFile on an empty pipe would block past the deadline, so the pipe is peeked first and
    // only what is already there is read.
    DWORD available = 0;
    if (!::PeekNamedPipe(outRead, nullptr, 0, nullptr, &available, nullptr)) break;  // it ended
    if (available == 0) {
      ::Sleep(20);
      continue;
    }
    char chunk[512];
    DWORD n = 0;
    if (!::ReadFile(outRead, chunk, std::min<DWORD>(available, sizeof chunk), &n, nullptr) || n == 0) break;
    text.append(chunk, n);
  }
  error = "velmora-boxsim did not start: " + text;
  return false;
}

// The input is closed before the wait, because that is what asks the program to end. Each handle
// is cleared once closed, so a second call, such as the destructor's, does nothing and returns -1.
int CBoxsimProcess::Stop() {
  int code = -1;
  if (m_stdin != nullptr) {
    ::CloseHandle(static_cast<HANDLE>(m_stdin));
    m_stdin = nullptr;
  }
  if (m_process != nullptr) {
    HANDLE process = static_cast<HANDLE>(m_process);
    if (::WaitForSingleObject(process, 10000) == WAIT_TIMEOUT) ::TerminateProcess(process, 137);
    DWORD exitCode = 0;
    if (::GetExitCodeProcess(process, &exitCode)) code = static_cast<int>(exitCode);
    ::CloseHandle(process);
    m_process = nullptr;
  }
  if (m_output != nullptr) {
    ::CloseHandle(static_cast<HANDLE>(m_output));
    m_output = nullptr;
  }
  return code;
}

}  // namespace velmora::testing

#endif  // _WIN32
