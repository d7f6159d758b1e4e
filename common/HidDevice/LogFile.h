#pragma once
// CLogFile: a log kept in one file that is appended to and bounded in size. The file is
// opened at the first line, so that a program that logs nothing creates nothing (not
// even the folder: the prepare step that makes it runs then too). When a line would
// take the file past its limit, the file is rotated once: it becomes "<path>.1",
// replacing an older one, and a new file starts.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

class CLogFile {
 public:
  static constexpr std::uintmax_t kDefaultLimitBytes = 1u << 20;
  /// Runs once before the file is first opened (it creates the folder, say); false
  /// stops the opening.
  using Prepare = std::function<bool()>;

  explicit CLogFile(std::string path, std::uintmax_t limitBytes = kDefaultLimitBytes,
                    Prepare prepare = {});
  ~CLogFile();
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  /// Appends line as given (lines end in "\n"). False when the file could not be
  /// opened or written; Error() then says why. After a failure to open, later lines
  /// fail at once without trying again.
  [[nodiscard]] bool Append(std::string_view line);

  [[nodiscard]] const std::string& Path() const { return m_path; }
  /// The system's reason for the last failure ("Permission denied"), empty before one.
  [[nodiscard]] const std::string& Error() const { return m_error; }
  /// The name the full file takes when it is rotated.
  [[nodiscard]] std::string RotatedPath() const { return m_path + ".1"; }

 private:
  bool Open();
  void Close();

  std::string m_path;
  std::uintmax_t m_limit;
  Prepare m_prepare;
  std::FILE* m_pFile = nullptr;
  std::uintmax_t m_size = 0;
  bool m_openFailed = false;
  std::string m_error;
};

}  // namespace velmora
