#pragma once
// CSingleInstance: one running program per user. The first instance holds a lock file
// and listens on a local socket that only its user may open; a later instance finds
// the lock taken, asks the first over the socket to show its window, waits for the
// answer and ends. A lock left by a crashed instance is recognised (its process is
// gone) and taken over, and a socket file left behind is replaced.
//
// On Linux the socket is a plain Unix-domain socket watched on the event loop: Qt's
// local sockets come with Qt's network library, which with the libraries it needs would
// be most of the memory the program maps at start for one short request. Windows keeps
// Qt's local sockets (named pipes there).

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace velmora::app {

class CSingleInstance : public QObject {
  Q_OBJECT

 public:
  /// The name of the lock and of the socket.
  static constexpr char kInstanceName[] = "3E1893CB-5629-46D6-9BEB-BFF3B203BEF2";
  /// How long the second instance waits for the first one's answer.
  static constexpr int kAnswerTimeoutMs = 3000;

  /// folder: where the lock and the socket live; empty: the user's runtime folder
  /// ($XDG_RUNTIME_DIR), else the temporary folder.
  explicit CSingleInstance(QString folder = {}, QObject* parent = nullptr);
  ~CSingleInstance() override;

  /// Takes the lock and starts listening. False when another instance holds it, or
  /// when the lock cannot be made at all (treated alike: this instance must end).
  [[nodiscard]] bool Acquire();
  /// Second instance: asks the running one to show itself and waits for its answer.
  /// True when it answered.
  bool ActivateRunning();
  /// Stops listening and gives the lock up, so that a new instance can start while
  /// this one finishes. Safe to call more than once.
  void Release();

  [[nodiscard]] bool IsHeld() const { return m_pLock && m_pLock->isLocked(); }
  [[nodiscard]] QString LockPath() const;
  [[nodiscard]] QString SocketPath() const;

 signals:
  /// A second instance asked this one to show its window.
  void ActivationRequested();

 private:
  /// The listening socket and the requests on their way in.
  struct Listener;
  /// Listens on SocketPath(), replacing a socket file left behind; false (logged) when
  /// it cannot.
  bool Listen();
  void OnNewConnection();

  QString m_folder;
  std::unique_ptr<QLockFile> m_pLock;
  std::unique_ptr<Listener> m_pListener;
};

}  // namespace velmora::app
