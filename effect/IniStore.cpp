#include "effect/IniStore.h"

// SimpleIni keeps the UTF-8 text in narrow strings unchanged (CSimpleIniA in UTF-8
// mode), so none of its wide-character converters is needed. The packaged header keeps
// its template bodies behind SI_IMPLEMENTATION; this is the one file that uses them.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A NUL-free copy for SimpleIni's C-string interface.
std::string CString(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

// The name sits beside the target because a rename replaces a file atomically only within one file
// system. The counter separates calls within a process, and the process id, where it is used,
// separates running programs.
std::string TempName(const fs::path& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
#ifndef _WIN32
  const long pid = static_cast<long>(::getpid());
#else
  const long pid = 0;
#endif
  return target.string() + ".~tmp" + std::to_string(pid) + "-" +
         std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt);
}

// Where the new contents must land: the target of a symbolic link, else path itself.
fs::path ResolveTarget(const std::string& path) {
  std::error_code ec;
  fs::path target(path);
  // Renaming over a symbolic link would replace the link itself, so it is resolved first. If that
  // fails, the path is used as given.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) return resolved;
  }
  return target;
}

#ifndef _WIN32
bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so p and left advance by n until nothing remains.
    // After EINTR nothing was written, and the same range is tried again.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself durable. Some file systems refuse fsync on a folder; the
// replacement has happened by then, so this is best effort.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}
#endif

}  // namespace

const char* FileReadStatusText(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::Ok:
      return "OK";
    case FileReadStatus::Missing:
      return "No such file";
    case FileReadStatus::Unreadable:
      return "The file cannot be read";
    case FileReadStatus::TooLarge:
      return "The file is too large";
  }
  return "Unknown error";
}

FileReadStatus ReadFileLimited(const std::string& path, std::size_t max_bytes, std::string& out) {
  out.clear();
#ifndef _WIN32
  // Opened without blocking and read only when it is a regular file: a FIFO or a device
  // named like a scene or settings file would otherwise wait (or read) forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Unreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileReadStatus::Unreadable;
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return FileReadStatus::TooLarge;
  }
  // Back to ordinary reads: a regular file never blocks, and some file systems refuse
  // reads on a descriptor left non-blocking.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  constexpr std::size_t kChunk = 64 * 1024;
  std::string chunk(kChunk, '\0');
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), kChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.clear();
      return FileReadStatus::Unreadable;
    }
    if (got == 0) break;
    // The file may grow while it is read: the limit holds for what is read.
    if (out.size() + static_cast<std::size_t>(got) > max_bytes) {
      ::close(fd);
      out.clear();
      return FileReadStatus::TooLarge;
    }
    out.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return FileReadStatus::Ok;
#else
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    return (ec && ec != std::errc::no_such_file_or_directory) ? FileReadStatus::Unreadable
                                                               : FileReadStatus::Missing;
  }
  if (!fs::is_regular_file(st)) return FileReadStatus::Unreadable;

  std::ifstream in(path, std::ios::binary);
  if (!in) return FileReadStatus::Unreadable;
  constexpr std::size_t kChunk = 64 * 1024;
  std::string chunk(kChunk, '\0');
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(kChunk));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (out.size() + got > max_bytes) {
      out.clear();
      return FileReadStatus::TooLarge;
    }
    out.append(chunk.data(), got);
  }
  if (in.bad()) {
    out.clear();
    return FileReadStatus::Unreadable;
  }
  return FileReadStatus::Ok;
#endif
}

