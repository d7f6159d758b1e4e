/*
 * Makes, reads, writes and removes the scratch files and folders of tests. The constructor makes a
 * private folder and the destructor hands its path to RemoveTree, which also clears trees whose
 * folders lost their access rights.
 */
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "common/Platform.h"

namespace velmora::testing {

CTempDir::CTempDir(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::random_device rd;
  const auto base = fs::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    const auto path = base / (prefix + "-" + std::to_string(velmora::platform::ProcessId()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns false when the name is already taken, so the loop draws a new
    // random number instead of sharing a folder.
    if (fs::create_directory(path, ec)) {
      fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
      m_path = path.generic_string();
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

CTempDir::~CTempDir() { RemoveTree(m_path); }

void RemoveTree(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a folder is removed as a link and its
  // target keeps its contents.
  if (path.empty() || !fs::is_directory(fs::symlink_status(path, ec))) {
    fs::remove(path, ec);
    return;
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code entryEc;
    // Linked folders are left out, because permissions() would follow the link out of the tree.
    if (it->is_directory(entryEc) && !it->is_symlink(entryEc))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entryEc);
  }
  fs::remove_all(path, ec);
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace velmora::testing
