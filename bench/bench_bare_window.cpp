// The yardstick of the program's start-up: a bare Qt window of the main window's size
// (1340 x 707) that ends right after its first paint, as `velmora --quit-after-paint`
// does. Timing both whole processes from outside (for example /usr/bin/time -v, or any
// tool that runs them in turn) gives the start-up cost of everything the program adds
// to Qt: toolkit set-up, resources, the device link, the start-up connection and the
// main window's layout.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace {

class CFirstPaintQuits final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !m_done) {
      m_done = true;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), []() { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1340, 707);
  CFirstPaintQuits quit;
  window.installEventFilter(&quit);
  window.show();
  return QApplication::exec();
}
