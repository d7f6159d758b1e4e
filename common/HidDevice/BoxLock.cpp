#include "common/HidDevice/BoxLock.h"

#include "common/HidDevice/BoxLockSystem.h"
#include "common/HidDevice/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

constexpr std::size_t kMaxReadableChars = 80;

// FNV-1a, 64 bits: stable across runs and programs, which std::hash need not be.
std::uint64_t PathHash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    // Without the cast, a signed char above 0x7F would be sign-extended and change the hash
    // between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool IsSafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// Control characters of text from another process (a terminal's escapes among them)
// become '?'.
std::string SafeText(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

#ifndef _WIN32
std::string SystemReason(int error) { return std::strerror(error); }

// A folder only this user can reach: a real folder (not a link), owned by this user,
// with no access for group or others.
bool CheckPrivateFolder(const std::string& folder, std::string& error) {
  // lstat looks at the link itself, so a link to a folder fails the S_ISDIR test below.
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

// The process holding an exclusive flock on the file open as fd, from the kernel's list
// of locks: its pid, 0 when the list names none (readers hold it, or nobody), nothing
// when the list cannot be read.
std::optional<int> KernelWriter(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", static_cast<unsigned>(major(info.st_dev)),
                static_cast<unsigned>(minor(info.st_dev)), static_cast<unsigned long long>(info.st_ino));
  std::FILE* list = std::fopen("/proc/locks", "re");
  if (list == nullptr) return std::nullopt;
  int writer = 0;
  char line[256];
  // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:10953880 0 EOF"; waiters ("1: -> FLOCK ...")
  // hold nothing.
  while (writer == 0 && std::fgets(line, sizeof line, list) != nullptr) {
    char type[16] = {};
    char kind[16] = {};
    char access[16] = {};
    char file[64] = {};
    long pid = 0;
    if (std::sscanf(line, "%*[0-9]: %15s %15s %15s %ld %63s", type, kind, access, &pid, file) != 5) continue;
    if (std::strcmp(type, "FLOCK") == 0 && std::strcmp(access, "WRITE") == 0 && std::strcmp(file, id) == 0 &&
        pid > 0 && pid <= 0x7FFFFFFF) {
      writer = static_cast<int>(pid);
    }
  }
  std::fclose(list);
  return writer;
}

// The program name of a process as the kernel keeps it ("velmora-cli"); empty when it
// cannot be read.
std::string ProgramName(int pid) {
  std::FILE* comm = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re");
  if (comm == nullptr) return {};
  char name[64] = {};
  const bool read = std::fgets(name, sizeof name, comm) != nullptr;
  std::fclose(comm);
  if (!read) return {};
  std::string text(name);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return SafeText(std::move(text));
}

// A descriptor on the file that stands for the box, and what may be done with it.
struct OpenedLock {
  int fd = -1;
  bool textFile = false;
  bool writable = false;
};

constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

// The device node itself. flock needs no particular access, so a node that may only be
// written is opened for writing; a node is never written to here, nor read.
OpenedLock OpenDeviceNode(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | kOpenFlags);
  if (fd < 0) {
    error = path + ": " + SystemReason(errno);
    return {};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    error = path + " is not a device node";
    ::close(fd);
    return {};
  }
  return {fd, false, false};
}

// A lock file: opened for writing where this program may, else for reading (the lock
// holds all the same); made with mode when missing. Only a plain file is taken.
OpenedLock OpenLockFile(const std::string& path, mode_t mode, std::string& error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | kOpenFlags);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      writable = false;
      fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
    }
    if (fd < 0 && errno == ENOENT) {
      writable = true;
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, mode);
      // The process's umask must not take from others what the box lets them do.
      if (fd >= 0 && ::fchmod(fd, mode) != 0) {
        VELMORA_TRACE("the mode of %s could not be set: %s\n", path.c_str(), SystemReason(errno).c_str());
      }
      if (fd < 0 && errno == EEXIST) continue;  // made by another program meanwhile
    }
    if (fd < 0) {
      error = path + ": " + SystemReason(errno);
      return {};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      error = path + " is not a plain file";
      ::close(fd);
      return {};
    }
    return {fd, true, writable};
  }
  error = path + ": made and removed again while it was opened";
  return {};
}

// Beside a virtual box's socket: those the socket lets in (its write bits for group and
// others) may read and lock the file; only its maker writes it.
OpenedLock OpenBesideSocket(const std::string& path, const std::string& socketPath, std::string& error) {
  struct stat info {};
  mode_t mode = S_IRUSR | S_IWUSR;
  if (::stat(socketPath.c_str(), &info) == 0) {
    if ((info.st_mode & S_IWGRP) != 0) mode |= S_IRGRP;
    if ((info.st_mode & S_IWOTH) != 0) mode |= S_IROTH;
  }
  return OpenLockFile(path, mode, error);
}