bool WriteFileAtomically(const std::string& path, std::string_view data) {
  if (path.empty()) return false;
  const fs::path target = ResolveTarget(path);
  const fs::path folder = target.parent_path();
  std::error_code ec;

#ifndef _WIN32
  struct stat old_stat {};
  const bool had_old = ::stat(target.c_str(), &old_stat) == 0;
  // Renaming over a device or a pipe would swap it for a plain file, so an existing target must be
  // a regular file.
  if (had_old && !S_ISREG(old_stat.st_mode)) return false;

  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = TempName(target, attempt);
    // O_EXCL makes open fail on a name already taken, so no existing file is overwritten. Such a
    // clash moves on to the next attempt, up to eight, while other errors end the save.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = WriteAll(fd, data);
  // The umask trims the 0666 given to open, so the old file's mode has to be set explicitly.
  if (ok && had_old) ok = ::fchmod(fd, old_stat.st_mode & 07777) == 0;
  // The data must be on disk before the rename, or a crash could leave the final name on
  // incomplete contents. close can still report a write error, so its result also counts before
  // renaming.
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
#else
  const fs::path temp = TempName(target, 0);
  {
    // This scope ends before the rename so that the stream is closed by then; Windows normally
    // refuses to rename an open file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, target, ec);  // MoveFileEx with replace-existing
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
#endif
}

// Defined here so that users of the header do not need SimpleIni. With multi-key off, a key
// repeated within a section ends up with a single value.
struct CIniStore::Document {
  CSimpleIniA ini{/*a_bIsUtf8=*/true, /*a_bMultiKey=*/false, /*a_bMultiLine=*/false};
};

CIniStore::CIniStore() : m_pDoc(std::make_unique<Document>()) {}

// The destructor has to be defined where Document is complete, because unique_ptr deletes it here.
CIniStore::~CIniStore() = default;

void CIniStore::Clear() { m_pDoc->ini.Reset(); }

FileReadStatus CIniStore::Load(const std::string& path) {
  // A failed read returns before LoadText could clear the old contents, so they are dropped first.
  Clear();
  std::string text;
  const FileReadStatus status = ReadFileLimited(path, kMaxFileBytes, text);
  if (status != FileReadStatus::Ok) return status;
  if (!LoadText(text)) return FileReadStatus::Unreadable;
  return FileReadStatus::Ok;
}

bool CIniStore::LoadText(std::string_view text) {
  Clear();
  m_pDoc->ini.SetUnicode(true);
  if (m_pDoc->ini.LoadData(text.data(), text.size()) < 0) {
    Clear();
    return false;
  }
  return true;
}

long CIniStore::GetInteger(std::string_view section, std::string_view key,
                           long default_value) const {
  return m_pDoc->ini.GetLongValue(CString(section).c_str(), CString(key).c_str(), default_value);
}

std::optional<std::string> CIniStore::GetText(std::string_view section,
                                              std::string_view key) const {
  // The null default tells a missing key from one with an empty value. The pointer refers to text
  // owned by the document, so it is copied before the store can change.
  const char* value = m_pDoc->ini.GetValue(CString(section).c_str(), CString(key).c_str(), nullptr);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string CIniStore::GetText(std::string_view section, std::string_view key,
                               std::string_view default_value) const {
  std::optional<std::string> value = GetText(section, key);
  return value ? *value : std::string(default_value);
}

bool CIniStore::SetInteger(std::string_view section, std::string_view key, long value) {
  return m_pDoc->ini.SetLongValue(CString(section).c_str(), CString(key).c_str(), value) >= 0;
}

bool CIniStore::SetText(std::string_view section, std::string_view key, std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos) return false;
  return m_pDoc->ini.SetValue(CString(section).c_str(), CString(key).c_str(),
                        CString(value).c_str()) >= 0;
}

bool CIniStore::DeleteSection(std::string_view section) {
  // A null key tells SimpleIni to remove the whole section.
  return m_pDoc->ini.Delete(CString(section).c_str(), nullptr);
}

std::vector<std::string> CIniStore::Keys(std::string_view section) const {
  CSimpleIniA::TNamesDepend keys;
  std::vector<std::string> out;
  if (!m_pDoc->ini.GetAllKeys(CString(section).c_str(), keys)) return out;
  // GetAllKeys delivers the keys in the order of its internal map, so they are sorted back into
  // load order. The entries point into the document, hence the copies.
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  out.reserve(keys.size());
  for (const CSimpleIniA::Entry& entry : keys) out.emplace_back(entry.pItem);
  return out;
}

bool CIniStore::HasSection(std::string_view section) const {
  return m_pDoc->ini.GetSection(CString(section).c_str()) != nullptr;
}

std::string CIniStore::ToText() const {
  std::string text;
  if (m_pDoc->ini.Save(text, /*a_bAddSignature=*/false) < 0) text.clear();
  return text;
}

bool CIniStore::Save(const std::string& path) const {
  std::string text;
  // Serialised here rather than through ToText, whose empty string on failure could not be told
  // from an empty store and would overwrite the file with nothing.
  if (m_pDoc->ini.Save(text, /*a_bAddSignature=*/false) < 0) return false;
  return WriteFileAtomically(path, text);
}

}  // namespace velmora
