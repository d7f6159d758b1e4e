#pragma once
// Fixture of the velmora-cli tests: a private temporary folder that is also the user's
// data base (XDG_DATA_HOME) and home, so that no test touches a real settings file, and
// helpers that build scene texts without the program's own writer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "effect/SceneRecord.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace velmora::testing {

// Tests that answer prompts on a terminal: Windows has no pseudo-terminals to run
// velmora-cli on.
#ifdef _WIN32
#define VELMORA_SKIP_WITHOUT_TERMINAL() GTEST_SKIP() << "needs a pseudo-terminal, which Windows does not have"
#else
#define VELMORA_SKIP_WITHOUT_TERMINAL() (void)0
#endif

class CliTest : public ::testing::Test {
 protected:
  /// velmora-cli with args, the private data folder and optional standard input.
  ProcessResult Cli(const std::vector<std::string>& args, const std::string& stdinText = {}) {
    ProcessOptions options;
    options.stdinText = stdinText;
    // The box locks go to the test's folder too, not the user's runtime folder.
    options.env = {{"XDG_DATA_HOME", m_dir.File("xdg")}, {"HOME", m_dir.File("home")}, {"XDG_RUNTIME_DIR", m_dir.Path()}};
#ifdef _WIN32
    // The data folder and the box locks' temporary folder, the Windows way.
    options.env.push_back({"LOCALAPPDATA", m_dir.File("xdg")});
    options.env.push_back({"TMP", m_dir.Path()});
    options.env.push_back({"TEMP", m_dir.Path()});
#endif
    options.unsetEnv = {"VELMORA_VHID_DIR"};
    options.workingFolder = m_dir.Path();
    return RunProcess(CliPath(), args, options);
  }

  /// velmora-cli on a terminal of its own, answering its prompts.
  ProcessResult CliOnTerminal(const std::vector<std::string>& args,
                              const std::vector<TerminalExchange>& dialogue) {
    ProcessOptions options;
    // The box locks go to the test's folder too, not the user's runtime folder.
    options.env = {{"XDG_DATA_HOME", m_dir.File("xdg")}, {"HOME", m_dir.File("home")}, {"XDG_RUNTIME_DIR", m_dir.Path()}};
#ifdef _WIN32
    // The data folder and the box locks' temporary folder, the Windows way.
    options.env.push_back({"LOCALAPPDATA", m_dir.File("xdg")});
    options.env.push_back({"TMP", m_dir.Path()});
    options.env.push_back({"TEMP", m_dir.Path()});
#endif
    options.unsetEnv = {"VELMORA_VHID_DIR"};
    options.workingFolder = m_dir.Path();
    options.timeoutMs = 20000;
    return RunInTerminal(CliPath(), args, dialogue, options);
  }

  [[nodiscard]] std::string File(const std::string& name) const { return m_dir.File(name); }
  /// The settings file the program uses when no --settings is given.
  [[nodiscard]] std::string DefaultSettingsPath() const {
    return m_dir.File("xdg/RozUvavuRaduru/config_4x6_31.ini");
  }

  CTempDir m_dir;
};

/// Hexadecimal digits of bytes in the wanted letter case.
inline std::string HexDigits(std::span<const std::uint8_t> bytes, bool lowercase) {
  std::string out;
  char pair[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, lowercase ? "%02x" : "%02X", b);
    out += pair;
  }
  return out;
}

/// A structure value as private-profile writers make it: the bytes, then the low 8
/// bits of their sum.
inline std::string ProfileStructValue(std::span<const std::uint8_t> bytes, bool lowercase) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  const std::uint8_t check = static_cast<std::uint8_t>(sum & 0xFF);
  return HexDigits(bytes, lowercase) + HexDigits(std::span<const std::uint8_t>(&check, 1), lowercase);
}

/// The "data" value of a scene file holding record.
inline std::string SceneValue(const SceneRecord& record, bool lowercase = false) {
  const SceneRecord::Bytes bytes = record.ToBytes();
  return ProfileStructValue(bytes, lowercase);
}

inline std::string SceneText(const SceneRecord& record) {
  return "[ZIVConfig]\r\ndata=" + SceneValue(record) + "\r\n";
}

/// Lines of a text without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

}  // namespace velmora::testing
