// The program with the stand-in main window: the process tests of the shell (single
// instance, start-up) run it where the real main window is not built.
#include <QApplication>

#include "StandInWindow.h"
#include "app/CommandLine.h"
#include "app/VelmoraApp.h"

int main(int argc, char** argv) {
  QApplication qtApp(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  velmora::test::CStandInWindows windows;
  velmora::app::CVelmoraApp app(windows);
  return app.Run(velmora::app::ParseCommandLine(arguments));
}
