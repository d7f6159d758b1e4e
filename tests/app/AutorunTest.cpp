// Autorun: which entry counts as registered (the quote rules on the Exec line, the
// path compared without regard to case), and the toggle writing and removing the
// user's autostart file in a temporary XDG_CONFIG_HOME.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/Autorun.h"

namespace velmora::app {
namespace {

struct ProgramCase {
  QString entry;
  QString program;
};

// The rows fit two steps: cut at the last quote if its index is 2 or more, then drop everything up
// to a quote that is still there. For x"/opt/v" -hide the last quote is at index 8, which leaves
// x"/opt/v and then /opt/v. For a" the index is 1, so nothing is cut and nothing follows the
// quote.
TEST(AutorunTest, RegisteredProgramFollowsTheQuoteRules) {
  const ProgramCase cases[] = {
      {"\"/opt/velmora/velmora\" -hide", "/opt/velmora/velmora"},
      {"\"/opt/a b/velmora\"", "/opt/a b/velmora"},
      {"/opt/velmora/velmora -hide", "/opt/velmora/velmora -hide"},  // no quote: as it stands
      {"x\"/opt/v\" -hide", "/opt/v"},                               // text before the quote goes
      {"\"/opt/v", "/opt/v"},                                       // one quote, at the start: kept after it
      {"ab\"", "ab"},                                               // last quote at the third character: cut
      {"a\"", ""},                                                  // at the second: not cut, then after it
      {"", ""},
  };
  for (const ProgramCase& c : cases) {
    EXPECT_EQ(CAutorun::RegisteredProgram(c.entry), c.program) << c.entry.toStdString();
  }
}

struct ExecCase {
  QString exec;
  QString program;
  bool starts;
};

// The velmora2 row shows that a matching beginning is not enough. In the last row the text holds
// \$ and %%, which have to be read as $ and % before the comparison.
TEST(AutorunTest, ExecStartsProgramComparesWithoutCase) {
  const ExecCase cases[] = {
      {"\"/opt/velmora/velmora\" -hide", "/opt/velmora/velmora", true},
      {"\"/OPT/Velmora/VELMORA\" -hide", "/opt/velmora/velmora", true},
      {"\"/home/u/old/velmora\" -hide", "/opt/velmora/velmora", false},
      {"\"/opt/velmora/velmora2\" -hide", "/opt/velmora/velmora", false},
      {"", "/opt/velmora/velmora", false},
      {"\"/opt/100\\$/v%%x\" -hide", "/opt/100$/v%x", true},  // escapes of a quoted argument
  };
  for (const ExecCase& c : cases) {
    EXPECT_EQ(CAutorun::ExecStartsProgram(c.exec, c.program), c.starts) << c.exec.toStdString();
  }
}

TEST(AutorunTest, ExecValueReadsTheDesktopEntryGroupOnly) {
  EXPECT_EQ(CAutorun::ExecValue("[Desktop Entry]\nType=Application\nExec=\"/a b/v\" -hide\n"), "\"/a b/v\" -hide");
  EXPECT_EQ(CAutorun::ExecValue("[Desktop Entry]\r\nExec = x\r\n"), "x");
  // Two near misses: the right key in another group, and a longer key that merely begins with
  // Exec.
  EXPECT_EQ(CAutorun::ExecValue("[Other]\nExec=wrong\n[Desktop Entry]\nExecX=no\n"), "");
  // In the text itself, four backslashes become two. ExecValue undoes only the escaping of the
  // file's string values; the quoting of the argument stays for ExecStartsProgram to undo.
  EXPECT_EQ(CAutorun::ExecValue("[Desktop Entry]\nExec=\"/a\\\\\\\\b\" -hide\n"), "\"/a\\\\b\" -hide");
  EXPECT_EQ(CAutorun::ExecValue(""), "");
}

// The second path holds a space, $, %, a backquote and a backslash, characters with a special
// meaning in an Exec line. ExecFor and ExecStartsProgram must agree on how each is written, so a
// change to one needs the matching change in the other.
TEST(AutorunTest, ExecForRoundTripsThroughTheRegisteredRules) {
  for (const QString& path : {QStringLiteral("/opt/velmora/velmora"), QStringLiteral("/home/a b/$x/100%/v`w`\\z")}) {
    const QString exec = CAutorun::ExecFor(path);
    EXPECT_TRUE(exec.endsWith(" -hide"));
    EXPECT_TRUE(CAutorun::ExecStartsProgram(exec, path)) << exec.toStdString();
  }
}

// Points both the user and the system configuration folders into a temporary folder, so the tests
// neither see nor change the autostart entries of the account that runs them.
class AutorunToggleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_oldDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", m_dir.filePath("system").toLocal8Bit());
  }
  void TearDown() override {
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_CONFIG_DIRS", m_oldDirs);
  }
  // Has to return void, because a failing ASSERT leaves the function with a plain return. Such a
  // failure ends Write but not the test that called it.
  static void Write(const QString& path, const QString& exec) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[Desktop Entry]\nType=Application\nExec=" + exec + "\n").toUtf8());
  }
  // A file that cannot be opened reads as an empty string, so a check that some text is absent
  // also passes when there is no file.
  static QString Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir m_dir;
  QByteArray m_oldConfig;
  QByteArray m_oldDirs;
};

