#pragma once
// Shared helpers of the box emulator tests: frames from hex text and a host that
// records what the box sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/HidDevice/backends/VirtualHidDevice.h"
#include "emulator/VirtualBox.h"

namespace velmora::test {

/// Frame whose leading bytes are the hex text (spaces ignored) and the rest 0.
inline CVirtualBox::Frame FrameFromHex(std::string_view hex) {
  CVirtualBox::Frame frame{};
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  EXPECT_EQ(digits.size() % 2, 0u) << hex;
  for (std::size_t i = 0; i + 1 < digits.size() && i / 2 < frame.size(); i += 2)
    frame[i / 2] = static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16));
  return frame;
}

/// A request frame from hex, with its check byte.
inline CVirtualBox::Frame Request(std::string_view hex) {
  CVirtualBox::Frame frame = FrameFromHex(hex);
  CVirtualBox::Seal(frame);
  return frame;
}

/// Bytes 0..62 must be the hex prefix followed by zeros, byte 63 the given check byte.
inline void ExpectFrame(const CVirtualBox::Frame& actual, std::string_view hex, std::uint8_t check) {
  CVirtualBox::Frame expected = FrameFromHex(hex);
  expected[63] = check;
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(actual[i], expected[i]) << "byte " << i;
}

/// The request as a report with report id 0 in front.
inline std::vector<std::uint8_t> AsReport(const CVirtualBox::Frame& frame) {
  std::vector<std::uint8_t> report(1, 0);
  report.insert(report.end(), frame.begin(), frame.end());
  return report;
}

class RecordingHost final : public IVirtualHidHost {
 public:
  struct Pushed {
    std::vector<std::uint8_t> report;
    int delayMs;
  };

  void PushInputReport(std::span<const std::uint8_t> report, int delayMs) override {
    std::lock_guard lock(m_mutex);
    m_pushed.push_back({std::vector<std::uint8_t>(report.begin(), report.end()), delayMs});
  }
  void Disconnect() override {
    std::lock_guard lock(m_mutex);
    m_disconnected = true;
  }

  std::vector<Pushed> Take() {
    std::lock_guard lock(m_mutex);
    std::vector<Pushed> out;
    out.swap(m_pushed);
    return out;
  }
  bool Disconnected() const {
    std::lock_guard lock(m_mutex);
    return m_disconnected;
  }

  /// The frame after the report id of a pushed report.
  static CVirtualBox::Frame FrameOf(const Pushed& pushed) {
    CVirtualBox::Frame frame{};
    EXPECT_EQ(pushed.report.size(), 65u);
    EXPECT_EQ(pushed.report.at(0), 0);
    for (std::size_t i = 0; i < frame.size() && i + 1 < pushed.report.size(); ++i)
      frame[i] = pushed.report[i + 1];
    return frame;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Pushed> m_pushed;
  bool m_disconnected = false;
};

}  // namespace velmora::test

#include <optional>

#include "common/HidDevice/backends/HidBackend.h"

namespace velmora::test {

/// Writes request (sealed) as a report and returns the next report's frame, or nothing
/// when no report comes within timeoutMs or the connection failed.
inline std::optional<CVirtualBox::Frame> Exchange(HidConnection& connection, const CVirtualBox::Frame& request,
                                                  int timeoutMs = 2000) {
  CVirtualBox::Frame sealed = request;
  CVirtualBox::Seal(sealed);
  const std::vector<std::uint8_t> report = AsReport(sealed);
  if (connection.Write(report.data(), static_cast<int>(report.size())) != static_cast<int>(report.size()))
    return std::nullopt;
  std::array<std::uint8_t, 65> buffer{};
  if (connection.Read(buffer.data(), 65, timeoutMs) != 65 || buffer[0] != 0) return std::nullopt;
  CVirtualBox::Frame frame{};
  std::copy(buffer.begin() + 1, buffer.end(), frame.begin());
  return frame;
}

}  // namespace velmora::test
