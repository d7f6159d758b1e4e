#pragma once
// Faults the box emulator can inject into its answers, and their text form
// ("drop:0x96:count=4,badcheck:all:p=0.1,seed=7"; see README.md).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class FaultKind {
  Drop,         ///< the request is carried out, its reply is lost
  Delay,        ///< the reply comes delayMs late; later replies queue behind it
  Late,         ///< the reply comes delayMs late (default 250); later replies go before it
  Lose,         ///< the request is lost on its way: not carried out, no reply
  BadCheck,     ///< the reply's check byte is corrupted
  Refuse,       ///< the request is not carried out; the reply has status 0x00
  WrongCode,    ///< the reply carries the command code itself instead of code + 1
  WrongChunk,   ///< the reply echoes another chunk number than the one asked for
  Unsolicited,  ///< an unrequested report (first byte `code`) comes before the reply
  Unplug,       ///< the box is unplugged instead of answering
  Ignore,       ///< the request is not carried out, yet the reply says it was (status 0xFF)
};

/// One fault rule. It applies to requests with command code `command` (or every
/// request when `command` is empty); of those it lets the first `skip` pass, then fires
/// on each with `probability`, at most `count` times (no limit when count is empty).
struct FaultRule {
  FaultKind kind = FaultKind::Drop;
  std::optional<std::uint8_t> command;
  std::optional<int> count;
  double probability = 1.0;
  int skip = 0;
  int delayMs = 500;          ///< Delay and Late (whose default is kLateReplyMs)
  std::uint8_t code = 0x7E;   ///< Unsolicited only: first byte of the extra report
};

/// A late reply's default delay: past a try's 200 ms time-out.
inline constexpr int kLateReplyMs = 250;

/// Rules plus the seed of the generator behind probabilities.
struct FaultPlan {
  std::vector<FaultRule> rules;
  std::optional<std::uint32_t> seed;
};

/// Parses the text form. On failure returns false, leaves plan unchanged and puts a
/// message naming the offending item in error.
[[nodiscard]] bool ParseFaultPlan(std::string_view text, FaultPlan& plan, std::string& error);

[[nodiscard]] std::string_view FaultKindName(FaultKind kind);

}  // namespace velmora
