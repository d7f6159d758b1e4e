// The box's udev rule, read as udev reads it: one rule of comma-separated
// KEY[{attribute}] OPERATOR "value" tokens.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/backends/HidrawAccess.h"

namespace velmora::test {
namespace {

// Holds a small reader for udev rule files and checks the project's rule with it. RuleLines turns
// the file into logical lines, ParseRule splits one line into tokens, and the fixture keeps these
// in m_tokens, where its tests look them up by key. The parser has its own test on literal rules,
// so a parser failure can be told from a wrong rule. The expected ids and the file name come from
// the device code, which keeps the rule in step with the program.
const std::string kRulePath = std::string(VELMORA_SOURCE_DIR) + "/res/linux/" + kUdevRuleFileName;

struct RuleToken {
  std::string key;  ///< with its attribute: "ATTRS{idVendor}"
  std::string op;   ///< ==, !=, =, +=, -=, :=
  std::string value;
};

/// The tokens of one rule line; nullopt when the line does not parse.
std::optional<std::vector<RuleToken>> ParseRule(const std::string& line) {
  std::vector<RuleToken> tokens;
  std::size_t i = 0;
  // Moves i, the one read position that the steps below share, and stops at the end of the line.
  auto skipSpace = [&] {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  };
  while (true) {
    skipSpace();
    // An empty line gives an empty list rather than nullopt, and a comma at the end of a rule is
    // accepted here too.
    if (i == line.size()) break;
    RuleToken token;
    while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) token.key += line[i++];
    if (token.key.empty()) return std::nullopt;
    if (i < line.size() && line[i] == '{') {
      const std::size_t close = line.find('}', i);
      if (close == std::string::npos) return std::nullopt;
      // The braces stay in the key, so ATTRS{idVendor} and ATTRS{idProduct} are told apart by a
      // plain string comparison.
      token.key += line.substr(i, close - i + 1);
      i = close + 1;
    }
    skipSpace();
    // "==" has to be tried before "=": otherwise idVendor=="2b53" would match the single "=" and
    // then fail at the second one, where a quote is expected.
    for (const char* op : {"==", "!=", "+=", "-=", ":=", "="}) {
      // i may equal the line's length here, as after a bare key. compare accepts that position and
      // finds no match, so the token is refused for want of an operator.
      if (line.compare(i, std::char_traits<char>::length(op), op) == 0) {
        token.op = op;
        i += token.op.size();
        break;
      }
    }
    if (token.op.empty()) return std::nullopt;
    skipSpace();
    if (i == line.size() || line[i] != '"') return std::nullopt;
    const std::size_t close = line.find('"', i + 1);
    if (close == std::string::npos) return std::nullopt;
    token.value = line.substr(i + 1, close - i - 1);
    i = close + 1;
    tokens.push_back(std::move(token));
    skipSpace();
    if (i == line.size()) break;
    // Two tokens need a comma between them; a space alone is refused.
    if (line[i] != ',') return std::nullopt;
    ++i;
  }
  return tokens;
}

/// Rule lines of the file: comments and blank lines left out, continuations joined.
std::vector<std::string> RuleLines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  std::string line, pending;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\\') {
      // The backslash is dropped and the text waits in pending until a line without one completes
      // the rule.
      pending += line.substr(0, line.size() - 1);
      continue;
    }
    line = pending + line;
    pending.clear();
    // Comments are recognised after joining and after leading blanks, so an indented '#' line is
    // left out as well.
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

std::string Hex4Lower(unsigned value) {
  // The mask limits the value to four digits, which with the terminator fit the buffer. 0x19
  // becomes "0019"; the leading zeros matter because the rule's value is compared as text.
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
  return text;
}