// In the user's own runtime folder: the user's alone.
OpenedLock OpenInFolder(const std::string& path, std::string& error) {
  return OpenLockFile(path, S_IRUSR | S_IWUSR, error);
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
  // "/dev/hidraw0" becomes "_dev_hidraw0". Different paths can shorten to the same readable part,
  // so the hash over the whole key tells them apart.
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

BoxLockHolder CBoxLock::ParseHolderText(std::string_view text) {
  BoxLockHolder holder;
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return holder;  // written half, or not by a holder
  const std::string line(text.substr(0, end));
  char* after = nullptr;
  errno = 0;
  const long pid = std::strtol(line.c_str(), &after, 10);
  if (after == line.c_str() || errno != 0 || pid <= 0 || pid > 0x7FFFFFFF) return holder;
  // The text of a holder that died without emptying it names no one.
  if (!box_lock_system::ProcessLives(static_cast<int>(pid))) return holder;
  holder.pid = static_cast<int>(pid);
  holder.description = SafeText(line.substr(static_cast<std::size_t>(after - line.c_str())));
  return holder;
}

BoxLockResult CBoxLock::WaitForLock(int fd, BoxLockMode mode, int timeoutMs,
                                    const std::function<bool()>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (TryLock(fd, mode)) return BoxLockResult::Acquired;
    if (errno != EWOULDBLOCK) {
      m_error = m_path + ": " + box_lock_system::LastLockError();
      box_lock_system::CloseLockFile(fd);
      return BoxLockResult::Failed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ReadHolder(fd);
      box_lock_system::CloseLockFile(fd);
      return BoxLockResult::Busy;
    }
    if (stop && stop()) {
      box_lock_system::CloseLockFile(fd);
      return BoxLockResult::Interrupted;
    }
    const auto pause = std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(kPollMs), deadline - now);
    std::this_thread::sleep_for(pause);
  }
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
  // A folder left by an earlier run is accepted here, which is why its type, owner and mode are
  // checked afterwards.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder + ": " + SystemReason(errno);
    return {};
  }
  if (!CheckPrivateFolder(folder, error)) return {};
  return folder;
}

std::string CBoxLock::LockPath(std::string_view devicePath, std::string& error) const {
  error.clear();
  const std::string key = LockKey(devicePath);
  constexpr std::string_view kVhid = "vhid:";
  if (key.starts_with(kVhid) && key.size() > kVhid.size()) return key.substr(kVhid.size()) + ".lock";
  struct stat info {};
  if (!key.empty() && key.front() == '/' && ::stat(key.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) return key;
  const std::string folder = m_folder.empty() ? RuntimeFolder(error) : m_folder;
  if (folder.empty()) return {};
  return folder + "/" + LockFileName(key);
}

// On false, errno is still that of flock: Acquire reads EWOULDBLOCK as held elsewhere and anything
// else as a failure.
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
  m_path = LockPath(devicePath, m_error);
  if (m_path.empty()) return BoxLockResult::Failed;
  const std::string key = LockKey(devicePath);
  const OpenedLock opened = key.starts_with("vhid:") ? OpenBesideSocket(m_path, key.substr(5), m_error)
                            : m_path == key           ? OpenDeviceNode(m_path, m_error)
                                                      : OpenInFolder(m_path, m_error);
  const int fd = opened.fd;
  if (fd < 0) return BoxLockResult::Failed;
  m_textFile = opened.textFile;
  m_writable = opened.writable;
  const BoxLockResult waited = WaitForLock(fd, mode, timeoutMs, stop);
  if (waited != BoxLockResult::Acquired) return waited;
  m_fd = fd;
  m_mode = mode;
  if (mode == BoxLockMode::Exclusive && m_textFile && m_writable && !WriteHolder(who)) {
    // The text only helps a waiter word its message (the kernel's list still names
    // this process); the lock holds without it.
    VELMORA_TRACE("the holder text of %s could not be written: %s\n", m_path.c_str(), m_error.c_str());
    m_error.clear();
  }
  return BoxLockResult::Acquired;
}

void CBoxLock::Release() {
  if (m_fd < 0) return;
  // Emptied before unlocking: a waiter never reads a holder that is gone. Text that
  // stays (the file system refused) names a process that no longer holds the lock,
  // which readers check.
  if (m_mode == BoxLockMode::Exclusive && m_textFile && m_writable && ::ftruncate(m_fd, 0) != 0) {
    VELMORA_TRACE("the holder text of %s could not be emptied: %s\n", m_path.c_str(), SystemReason(errno).c_str());
  }
  (void)::flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
}

bool CBoxLock::WriteHolder(std::string_view who) {
  const std::string text = std::to_string(::getpid()) + " " + std::string(who.substr(0, kMaxDescription)) + "\n";
  if (::ftruncate(m_fd, 0) != 0) {
    m_error = SystemReason(errno);
    return false;
  }
  const ssize_t written = ::pwrite(m_fd, text.data(), text.size(), 0);
  if (written == static_cast<ssize_t>(text.size())) return true;
  m_error = written < 0 ? SystemReason(errno) : std::string("the file system took only part of it");
  // Half a text has no line end and so names no one; emptied all the same.
  if (::ftruncate(m_fd, 0) != 0) m_error += ", and it could not be emptied";
  return false;
}


void CBoxLock::ReadHolder(int fd) {
  const std::optional<int> writer = KernelWriter(fd);
  if (m_textFile) {
    char buffer[kMaxDescription + 32] = {};
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (got > 0) {
      BoxLockHolder fromText = ParseHolderText(std::string_view(buffer, static_cast<std::size_t>(got)));
      // A live process that the kernel does not list as the holder is a stranger that
      // took a dead holder's number.
      if (fromText.pid > 0 && (!writer || *writer == fromText.pid)) {
        m_holder = std::move(fromText);
        return;
      }
    }
  }
  if (writer && *writer > 0) {
    m_holder.pid = *writer;
    m_holder.description = ProgramName(*writer);
  }
}

namespace box_lock_system {

bool ProcessLives(int pid) { return ::velmora::ProcessLives(pid); }
std::string LastLockError() { return SystemReason(errno); }
void CloseLockFile(int fd) { ::close(fd); }

}  // namespace box_lock_system

#endif  // !_WIN32; the Windows lock is BoxLockWindows.cpp

}  // namespace velmora
