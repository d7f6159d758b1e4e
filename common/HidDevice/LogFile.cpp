#include "common/HidDevice/LogFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace velmora {

CLogFile::CLogFile(std::string path, std::uintmax_t limitBytes, Prepare prepare)
    : m_path(std::move(path)), m_limit(limitBytes), m_prepare(std::move(prepare)) {}

CLogFile::~CLogFile() { Close(); }

bool CLogFile::Open() {
  if (m_pFile != nullptr) return true;
  if (m_openFailed) return false;
  if (m_prepare) {
    Prepare prepare = std::move(m_prepare);
    m_prepare = {};
    if (!prepare()) {
      m_openFailed = true;
      m_error = "its folder cannot be created";
      return false;
    }
  }
  errno = 0;
  m_pFile = std::fopen(m_path.c_str(), "ab");
  if (m_pFile == nullptr) {
    m_openFailed = true;
    m_error = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  // Appending starts at the end: that is how much the file holds already.
  std::fseek(m_pFile, 0, SEEK_END);
  const long size = std::ftell(m_pFile);
  m_size = size > 0 ? static_cast<std::uintmax_t>(size) : 0;
  return true;
}

void CLogFile::Close() {
  if (m_pFile != nullptr) std::fclose(m_pFile);
  m_pFile = nullptr;
}

bool CLogFile::Append(std::string_view line) {
  if (!Open()) return false;
  if (m_size > 0 && m_size + line.size() > m_limit) {
    // One older file is kept; the current one starts afresh. Another process may have
    // rotated already: then the rename moves its new, short file, which loses nothing.
    Close();
    const std::string rotated = RotatedPath();
    std::remove(rotated.c_str());
    if (std::rename(m_path.c_str(), rotated.c_str()) != 0) m_error = std::strerror(errno);
    if (!Open()) return false;
  }
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), m_pFile) != line.size() ||
      std::fflush(m_pFile) != 0) {
    m_error = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  m_size += line.size();
  return true;
}

}  // namespace velmora