TEST(UdevRuleParser, SplitsKeysOperatorsAndValues) {
  const auto tokens = ParseRule(R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="2b53",TAG+="uaccess" , MODE="0660")");
  ASSERT_TRUE(tokens.has_value());
  ASSERT_EQ(tokens->size(), 4u);
  EXPECT_EQ((*tokens)[1].key, "ATTRS{idVendor}");
  EXPECT_EQ((*tokens)[1].op, "==");
  EXPECT_EQ((*tokens)[1].value, "2b53");
  EXPECT_EQ((*tokens)[2].op, "+=");
  EXPECT_EQ((*tokens)[3].op, "=");
  EXPECT_EQ((*tokens)[3].value, "0660");
  // In order: a missing comma, an unclosed value, a missing operator, an unclosed attribute brace
  // and a missing key.
  for (const char* broken : {R"(SUBSYSTEM=="hidraw" TAG+="uaccess")", R"(SUBSYSTEM=="hidraw)",
                             R"(SUBSYSTEM hidraw)", R"(ATTRS{idVendor=="2b53")", R"(=="x")"}) {
    EXPECT_FALSE(ParseRule(broken).has_value()) << broken;
  }
}

class UdevRuleTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on m_tokens
  // holding one parsed rule.
  void SetUp() override {
    const auto lines = RuleLines(kRulePath);
    ASSERT_EQ(lines.size(), 1u) << kRulePath << " should hold exactly one rule";
    const auto tokens = ParseRule(lines[0]);
    ASSERT_TRUE(tokens.has_value()) << "does not parse: " << lines[0];
    m_tokens = *tokens;
  }
  [[nodiscard]] std::vector<RuleToken> WithKey(const std::string& key) const {
    std::vector<RuleToken> found;
    for (const RuleToken& t : m_tokens)
      if (t.key == key) found.push_back(t);
    return found;
  }
  void ExpectOnlyMatch(const std::string& key, const std::string& value) const {
    const auto found = WithKey(key);
    // Exactly one token is required: a second match on the same key would narrow the rule further.
    // The assertion leaves this helper only, and the calling test goes on.
    ASSERT_EQ(found.size(), 1u) << key;
    EXPECT_EQ(found[0].op, "==") << key;
    EXPECT_EQ(found[0].value, value) << key;
  }

  std::vector<RuleToken> m_tokens;
};

TEST_F(UdevRuleTest, MatchesTheBoxsHidrawNodes) {
  ExpectOnlyMatch("SUBSYSTEM", "hidraw");
  // udev prints USB ids in lower-case hexadecimal; the ids are the device manager's.
  ExpectOnlyMatch("ATTRS{idVendor}", Hex4Lower(CDeviceManager::kVendorId));
  ExpectOnlyMatch("ATTRS{idProduct}", Hex4Lower(CDeviceManager::kProductId));
  EXPECT_EQ(Hex4Lower(CDeviceManager::kVendorId), "2b53");
  EXPECT_EQ(Hex4Lower(CDeviceManager::kProductId), "0019");
}

TEST_F(UdevRuleTest, GivesTheBoxToTheSeatUserOnly) {
  const auto tags = WithKey("TAG");
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].op, "+=");
  EXPECT_EQ(tags[0].value, "uaccess");
  // A mode, if the rule ever sets one, never opens the node to every account.
  for (const RuleToken& mode : WithKey("MODE")) {
    // The mode is read as octal: 0660 has no bits in common with the read and write bits for
    // others, while 0666 would leave 6 and fail.
    const unsigned bits = static_cast<unsigned>(std::stoul(mode.value, nullptr, 8));
    EXPECT_EQ(bits & (S_IWOTH | S_IROTH), 0u) << "MODE=" << mode.value;
  }
  for (const RuleToken& t : m_tokens) {
    EXPECT_NE(t.key, "GROUP") << "the rule gives access through the seat, not a group";
    EXPECT_NE(t.key, "OWNER");
    EXPECT_NE(t.key, "RUN") << "the rule starts no program";
  }
}

TEST(UdevRuleFile, SortsBeforeTheSeatRules) {
  // logind's 73-seat-late.rules turns the uaccess tag into the access right, so the
  // tag must be set by a rule that sorts before it.
  const std::string name = kUdevRuleFileName;
  // Both digits are asserted first because stoi throws on text without a number. An empty name
  // stops at its terminator, which is not a digit.
  ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(name[0])) && std::isdigit(static_cast<unsigned char>(name[1])));
  EXPECT_LT(std::stoi(name.substr(0, 2)), 73);
  EXPECT_TRUE(name.ends_with(".rules"));
}

}  // namespace
}  // namespace velmora::test
