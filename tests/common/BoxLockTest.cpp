#ifdef _WIN32
#include <gtest/gtest.h>

TEST(BoxLockTest, NotOnWindows) { GTEST_SKIP() << "Linux only: it holds the lock from processes made with fork"; }
#else
// CBoxLock: one writer per box, readers share, a wait that ends, a dead holder that
// frees the box, lock names that never collide, the lock beside a virtual box's socket
// and on a device node, the holder text's rules, and the runtime folder's checks.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "common/HidDevice/BoxLock.h"
#include "common/Platform.h"
#include "tests/support/TempDir.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// The tests create no socket under this path; the lock is taken on the name alone.
constexpr char kBox[] = "/run/vhid/box-1.sock";

// Sets an environment variable for one test and puts the old value back.
class CScopedEnv {
 public:
  CScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) velmora::platform::SetEnv(name, value);
    else velmora::platform::UnsetEnv(name);
  }
  ~CScopedEnv() {
    if (m_old) velmora::platform::SetEnv(m_name, m_old->c_str());
    else velmora::platform::UnsetEnv(m_name);
  }
  CScopedEnv(const CScopedEnv&) = delete;
  CScopedEnv& operator=(const CScopedEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

class BoxLockTest : public ::testing::Test {
 protected:
  void SetUp() override { m_root = m_temp.Path(); }
  CBoxLock& Lock(CBoxLock& lock) {
    lock.SetFolder(m_root.string());
    return lock;
  }
  // A child process that takes the box's lock exclusively as who and waits to be killed;
  // answers its pid once it holds the lock.
  pid_t HoldInChild(const char* who) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      CBoxLock lock;
      lock.SetFolder(m_root.string());
      const char answer = lock.Acquire(kBox, BoxLockMode::Exclusive, 0, who) == BoxLockResult::Acquired ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    const bool held = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    if (!held) {
      KillChild(child);
      return -1;
    }
    return child;
  }
  // The name the kernel keeps for this process.
  static std::string OwnProgramName() {
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    return name;
  }
  static void KillChild(pid_t child) {
    if (child <= 0) return;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }

  ::velmora::testing::CTempDir m_temp{"velmora-lock"};
  fs::path m_root;
};

// One row of the mode table: what the second lock must get while the first is held in its mode.
struct ModeCase {
  const char* name;
  BoxLockMode first;
  BoxLockMode second;
  BoxLockResult expected;
};

