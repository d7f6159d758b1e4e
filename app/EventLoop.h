#pragma once
// Ending the program's event loop.

#include <QCoreApplication>
#include <QMetaObject>

namespace velmora::app {

/// Ends the event loop once the event being handled now is done. exit, not quit: quit
/// would first ask every window to close, which runs the exit question again.
inline void EndEventLoopSoon() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), []() { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace velmora::app
