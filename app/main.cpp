// velmora: the tuning program for the six-channel car-audio DSP box.
#include <QApplication>
#include <QStringList>

#include <cstdio>

#include "app/CommandLine.h"
#include "app/ProgramWindows.h"
#include "app/VelmoraApp.h"

int main(int argc, char** argv) {
  using namespace velmora::app;
  // --help and --version answer without a display.
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  const CommandLine early = ParseCommandLine(raw);
  if (!early.error.isEmpty()) {
    std::fprintf(stderr, "velmora: %s\n%s", early.error.toLocal8Bit().constData(),
                 UsageText().toLocal8Bit().constData());
    return 2;
  }
  if (early.help) {
    std::fputs(UsageText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (early.version) {
    std::printf("velmora %s\n", kProgramVersion);
    return 0;
  }

  QApplication qtApp(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("velmora"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
  // The installed desktop entry: Wayland and the task bars match the window to it.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
  QStringList arguments = QCoreApplication::arguments();
  arguments.removeFirst();
  CProgramWindows windows;
  CVelmoraApp app(windows);
  return app.Run(ParseCommandLine(arguments));
}