TEST_F(AutorunToggleTest, ToggleWritesAndRemovesTheUserEntry) {
  CAutorun autorun("/opt/velmora/velmora");
  EXPECT_EQ(CAutorun::UserEntryPath(), m_dir.filePath("config/autostart/ZazIrudi.desktop"));
  EXPECT_FALSE(autorun.IsRegistered());
  ASSERT_TRUE(autorun.Toggle());
  EXPECT_TRUE(autorun.IsRegistered());
  const QString text = Read(CAutorun::UserEntryPath());
  // The line breaks on both sides pin the whole Exec line, so extra text before or after it would
  // fail.
  EXPECT_TRUE(text.contains("\nExec=\"/opt/velmora/velmora\" -hide\n")) << text.toStdString();
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  ASSERT_TRUE(autorun.Toggle());
  EXPECT_FALSE(autorun.IsRegistered());
  EXPECT_FALSE(QFile::exists(CAutorun::UserEntryPath()));
}

// An entry that starts another program does not count as registered, so a single Toggle writes the
// entry instead of removing it.
TEST_F(AutorunToggleTest, AnEntryForAnotherCopyIsOverwrittenWithThisOne) {
  Write(CAutorun::UserEntryPath(), "\"/home/u/old/velmora\" -hide");
  CAutorun autorun("/opt/velmora/velmora");
  EXPECT_FALSE(autorun.IsRegistered());
  ASSERT_TRUE(autorun.Toggle());
  EXPECT_TRUE(autorun.IsRegistered());
  EXPECT_FALSE(Read(CAutorun::UserEntryPath()).contains("/home/u/old"));
}

// The entry lies in the system folder and differs from the program's path only in case, so it
// counts as registered. Toggle must then report failure and leave that state as it was.
TEST_F(AutorunToggleTest, ASystemEntryCountsButCannotBeRemoved) {
  Write(m_dir.filePath("system/autostart/ZazIrudi.desktop"), "\"/OPT/velmora/velmora\" -hide");
  CAutorun autorun("/opt/velmora/velmora");
  EXPECT_TRUE(autorun.IsRegistered());
  EXPECT_FALSE(autorun.Toggle());
  EXPECT_TRUE(autorun.IsRegistered());
}

// The line break in the first path would start a second Exec line in the file, and the quote in
// the second would end the quoted argument early. The third path is empty.
TEST_F(AutorunToggleTest, APathThatWouldBreakTheExecLineIsNotRegistered) {
  for (const QString& path : {QStringLiteral("/opt/v\nExec=/bin/evil"), QStringLiteral("/opt/\"v"), QString()}) {
    CAutorun autorun(path);
    EXPECT_FALSE(autorun.Toggle());
    EXPECT_FALSE(QFile::exists(CAutorun::UserEntryPath()));
  }
}

}  // namespace
}  // namespace velmora::app
