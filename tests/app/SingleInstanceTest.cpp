// Single instance: the second one finds the lock taken, asks the first to show itself
// and gets its answer; a socket file left behind does not stop the first from
// listening; releasing lets the next one start.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "app/SingleInstance.h"

namespace velmora::app {
namespace {

// The second instance blocks in its own thread while this one's event loop answers.
bool ActivateFromAnotherThread(const QString& folder, CSingleInstance& first, QSignalSpy& spy) {
  std::atomic<int> answered{-1};
  std::thread second([&]() {
    CSingleInstance other(folder);
    if (other.Acquire()) {
      answered = 2;
      return;
    }
    answered = other.ActivateRunning() ? 1 : 0;
  });
  const bool done = QTest::qWaitFor([&]() { return answered.load() >= 0 && spy.count() > 0; }, 5000);
  second.join();
  (void)first;
  return done && answered == 1;
}

TEST(SingleInstanceTest, SecondInstanceAsksTheFirstAndGetsItsAnswer) {
  QTemporaryDir dir;
  CSingleInstance first(dir.path());
  ASSERT_TRUE(first.Acquire());
  EXPECT_TRUE(first.IsHeld());
  QSignalSpy spy(&first, &CSingleInstance::ActivationRequested);
  EXPECT_TRUE(ActivateFromAnotherThread(dir.path(), first, spy));
  EXPECT_EQ(spy.count(), 1);
}

TEST(SingleInstanceTest, ReleaseLetsTheNextInstanceStart) {
  QTemporaryDir dir;
  CSingleInstance first(dir.path());
  ASSERT_TRUE(first.Acquire());
  CSingleInstance second(dir.path());
  EXPECT_FALSE(second.Acquire());
  first.Release();
  first.Release();  // twice is harmless
  EXPECT_TRUE(second.Acquire());
  // Nobody listens for a released instance.
  CSingleInstance third(dir.path());
  EXPECT_FALSE(third.Acquire());
  second.Release();
  EXPECT_FALSE(third.ActivateRunning());
}

TEST(SingleInstanceTest, ASocketLeftBehindIsReplaced) {
  QTemporaryDir dir;
  CSingleInstance first(dir.path());
  // A crashed instance's socket: bound, then the process gone without removing it.
  const QByteArray path = first.SocketPath().toLocal8Bit();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(first.SocketPath()));

  ASSERT_TRUE(first.Acquire());
  QSignalSpy spy(&first, &CSingleInstance::ActivationRequested);
  EXPECT_TRUE(ActivateFromAnotherThread(dir.path(), first, spy));
}

TEST(SingleInstanceTest, TheSocketIsForItsUserOnly) {
  QTemporaryDir dir;
  CSingleInstance first(dir.path());
  ASSERT_TRUE(first.Acquire());
  const QFile::Permissions perms = QFileInfo(first.SocketPath()).permissions();
  EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

// A peer that sends anything but the request is cut off without an answer, and the
// instance goes on answering the next one.
TEST(SingleInstanceTest, APeerWithAnotherRequestIsCutOffAndTheNextIsAnswered) {
  QTemporaryDir dir;
  CSingleInstance first(dir.path());
  ASSERT_TRUE(first.Acquire());
  QSignalSpy spy(&first, &CSingleInstance::ActivationRequested);
  for (const QByteArray& request : {QByteArray("hide\n"), QByteArray(100, 'x')}) {
    const QByteArray path = first.SocketPath().toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::send(fd, request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL), request.size());
    // The instance closes the connection: the peer reads its end (or, with its request
    // unread, a reset), and no answer.
    std::atomic<long> got{-2};
    std::thread reader([&]() {
      char answer[16];
      got = static_cast<long>(::recv(fd, answer, sizeof(answer), 0));
    });
    EXPECT_TRUE(QTest::qWaitFor([&]() { return got.load() != -2; }, 5000));
    reader.join();
    EXPECT_LE(got.load(), 0) << request.left(8).toStdString();
    ::close(fd);
  }
  EXPECT_EQ(spy.count(), 0);
  EXPECT_TRUE(ActivateFromAnotherThread(dir.path(), first, spy));
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
}  // namespace velmora::app
