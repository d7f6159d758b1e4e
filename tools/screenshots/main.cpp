// velmora-screenshots: renders the program's custom views offscreen into PNG files for
// people to look at. Usage: velmora-screenshots [output folder] (default
// build/screenshots), or --version, or --help. Exits non-zero when a view could not be
// rendered or saved.

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstring>

#include "VelmoraVersion.h"
#include "tools/screenshots/Shots.h"
#include "tests/support/ProgramToolkit.h"
#include "ui/toolkit/Application.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("velmora-screenshots %s\n", velmora::kVersion);
    return 0;
  }
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("Usage: velmora-screenshots [OUTPUT-FOLDER]\n"
                "Renders the program's views offscreen into PNG files (default folder "
                "build/screenshots).\n"
                "  --version  Print the version and exit\n");
    return 0;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
  if (!QDir().mkpath(outDir)) {
    std::fprintf(stderr, "velmora-screenshots: cannot create %s\n", qPrintable(outDir));
    return 1;
  }

  velmora::ui::SApplication toolkit;
  if (!velmora::testing::SetUpProgramToolkit(toolkit)) {
    std::fprintf(stderr, "velmora-screenshots: the program's interface resources are missing\n");
    return 1;
  }

  std::vector<velmora::screenshots::Shot> shots;
  // small controls and car view
  velmora::screenshots::AddCarViewShots(shots);
  // EQ graph
  velmora::screenshots::AddEqGraphShots(shots);
  // the main window and the About box
  velmora::screenshots::AddMainWindowShots(shots);
  velmora::screenshots::AddAboutShots(shots);
  velmora::screenshots::AddTuneToolShots(shots);
  velmora::screenshots::AddMeasureShots(shots);
  // menus and dialogs (they switch the language: last)
  velmora::screenshots::AddDialogShots(shots);

  int failures = 0;
  for (const velmora::screenshots::Shot& shot : shots) {
    const QImage image = shot.render(toolkit);
    const QString path = QDir(outDir).filePath(shot.name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
      std::fprintf(stderr, "velmora-screenshots: %s failed\n", qPrintable(shot.name));
      ++failures;
      continue;
    }
    std::printf("%s\n", qPrintable(path));
  }
  return failures == 0 ? 0 : 1;
}
