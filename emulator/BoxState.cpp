#include "emulator/BoxState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace velmora {
namespace {

#ifdef _WIN32
// Binary, so that the file's bytes are the text's; rename does not replace a file on
// Windows, MoveFileEx does.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_TRUNC | O_BINARY;
int SyncFile(int fd) { return ::_commit(fd); }
int ReplaceFile(const char* from, const char* to) {
  return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}
#else
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
int SyncFile(int fd) { return ::fsync(fd); }
int ReplaceFile(const char* from, const char* to) { return ::rename(from, to); }
#endif

constexpr const char* kHeader = "velmora-boxsim-state 1";
constexpr char kDigits[] = "0123456789ABCDEF";

template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& bytes) {
  std::string text;
  text.reserve(2 * N);
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not written, so it is not accepted either
}

template <std::size_t N>
bool Unhex(const std::string& text, std::array<std::uint8_t, N>& bytes) {
  if (text.size() != 2 * N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

bool ParseSmallInt(const std::string& text, int max, int& value) {
  if (text.empty() || text.size() > 2) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= max;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::string FormatBoxState(const CVirtualBox::State& state) {
  std::string text = std::string(kHeader) + "\n";
  text += "current " + std::to_string(state.currentSlot) + "\n";
  text += "password " + (state.password ? Hex(*state.password) : std::string("none")) + "\n";
  for (int slot = 0; slot < CVirtualBox::kStoringSlotCount; ++slot)
    text += "slot " + std::to_string(slot) + " " + Hex(state.slots[static_cast<std::size_t>(slot)]) + "\n";
  return text;
}

bool ParseBoxState(const std::string& text, CVirtualBox::State& state, std::string& error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    error = "not a box state file (first line must be \"" + std::string(kHeader) + "\")";
    return false;
  }
  CVirtualBox::State parsed;
  bool haveCurrent = false;
  bool havePassword = false;
  std::array<bool, CVirtualBox::kStoringSlotCount> haveSlot{};
  for (int number = 2; std::getline(in, line); ++number) {
    const std::vector<std::string> words = Words(line);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (words.empty()) continue;
    if (words[0] == "current" && words.size() == 2 && !haveCurrent) {
      if (!ParseSmallInt(words[1], CVirtualBox::kSlotCount - 1, parsed.currentSlot)) {
        error = where + "current slot must be 0..10";
        return false;
      }
      haveCurrent = true;
    } else if (words[0] == "password" && words.size() == 2 && !havePassword) {
      if (words[1] != "none") {
        CVirtualBox::PasswordBytes password;
        if (!Unhex(words[1], password)) {
          error = where + "password must be 12 upper-case hex digits or none";
          return false;
        }
        parsed.password = password;
      }
      havePassword = true;
    } else if (words[0] == "slot" && words.size() == 3) {
      int slot = 0;
      if (!ParseSmallInt(words[1], CVirtualBox::kStoringSlotCount - 1, slot) ||
          haveSlot[static_cast<std::size_t>(slot)]) {
        error = where + "slot number must be 0..8, each once";
        return false;
      }
      if (!Unhex(words[2], parsed.slots[static_cast<std::size_t>(slot)])) {
        error = where + "slot block must be 2412 upper-case hex digits";
        return false;
      }
      haveSlot[static_cast<std::size_t>(slot)] = true;
    } else {
      error = where + "unexpected \"" + line.substr(0, 40) + "\"";
      return false;
    }
  }
  for (int slot = 0; slot < CVirtualBox::kStoringSlotCount; ++slot)
    if (!haveSlot[static_cast<std::size_t>(slot)]) {
      error = "slot " + std::to_string(slot) + " is missing";
      return false;
    }
  if (!haveCurrent || !havePassword) {
    error = haveCurrent ? "password line is missing" : "current line is missing";
    return false;
  }
  state = parsed;
  return true;
}

LoadResult LoadBoxState(const std::string& path, CVirtualBox::State& state, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (errno == ENOENT) return LoadResult::Missing;
    error = "cannot read " + path + ": " + std::strerror(errno);
    return LoadResult::Invalid;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (!ParseBoxState(text.str(), state, error)) {
    error = path + ": " + error;
    return LoadResult::Invalid;
  }
  return LoadResult::Loaded;
}

bool SaveBoxState(const std::string& path, const CVirtualBox::State& state, std::string& error) {
  const std::string text = FormatBoxState(state);
  const std::string temp = path + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), kCreateFlags, 0600);
  if (fd < 0) {
    error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool ok = written == text.size() && SyncFile(fd) == 0;
  const int savedErrno = errno;
  ::close(fd);
  if (!ok || ReplaceFile(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(ok ? errno : savedErrno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace velmora
