#include "emulator/FaultPlan.h"

#include <array>
#include <charconv>
#include <utility>

namespace velmora {
namespace {

constexpr std::array<std::pair<std::string_view, FaultKind>, 11> kKindNames = {{
    {"drop", FaultKind::Drop},
    {"delay", FaultKind::Delay},
    {"late", FaultKind::Late},
    {"lose", FaultKind::Lose},
    {"badcheck", FaultKind::BadCheck},
    {"refuse", FaultKind::Refuse},
    {"wrongcode", FaultKind::WrongCode},
    {"wrongchunk", FaultKind::WrongChunk},
    {"unsolicited", FaultKind::Unsolicited},
    {"unplug", FaultKind::Unplug},
    {"ignore", FaultKind::Ignore},
}};

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

/// Whole-text unsigned number, decimal or 0x-prefixed hexadecimal.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseProbability(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0.0 && value <= 1.0;
}

bool ParseRule(std::string_view item, FaultRule& rule, std::string& error) {
  const std::vector<std::string_view> fields = Split(item, ':');
  if (fields.size() < 2) {
    error = "fault '" + std::string(item) + "' needs a kind and a command (kind:0xNN or kind:all)";
    return false;
  }
  bool known = false;
  for (const auto& [name, kind] : kKindNames)
    if (name == fields[0]) {
      rule.kind = kind;
      known = true;
    }
  if (!known) {
    error = "unknown fault kind '" + std::string(fields[0]) + "'";
    return false;
  }
  if (rule.kind == FaultKind::Late) rule.delayMs = kLateReplyMs;
  if (fields[1] != "all") {
    std::uint8_t command = 0;
    if (!ParseNumber(fields[1], command)) {
      error = "bad command '" + std::string(fields[1]) + "' in fault '" + std::string(item) + "'";
      return false;
    }
    rule.command = command;
  }
  for (std::size_t i = 2; i < fields.size(); ++i) {
    const std::string_view option = fields[i];
    const std::size_t eq = option.find('=');
    const std::string_view key = option.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : option.substr(eq + 1);
    bool ok = eq != std::string_view::npos;
    if (ok && key == "count") {
      int count = 0;
      ok = ParseNumber(value, count);
      rule.count = count;
    } else if (ok && key == "p") {
      ok = ParseProbability(value, rule.probability);
    } else if (ok && key == "skip") {
      ok = ParseNumber(value, rule.skip);
    } else if (ok && key == "ms" && (rule.kind == FaultKind::Delay || rule.kind == FaultKind::Late)) {
      ok = ParseNumber(value, rule.delayMs);
    } else if (ok && key == "code" && rule.kind == FaultKind::Unsolicited) {
      ok = ParseNumber(value, rule.code);
    } else {
      ok = false;
    }
    if (!ok) {
      error = "bad option '" + std::string(option) + "' in fault '" + std::string(item) + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseFaultPlan(std::string_view text, FaultPlan& plan, std::string& error) {
  FaultPlan parsed;
  if (text.empty()) {
    plan = parsed;
    return true;
  }
  for (std::string_view item : Split(text, ',')) {
    if (item.starts_with("seed=")) {
      std::uint32_t seed = 0;
      if (!ParseNumber(item.substr(5), seed)) {
        error = "bad seed '" + std::string(item) + "'";
        return false;
      }
      parsed.seed = seed;
      continue;
    }
    FaultRule rule;
    if (!ParseRule(item, rule, error)) return false;
    parsed.rules.push_back(rule);
  }
  plan = std::move(parsed);
  return true;
}

std::string_view FaultKindName(FaultKind kind) {
  for (const auto& [name, k] : kKindNames)
    if (k == kind) return name;
  return "?";
}

}  // namespace velmora
