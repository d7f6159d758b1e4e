#include "common/HidDevice/BoxLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

constexpr std::size_t kMaxReadableChars = 80;
constexpr std::size_t kMaxHolderText = 200;

// FNV-1a, 64 bits: stable across runs and programs, which std::hash need not be.
std::uint64_t PathHash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool IsSafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

#ifndef _WIN32
std::string SystemReason(int error) { return std::strerror(error); }

// A folder only this user can reach: a real folder (not a link), owned by this user,
// with no access for group or others.
bool CheckPrivateFolder(const std::string& folder, std::string& error) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    error = folder + ": " + SystemReason(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    error = folder + " belongs to another user";
    return false;
  }
  if ((info.st_mode & 077) != 0) {
    error = folder + " can be reached by other users (its mode must be 0700)";
    return false;
  }
  return true;
}

bool ProcessLives(int pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
#endif

}  // namespace

std::string BoxLockHolder::Text() const {
  if (pid <= 0) return {};
  const std::string name = description.empty() ? std::string("another program") : description;
  return name + " (process " + std::to_string(pid) + ")";
}

CBoxLock::~CBoxLock() { Release(); }

std::string CBoxLock::LockFileName(std::string_view devicePath) {
#ifdef _WIN32
  // Windows device paths are compared without regard to letter case.
  std::string key(devicePath);
  for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
#else
  const std::string_view key = devicePath;
#endif
  std::string readable;
  for (const char c : key) {
    if (readable.size() == kMaxReadableChars) break;
    const char safe = IsSafeChar(c) ? c : '_';
    // Runs of unsafe characters ("/dev/" -> "_dev_") become one mark.
    if (safe == '_' && !readable.empty() && readable.back() == '_') continue;
    readable += safe;
  }
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(PathHash(key)));
  return "velmora-box-" + readable + "-" + hash + ".lock";
}

std::string CBoxLock::LockKey(std::string_view devicePath) {
  std::size_t fileAt = 0;
  const std::size_t colon = devicePath.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      std::all_of(devicePath.begin(), devicePath.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](char c) { return c >= 'a' && c <= 'z'; })) {
    fileAt = colon + 1;
  }
  const std::string_view file = devicePath.substr(fileAt);
  if (file.empty() || file.front() != '/') return std::string(devicePath);
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(std::filesystem::path(file), ec);
  if (ec) return std::string(devicePath);
  return std::string(devicePath.substr(0, fileAt)) + canonical.string();
}

#ifndef _WIN32

std::string CBoxLock::RuntimeFolder(std::string& error) {
  error.clear();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::error_code ec;
    if (std::filesystem::is_directory(runtime, ec)) return runtime;
  }
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  const std::string folder = (temp / ("velmora-" + std::to_string(::geteuid()))).string();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder + ": " + SystemReason(errno);
    return {};
  }
  if (!CheckPrivateFolder(folder, error)) return {};
  return folder;
}

bool CBoxLock::TryLock(int fd, BoxLockMode mode) {
  const int operation = (mode == BoxLockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (;;) {
    if (::flock(fd, operation) == 0) return true;
    if (errno != EINTR) return false;
  }
}

BoxLockResult CBoxLock::Acquire(std::string_view devicePath, BoxLockMode mode, int timeoutMs,
                                std::string_view who, const std::function<bool()>& stop) {
  Release();
  m_holder = {};
  m_error.clear();
  std::string folder = m_folder;
  if (folder.empty()) {
    folder = RuntimeFolder(m_error);
    if (folder.empty()) return BoxLockResult::Failed;
  }
  m_path = folder + "/" + LockFileName(LockKey(devicePath));
  const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    m_error = m_path + ": " + SystemReason(errno);
    return BoxLockResult::Failed;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (TryLock(fd, mode)) break;
    if (errno != EWOULDBLOCK) {
      m_error = m_path + ": " + SystemReason(errno);
      ::close(fd);
      return BoxLockResult::Failed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ReadHolder(fd);
      ::close(fd);
      return BoxLockResult::Busy;
    }
    if (stop && stop()) {
      ::close(fd);
      return BoxLockResult::Interrupted;
    }
    const auto pause = std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(kPollMs), deadline - now);
    std::this_thread::sleep_for(pause);
  }
  m_fd = fd;
  m_mode = mode;
  if (mode == BoxLockMode::Exclusive) WriteHolder(who);
  return BoxLockResult::Acquired;
}

void CBoxLock::Release() {
  if (m_fd < 0) return;
  // Emptied before unlocking: a waiter never reads a holder that is gone.
  if (m_mode == BoxLockMode::Exclusive) (void)::ftruncate(m_fd, 0);
  (void)::flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
}

void CBoxLock::WriteHolder(std::string_view who) {
  std::string text = std::to_string(::getpid()) + " " + std::string(who.substr(0, kMaxHolderText)) + "\n";
  if (::ftruncate(m_fd, 0) != 0) return;
  // The text only helps a waiter word its message; the lock holds without it.
  (void)::pwrite(m_fd, text.data(), text.size(), 0);
}

void CBoxLock::ReadHolder(int fd) {
  char buffer[kMaxHolderText + 32] = {};
  const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (got <= 0) return;
  std::string text(buffer, static_cast<std::size_t>(got));
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) return;  // written half, or not by a holder
  text.resize(end);
  char* after = nullptr;
  const long pid = std::strtol(text.c_str(), &after, 10);
  if (after == text.c_str() || pid <= 0 || pid > 0x7FFFFFFF) return;
  // The text of a holder that died without emptying it names no one.
  if (!ProcessLives(static_cast<int>(pid))) return;
  m_holder.pid = static_cast<int>(pid);
  std::string description = text.substr(static_cast<std::size_t>(after - text.c_str()));
  while (!description.empty() && description.front() == ' ') description.erase(description.begin());
  for (char& c : description) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  m_holder.description = std::move(description);
}

#endif  // !_WIN32; the Windows lock is BoxLockWindows.cpp

}  // namespace velmora