class BoxLockModeTest : public BoxLockTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(BoxLockModeTest, ASecondHolderGetsWhatTheFirstAllows) {
  const ModeCase& c = GetParam();
  CBoxLock first;
  CBoxLock second;
  // The time-out of 0 makes a taken box answer Busy without waiting.
  ASSERT_EQ(Lock(first).Acquire(kBox, c.first, 0, "velmora-cli first"), BoxLockResult::Acquired);
  EXPECT_EQ(Lock(second).Acquire(kBox, c.second, 0, "velmora-cli second"), c.expected);
  EXPECT_EQ(second.IsHeld(), c.expected == BoxLockResult::Acquired);
  // Released, the box is free for anyone.
  first.Release();
  // In the Busy cases second never held the box, so this also checks that releasing such a lock
  // does no harm. The third, exclusive lock succeeds only if neither of the two left anything
  // locked.
  second.Release();
  CBoxLock third;
  EXPECT_EQ(Lock(third).Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora-cli third"), BoxLockResult::Acquired);
}

// The last argument turns the name of each row into the suffix of its test, so a failure shows for
// instance ReadersShare instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Modes, BoxLockModeTest,
    ::testing::Values(ModeCase{"ReadersShare", BoxLockMode::Shared, BoxLockMode::Shared, BoxLockResult::Acquired},
                      ModeCase{"WriterExcludesWriter", BoxLockMode::Exclusive, BoxLockMode::Exclusive, BoxLockResult::Busy},
                      ModeCase{"WriterExcludesReader", BoxLockMode::Exclusive, BoxLockMode::Shared, BoxLockResult::Busy},
                      ModeCase{"ReaderExcludesWriter", BoxLockMode::Shared, BoxLockMode::Exclusive, BoxLockResult::Busy}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(BoxLockTest, TheWaitEndsAtTheTimeOut) {
  CBoxLock holder;
  CBoxLock waiter;
  ASSERT_EQ(Lock(holder).Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora-cli backup"), BoxLockResult::Acquired);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Lock(waiter).Acquire(kBox, BoxLockMode::Exclusive, 200, "velmora-cli set"), BoxLockResult::Busy);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound proves that the waiter used its whole 200 ms; the upper one is wide so that a
  // busy machine does not fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::seconds(5));
  // The holder in this process is alive and said who it is.
  EXPECT_EQ(waiter.Holder().pid, ::getpid());
  EXPECT_EQ(waiter.Holder().Text(), "velmora-cli backup (process " + std::to_string(::getpid()) + ")");
}

TEST_F(BoxLockTest, AStopTestEndsTheWaitAndAReleaseDuringTheWaitIsTaken) {
  CBoxLock holder;
  CBoxLock waiter;
  ASSERT_EQ(Lock(holder).Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora"), BoxLockResult::Acquired);
  int asked = 0;
  // The stop test answers true at its second call, so the wait must end there. The 60 s time-out
  // is far beyond what the test needs, which rules it out as the cause.
  EXPECT_EQ(Lock(waiter).Acquire(kBox, BoxLockMode::Exclusive, 60000, "velmora-cli set", [&] { return ++asked == 2; }),
            BoxLockResult::Interrupted);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(waiter.IsHeld());

  // The holder lets go between two tries: the waiter has the box at the next one.
  asked = 0;
  EXPECT_EQ(waiter.Acquire(kBox, BoxLockMode::Exclusive, 60000, "velmora-cli set", [&] {
    // Releasing from inside the stop test places the release exactly between two tries, with no
    // second thread. The first try finds the box taken, this call frees it and the next try
    // succeeds, so asked stays at 1.
    if (++asked == 1) holder.Release();
    return false;
  }),
            BoxLockResult::Acquired);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(waiter.IsHeld());
}

TEST_F(BoxLockTest, AKilledHolderFreesTheBoxAndItsTextNamesNoOne) {
  const pid_t child = HoldInChild("velmora-cli backup");
  ASSERT_GT(child, 0);
  CBoxLock waiter;
  ASSERT_EQ(Lock(waiter).Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora-cli set"), BoxLockResult::Busy);
  // The process number comes from another process here, so the waiter must have learned it through
  // the lock file.
  EXPECT_EQ(waiter.Holder().pid, child);
  EXPECT_EQ(waiter.Holder().description, "velmora-cli backup");

  KillChild(child);
  // The killed holder never emptied its text; a reader holds the box now.
  std::string left;
  // The waiter knows the file's path although its Acquire ended in Busy. For a child numbered 4321
  // the line reads "4321 velmora-cli backup".
  std::getline(std::ifstream(waiter.FilePath()), left);
  EXPECT_EQ(left, std::to_string(child) + " velmora-cli backup");
  CBoxLock reader;
  ASSERT_EQ(Lock(reader).Acquire(kBox, BoxLockMode::Shared, 0, "velmora-cli get"), BoxLockResult::Acquired);
  EXPECT_EQ(waiter.Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora-cli set"), BoxLockResult::Busy);
  // The box is busy because of the reader, yet the text still names the killed child. Reporting
  // that process would be wrong, so the holder must come back as unknown: pid 0 and no text.
  EXPECT_EQ(waiter.Holder().pid, 0) << waiter.Holder().Text();
  EXPECT_EQ(waiter.Holder().Text(), "");
  reader.Release();
  // The text left by the killed process does not count as a lock; with the reader gone the box is
  // free.
  EXPECT_EQ(waiter.Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora-cli set"), BoxLockResult::Acquired);
}

TEST_F(BoxLockTest, ReleaseEmptiesTheHolderText) {
  CBoxLock writer;
  ASSERT_EQ(Lock(writer).Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora"), BoxLockResult::Acquired);
  EXPECT_GT(fs::file_size(writer.FilePath()), 0u);
  writer.Release();
  // The file itself stays after the release and only its content goes. The next line checks that
  // it is readable and writable for its owner alone (0600).
  EXPECT_EQ(fs::file_size(writer.FilePath()), 0u);
  EXPECT_EQ(fs::status(writer.FilePath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(BoxLockTest, DistinctPathsNeverShareALock) {
  // With 300 letters the path is longer than a file name may be, and the two paths built on it
  // differ only near their end. A name that was simply cut off would be the same for both.
  const std::string longBase = "/tmp/" + std::string(300, 'a');
  // Neighbours in this list differ in just the characters a careless conversion would merge: '/'
  // against '_', a doubled slash, a space, an added digit, the letter case.
  const std::vector<std::string> paths = {
      "/dev/hidraw1", "/dev_hidraw1",        "/dev//hidraw1", "_dev_hidraw1", "/dev/hidraw10",
      "/dev/hidraw 1", longBase + "/box-1.sock", longBase + "/box-2.sock", "/dev/HIDRAW1", ""};
  std::set<std::string> names;
  for (const std::string& path : paths) {
    const std::string name = CBoxLock::LockFileName(path);
    EXPECT_LT(name.size(), static_cast<std::size_t>(NAME_MAX)) << path;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    names.insert(name);
  }
  // The set drops repeated names, so ten paths must have left ten entries.
  EXPECT_EQ(names.size(), paths.size());
  // The same path always names the same file.
  EXPECT_EQ(CBoxLock::LockFileName("/dev/hidraw1"), CBoxLock::LockFileName("/dev/hidraw1"));

  CBoxLock a;
  CBoxLock b;
  ASSERT_EQ(Lock(a).Acquire("/dev/hidraw1", BoxLockMode::Exclusive, 0, "velmora"), BoxLockResult::Acquired);
  // The same point with real locks: if both paths led to one file, the second exclusive lock would
  // be Busy.
  EXPECT_EQ(Lock(b).Acquire("/dev_hidraw1", BoxLockMode::Exclusive, 0, "velmora"), BoxLockResult::Acquired);
}

TEST_F(BoxLockTest, TwoSpellingsOfOneBoxShareItsLock) {
  fs::create_directory(m_root / "boxes");
  // An ordinary file is enough here, as nothing connects to it; it has to exist for its path to be
  // resolved.
  std::ofstream(m_root / "boxes" / "box.sock").put('x');
  fs::create_directory_symlink(m_root / "boxes", m_root / "link");
  const std::string plain = "vhid:" + (m_root / "boxes" / "box.sock").string();
  EXPECT_EQ(CBoxLock::LockKey("vhid:" + (m_root / "boxes" / "." / "box.sock").string()), plain);
  EXPECT_EQ(CBoxLock::LockKey("vhid:" + (m_root / "link" / "box.sock").string()), plain);
  // A path that names no file is its own key.
  EXPECT_EQ(CBoxLock::LockKey("vhid:/no/such/box.sock"), "vhid:/no/such/box.sock");

  CBoxLock a;
  CBoxLock b;
  ASSERT_EQ(Lock(a).Acquire(plain, BoxLockMode::Exclusive, 0, "velmora"), BoxLockResult::Acquired);
  // Busy is the proof that both spellings lead to one lock. With two separate locks this shared
  // one would be acquired.
  EXPECT_EQ(Lock(b).Acquire("vhid:" + (m_root / "link" / "box.sock").string(), BoxLockMode::Shared, 0, "velmora-cli get"),
            BoxLockResult::Busy);
}

// The holder text's rules: a line end, a pid of a process that lives (1 lives in every
// pid namespace), control characters made harmless.
TEST(BoxLockHolderTextTest, OnlyAWholeLineOfALiveProcessNamesAHolder) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(dead, &status, 0), dead);
  const std::string self = std::to_string(::getpid());
  struct Case {
    std::string text;
    int pid;
    std::string description;
  };
  const std::vector<Case> cases = {
      {self + " velmora-cli set\n", ::getpid(), "velmora-cli set"},
      {"1 velmora\n", 1, "velmora"},
      {self + " velmora-cli\x1b]0;owned\x07 set\tnow\x7f\n", ::getpid(), "velmora-cli?]0;owned? set?now?"},
      {self + " velmora-cli set\nmore lines\n", ::getpid(), "velmora-cli set"},
      {self + " velmora-cli se", 0, ""},
      {std::to_string(dead) + " velmora-cli backup\n", 0, ""},
      {"0 velmora\n", 0, ""},
      {"-1 velmora\n", 0, ""},
      {"4294967297 velmora\n", 0, ""},
      {"velmora\n", 0, ""},
      {"\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const BoxLockHolder holder = CBoxLock::ParseHolderText(c.text);
    EXPECT_EQ(holder.pid, c.pid);
    EXPECT_EQ(holder.description, c.description);
  }
}

TEST_F(BoxLockTest, ADescriptionIsKeptWholeUpToItsLimitAndCutAfter) {
  for (const std::size_t length : {CBoxLock::kMaxDescription, CBoxLock::kMaxDescription + 100}) {
    SCOPED_TRACE(length);
    const std::string who = "velmora-cli " + std::string(length - 12, 'w');
    CBoxLock holder;
    CBoxLock waiter;
    ASSERT_EQ(Lock(holder).Acquire(kBox, BoxLockMode::Exclusive, 0, who), BoxLockResult::Acquired);
    ASSERT_EQ(Lock(waiter).Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora-cli set"), BoxLockResult::Busy);
    EXPECT_EQ(waiter.Holder().pid, ::getpid());
    EXPECT_EQ(waiter.Holder().description, who.substr(0, CBoxLock::kMaxDescription));
  }
}

// A program started with its standard input closed gets descriptor 0 for the lock.
TEST_F(BoxLockTest, ALockOnDescriptorZeroHoldsAndIsReleased) {
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(toParent[0]);
    ::close(toChild[1]);
    ::close(0);
    CBoxLock lock;
    lock.SetFolder(m_root.string());
    const bool held = lock.Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora-cli set") == BoxLockResult::Acquired &&
                      lock.IsHeld() && ::fcntl(0, F_GETFD) != -1;
    (void)!::write(toParent[1], held ? "h" : "n", 1);
    char go = 0;
    (void)!::read(toChild[0], &go, 1);
    lock.Release();
    (void)!::write(toParent[1], lock.IsHeld() ? "n" : "r", 1);
    for (;;) ::pause();
  }
  ::close(toParent[1]);
  ::close(toChild[0]);
  char answer = 0;
  ASSERT_EQ(::read(toParent[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'h');
  CBoxLock other;
  EXPECT_EQ(Lock(other).Acquire(kBox, BoxLockMode::Shared, 0, "velmora-cli get"), BoxLockResult::Busy);
  EXPECT_EQ(other.Holder().pid, child);
  ASSERT_EQ(::write(toChild[1], "g", 1), 1);
  ASSERT_EQ(::read(toParent[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'r');
  EXPECT_EQ(other.Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora-cli set"), BoxLockResult::Acquired);
  ::close(toParent[0]);
  ::close(toChild[1]);
  KillChild(child);
}

// A virtual box's lock lies beside its socket, open to those the socket lets in
// whatever the maker's umask, and its text counts only for the process the kernel names.
TEST_F(BoxLockTest, AVirtualBoxIsLockedBesideItsSocket) {
  struct Case {
    fs::perms socket;
    fs::perms lockFile;
  };
  const std::vector<Case> cases = {
      {fs::perms::owner_read | fs::perms::owner_write, fs::perms::owner_read | fs::perms::owner_write},
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
      {fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
  };
  const mode_t oldMask = ::umask(077);
  int index = 0;
  for (const Case& c : cases) {
    const fs::path socket = m_root / ("box-" + std::to_string(++index) + ".sock");
    std::ofstream(socket).put('x');
    fs::permissions(socket, c.socket);
    CBoxLock holder;
    // The folder given for other boxes' lock files plays no part.
    ASSERT_EQ(Lock(holder).Acquire("vhid:" + socket.string(), BoxLockMode::Exclusive, 0, "velmora-cli backup"),
              BoxLockResult::Acquired);
    EXPECT_EQ(holder.FilePath(), socket.string() + ".lock");
    EXPECT_EQ(fs::status(holder.FilePath()).permissions() & fs::perms::all, c.lockFile);
  }
  ::umask(oldMask);

  // Text that names a live process other than the one holding the lock names the holder
  // the kernel lists instead.
  const std::string box = "vhid:" + (m_root / "box-1.sock").string();
  CBoxLock holder;
  CBoxLock waiter;
  ASSERT_EQ(holder.Acquire(box, BoxLockMode::Exclusive, 0, "velmora-cli backup"), BoxLockResult::Acquired);
  std::ofstream(holder.FilePath(), std::ios::trunc) << "1 velmora\n";
  ASSERT_EQ(waiter.Acquire(box, BoxLockMode::Exclusive, 0, "velmora-cli set"), BoxLockResult::Busy);
  EXPECT_EQ(waiter.Holder().pid, ::getpid());
  EXPECT_EQ(waiter.Holder().description, OwnProgramName());

  // Something other than a plain file in the lock file's place is refused.
  holder.Release();
  fs::remove(holder.FilePath());
  ASSERT_EQ(::mkfifo(holder.FilePath().c_str(), 0600), 0);
  EXPECT_EQ(waiter.Acquire(box, BoxLockMode::Exclusive, 0, "velmora-cli set"), BoxLockResult::Failed);
  EXPECT_EQ(waiter.Error(), holder.FilePath() + " is not a plain file");
}

// A box on a device node is locked on the node itself; nothing is written to it, and
// the kernel's list of locks names the holder.
TEST_F(BoxLockTest, ABoxOnADeviceNodeIsLockedOnTheNode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node";
  const fs::path node = m_root / "hidraw9";
  // The null device's numbers: a node that opens without a box behind it.
  ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0) << std::strerror(errno);
  CBoxLock holder;
  CBoxLock waiter;
  const BoxLockResult held = holder.Acquire(node.string(), BoxLockMode::Exclusive, 0, "velmora");
  if (held == BoxLockResult::Failed && holder.Error().find("Permission denied") != std::string::npos) {
    GTEST_SKIP() << "device nodes cannot be opened here: " << holder.Error();
  }
  ASSERT_EQ(held, BoxLockResult::Acquired) << holder.Error();
  EXPECT_EQ(holder.FilePath(), node.string());
  ASSERT_EQ(waiter.Acquire(node.string(), BoxLockMode::Shared, 0, "velmora-cli get"), BoxLockResult::Busy);
  EXPECT_EQ(waiter.Holder().pid, ::getpid());
  EXPECT_EQ(waiter.Holder().description, OwnProgramName());
  // No lock file was made for it anywhere.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 1);
  holder.Release();
  EXPECT_EQ(waiter.Acquire(node.string(), BoxLockMode::Exclusive, 0, "velmora-cli set"), BoxLockResult::Acquired);
}

TEST_F(BoxLockTest, TheRuntimeFolderIsTheUsersOrAPrivateOneOfTheTemporaryFolder) {
  std::string error;
  {
    // The inner block ends this override before the next object removes the variable, so the two
    // never overlap.
    const CScopedEnv runtime("XDG_RUNTIME_DIR", m_root.c_str());
    EXPECT_EQ(CBoxLock::RuntimeFolder(error), m_root.string());
  }
  const CScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  const CScopedEnv temp("TMPDIR", m_root.c_str());
  // The folder name carries the effective user id, for example velmora-1000, which keeps users of
  // one temporary folder apart.
  const fs::path made = m_root / ("velmora-" + std::to_string(::geteuid()));
  EXPECT_EQ(CBoxLock::RuntimeFolder(error), made.string()) << error;
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
  // Made once, then used as it is.
  EXPECT_EQ(CBoxLock::RuntimeFolder(error), made.string()) << error;

  // A folder that lets others in is refused, and so nothing is locked there.
  fs::permissions(made, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_exec);
  // The mode is now 0751: everything for the owner, reading and entering for the group, entering
  // for others.
  EXPECT_EQ(CBoxLock::RuntimeFolder(error), "");
  EXPECT_NE(error.find("mode must be 0700"), std::string::npos) << error;
  // SetFolder is not called on this lock, so Acquire has to find the runtime folder itself and
  // meets the same refusal.
  CBoxLock lock;
  EXPECT_EQ(lock.Acquire(kBox, BoxLockMode::Exclusive, 0, "velmora"), BoxLockResult::Failed);
  EXPECT_EQ(lock.Error(), error);

  // A link in its place is refused too, wherever it points.
  fs::remove(made);
  fs::create_directory(m_root / "elsewhere");
  // The target belongs to the user and has mode 0700, so it would pass the other checks; being a
  // link is the one reason left for refusing it.
  fs::permissions(m_root / "elsewhere", fs::perms::owner_all);
  fs::create_directory_symlink(m_root / "elsewhere", made);
  EXPECT_EQ(CBoxLock::RuntimeFolder(error), "");
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
}

TEST_F(BoxLockTest, AFolderOfAnotherUserIsRefused) {
  // Changing the owner of a folder needs root, so the test is skipped for other users.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const CScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  const CScopedEnv temp("TMPDIR", m_root.c_str());
  const fs::path made = m_root / ("velmora-" + std::to_string(::geteuid()));
  ASSERT_TRUE(fs::create_directory(made));
  // The mode is the accepted one, which leaves the owner as the only ground for refusal.
  fs::permissions(made, fs::perms::owner_all);
  ASSERT_EQ(::chown(made.c_str(), 65534, 65534), 0);
  std::string error;
  EXPECT_EQ(CBoxLock::RuntimeFolder(error), "");
  EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
}

}  // namespace
}  // namespace velmora::test
#endif  // _WIN32
