#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "common/Platform.h"

namespace velmora::testing {

CTempDir::CTempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    const auto path = base / ("velmora-test-" + std::to_string(velmora::platform::ProcessId()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path)) {
      m_path = path.generic_string();
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

CTempDir::~CTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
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
