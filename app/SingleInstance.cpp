#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "ui/toolkit/Log.h"

namespace velmora::app {

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kAnswer[] = "ok\n";
constexpr int kReadTimeoutMs = 1000;

QString DefaultFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::tempPath();
  return folder;
}

}  // namespace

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
  m_pServer = std::make_unique<QLocalServer>();
  m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
  // Holding the lock means no instance listens: a socket file is left over.
  QLocalServer::removeServer(SocketPath());
  if (!m_pServer->listen(SocketPath())) {
    ui::ToolkitLog("CSingleInstance::Acquire",
                   QStringLiteral("cannot listen on %1: %2").arg(SocketPath(), m_pServer->errorString()));
    m_pServer.reset();
    return true;  // still the only instance; a later one just cannot bring it forward
  }
  connect(m_pServer.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
  return true;
}

void CSingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = m_pServer ? m_pServer->nextPendingConnection() : nullptr) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto handle = [this, socket]() {
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine(64);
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

void CSingleInstance::Release() {
  if (m_pServer) {
    m_pServer->close();
    m_pServer.reset();
  }
  if (m_pLock) {
    m_pLock->unlock();
    m_pLock.reset();
  }
}

}  // namespace velmora::app
