#pragma once
// Questions and secrets on the terminal. velmora-cli asks only when standard input is
// a terminal; a script answers questions with --yes and hands passwords over with
// --password-stdin. A password is never taken from the command line (other users can
// read it there), never echoed and never printed.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::cli {

enum class ConfirmAnswer { Yes, No, NoTerminal };

/// Yes at once when assumeYes; otherwise asks question with "[y/N]" on the terminal
/// (stderr, answer on stdin). NoTerminal when standard input is not a terminal.
[[nodiscard]] ConfirmAnswer Confirm(std::string_view question, bool assumeYes);

/// A secret: one line of standard input when fromStdin (the line end removed),
/// otherwise typed on the terminal without echo after prompt. Nothing when standard
/// input ended, or is not a terminal and fromStdin is false (error then says why).
[[nodiscard]] std::optional<std::string> ReadSecret(std::string_view prompt, bool fromStdin,
                                                    std::string& error);

/// Overwrites the characters of a secret before it is released.
void WipeSecret(std::string& secret);

/// A secret that is wiped when it goes out of scope.
class CSecret {
 public:
  CSecret() = default;
  explicit CSecret(std::string text) : m_text(std::move(text)) {}
  ~CSecret() { WipeSecret(m_text); }
  CSecret(const CSecret&) = delete;
  CSecret& operator=(const CSecret&) = delete;
  CSecret(CSecret&& other) noexcept : m_text(std::move(other.m_text)) { WipeSecret(other.m_text); }
  CSecret& operator=(CSecret&& other) noexcept {
    WipeSecret(m_text);
    m_text = std::move(other.m_text);
    WipeSecret(other.m_text);
    return *this;
  }
  [[nodiscard]] const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

}  // namespace velmora::cli
