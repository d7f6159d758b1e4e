#pragma once
// Fixture of the velmora-cli tests that need a box: velmora-boxsim in the test's private
// folder with a recording tap in front of it, and velmora-cli run against the tap.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/VhidTap.h"
#include "tests/support/BoxsimProcess.h"
#include "tests/cli/CliTestSupport.h"

namespace velmora::testing {

class CliBoxRig : public CliTest {
 protected:
  /// Starts (or restarts) a box with boxsim options and puts the tap in front of it.
  void StartBox(const std::vector<std::string>& boxArgs = {}) {
    m_tap.reset();
    m_box.Stop();
    std::filesystem::create_directories(File("vhid"));
    std::vector<std::string> args{"--dir", File("boxsim")};
    args.insert(args.end(), boxArgs.begin(), boxArgs.end());
    std::string error;
    ASSERT_TRUE(m_box.Start(args, error)) << error;
    m_tap = std::make_unique<CVhidTap>(File("vhid/box.sock"), m_box.SocketPath());
    ASSERT_TRUE(m_tap->Listening());
  }

  /// velmora-cli with the tap's folder as its virtual-box folder.
  ProcessResult Box(std::vector<std::string> args, const std::string& stdinText = {}) {
    args.push_back("--vhid");
    args.push_back(File("vhid"));
    return Cli(args, stdinText);
  }

  /// The 1206 bytes of slot n in a box's state file; empty when the file has no such slot.
  static std::vector<std::uint8_t> StateSlot(const std::string& stateFile, int slot) {
    const std::string head = "slot " + std::to_string(slot) + " ";
    for (const std::string& line : Lines(ReadFileText(stateFile))) {
      if (line.rfind(head, 0) != 0) continue;
      const std::string hex = line.substr(head.size());
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
      return bytes;
    }
    return {};
  }

  CBoxsimProcess m_box;
  std::unique_ptr<CVhidTap> m_tap;
};

}  // namespace velmora::testing
