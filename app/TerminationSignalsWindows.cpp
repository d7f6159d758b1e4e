// Windows sends a GUI program no SIGTERM, SIGINT or SIGHUP: logging off and shutting
// down reach it as window messages, which Qt turns into the application's quit, and
// the program leaves the box through the same exit path then. Nothing is watched here.
#include "app/TerminationSignals.h"

#ifdef _WIN32

#include <QSocketNotifier>

namespace velmora::app {

CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent) {}

CTerminationSignals::~CTerminationSignals() = default;

void CTerminationSignals::OnReadable() {}

}  // namespace velmora::app

#endif  // _WIN32
