// CBoxLock on Windows: LockFileEx instead of flock. The lock covers one byte far past
// the end of the holder text: Windows locks are mandatory for the bytes they cover, and
// a waiting program must still read who holds the box. Windows releases the locks of a
// process that ends, as the kernel does with flock. A virtual box's lock file lies
// beside its endpoint file ("<dir>/box.sock.lock"), as beside the socket on Linux; a USB
// box's (whose device Windows does not let two programs lock) in the lock folder, named
// after its device path. Windows keeps no list of lock holders, so the holder text alone
// says who holds a box.
#include "common/HidDevice/BoxLock.h"
#include "common/HidDevice/BoxLockSystem.h"

#ifdef _WIN32

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace velmora {
namespace {

// The locked byte: 2^62, beyond any holder text.
constexpr DWORD kLockOffsetHigh = 0x40000000;

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

std::string SystemReason(DWORD error) {
  char text[256] = {};
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                   text, sizeof text, nullptr);
  std::string reason(text, n);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

bool ProcessLives(int pid) {
  if (pid <= 0) return false;
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  const bool lives = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return lives;
}

}  // namespace

std::string CBoxLock::RuntimeFolder(std::string& error) {
  error.clear();
  // The user's own temporary folder (%LOCALAPPDATA%\Temp): other users cannot enter it.
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    error = "no temporary folder: " + ec.message();
    return {};
  }
  const std::filesystem::path folder = temp / "velmora-locks";
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    error = folder.string() + " cannot be made";
    return {};
  }
  return folder.generic_string();
}

std::string CBoxLock::LockPath(std::string_view devicePath, std::string& error) const {
  error.clear();
  const std::string key = LockKey(devicePath);
  constexpr std::string_view kVhid = "vhid:";
  if (key.starts_with(kVhid) && key.size() > kVhid.size()) return key.substr(kVhid.size()) + ".lock";
  const std::string folder = m_folder.empty() ? RuntimeFolder(error) : m_folder;
  if (folder.empty()) return {};
  return folder + "/" + LockFileName(key);
}

bool CBoxLock::TryLock(int fd, BoxLockMode mode) {
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == BoxLockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (::LockFileEx(HandleOf(fd), flags, 0, 1, 0, &where)) return true;
  errno = ::GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : EIO;
  return false;
}

BoxLockResult CBoxLock::Acquire(std::string_view devicePath, BoxLockMode mode, int timeoutMs,
                                std::string_view who, const std::function<bool()>& stop) {
  Release();
  m_holder = {};
  m_error.clear();
  m_path = LockPath(devicePath, m_error);
  if (m_path.empty()) return BoxLockResult::Failed;
  const int fd = ::_open(m_path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    m_error = m_path + ": " + std::strerror(errno);
    return BoxLockResult::Failed;
  }
  const BoxLockResult waited = WaitForLock(fd, mode, timeoutMs, stop);
  if (waited != BoxLockResult::Acquired) return waited;
  m_fd = fd;
  m_mode = mode;
  m_textFile = true;
  m_writable = true;
  // The text only helps a waiter word its message; the lock holds without it.
  if (mode == BoxLockMode::Exclusive && !WriteHolder(who)) m_error.clear();
  return BoxLockResult::Acquired;
}

void CBoxLock::Release() {
  if (m_fd < 0) return;
  // Emptied before unlocking: a waiter never reads a holder that is gone.
  if (m_mode == BoxLockMode::Exclusive) (void)::_chsize(m_fd, 0);
  OVERLAPPED where{};
  where.OffsetHigh = kLockOffsetHigh;
  (void)::UnlockFileEx(HandleOf(m_fd), 0, 1, 0, &where);
  ::_close(m_fd);
  m_fd = -1;
}

bool CBoxLock::WriteHolder(std::string_view who) {
  const std::string text = std::to_string(::GetCurrentProcessId()) + " " +
                           std::string(who.substr(0, kMaxDescription)) + "\n";
  if (::_chsize(m_fd, 0) != 0 || ::_lseek(m_fd, 0, SEEK_SET) != 0) {
    m_error = std::strerror(errno);
    return false;
  }
  if (::_write(m_fd, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size())) return true;
  m_error = "the file system took only part of it";
  (void)::_chsize(m_fd, 0);  // half a text names no one; emptied all the same
  return false;
}

void CBoxLock::ReadHolder(int fd) {
  char buffer[kMaxDescription + 32] = {};
  if (::_lseek(fd, 0, SEEK_SET) != 0) return;
  const int got = ::_read(fd, buffer, sizeof buffer - 1);
  if (got > 0) m_holder = ParseHolderText(std::string_view(buffer, static_cast<std::size_t>(got)));
}

namespace box_lock_system {

bool ProcessLives(int pid) { return ::velmora::ProcessLives(pid); }
std::string LastLockError() { return SystemReason(::GetLastError()); }
void CloseLockFile(int fd) { ::_close(fd); }

}  // namespace box_lock_system

}  // namespace velmora

#endif  // _WIN32
