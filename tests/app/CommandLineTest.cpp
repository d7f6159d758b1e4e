// The command line: "-hide" as a case-sensitive substring, the demo and vhid switches,
// and switches that lack their value.

#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace velmora::app {
namespace {

struct HideCase {
  QStringList args;
  bool hide;
};

// The last row splits the switch over two arguments: joined without a gap they would read "-hide",
// so the search must not run across that boundary.
TEST(CommandLineTest, HideIsACaseSensitiveSubstringOfTheArguments) {
  const HideCase cases[] = {
      {{"-hide"}, true},
      {{"--demo", "-hide"}, true},
      {{"x-hidey"}, true},
      {{"-HIDE"}, false},
      {{"-Hide"}, false},
      {{}, false},
      {{"-hid", "e"}, false},
  };
  for (const HideCase& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.args).hide, c.hide) << c.args.join(' ').toStdString();
  }
}

TEST(CommandLineTest, SwitchesAndTheirValues) {
  const CommandLine line = ParseCommandLine({"--demo", "--vhid", "/tmp/boxes", "--quit-after-paint"});
  EXPECT_TRUE(line.demo);
  EXPECT_TRUE(line.quitAfterPaint);
  EXPECT_EQ(line.vhidDir, "/tmp/boxes");
  EXPECT_TRUE(line.error.isEmpty());
  EXPECT_TRUE(line.unknown.isEmpty());

  // The value may also follow an equals sign within the same argument.
  EXPECT_EQ(ParseCommandLine({"--vhid=/x"}).vhidDir, "/x");
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"-h"}).help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).version);
  // Comparing with the full list also shows that "-hide" is not reported as unknown.
  EXPECT_EQ(ParseCommandLine({"--frobnicate", "-hide"}).unknown, QStringList{"--frobnicate"});
}

// Covers the three ways to leave the folder out: no further argument, an empty one, and nothing
// after the equals sign.
TEST(CommandLineTest, VhidWithoutAFolderIsAnError) {
  EXPECT_FALSE(ParseCommandLine({"--vhid"}).error.isEmpty());
  EXPECT_FALSE(ParseCommandLine({"--vhid", ""}).error.isEmpty());
  EXPECT_FALSE(ParseCommandLine({"--vhid="}).error.isEmpty());
}

}  // namespace
}  // namespace velmora::app
