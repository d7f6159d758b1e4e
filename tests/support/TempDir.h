#pragma once
// Temporary folders of the tests and the files in them.

#include <string>

namespace velmora::testing {

/// A folder under the system's temporary folder that only this user may enter (as
/// mkdtemp makes it), named "<prefix>-<process>-<random>", removed with everything in it
/// (RemoveTree) at the end.
class CTempDir {
 public:
  explicit CTempDir(const std::string& prefix = "velmora-test");
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;
  [[nodiscard]] const std::string& Path() const { return m_path; }
  [[nodiscard]] std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

/// Removes path and everything in it, giving this user back the right to enter and
/// change each folder first (tests take those rights away); errors are ignored.
void RemoveTree(const std::string& path);

[[nodiscard]] std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

}  // namespace velmora::testing
