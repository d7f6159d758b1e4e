#pragma once
// Temporary folders of the tests and the files in them.

#include <string>

namespace velmora::testing {

/// A folder under the system's temporary folder, removed with everything in it.
class CTempDir {
 public:
  CTempDir();
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;
  [[nodiscard]] const std::string& Path() const { return m_path; }
  [[nodiscard]] std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

[[nodiscard]] std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

}  // namespace velmora::testing
