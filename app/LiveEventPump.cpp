/*
 * Waits in two steps: one pass over the events already pending, then a nested event loop that a
 * single-shot timer ends after whatever time is left.
 */
#include "app/LiveEventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace velmora::app {

int CLiveEventPump::WaitPumping(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // The first pass counts towards the wait: with 50 asked and 20 used, the timer gets 30; with 0
  // asked, no loop is entered.
  const qint64 left = milliseconds - clock.elapsed();
  if (left > 0) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    deadline.start(static_cast<int>(left));
    loop.exec();
  }
  return static_cast<int>(clock.elapsed());
}

}  // namespace velmora::app
