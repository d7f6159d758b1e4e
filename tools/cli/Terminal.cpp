#include "tools/cli/Terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>

namespace velmora::cli {
namespace {

// One line of standard input without its line end; nothing at end of input.
std::optional<std::string> ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) {
    if (line.empty()) return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

#ifdef _WIN32
bool StdinIsTerminal() { return ::_isatty(::_fileno(stdin)) != 0; }

// Turns the console's echo off for its lifetime (and back on, even on an early return).
class CEchoOff {
 public:
  CEchoOff() : m_console(::GetStdHandle(STD_INPUT_HANDLE)) {
    if (m_console == INVALID_HANDLE_VALUE || !::GetConsoleMode(m_console, &m_saved)) return;
    m_active = ::SetConsoleMode(m_console, m_saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  }
  ~CEchoOff() {
    if (m_active) {
      ::SetConsoleMode(m_console, m_saved);
      std::cerr << std::endl;  // the line end the user typed was not shown
    }
  }
  CEchoOff(const CEchoOff&) = delete;
  CEchoOff& operator=(const CEchoOff&) = delete;
  [[nodiscard]] bool Active() const { return m_active; }

 private:
  HANDLE m_console;
  DWORD m_saved = 0;
  bool m_active = false;
};
#else
bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

// Turns terminal echo off for its lifetime (and back on, even on an early return).
class CEchoOff {
 public:
  CEchoOff() {
    if (::tcgetattr(STDIN_FILENO, &m_saved) != 0) return;
    termios quiet = m_saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // ECHONL still shows the Enter key's line feed, so later output starts on a new line.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH drops what was typed before the echo went off. The destructor restores only after
    // this call succeeded.
    m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~CEchoOff() {
    if (m_active) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
  }
  CEchoOff(const CEchoOff&) = delete;
  CEchoOff& operator=(const CEchoOff&) = delete;
  [[nodiscard]] bool Active() const { return m_active; }

 private:
  termios m_saved{};
  bool m_active = false;
};
#endif

}  // namespace

ConfirmAnswer Confirm(std::string_view question, bool assumeYes) {
  if (assumeYes) return ConfirmAnswer::Yes;
  if (!StdinIsTerminal()) return ConfirmAnswer::NoTerminal;
  std::cerr << question << " [y/N] " << std::flush;
  const std::optional<std::string> answer = ReadLine();
  if (!answer) return ConfirmAnswer::No;
  return (*answer == "y" || *answer == "Y" || *answer == "yes" || *answer == "Yes" ||
          *answer == "YES")
             ? ConfirmAnswer::Yes
             : ConfirmAnswer::No;
}

std::optional<std::string> ReadSecret(std::string_view prompt, bool fromStdin,
                                      std::string& error) {
  if (fromStdin) {
    std::optional<std::string> line = ReadLine();
    if (!line) error = "No password on standard input";
    return line;
  }
  if (!StdinIsTerminal()) {
    error = "No terminal to read the password from (use --password-stdin)";
    return std::nullopt;
  }
  // Echo goes off before the prompt shows: turning it off discards what was typed
  // before, so a password typed as soon as the prompt appears must find it off already.
  CEchoOff echoOff;
  if (!echoOff.Active()) {
    error = "Cannot turn off the terminal echo; the password is not read";
    return std::nullopt;
  }
  std::cerr << prompt << std::flush;
  std::optional<std::string> line = ReadLine();
  if (!line) error = "No password entered";
  return line;
}

void WipeSecret(std::string& secret) {
  // Writes through volatile must be kept by the compiler; plain writes just before clear() could
  // be optimised away.
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

}  // namespace velmora::cli
