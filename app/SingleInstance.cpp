#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QLocalServer>
#include <QLocalSocket>
#else
#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#endif

#include "ui/toolkit/Log.h"

namespace velmora::app {

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kAnswer[] = "ok\n";
constexpr int kReadTimeoutMs = 1000;
// A request is one short line; a peer that sends more without one is cut off.
constexpr qsizetype kMaxRequest = 64;

QString DefaultFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::tempPath();
  return folder;
}

}  // namespace

// ---- Windows: Qt's local sockets --------------------------------------------------

#ifdef Q_OS_WIN

struct CSingleInstance::Listener {
  QLocalServer server;
};

bool CSingleInstance::Listen() {
  m_pListener = std::make_unique<Listener>();
  QLocalServer& server = m_pListener->server;
  server.setSocketOptions(QLocalServer::UserAccessOption);
  // Holding the lock means no instance listens: a socket left over is removed.
  QLocalServer::removeServer(SocketPath());
  if (!server.listen(SocketPath())) {
    ui::ToolkitLog("CSingleInstance::Acquire",
                   QStringLiteral("cannot listen on %1: %2").arg(SocketPath(), server.errorString()));
    m_pListener.reset();
    return false;
  }
  connect(&server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
  return true;
}

void CSingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = m_pListener ? m_pListener->server.nextPendingConnection() : nullptr) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto handle = [this, socket]() {
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine(kMaxRequest);
      if (line == kShowRequest) {
        socket->write(kAnswer);
        socket->flush();
        emit ActivationRequested();
      }
      socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, handle);
    handle();
  }
}

bool CSingleInstance::ActivateRunning() {
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  if (!socket.waitForConnected(kReadTimeoutMs)) return false;
  socket.write(kShowRequest);
  if (!socket.waitForBytesWritten(kReadTimeoutMs)) return false;
  QByteArray answer;
  QElapsedTimer clock;
  clock.start();
  while (!answer.contains('\n') && clock.elapsed() < kAnswerTimeoutMs) {
    if (!socket.waitForReadyRead(static_cast<int>(kAnswerTimeoutMs - clock.elapsed()))) break;
    answer += socket.readAll();
  }
  return answer == kAnswer;
}

#else

// ---- Linux: a Unix-domain socket on the event loop --------------------------------

