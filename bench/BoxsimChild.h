#pragma once
// A velmora-boxsim child process serving one virtual box on a private vhid folder, for
// the benchmarks that talk to a box in another process. The child is ended and its
// folder removed when the object goes.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/BoxsimProcess.h"

namespace velmora::bench {

/// One velmora-boxsim child serving a box on a private folder, ended at exit.
class BoxsimChild {
 public:
  /// Starts the child with the given reply latency; socket() is empty when it did not
  /// report ready.
  explicit BoxsimChild(int latencyMs) : m_process(VELMORA_BOXSIM_PATH) {
    m_dir = std::filesystem::temp_directory_path() /
            ("velmora-bench-" + std::to_string(::getpid()) + "-" + std::to_string(latencyMs));
    std::filesystem::create_directories(m_dir);
    std::string error;
    (void)m_process.Start({"--dir", m_dir.string(), "--name", "bench", "--latency-ms", std::to_string(latencyMs)},
                          error);
  }
  ~BoxsimChild() {
    (void)m_process.Stop();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  [[nodiscard]] const std::string& socket() const { return m_process.SocketPath(); }

 private:
  std::filesystem::path m_dir;
  velmora::testing::CBoxsimProcess m_process;
};

}  // namespace velmora::bench
