#include "ui/dialogs/SceneImportProgress.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "ui/toolkit/Application.h"

namespace velmora::ui {
namespace {

QString Tr(const char* source) {
  const QString text = QString::fromUtf8(source);
  SApplication* app = SApplication::Instance();
  return app ? app->Tr(text) : text;
}

}  // namespace

bool RunSceneImportSteps(QWidget* owner, CSceneImport& import, ImportPacing pacing) {
  const int total = static_cast<int>(import.FileCount());
  QProgressDialog progress(Tr("Importing scene files..."), Tr("Cancel"), 0, total, owner);
  progress.setObjectName(QStringLiteral("scene_import_progress"));
  progress.setWindowTitle(Tr("Import scenario"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(pacing.showAfterMs);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);

  bool cancelled = false;
  // A duplicate question runs a modal loop of its own, and a modal progress dialog
  // processes events while it updates: the timer fires inside both and must not start
  // another slice there.
  bool busy = false;
  QEventLoop loop;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
    cancelled = true;
    loop.quit();
  });
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (busy || cancelled) return;
    busy = true;
    QElapsedTimer slice;
    slice.start();
    do {
      import.Step();
    } while (!import.AllRead() && slice.elapsed() < pacing.sliceMs);
    if (!cancelled) progress.setValue(static_cast<int>(import.FilesRead()));
    busy = false;
    if (import.AllRead()) loop.quit();
  });
  timer.start();
  loop.exec();
  timer.stop();
  // Closing a progress dialog reports a cancel of its own.
  const bool done = !cancelled;
  progress.disconnect(&loop);
  progress.close();
  return done;
}

}  // namespace velmora::ui
