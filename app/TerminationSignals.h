#pragma once
// CTerminationSignals: SIGTERM (logout, shutdown, kill), SIGINT (Ctrl+C in a terminal)
// and SIGHUP end the program through its exit path, as the tray's Exit does after a
// Yes: the box is left cleanly, the single-instance lock is given up, the tray icon
// goes. The handler only writes one byte to a socket; the event loop reads it.

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace velmora::app {

class CTerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit CTerminationSignals(QObject* parent = nullptr);
  /// Puts the previous handlers back.
  ~CTerminationSignals() override;

  /// False when the signals could not be watched (they then end the process as before).
  [[nodiscard]] bool IsWatching() const { return m_pNotifier != nullptr; }

 signals:
  void TerminationRequested(int signalNumber);

 private:
  void OnReadable();
  std::unique_ptr<QSocketNotifier> m_pNotifier;
};

}  // namespace velmora::app