namespace {

// A descriptor closed when it goes out of scope.
class CFd {
 public:
  explicit CFd(int fd = -1) : m_fd(fd) {}
  ~CFd() { Reset(); }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  [[nodiscard]] int Get() const { return m_fd; }
  int Release() { return std::exchange(m_fd, -1); }
  void Reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

// The socket address of path; false when the path does not fit one.
bool AddressOf(const QByteArray& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  return true;
}

// Waits until fd is ready for events or the deadline passes; false on the deadline.
bool WaitFor(int fd, short events, const QElapsedTimer& clock, int timeoutMs) {
  for (;;) {
    const qint64 left = timeoutMs - clock.elapsed();
    if (left <= 0) return false;
    pollfd one{fd, events, 0};
    const int ready = ::poll(&one, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

struct CSingleInstance::Listener {
  CFd socket;
  std::unique_ptr<QSocketNotifier> notifier;
  struct Request {
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray line;
  };
  std::map<int, Request> requests;  // by their descriptor

  ~Listener() {
    for (auto& [fd, request] : requests) {
      request.notifier.reset();
      ::close(fd);
    }
  }
};

bool CSingleInstance::Listen() {
  const QByteArray target = QFile::encodeName(SocketPath());
  sockaddr_un address{};
  if (!AddressOf(target, address)) {
    ui::ToolkitLog("CSingleInstance::Acquire", QStringLiteral("the socket path %1 is too long").arg(SocketPath()));
    return false;
  }
  CFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.Get() < 0) {
    ui::ToolkitLog("CSingleInstance::Acquire", QStringLiteral("no socket: %1").arg(ErrnoText()));
    return false;
  }
  // Made in a folder only this user may enter, given the user's permissions alone and
  // then moved into place: nobody else can reach it between the two steps.
  QByteArray privateFolder = QFile::encodeName(m_folder) + "/.velmora-XXXXXX";
  if (::mkdtemp(privateFolder.data()) == nullptr) {
    ui::ToolkitLog("CSingleInstance::Acquire", QStringLiteral("no folder for the socket: %1").arg(ErrnoText()));
    return false;
  }
  const QByteArray made = privateFolder + "/s";
  sockaddr_un madeAddress{};
  bool placed = AddressOf(made, madeAddress) &&
                ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&madeAddress), sizeof(madeAddress)) == 0 &&
                ::chmod(made.constData(), S_IRUSR | S_IWUSR) == 0;
  // Holding the lock means no instance listens: a socket file there is left over.
  if (placed) {
    ::unlink(target.constData());
    placed = ::rename(made.constData(), target.constData()) == 0;
  }
  const QString failure = placed ? QString() : ErrnoText();
  ::unlink(made.constData());
  ::rmdir(privateFolder.constData());
  if (!placed || ::listen(socket.Get(), SOMAXCONN) != 0) {
    ui::ToolkitLog("CSingleInstance::Acquire", QStringLiteral("cannot listen on %1: %2")
                                                   .arg(SocketPath(), placed ? ErrnoText() : failure));
    if (placed) ::unlink(target.constData());
    return false;
  }
  m_pListener = std::make_unique<Listener>();
  m_pListener->socket.Reset(socket.Release());
  m_pListener->notifier = std::make_unique<QSocketNotifier>(m_pListener->socket.Get(), QSocketNotifier::Read);
  connect(m_pListener->notifier.get(), &QSocketNotifier::activated, this, &CSingleInstance::OnNewConnection);
  return true;
}

void CSingleInstance::OnNewConnection() {
  if (!m_pListener) return;
  for (;;) {
    const int fd = ::accept4(m_pListener->socket.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;  // none waiting (or the peer gave up)
    }
    Listener::Request& request = m_pListener->requests[fd];
    request.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(request.notifier.get(), &QSocketNotifier::activated, this, [this, fd]() {
      if (!m_pListener) return;
      auto it = m_pListener->requests.find(fd);
      if (it == m_pListener->requests.end()) return;
      QByteArray& line = it->second.line;
      char chunk[kMaxRequest];
      const qsizetype room = kMaxRequest - line.size();
      const ssize_t got = ::recv(fd, chunk, static_cast<std::size_t>(room), 0);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      if (got > 0) line.append(chunk, got);
      const bool complete = line.contains('\n');
      if (got > 0 && !complete && line.size() < kMaxRequest) return;  // more to come
      const bool show = line == kShowRequest;
      if (show) (void)::send(fd, kAnswer, std::strlen(kAnswer), MSG_NOSIGNAL);
      // The notifier goes once its signal has returned; the descriptor closes now.
      it->second.notifier->setEnabled(false);
      it->second.notifier.release()->deleteLater();
      m_pListener->requests.erase(it);
      ::close(fd);
      if (show) emit ActivationRequested();
    });
  }
}

bool CSingleInstance::ActivateRunning() {
  sockaddr_un address{};
  if (!AddressOf(QFile::encodeName(SocketPath()), address)) return false;
  CFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.Get() < 0) return false;
  QElapsedTimer clock;
  clock.start();
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno != EAGAIN && errno != EINPROGRESS) return false;
    // The listener's queue was full: wait until it takes the connection.
    if (!WaitFor(socket.Get(), POLLOUT, clock, kReadTimeoutMs)) return false;
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  }
  const std::size_t length = std::strlen(kShowRequest);
  if (::send(socket.Get(), kShowRequest, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) return false;
  QByteArray answer;
  clock.restart();
  while (!answer.contains('\n') && answer.size() < kMaxRequest) {
    if (!WaitFor(socket.Get(), POLLIN, clock, kAnswerTimeoutMs)) break;
    char chunk[kMaxRequest];
    const ssize_t got = ::recv(socket.Get(), chunk, sizeof(chunk), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) break;
    answer.append(chunk, got);
  }
  return answer == kAnswer;
}

#endif

// ---- Both ---------------------------------------------------------------------------

CSingleInstance::CSingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(folder.isEmpty() ? DefaultFolder() : std::move(folder)) {}

CSingleInstance::~CSingleInstance() { Release(); }

QString CSingleInstance::LockPath() const {
  return m_folder + QLatin1Char('/') + QLatin1String(kInstanceName) + QStringLiteral(".lock");
}

// A full path keeps the socket inside the user's own folder: a bare name would put it
// in the shared temporary folder, where another user's file of that name blocks it.
QString CSingleInstance::SocketPath() const {
  return m_folder + QLatin1Char('/') + QLatin1String(kInstanceName);
}

bool CSingleInstance::Acquire() {
  if (IsHeld()) return true;
  m_pLock = std::make_unique<QLockFile>(LockPath());
  // Never stale by age: a running instance keeps its lock however long it runs. A lock
  // whose process is gone is still recognised and removed by tryLock.
  m_pLock->setStaleLockTime(0);
  if (!m_pLock->tryLock(0)) {
    if (m_pLock->error() != QLockFile::LockFailedError) {
      ui::ToolkitLog("CSingleInstance::Acquire",
                     QStringLiteral("cannot create the lock %1").arg(LockPath()));
    }
    m_pLock.reset();
    return false;
  }
  // Without the socket this is still the only instance; a later one just cannot bring
  // it forward.
  (void)Listen();
  return true;
}

void CSingleInstance::Release() {
  if (m_pListener) {
#ifdef Q_OS_WIN
    m_pListener->server.close();
#else
    // The socket file goes with the listener, as a closed local server removes its own.
    ::unlink(QFile::encodeName(SocketPath()).constData());
#endif
    m_pListener.reset();
  }
  if (m_pLock) {
    m_pLock->unlock();
    m_pLock.reset();
  }
}

}  // namespace velmora::app
